// The track's paint tests: a started engine whose shell window (320 x 240) is
// cleared black with identity matrices, and the pixels of a colour counted in
// a rectangle of it.
#pragma once

#include "engine/testing/rtesthost.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qwindow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ttest {

class WindowPaintTest : public ::testing::Test {
protected:
  void SetUp() override {
    host_ = std::make_unique<RTestHost>();
    if (!host_->OpenWindow()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(host_->Start());
    host_->GetApp()->GetShell()->GetCanvas()->Select();
    glViewport(0, 0, 320, 240);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void TearDown() override { host_.reset(); }

  // Pixels of the colour (each channel within 40) in a rectangle of the window.
  static int Count(int x, int y, int w, int h, int r, int g, int b) {
    std::vector<uint8_t> p(size_t(w) * h * 4);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    int n = 0;
    for (size_t i = 0; i < p.size(); i += 4)
      if (std::abs(p[i] - r) < 40 && std::abs(p[i + 1] - g) < 40 && std::abs(p[i + 2] - b) < 40)
        n++;
    return n;
  }

  std::unique_ptr<RTestHost> host_;
};

} // namespace ttest
