/*
 * Ties bitmap filters to animated controls. Each QFilter owns a QControl and registers it with the
 * effects manager if there is one; a change in the control runs through ControlChanged and Notify
 * to the user's callback. A subclass's Do reads the control's value at that moment and passes it
 * on as the strength.
 */
#include "vendax/app/qfilterfx.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qfx.h"
#include "vendax/core/log.h"
#include "vendax/image/qfilter.h"

namespace {

// The application's effects manager the filters' controls step with; none
// before the application has made its BC window.
QFXManager *EffectsManager() { return app ? app->GetFXManager(0) : nullptr; }

// The pointer must be the QFilter * the constructor registered, as the cast checks nothing.
void ControlChanged(QControl *, void *filter, int) { static_cast<QFilter *>(filter)->Notify(); }

} // namespace

QFilter::QFilter() : control_(new QControl(0)) {
  if (QFXManager *fx = EffectsManager()) fx->Add(control_);
  control_->SetCallback(&ControlChanged, this);
}

QFilter::~QFilter() {
  // Unregistered before it is deleted, or the manager would keep a dangling pointer.
  if (QFXManager *fx = EffectsManager()) fx->Remove(control_);
  delete control_;
}

void QFilter::Do(QBitMap *) { qerr("QFilter::Do abstract call"); }

void QFilter::SetCallback(Callback cb, void *userData) {
  callback_ = cb;
  userData_ = userData;
}

void QFilter::Notify() {
  if (callback_) callback_(this, userData_);
}

int QFilter::Strength() const { return control_->GetValue(); }

void QFilterBrightness::Do(QBitMap *bm) { QFilterApplyBrightness(bm, Strength()); }

void QFilterFade::Do(QBitMap *bm) { QFilterApplyFade(bm, Strength()); }

void QFilterGray::Do(QBitMap *bm) { QFilterApplyGray(bm, Strength()); }

QFilterColorize::QFilterColorize(const QColor &color) { SetColor(color); }

void QFilterColorize::Do(QBitMap *bm) { QFilterApplyColorize(bm, Strength(), color_); }

void QFilterColorize::SetColor(const QColor &color) {
  color_.Set(color);
  color_.SetAlpha(255);
}
