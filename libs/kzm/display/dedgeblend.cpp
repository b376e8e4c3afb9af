/*
 * Builds black bitmaps whose alpha follows a fade curve, uploads them as textures and draws them
 * over the window's left and right edges. Loading settings stores the curve values first and then
 * builds the ramps of the chosen sides; painting draws whatever slots hold a texture. A new p or
 * gamma shows only once the ramps are rebuilt. The test pattern takes the same upload path into
 * its own slot and is drawn last, across the whole window.
 */
#include "kzm/display/dedgeblend.h"

#include "kzm/display/projectorwindow.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/drawhelpers.h"
#include "vendax/core/log.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qbitmap.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

// Settings may hold any p and gamma: a curve value that isn't a number or
// lies outside 0..1 must not become an undefined integer.
int AlphaOf(float v) {
  // Written as a negation because a NaN fails every comparison and so ends up here as 0 too.
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return int(255 * v);
}

} // namespace

float kzmEdgeBlendCurve(float x, float p, float gamma) {
  float a = x < 0.5f ? 0.5f * std::pow(2 * x, p) : 1 - 0.5f * std::pow(2 * (1 - x), p);
  return 1 - std::pow(a, 1 / gamma);
}

DEdgeBlend::DEdgeBlend() = default;

DEdgeBlend::~DEdgeBlend() {
  for (DTexture *&t : textures_) {
    if (t && t->Detach()) delete t;
    t = nullptr;
  }
}

DTexture *DEdgeBlend::GetTexture(int slot) const {
  return slot >= 0 && slot < TEXTURE_SLOTS ? textures_[slot] : nullptr;
}

void DEdgeBlend::LoadSettings(QInfo *info, const char *prefix) {
  std::string pre(prefix);
  flags_ = 0;
  if (info->GetInt((pre + ".enable").c_str(), 0)) flags_ |= ENABLED;
  if (info->GetInt((pre + ".test_pattern").c_str(), 0)) flags_ |= TEST_PATTERN;
  testPatternAlpha_ = std::clamp(info->GetInt((pre + ".test_pattern_alpha").c_str(), 128), 0, 255);
  p_ = info->GetFloat((pre + ".p").c_str(), 0);
  gamma_ = info->GetFloat((pre + ".gamma").c_str(), 1.8f);
  width_ = info->GetFloat((pre + ".width").c_str(), 64);
  // GetWidth and Paint cast the width to int, which is undefined for NaN or a value too large for
  // int.
  if (!std::isfinite(width_) || width_ < 0 || width_ > 65536) {
    qwarn("DEdgeBlend:LoadSettings(); width %f out of range (0..65536); using 64", width_);
    width_ = 64;
  }
  sides_ = info->GetInt((pre + ".sides").c_str(), 0);
  // Textures from an earlier load stay in their slots; Paint skips them while the blend is
  // disabled.
  if (!IsEnabled()) return;
  RebuildRamps();
  if (flags_ & TEST_PATTERN) BuildTestPattern();
}

void DEdgeBlend::SaveSettings(QInfo *info, const char *prefix) {
  std::string pre(prefix);
  info->SetFloat((pre + ".p").c_str(), p_);
  info->SetFloat((pre + ".gamma").c_str(), gamma_);
}

void DEdgeBlend::EnableTestPattern() {
  // The flag goes first: MakeTestPattern adds the white grid lines only while it is set.
  flags_ |= TEST_PATTERN;
  BuildTestPattern();
}

void DEdgeBlend::SetTestPatternAlpha(int a) {
  testPatternAlpha_ = std::clamp(a, 0, 255);
  BuildTestPattern();
}

void DEdgeBlend::RebuildRamps() {
  if (sides_ & SIDE_LEFT) BuildRamp(0);
  if (sides_ & SIDE_RIGHT) BuildRamp(1);
}

QBitMap *DEdgeBlend::MakeRamp(int side) const {
  auto *bm = new QBitMap(32, RAMP_WIDTH, RAMP_HEIGHT);
  for (int j = 0; j < RAMP_WIDTH; j++) {
    // Mirrored so that x is 0 at the outer column of either side: column 0 on the left, 255 on the
    // right.
    float x = side == 0 ? j / 256.0f : (255 - j) / 256.0f;
    uint8_t a = uint8_t(AlphaOf(kzmEdgeBlendCurve(x, p_, gamma_)));
    for (int row = 0; row < RAMP_HEIGHT; row++) {
      uint8_t *px = bm->GetPixelPointer(j, row);
      px[0] = px[1] = px[2] = 0;
      px[3] = a;
    }
  }
  return bm;
}

QBitMap *DEdgeBlend::MakeTestPattern() const {
  auto *bm = new QBitMap(32, PATTERN_WIDTH, PATTERN_HEIGHT);
  int w = GetWidth();
  QColor c;
  for (int y = 0; y < PATTERN_HEIGHT; y++) {
    for (int x = 0; x < PATTERN_WIDTH; x++) {
      if (x < w || x >= PATTERN_WIDTH - w) {
        // Bands are 32 rows high, so row 100 falls in band 3 and is red.
        int band = y / 32;
        if (band % 2 == 0)
          c.SetRGBA(0, 0, 0, 0);
        else if (band == 3)
          c.SetRGBA(255, 0, 0, 255);
        else if (band == 7)
          c.SetRGBA(0, 255, 0, 255);
        else if (band == 11)
          c.SetRGBA(0, 0, 255, 255);
        else
          c.SetRGBA(255, 255, 255, 255);
      } else if (y < 256) {
        c.SetRGBA(255 - y, 0, 0, testPatternAlpha_);
      } else if (y < 384) {
        c.SetRGBA(0, 255 - 2 * (y - 256), 0, testPatternAlpha_);
      } else {
        c.SetRGBA(0, 0, 255 - 2 * (y - 384), testPatternAlpha_);
      }
      if (IsTestPatternOn() && (y % 32 == 0 || x % 64 == 0)) c.SetRGBA(255, 255, 255, 255);
      bm->SetColorAt(x, y, c);
    }
  }
  return bm;
}

void DEdgeBlend::BuildRamp(int side) {
  std::unique_ptr<QBitMap> bm(MakeRamp(side));
  Upload(side, bm.get());
}

void DEdgeBlend::BuildTestPattern() {
  std::unique_ptr<QBitMap> bm(MakeTestPattern());
  Upload(SLOT_TEST_PATTERN, bm.get());
}

void DEdgeBlend::Upload(int slot, QBitMap *bitmap) {
  DTexture *&t = textures_[slot];
  // The object is created once and refilled afterwards, so a pointer from GetTexture survives a
  // rebuild.
  if (!t) {
    auto *bt = new DBitMapTexture();
    t = bt;
  }
  static_cast<DBitMapTexture *>(t)->FromBitMap(bitmap);
  t->SetWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_REPEAT);
}

void DEdgeBlend::Paint() {
  if (!IsEnabled()) return;
  QCanvas *cv = kzmProjectorCanvas2D();
  if (!cv) return;
  int ww, wh;
  kzmProjectorWindowSize(&ww, &wh);
  kzmProjectorOverlayState();
  for (int slot = 0; slot < 4; slot++) {
    if (!textures_[slot]) continue;
    // Slot 0 starts at the left edge, the others end at the right one: a 1024 window and width 64
    // give x = 960.
    QRect r(slot == 0 ? 0 : ww - int(width_), 0, int(width_), wh);
    kzmPaintTexturedQuad(textures_[slot], r, 1);
  }
  if (IsTestPatternOn() && textures_[SLOT_TEST_PATTERN])
    kzmPaintTexturedQuad(textures_[SLOT_TEST_PATTERN], QRect(0, 0, ww, wh), 1);
}
