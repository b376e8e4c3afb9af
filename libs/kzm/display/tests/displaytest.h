// A real main window (the shell) with its GL context under the test display,
// a fresh global 3-D state and a scratch working folder per test.
#pragma once

#include "kzm/gl/tests/kzmgltest.h"
#include "platform/gl/pgl.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qwindow.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace displaytest {

using Pixel = std::array<int, 4>;

// An RGBA pixel of a 32-bit bitmap, y counted from the top.
inline Pixel At(const QBitMap *bm, int x, int y) {
  const uint8_t *p = bm->GetPixelPointer(x, bm->GetHeight() - 1 - y);
  return {p[0], p[1], p[2], p[3]};
}

// The back buffer's pixel at (x, y), origin bottom left.
inline Pixel Read(int x, int y) {
  unsigned char p[4] = {0, 0, 0, 0};
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2], p[3]};
}

inline QEvent Event(int type, int key, int x = 0, int y = 0) {
  QEvent e;
  e.type = type;
  e.key = key;
  e.x = x;
  e.y = y;
  return e;
}

class DisplayTest : public ::testing::Test {
protected:
  static constexpr int WIDTH = 512, HEIGHT = 512;

  void SetUp() override {
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    QEventInit();
    wm_ = std::make_unique<QWindowManager>();
    QAppSetWindowManager(wm_.get());
    QAppSetModifiers(0);
    shell_ = std::make_unique<QWindow>(nullptr, 0, 0, WIDTH, HEIGHT);
    shell_->MakeRealX();
    ASSERT_TRUE(shell_->Create());
    QAppSetShell(shell_.get());
    ASSERT_TRUE(shell_->GetCanvas());
    shell_->GetCanvas()->Select();
  }
  void TearDown() override {
    reset_.reset();
    QAppSetShell(nullptr);
    shell_.reset();
    wm_.reset();
    QAppSetWindowManager(nullptr);
    QEventFree();
  }

  // A settings tree from "tree.key=value" lines, each line's key put under
  // its tree (the file format nests with braces).
  std::unique_ptr<QInfo> Settings(const std::string &lines, const char *name = "s.ini") {
    std::vector<std::pair<std::string, std::string>> trees; // name, body
    size_t at = 0;
    while (at < lines.size()) {
      size_t end = lines.find('\n', at);
      if (end == std::string::npos) end = lines.size();
      std::string line = lines.substr(at, end - at);
      at = end + 1;
      size_t dot = line.find('.');
      if (dot == std::string::npos) continue;
      std::string tree = line.substr(0, dot);
      auto it = std::find_if(trees.begin(), trees.end(), [&](auto &t) { return t.first == tree; });
      if (it == trees.end()) it = trees.insert(trees.end(), {tree, ""});
      it->second += line.substr(dot + 1) + "\n";
    }
    std::string text;
    for (auto &[tree, body] : trees) text += tree + "\n{\n" + body + "}\n";
    vtest::WriteFileBytes(dir_.file(name), text);
    return std::make_unique<QInfo>(dir_.file(name).c_str());
  }

  void ClearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }

  vtest::TempDir dir_{true};
  std::unique_ptr<kzmtest::GlobalReset> reset_ = std::make_unique<kzmtest::GlobalReset>();
  std::unique_ptr<QWindowManager> wm_;
  std::unique_ptr<QWindow> shell_;
};

} // namespace displaytest
