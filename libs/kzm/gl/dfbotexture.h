// Off-screen render targets over framebuffer objects: up to four colour
// textures and a depth texture, and with samples above 0 a multisampled
// framebuffer of renderbuffers resolved into the textures by a blit.
//
// The QFBOTarget base is what the GL context binds: its fbo is the plain
// framebuffer (the one holding the textures) and fboMultisample the
// multisampled one drawn into, 0 without multisampling.
#pragma once

#include "platform/gl/pgl.h"
#include "vendax/gl/qfbotarget.h"
#include "vendax/image/qrect.h"

#include <cstdint>

class DTexture;

class DFBOTexture : public QFBOTarget {
public:
  enum { DEPTH_BUFFER = 0x1, STENCIL_BUFFER = 0x2 }; // bufferFlags
  enum { MAX_COLOR_BUFFERS = 4 };

  DFBOTexture(int width, int height, int samples = 0, int coverageSamples = 0);
  virtual ~DFBOTexture();
  DFBOTexture(const DFBOTexture &) = delete;
  DFBOTexture &operator=(const DFBOTexture &) = delete;
  virtual bool Create();

  // Settings; each is refused once the target is created.
  void SetInternalFormat(int format);
  void SetType(int pixelFormat);
  void SetFiltering(int filter);
  void NoDepthBuffer();
  void EnableStencilBuffer(bool on);
  void SetColorBufferCount(int count); // 0..4; larger values are ignored

  bool IsCreated() const { return drawFbo_ != 0; }
  void Resolve();
  void Paint(const QRect &rect, float alpha, DFBOTexture *other, bool resolveFirst, int index = 0);

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetSamples() const { return samples; }
  int GetColorBufferCount() const { return colorBufferCount_; }
  GLuint GetColorTexture(int i) const {
    return i >= 0 && i < MAX_COLOR_BUFFERS ? colorTextures_[i] : 0;
  }
  GLuint GetDepthTexture() const { return depthTexture_; }
  GLuint GetDrawFbo() const { return drawFbo_; }
  GLuint GetResolveFbo() const { return resolveFbo_; }
  uint32_t GetBufferFlags() const { return bufferFlags_; }

protected:
  uint32_t bufferFlags_ = DEPTH_BUFFER;
  int coverageSamples_;
  int width_, height_;
  int colorBufferCount_ = 1;
  int internalFormat_ = GL_RGBA8;
  int pixelFormat_ = GL_RGBA;
  int filter_ = GL_LINEAR;
  GLuint drawFbo_ = 0;    // the framebuffer drawn into
  GLuint resolveFbo_ = 0; // holds the textures when multisampled
  GLuint depthRenderbuffer_ = 0;
  GLuint colorRenderbuffers_[MAX_COLOR_BUFFERS] = {0, 0, 0, 0};
  GLuint colorTextures_[MAX_COLOR_BUFFERS] = {0, 0, 0, 0};
  GLuint depthTexture_ = 0;
};

// A cube-map target whose faces are rendered one after the other.
class DFBOCubeMap : public DFBOTexture {
public:
  DFBOCubeMap(int width, int height);
  ~DFBOCubeMap() override;
  bool Create() override;
  void SelectFace(int face); // 0..5 as colour attachment 0 of the bound framebuffer
  DTexture *GetCubeTexture() const { return cubeTexture_; }

private:
  DTexture *cubeTexture_;
};

// Draws a GL texture over a screen rectangle through the renderer's state
// cache (nothing without one); second goes on unit 1 when not 0.
void kzmDrawTextureQuad(GLuint texture, const QRect &rect, float alpha, GLuint second);
