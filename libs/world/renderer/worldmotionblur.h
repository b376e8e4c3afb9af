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

  int GetMethod() const { return method; }
  int GetPasses() const { return passes; }
  void SetPasses(int p);
  int GetCurrentPass() const { return currentPass; }
  const QRect &GetViewRect() const { return viewRect; }
  const QRect &GetRenderRect() const { return renderRect; }
  float GetBlurAlpha() const { return blurAlpha; }
  float GetConfiguredBlurAlpha() const { return configuredBlurAlpha; }
  void SetBlurAlpha(float a) { blurAlpha = a; }
  // The engine's per-frame alpha for the render-target method: shrinks in
  // proportion to the frame rate below 100 frames a second.
  void AdaptBlurAlpha(float framesPerSecond);
  DFBOTexture *GetSceneTarget() const { return sceneTarget; }
  DFBOTexture *GetFilterTarget() const { return filterTarget; }
  DFBOTexture *GetVelocityTarget() const { return velocityTarget; }
  DTexture *GetCopyTexture() const { return copyTexture; }
  DDistorter *GetDistorter() const { return distorter; }
  DMasker *GetMasker() const { return masker; }
  void SetBloomSlot(int i, DFBOTexture *t) {
    if (i >= 0 && i < MAX_BLOOM_SLOTS) bloomSlots[i] = t;
  }
  DFBOTexture *GetBloomSlot(int i) const { return i >= 0 && i < MAX_BLOOM_SLOTS ? bloomSlots[i] : nullptr; }
  void SetTexture3D(unsigned glTexture) { texture3D = glTexture; }
  int GetFirstFilter() const { return firstFilter; }
  int GetSecondFilter() const { return secondFilter; }
  int GetTargetWidth() const { return targetWidth; }
  int GetTargetHeight() const { return targetHeight; }
  int GetSamples() const { return samples; }
  QBitMap *GetMergeBitmap(int i) const { return i >= 0 && i < 2 ? mergeBitmaps[i] : nullptr; }
  // The texture units the last composite bound: unit i held texture
  // boundUnits[i] (0 for none). Units 8 and above are bound past the state
  // cache, which keeps eight.
  enum { MAX_COMPOSITE_UNITS = 16 };
  unsigned GetBoundUnit(int i) const { return i >= 0 && i < MAX_COMPOSITE_UNITS ? boundUnits[i] : 0; }

  // Adds src / 4 to each byte of dst, saturating at 255 (wrapping would
  // turn bright pixels dark).
  static void MergeBytes(uint8_t *dst, const uint8_t *src, int count);

private:
  DFBOTexture *MakeTarget(int format) const;
  void BindInputs(bool forProgram);
  void BindUnit(int unit, unsigned target, unsigned texture, bool forProgram);

  int method = OFF;
  int passes = 0;
  int currentPass = 0;
  WorldRenderer *renderer;
  int copyWidth = 0, copyHeight = 0;
  QRect viewRect;
  QRect renderRect;
  float accumFactor = 1.0f;
  DTexture *copyTexture = nullptr;
  float blurAlpha = 0.5f;
  float configuredBlurAlpha = 0.5f;
  QBitMap *mergeBitmaps[2] = {nullptr, nullptr};
  int mergeFrame = 0;
  DFBOTexture *sceneTarget = nullptr;
  DFBOTexture *filterTarget = nullptr;
  int targetWidth = 0, targetHeight = 0;
  int firstFilter = 0, secondFilter = 0;
  qstring firstFilterName, secondFilterName;
  int samples = 0, coverageSamples = 16;
  DDistorter *distorter = nullptr;
  DMasker *masker = nullptr;
  DFBOTexture *velocityTarget = nullptr;
  DFBOTexture *bloomSlots[MAX_BLOOM_SLOTS] = {};
  bool stencil = false;
  unsigned texture3D = 0;
  float viewWidthScale = 1.0f;
  unsigned boundUnits[MAX_COMPOSITE_UNITS] = {};
};
