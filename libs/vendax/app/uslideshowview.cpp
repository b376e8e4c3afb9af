/*
 * Keeps two picture slots, next and previous, each a texture with its mesh. Update() asks the
 * slide show to advance, loads the new picture into the next slot and animates both by one timer;
 * when the fade ends, the next slot's contents move to the previous slot, which Paint() goes on
 * showing. Update() has to run before Paint() for a frame to show the current fade.
 */
#include "vendax/app/uslideshowview.h"

#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dmesh.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/qtimer.h"
#include "vendax/core/uslideshow.h"
#include "vendax/image/qimage.h"

namespace {

// The texture is deleted only when Detach() returns true; the caller's pointer is cleared either
// way.
void ReleaseTexture(DTexture *&texture) {
  if (texture && texture->Detach()) delete texture;
  texture = nullptr;
}

// The picture keeps its proportions: a taller or wider picture shrinks to the
// rectangle, a smaller one grows until its tighter side fills it.
void FitInto(int w, int h, int W, int H, int *outW, int *outH) {
  // 32 x 48 into 320 x 240 reaches the third case: 32 * 240 = 7680 is less than 48 * 320 = 15360,
  // so the height becomes 240 and the width 32 * 240 / 48 = 160.
  if (h > H) {
    *outH = H, *outW = w * H / h;
  } else if (w > W) {
    *outW = W, *outH = h * W / w;
  } else if ((long long)w * H < (long long)h * W) { // w / W < h / H
    *outH = H, *outW = w * H / h;
  } else {
    *outW = W, *outH = h * W / w;
  }
}

} // namespace

USlideShowView::USlideShowView(USlideShow *show)
    : show_(show), window_(QAppGetShell()), fadeTimer_(new QTimer) {
  if (window_) width_ = window_->GetWidth(), height_ = window_->GetHeight();
}

USlideShowView::~USlideShowView() {
  releasePrevious();
  releaseNext();
  delete fadeTimer_;
}

void USlideShowView::releaseNext() {
  ReleaseTexture(nextTexture_);
  delete nextMesh_;
  nextMesh_ = nullptr;
}

void USlideShowView::releasePrevious() {
  ReleaseTexture(prevTexture_);
  delete prevMesh_;
  prevMesh_ = nullptr;
}

bool USlideShowView::LoadImage(const char *file) {
  // Dropping the old picture first means that a failed load leaves the next slot empty, which
  // Update() and Paint() allow for.
  releaseNext();
  QImage image(file);
  if (!image.IsOK() || image.GetWidth() <= 0 || image.GetHeight() <= 0) return false;
  nextTexture_ = new DBitMapTexture(&image);

  int w = image.GetWidth(), h = image.GetHeight(), fw, fh;
  FitInto(w, h, width_ > 0 ? width_ : 1, height_ > 0 ? height_ : 1, &fw, &fh);
  nextMesh_ = new DMesh;
  nextMesh_->AddRect(int(scale_ * float(fw)), fh, 0, 0);
  int windowHeight = window_ ? window_->GetHeight() : height_;
  nextMesh_->SetPosition(float(x_), float(windowHeight / 2 - height_ / 2 - y_), 0);
  nextMesh_->GetPoly(0)->SetTextureRect(nextTexture_, QRect(0, 0, w, h));
  return true;
}

void USlideShowView::Update() {
  // The picture is loaded when the show moves on to it: loading it as soon
  // as the slot frees would take the entry still on screen.
  if (show_ && show_->Advance()) {
    const USlideShow::Entry *e = show_->GetCurrent();
    if (needLoad_ && e) LoadImage(e->name.GetCString());
    needLoad_ = false;
    fadeTimer_->Restart();
  }
  if (!fadeTimer_->IsRunning()) return;

  fade_ = float(fadeTimer_->GetMilliSeconds()) * 0.001f / fadeTime_;
  if (fade_ > 1) fade_ = 1;
  if (DPoly *p = nextMesh_ ? nextMesh_->GetPoly(0) : nullptr) {
    p->SetAlpha(fade_);
    p->SetBlendMode(1);
    // The offset runs from a full view width down to 0: at fade 0.25 and width 320 the picture is
    // still 240 to the right.
    p->SetOffset((1 - fade_) * float(width_), 0, 0);
  }
  // The old picture stays opaque for the first half, then fades: 0.75 gives 1 - 0.25 * 2 = 0.5.
  if (DPoly *p = prevMesh_ ? prevMesh_->GetPoly(0) : nullptr)
    p->SetAlpha(fade_ < 0.5f ? 1 : 1 - (fade_ - 0.5f) * 2);
  if (fade_ >= 1) {
    fadeTimer_->Stop();
    releasePrevious();
    // Ownership moves with the pointers, so the next slot must be cleared or both slots would free
    // the same objects.
    prevTexture_ = nextTexture_, prevMesh_ = nextMesh_;
    nextTexture_ = nullptr, nextMesh_ = nullptr;
    needLoad_ = true;
  }
}

void USlideShowView::Paint() {
  // The previous picture goes first because the next one is blended over it.
  if (prevMesh_) prevMesh_->Paint();
  if (nextMesh_ && fadeTimer_->IsRunning()) nextMesh_->Paint();
}

bool USlideShowView::IsFading() const { return fadeTimer_->IsRunning(); }

void USlideShowView::StartFade() { fadeTimer_->Restart(); }
