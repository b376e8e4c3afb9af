// Blends recent frames into the displayed one by one of five methods, and
// with the render-target method owns the target the whole frame is drawn
// into and composites it over the window through optional filter programs
// that receive the bloom, velocity, projector warp, mask and depth textures.
#pragma once

#include "vendax/core/qstring.h"
#include "vendax/image/qrect.h"

#include <cstdint>

class DDistorter;
class DFBOTexture;
class DGPUShader;
class DMasker;
class DTexture;
class QBitMap;
class QInfo;
class WorldRenderer;

class WorldMotionBlur {
public:
  enum { OFF = 0, ACCUMULATION = 1, COPY_TEXTURE = 2, FRAME_MERGE = 3, RENDER_TARGET = 4 };
  enum { MAX_METHOD = 4, MAX_PASSES = 100, MAX_BLOOM_SLOTS = 10, MERGE_WIDTH = 800 };

  explicit WorldMotionBlur(WorldRenderer *renderer = nullptr);
  ~WorldMotionBlur();
  WorldMotionBlur(const WorldMotionBlur &) = delete;
  WorldMotionBlur &operator=(const WorldMotionBlur &) = delete;

  void LoadSettings(QInfo *info, const char *prefix);
  void SetMethod(int m);
  void SetViewport(const QRect &view);
  void SetRect(int x, int y, int w, int h) { SetViewport(QRect(x, y, w, h)); }
  void BeginFrame();
  void EndFrame();
  // Whether the frame just rendered is the one to show (accumulation and
  // frame merge take several renders per displayed frame).
  bool IsFrameComplete();
  void CompositeCopy();
  void CompositeTarget();

  int GetMethod() const { return method_; }
  int GetPasses() const { return passes_; }
  void SetPasses(int p);
  int GetCurrentPass() const { return currentPass_; }
  const QRect &GetViewRect() const { return viewRect_; }
  const QRect &GetRenderRect() const { return renderRect_; }
  float GetBlurAlpha() const { return blurAlpha_; }
  float GetConfiguredBlurAlpha() const { return configuredBlurAlpha_; }
  void SetBlurAlpha(float a) { blurAlpha_ = a; }
  // The engine's per-frame alpha for the render-target method: shrinks in
  // proportion to the frame rate below 100 frames a second.
  void AdaptBlurAlpha(float framesPerSecond);
  // The render-target method's scene target, filter programs and filter
  // target are made on first use (the frame's BeginFrame, or any of these
  // asked for them), with the auto exposure on the scene target: a window
  // that never draws a frame with the method pays nothing for them.
  DFBOTexture *GetSceneTarget();
  DFBOTexture *GetFilterTarget();
  bool HasSceneTarget() const { return sceneTarget_ != nullptr; }
  DFBOTexture *GetVelocityTarget() const { return velocityTarget_; }
  DTexture *GetCopyTexture() const { return copyTexture_; }
  DDistorter *GetDistorter() const { return distorter_; }
  DMasker *GetMasker() const { return masker_; }
  void SetBloomSlot(int i, DFBOTexture *t) {
    if (i >= 0 && i < MAX_BLOOM_SLOTS) bloomSlots_[i] = t;
  }
  DFBOTexture *GetBloomSlot(int i) const {
    return i >= 0 && i < MAX_BLOOM_SLOTS ? bloomSlots_[i] : nullptr;
  }
  void SetTexture3D(unsigned glTexture) { texture3D_ = glTexture; }
  int GetFirstFilter();
  int GetSecondFilter();
  int GetTargetWidth() const { return targetWidth_; }
  int GetTargetHeight() const { return targetHeight_; }
  int GetSamples() const { return samples_; }
  QBitMap *GetMergeBitmap(int i) const { return i >= 0 && i < 2 ? mergeBitmaps_[i] : nullptr; }
  // The texture units the last composite bound: unit i held texture
  // boundUnits[i] (0 for none). Units 8 and above are bound past the state
  // cache, which keeps eight.
  enum { MAX_COMPOSITE_UNITS = 16 };
  unsigned GetBoundUnit(int i) const {
    return i >= 0 && i < MAX_COMPOSITE_UNITS ? boundUnits_[i] : 0;
  }
  // What the first filter is told of its inputs, whose units move with what
  // is enabled: each sampler it declares of "velocityMap", "bloomMap0" ..
  // "bloomMap9", "warpMap", "maskMap", "depthMap", "colorMap1" and
  // "volumeMap" is pointed at its input's unit; "inputs" holds the bits
  // below of the inputs present and "bloomCount" the bound bloom slots.
  // "edgeBlendWidth" is the left and right blend widths as fractions of the
  // composite's width, 0 for a side without a blend.
  enum {
    INPUT_VELOCITY = 0x1, // velocity target
    INPUT_WARP = 0x2,     // distorter's texture
    INPUT_MASK = 0x4,     // masker's texture
    INPUT_DEPTH = 0x8,    // scene target's depth
    INPUT_COLOR1 = 0x10,  // scene target's second colour
    INPUT_VOLUME = 0x20   // the 3-D texture
  };

  // Adds src / 4 to each byte of dst, saturating at 255 (wrapping would
  // turn bright pixels dark).
  static void MergeBytes(uint8_t *dst, const uint8_t *src, int count);

private:
  DFBOTexture *MakeTarget(int format) const;
  void MakeSceneTarget();
  void BindInputs(bool forProgram);
  void BindUnit(int unit, unsigned target, unsigned texture, bool forProgram);
  void PassInputUnits(DGPUShader *program, const QRect &rect) const;

  // Where BindInputs put each input, -1 for none.
  struct InputUnits {
    int velocity = -1, firstBloom = 2, bloomCount = 0, warp = -1, mask = -1, depth = -1,
        color1 = -1, volume = -1, nextFree = 2;
  };

  int method_ = OFF;
  int passes_ = 0;
  int currentPass_ = 0;
  WorldRenderer *renderer_;
  int copyWidth_ = 0, copyHeight_ = 0;
  QRect viewRect_;
  QRect renderRect_;
  float accumFactor_ = 1.0f;
  DTexture *copyTexture_ = nullptr;
  float blurAlpha_ = 0.5f;
  float configuredBlurAlpha_ = 0.5f;
  QBitMap *mergeBitmaps_[2] = {nullptr, nullptr};
  int mergeFrame_ = 0;
  DFBOTexture *sceneTarget_ = nullptr;
  DFBOTexture *filterTarget_ = nullptr;
  int targetWidth_ = 0, targetHeight_ = 0;
  int firstFilter_ = 0, secondFilter_ = 0;
  qstring firstFilterName_, secondFilterName_;
  int samples_ = 0, coverageSamples_ = 16;
  DDistorter *distorter_ = nullptr;
  DMasker *masker_ = nullptr;
  DFBOTexture *velocityTarget_ = nullptr;
  DFBOTexture *bloomSlots_[MAX_BLOOM_SLOTS] = {};
  bool stencil_ = false;
  unsigned texture3D_ = 0;
  float viewWidthScale_ = 1.0f;
  unsigned boundUnits_[MAX_COMPOSITE_UNITS] = {};
  InputUnits inputUnits_;
};
