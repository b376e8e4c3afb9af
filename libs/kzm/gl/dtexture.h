// A shared OpenGL texture. Users Attach and Detach; the one whose Detach
// returns true deletes it (never delete a texture others hold).
//
// Without a current GL context (file tools such as ormund) textures are made
// all the same: creation and uploads make no GL call, keep the name and size
// and leave the GL name 0.
#pragma once

#include "platform/gl/pgl.h"
#include "vendax/core/qobject.h"

#include <cstdint>

class QGLContext;

class DTexture : public QObject {
public:
  enum {
    HAS_KEY_COLOUR = 0x1,
    MIPMAPPED = 0x2,
    COMPRESSED = 0x8,
    PBO_ACTIVE = 0x10,
    PBO_DIRTY = 0x20,
  };

  DTexture();
  ~DTexture() override;
  DTexture(const DTexture &) = delete;
  DTexture &operator=(const DTexture &) = delete;
  const char *ClassName() const override { return "DTexture"; }
  virtual const char *GetKindName() const { return "texture2D"; }

  void Attach() { refCount_++; }
  bool Detach(); // true: the last reference went; delete the texture
  int GetRefCount() const { return refCount_; }

  void SetSize(int width, int height); // once
  void EnableMipmap(bool on);          // before creation
  void SetInternalFormat(int format);  // mapped by compression and linearColor
  int GetInternalFormat() const { return internalFormat_; }
  void DisableCompression();
  void EnableCompression();

  void CreateTexture();
  bool IsCreated() const { return created_; }
  void Select();
  void SetMinFilter(int filter);
  void SetMagFilter(int filter);
  void SetWrap(int s, int t, int r, int q);
  void SetLOD(float minLod, float maxLod, float bias);
  void SetLevels(int base, int max);
  void SetTexEnvMode(int mode);
  void SetTextureID(GLuint name); // adopts an existing GL object
  void SetTarget(int target) { this->target_ = target; }

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  GLuint GetTextureID() const { return glName_; }
  int GetTarget() const { return target_; }
  uint32_t GetFlags() const { return flags_; }
  bool IsMipmapped() const { return flags_ & MIPMAPPED; }
  int GetBytesPerPixel() const { return bytesPerPixel_; }
  int GetMinFilter() const { return minFilter_; }
  int GetMagFilter() const { return magFilter_; }

  // Streaming level 0 through a pixel buffer object: writers change
  // GetPboData() and call MarkPboDirty(); ApplyPbo uploads.
  bool EnablePbo();
  void DisablePbo();
  bool ApplyPbo();
  void FillPboTestPattern();
  uint8_t *GetPboData() { return pboData_; }
  void MarkPboDirty() { flags_ |= PBO_DIRTY; }

  static bool ReadHasTransparency();

protected:
  // Binds when a GL object exists; warns without one. False when no GL
  // context is current, so the caller makes no GL call.
  bool Bind();
  static bool HasGLContext();

  int refCount_ = 0;
  QGLContext *glContext_ = nullptr;
  GLuint glName_ = 0;
  GLuint pboName_ = 0;
  uint8_t *pboData_ = nullptr;
  int bytesPerPixel_ = 0;
  uint32_t flags_ = MIPMAPPED;
  int width_ = 0, height_ = 0;
  int target_ = GL_TEXTURE_2D;
  int internalFormat_ = GL_RGBA;
  int minFilter_ = GL_LINEAR_MIPMAP_LINEAR;
  int magFilter_ = GL_LINEAR;
  int wrapS_ = GL_REPEAT, wrapT_ = GL_REPEAT, wrapR_ = GL_REPEAT, wrapQ_ = GL_REPEAT;
  float minLod_ = 0, maxLod_ = 1000, lodBias_ = 0;
  int baseLevel_ = 0, maxLevel_ = 0;
  bool created_ = false; // also in the no-context mode, where glContext stays null
};
