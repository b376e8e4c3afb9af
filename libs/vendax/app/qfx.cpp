/*
 * Steps effects frame by frame and shows the result. QFXManager::Iterate saves gel positions,
 * advances each effect in its list, repaints the gels and then swaps the window through a function
 * shared by all managers. A QControl reports its value through its callback, either once after Set
 * or along the keys given to Key.
 */
#include "vendax/app/qfx.h"

#include "vendax/app/qgel.h"
#include "vendax/core/log.h"

namespace {
QFXManager::SwapFunc swapFunc = nullptr;
}

void QControl::Set(int value) {
  controlFlags_ |= JUMP;
  SetDone(false);
  keyCount_ = 0;
  value_ = value;
}

void QControl::Key(int frame, int value, char type) {
  if (frame < 0) {
    qwarn("QControl::Key was given keyframe<0");
    return;
  }
  if (keyCount_ == 0) {
    // The current value becomes an implicit key at frame 0, which uses one of the MAX_KEYS slots.
    keyFrames_[0] = 0, keyValues_[0] = value_, keyTypes_[0] = 0;
    keyFrames_[1] = frame, keyValues_[1] = value, keyTypes_[1] = type;
    keyCount_ = 2;
    frame_ = 0;
    controlFlags_ &= ~JUMP;
    SetDone(false);
    return;
  }
  for (int i = 0; i < keyCount_; i++)
    if (keyFrames_[i] == frame) {
      // Giving a frame again cuts the list there: with keys at 0, 10 and 20, a new key at 10
      // leaves just 0 and 10.
      keyCount_ = i;
      break;
    }
  if (keyCount_ >= MAX_KEYS) {
    qwarn("Max control keys reached (%d)", int(MAX_KEYS));
    return;
  }
  keyFrames_[keyCount_] = frame, keyValues_[keyCount_] = value, keyTypes_[keyCount_] = type;
  keyCount_++;
  controlFlags_ &= ~JUMP;
  SetDone(false);
}

void QControl::Iterate() {
  if (IsDone()) return;
  if (controlFlags_ & JUMP) {
    Report();
    controlFlags_ &= ~JUMP;
    SetDone(true);
    keyCount_ = 0;
    return;
  }
  if (keyCount_ < 2) {
    qwarn("QControl::Iterate: no keys, but not done (BUG)");
    SetDone(true);
    return;
  }
  int i = 0;
  while (i < keyCount_ && keyFrames_[i] <= frame_) i++;
  if (i == keyCount_) {
    // Past the last key, the next call reports the final value once more and marks the control
    // done.
    controlFlags_ |= JUMP;
    return;
  }
  int old = value_;
  // The first key sits at frame 0, so i >= 1 here.
  int f0 = keyFrames_[i - 1], f1 = keyFrames_[i], v0 = keyValues_[i - 1], v1 = keyValues_[i];
  // The divisor makes the value arrive one frame early: from 0 at frame 0 to 100 at frame 5 gives
  // 0, 25, 50, 75, 100. Adjacent frames would divide by zero, so they take v1 directly.
  if (v0 == v1 || f1 - f0 < 2)
    value_ = v1;
  else
    value_ = v0 + (frame_ - f0) * (v1 - v0) / (f1 - f0 - 1);
  if (frame_ == 0 || value_ != old) Report();
  frame_++;
}

QFXManager::SwapFunc QFXManager::SetSwap(SwapFunc f) {
  SwapFunc old = swapFunc;
  swapFunc = f;
  return old;
}

void QFXManager::Add(QFX *fx) {
  fx->next_ = head_;
  head_ = fx;
}

void QFXManager::Remove(QFX *fx) {
  for (QFX **p = &head_; *p; p = &(*p)->next_)
    if (*p == fx) {
      *p = fx->next_;
      fx->next_ = nullptr;
      return;
    }
  qwarn("QFXManager:Remove: couldn't find FX");
}

bool QFXManager::IsDone() const {
  for (QFX *f = head_; f; f = f->next_)
    if (!f->IsDone()) return false;
  return true;
}

void QFXManager::Iterate(int flags) {
  // Must come before the effects move anything, or the old positions would be lost to Repaint.
  if (gelList_) gelList_->SavePositions();
  for (QFX *f = head_; f; f = f->next_) f->Iterate();
  if (gelList_) gelList_->Repaint();
  if (afterStep_) afterStep_(this);
  if (!(flags & 1) && window_ && swapFunc) swapFunc(window_);
}

void QFXManager::Run() {
  while (!IsDone()) Iterate(0);
}
