// A window with a current GL context and a shader context for the layer's tests.
#pragma once

#include "platform/cg/pcg.h"
#include "platform/window/pglcontext.h"
#include "platform/window/pwindow.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace pcgtest {

using Pixel = std::array<int, 4>;

// Gives each test its own window, GL context and cg context. TearDown releases them in reverse
// order, the window going last with its unique_ptr, and its null checks let it follow a SetUp that
// stopped halfway.
class CgTest : public ::testing::Test {
protected:
  static constexpr int SIZE = 32;
  void SetUp() override {
    PWindowDesc d;
    d.width = SIZE, d.height = SIZE;
    window_.reset(PWindow::Create(d));
    if (!window_) GTEST_SKIP() << "no display: " << PWindowLastError();
    gl_ = PGLCreateContext(window_.get(), nullptr);
    ASSERT_TRUE(gl_);
    ASSERT_TRUE(pgl.MakeCurrent(window_.get(), gl_));
    context_ = cgCreateContext();
    ASSERT_TRUE(context_) << cgGetErrorString(cgGetError());
    glViewport(0, 0, SIZE, SIZE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Drops an error left by the setup, so tests start from CG_NO_ERROR.
    cgGetError();
  }
  void TearDown() override {
    // A test that failed early may have left this switch on, and it would carry over into the
    // next.
    PCgForceNoGeometryProfile(false);
    if (context_) cgDestroyContext(context_);
    if (gl_) PGLDeleteContext(gl_);
    // Function addresses fetched under one context need not hold for another.
    PGLForgetAll();
  }
  // Returns a program ready to bind, or null with the error and listing left for the caller.
  CGprogram Make(const std::string &source, CGprofile profile, const char **args = nullptr) {
    CGprogram p = cgCreateProgram(context_, CG_SOURCE, source.c_str(), profile, "main", args);
    if (p) cgGLLoadProgram(p);
    return p;
  }
  // Clears to black and draws a full-window quad in the given colour.
  static Pixel DrawQuad(float r = 0, float g = 0, float b = 1) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(r, g, b, 1);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1), glVertex2f(1, -1), glVertex2f(1, 1), glVertex2f(-1, 1);
    glEnd();
    unsigned char p[4] = {0, 0, 0, 0};
    // Buffers are not swapped, so the quad is still in the back buffer; the pixel read is the
    // centre, (16, 16).
    glReadBuffer(GL_BACK);
    glReadPixels(SIZE / 2, SIZE / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
  }
  std::unique_ptr<PWindow> window_;
  PGLContext *gl_ = nullptr;
  CGcontext context_ = nullptr;
};

constexpr Pixel RED = {255, 0, 0, 255}, GREEN = {0, 255, 0, 255}, BLUE = {0, 0, 255, 255};

// Passes position and colour through the fixed-function varyings.
inline const char *PASS_V = "#version 450 compatibility\n"
                            "void main() { gl_Position = gl_Vertex; gl_FrontColor = gl_Color; }\n";

} // namespace pcgtest
