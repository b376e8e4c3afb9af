// An application with a 320 x 240 shell (no BC window) for widget tests:
// events pushed at a widget run through the application's step, the event
// procedure notes what reaches the program, and pixels are read back from
// the shell's back buffer.
#pragma once

#include "platform/gl/pgl.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <vector>

namespace widgettest {

inline std::vector<QEvent> &Seen() {
  static std::vector<QEvent> seen;
  return seen;
}

inline bool Record(QEvent *e) {
  if (e->type != QEVENT_FOCUS_IN && e->type != QEVENT_FOCUS_OUT) Seen().push_back(*e);
  return true;
}

using RGB = std::array<int, 3>;

constexpr RGB BLACK{0, 0, 0}, WHITE{255, 255, 255}, TRACK{128, 128, 128}, FACE{212, 208, 200},
    FRAME{192, 192, 192}, OUTLINE{70, 70, 70};

class WidgetTest : public ::testing::Test {
protected:
  static constexpr int WIDTH = 320, HEIGHT = 240;

  void SetUp() override {
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    app_ = new QApp("widgettest", nullptr);
    app_->NoBC();
    QRect r{0, 0, WIDTH, HEIGHT};
    app_->SetWindowRect(&r);
    ASSERT_TRUE(app_->Create());
    app_->SetEventProc(Record);
    Settle();
  }
  void TearDown() override { delete app_; }

  QShell *Shell() { return app_->GetShell(); }

  void Settle() {
    while (QEventPending()) app_->Step();
  }
  // What reached the program since the last call.
  std::vector<QEvent> Events() {
    Settle();
    std::vector<QEvent> out = Seen();
    Seen().clear();
    return out;
  }
  void Send(QWindow *target, int type, int key, int x, int y) {
    QEvent e;
    e.type = type, e.key = key, e.x = x, e.y = y, e.target = target;
    QEventPush(&e);
    Settle();
  }
  void Click(QWindow *target, int x, int y) {
    Send(target, QEVENT_BUTTON_PRESS, 1, x, y);
    Send(target, QEVENT_BUTTON_RELEASE, 1, x, y);
  }

  // Black back buffer.
  void ClearShell() {
    Shell()->GetCanvas()->Select();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // One pixel of the shell's back buffer, y from the top.
  RGB Pixel(int x, int y) {
    Shell()->GetCanvas()->Select();
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    unsigned char p[4] = {};
    glReadPixels(x, HEIGHT - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }

  struct Expected {
    int x, y;
    RGB color;
  };
  void ExpectPixels(std::initializer_list<Expected> pixels) {
    for (const Expected &e : pixels)
      EXPECT_EQ(Pixel(e.x, e.y), e.color) << "at " << e.x << ", " << e.y;
  }

  QApp *app_ = nullptr;
};

} // namespace widgettest
