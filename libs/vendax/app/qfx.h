// Frame-stepped effects: QFX advances once per frame until done, QControl
// moves an integer along up to six key frames, QFXManager steps a list of
// effects and repaints the gels they move.
#pragma once

#include "vendax/core/qobject.h"

class QGelList;
class QFXManager;

class QFX : public QObject {
public:
  enum { DONE = 0x1 };
  explicit QFX(int flags = 0) : flags_(flags | DONE) {}
  const char *ClassName() const override { return "QFX"; }
  virtual int Query() { return 0; }
  virtual void Iterate() { flags_ |= DONE; }
  virtual bool IsDone() const { return flags_ & DONE; }
  void SetDone(bool done) { done ? flags_ |= DONE : flags_ &= ~DONE; }

protected:
  int flags_;

private:
  friend class QFXManager;
  QFX *next_ = nullptr;
};

class QControl : public QFX {
public:
  enum { MAX_KEYS = 6 };
  enum { JUMP = 0x2 }; // control flags
  typedef void (*Callback)(QControl *control, void *userData, int value);

  explicit QControl(int arg) : arg_(arg) {}
  const char *ClassName() const override { return "QControl"; }
  void SetCallback(Callback cb, void *userData) { callback_ = cb, userData_ = userData; }
  int GetValue() const { return value_; }
  int GetKeyCount() const { return keyCount_; }
  void Set(int value);
  void Key(int frame, int value, char type = 0);
  void Iterate() override;

private:
  void Report() {
    if (callback_) callback_(this, userData_, value_);
  }
  int controlFlags_ = 1;
  int keyFrames_[MAX_KEYS] = {};
  int keyValues_[MAX_KEYS] = {};
  char keyTypes_[MAX_KEYS] = {};
  int keyCount_ = 0;
  int frame_ = 0;
  int value_ = 0;
  int arg_;
  void *userData_ = nullptr;
  Callback callback_ = nullptr;
};

class QFXManager : public QObject {
public:
  typedef void (*AfterStep)(QFXManager *manager);
  // How a step shows the frame: the application swaps its BC window.
  typedef void (*SwapFunc)(void *window);

  const char *ClassName() const override { return "QFXManager"; }
  void SetWindow(void *window) { window_ = window; }
  void SetGelList(QGelList *list) { gelList_ = list; }
  QGelList *GetGelList() const { return gelList_; }
  void SetAfterStep(AfterStep f) { afterStep_ = f; }
  void Add(QFX *fx);
  void Remove(QFX *fx);
  bool IsDone() const;
  void Iterate(int flags = 0);
  void Run();
  static SwapFunc SetSwap(SwapFunc f); // returns the previous one

private:
  QFX *head_ = nullptr;
  void *window_ = nullptr;
  QGelList *gelList_ = nullptr;
  AfterStep afterStep_ = nullptr;
};
