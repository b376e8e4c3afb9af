// A real window with its GL context under the test display, and pixel reads.
#pragma once

#include "platform/gl/pgl.h"
#include "platform/window/pwindow.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qxwindow.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace gltest {

using Pixel = std::array<int, 4>;

// The back buffer's pixel at (x, y), origin bottom left; with a render target
// bound for reading, the target's.
inline Pixel ReadPixel(int x, int y) {
  unsigned char p[4] = {0, 0, 0, 0};
  // A target has no back buffer: naming it there is an error left pending for
  // whatever checks GL's errors next.
  GLint target = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &target);
  if (target == 0) glReadBuffer(GL_BACK);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2], p[3]};
}

constexpr Pixel RED = {255, 0, 0, 255}, BLUE = {0, 0, 255, 255}, BLACK = {0, 0, 0, 255};

class GLWindowTest : public ::testing::Test {
protected:
  static constexpr int WIDTH = 64, HEIGHT = 48;
  void SetUp() override {
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    window_ = std::make_unique<QXWindow>(nullptr, 0, 0, WIDTH, HEIGHT);
    ASSERT_TRUE(window_->Create());
    context_ = window_->GetGLContext();
    ASSERT_TRUE(context_ && context_->GetHandle());
    context_->Select();
  }
  void TearDown() override { window_.reset(); }

  std::unique_ptr<QXWindow> window_;
  QGLContext *context_ = nullptr;
};

} // namespace gltest
