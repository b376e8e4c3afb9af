// What the tests of the on-screen displays share: the engine on an 800 x 600
// window (one pixel a virtual unit) through the headless host, and the frame
// read back from the top.
#pragma once

#include "engine/core/vkscreen.h"
#include "engine/manager/rmanager.h"
#include "engine/testing/rtesthost.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace screentest {

constexpr int W = 800, H = 600;

class ScreenTest : public ::testing::Test {
protected:
  void SetUp() override {
    RTestHost::Options options;
    options.width = W, options.height = H;
    host_ = std::make_unique<RTestHost>(options);
    if (!host_->OpenWindow()) GTEST_SKIP() << "no display";
    vkResetScreenScale();
  }
  void TearDown() override {
    host_.reset();
    vkResetScreenScale();
  }
  bool Start(const std::string &settings = "") {
    host_->WriteSettings(settings);
    if (!host_->Start()) return false;
    m_ = host_->GetManager();
    return true;
  }
  static QCanvas *Canvas() { return app->GetShell()->GetCanvas(); }
  static void ClearBlack() {
    Canvas()->Select();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Canvas()->Set2D();
  }
  // Pixels of a rectangle given from the top, each RGBA.
  static std::vector<uint8_t> Read(int x, int y, int w, int h) {
    std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
    glFinish();
    glReadPixels(x, H - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  static int Count(const std::vector<uint8_t> &p, bool (*test)(const uint8_t *)) {
    int n = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 4) n += test(&p[i]);
    return n;
  }
  static bool IsWhite(const uint8_t *p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
  // The pixel at x, y from the top.
  static std::vector<uint8_t> Pixel(int x, int y) { return Read(x, y, 1, 1); }

  std::unique_ptr<RTestHost> host_;
  RManager *m_ = nullptr;
};

} // namespace screentest
