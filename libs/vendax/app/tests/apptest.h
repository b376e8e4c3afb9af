// A window manager, an event queue and a real shell window under the test
// display, a clock the test sets, and windows that note what reaches them.
#pragma once

#include "platform/window/pwindow.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qwindow.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/app/qwindowproc.h"
#include "vendax/core/qtimer.h"
#include "vendax/gl/qxwindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace apptest {

inline uint32_t &Clock() {
  static uint32_t now = 1000;
  return now;
}
inline uint32_t Tick() { return Clock(); }

// Every event taken from the queue, in order.
inline std::vector<QEvent> Drain() {
  std::vector<QEvent> out;
  while (QEventCount() > 0) {
    QEvent e;
    QEventNext(&e);
    out.push_back(e);
  }
  return out;
}

inline std::vector<int> Types(const std::vector<QEvent> &events) {
  std::vector<int> t;
  for (auto &e : events) t.push_back(e.type);
  return t;
}

// One line per handler call: "name:type".
inline std::vector<std::string> &Log() {
  static std::vector<std::string> log;
  return log;
}

// Notes every event it gets; consumes the types listed in takes.
class Recorder : public QWindow {
public:
  Recorder(const char *name, QWindow *parent, int x, int y, int w, int h,
           std::vector<int> takes = {})
      : QWindow(parent, x, y, w, h), takes_(std::move(takes)) {
    SetName(name);
  }
  bool Event(QEvent *e) override {
    Log().push_back(std::string(GetName()) + ":" + std::to_string(e->type));
    for (int t : takes_)
      if (t == e->type) return true;
    inEvent_ = true;
    bool taken = QWindow::Event(e);
    inEvent_ = false;
    return taken;
  }
  // Called directly only by the all-keys step of the manager.
  bool KeyPress(int key, int x, int y) override {
    if (!inEvent_) Log().push_back(std::string(GetName()) + ":keypress");
    return QWindow::KeyPress(key, x, y);
  }
  std::vector<int> takes_;
  bool inEvent_ = false;
};

class AppTest : public ::testing::Test {
protected:
  static constexpr int WIDTH = 320, HEIGHT = 240;

  void SetUp() override {
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    Clock() = 1000;
    oldTick_ = QSetTickSource(&Tick);
    QEventInit();
    wm_ = std::make_unique<QWindowManager>();
    QAppSetWindowManager(wm_.get());
    QAppSetModifiers(0);
    QKeyForgetAccent();
    QEventForgetPress();
    shell_ = std::make_unique<Recorder>("shell", nullptr, 0, 0, WIDTH, HEIGHT);
    shell_->MakeRealX();
    ASSERT_TRUE(shell_->Create());
    QAppSetShell(shell_.get());
    Drain();
    Log().clear();
  }
  void TearDown() override {
    owned_.clear();
    Drain();
    QAppSetShell(nullptr);
    shell_.reset();
    wm_.reset();
    QAppSetWindowManager(nullptr);
    QEventFree();
    QSetTickSource(oldTick_);
  }

  PWindow *Native() { return shell_->GetOwnQXWindow()->GetPWindow(); }

  // A created soft window under parent (the shell when null).
  Recorder *Add(const char *name, QWindow *parent, int x, int y, int w, int h,
                std::vector<int> takes = {}) {
    auto *r = new Recorder(name, parent ? parent : shell_.get(), x, y, w, h, std::move(takes));
    EXPECT_TRUE(r->Create());
    owned_.emplace_back(r);
    return r;
  }

  // Takes every queued event and dispatches it as the application's step does.
  void DispatchAll() {
    for (QEvent &e : Drain()) wm_->ProcessEvent(&e);
  }

  QTickFunc oldTick_ = nullptr;
  std::unique_ptr<QWindowManager> wm_;
  std::unique_ptr<Recorder> shell_;
  std::vector<std::unique_ptr<QWindow>> owned_;
};

} // namespace apptest
