// A window with a current GL context for the 3D library's tests, and a fresh
// global 3-D state per test.
#pragma once

#include "kzm/gl/dglobal.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/tests/glwindow.h"

namespace kzmtest {

// Runs the global state's clean-up at the end of each test, as the
// application would at exit, so every test starts with a fresh DGlobal.
class GlobalReset {
public:
  GlobalReset() { kzmSetCleanupRegistrar(&Register); }
  ~GlobalReset() {
    if (Proc()) Proc()();
    Proc() = nullptr;
    kzmSetCleanupRegistrar(nullptr);
  }
  static int Registrations() { return Count(); }

private:
  static bool Register(void (*proc)()) {
    Proc() = proc;
    Count()++;
    return true;
  }
  static void (*&Proc())() {
    static void (*proc)() = nullptr;
    return proc;
  }
  static int &Count() {
    static int n = 0;
    return n;
  }
};

// Pixels of the bound 2-D texture's level 0, RGBA rows from the bottom.
inline std::vector<uint8_t> ReadTexture(int w, int h) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

class GLTest : public gltest::GLWindowTest {
protected:
  void TearDown() override {
    reset_.reset();
    gltest::GLWindowTest::TearDown();
  }
  std::unique_ptr<GlobalReset> reset_ = std::make_unique<GlobalReset>();
  void SetUp() override {
    gltest::GLWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    glViewport(0, 0, WIDTH, HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, WIDTH, 0, HEIGHT, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
};

} // namespace kzmtest
