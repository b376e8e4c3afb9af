/*
 * Exercises QXWindow against a live X display: where child regions draw, which contexts share
 * textures, how display modes and full screen shape the native window, and how icon, cursor and
 * geometry calls reach it. Many expectations are read back from outside the class, from the GL
 * back buffer, SDL's window flags and the desktop's icon property. The tests start from the
 * fixture's window_ and context_ and create further windows as needed, some through unique_ptr so
 * that a test can choose when they die. The mode passed to QXWindowSetDisplayMode is shared state:
 * it is set before the window that should follow it is created, and cleared after the test.
 */
#include "glwindow.h"

#include "platform/window/pdisplay.h"
#include "platform/window/psystem.h"
#include "platform/window/pwindow.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qdisplaymode.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace gltest;

class QXWindowTest : public GLWindowTest {
protected:
  void TearDown() override {
    // The tests pass the address of a local QDisplayMode that is gone by now; the null keeps a
    // mode from carrying over into the next test.
    QXWindowSetDisplayMode(nullptr);
    GLWindowTest::TearDown();
  }
};

// The icon the X desktop holds for a window: width, height, then its pixels;
// empty when it has none.
std::vector<unsigned long> DesktopIcon(SDL_Window *window) {
  SDL_SysWMinfo info;
  // SDL requires the caller to fill in the version before the query and fails the query otherwise.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    ADD_FAILURE() << "not an X11 window";
    return {};
  }
  Display *display = info.info.x11.display;
  Atom type;
  int format;
  unsigned long count, after;
  // Starts as null so that a window without the property ends in the empty vector.
  unsigned char *data = nullptr;
  // The length is counted in 32-bit units, so up to 65536 items are fetched, sizes included.
  XGetWindowProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False), 0,
                     1 << 16, False, XA_CARDINAL, &type, &format, &count, &after, &data);
  std::vector<unsigned long> icon;
  if (data) {
    const unsigned long *words = reinterpret_cast<const unsigned long *>(data);
    // count is in items, not bytes, and the copy must be made before XFree releases Xlib's buffer.
    icon.assign(words, words + count);
    XFree(data);
  }
  return icon;
}

// Every pixel of the top-level back buffer: red inside the rectangle (GL
// coordinates), blue outside.
void ExpectRedOnlyIn(int x0, int y0, int w, int h, int width, int height) {
  std::vector<unsigned char> p(4 * width * height);
  glReadBuffer(GL_BACK);
  // glReadPixels takes window coordinates and ignores viewport and scissor, so the whole window is
  // seen even while a child's context is current. RGBA rows are multiples of 4 bytes, so the
  // default pack alignment adds no padding to p.
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  int wrong = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
      const unsigned char *q = &p[4 * (y * width + x)];
      Pixel got = {q[0], q[1], q[2], q[3]};
      // The count goes up on a mismatch alone, because && stops before it otherwise. The first
      // five are reported one by one and the total is checked below.
      if (got != (inside ? RED : BLUE) && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << (inside ? " not red" : " not blue");
    }
  EXPECT_EQ(wrong, 0);
}

TEST_F(QXWindowTest, AChildRegionDrawsOnlyInsideItsRectangle) {
  QXWindow child(window_.get(), 8, 4, 20, 10); // top 4: GL rows 34..43
  ASSERT_TRUE(child.Create());
  EXPECT_EQ(child.GetWidth(), 20);
  EXPECT_EQ(child.GetHeight(), 10);
  context_->Select();
  context_->Setup2D();
  glClearColor(0, 0, 1, 1);
  context_->Clear(GL_COLOR_BUFFER_BIT);

  QGLContext *cc = child.GetGLContext();
  cc->Select();
  cc->Setup2D();
  glClearColor(1, 0, 0, 1);
  // glClear is not limited by the viewport, so this catches a child that sets a viewport but no
  // scissor box.
  cc->Clear(GL_COLOR_BUFFER_BIT);
  // Window y counts from the top and GL y from the bottom: 34 is HEIGHT - 4 - 10, with a HEIGHT of
  // 48.
  ExpectRedOnlyIn(8, 34, 20, 10, WIDTH, HEIGHT);

  // The child's pixel projection starts at its own bottom-left corner.
  glClearColor(0, 0, 1, 1);
  cc->Clear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 0, 0);
  // One unit is one pixel here, so the square lands on window pixel (8, 34), the child's own
  // corner.
  glRecti(0, 0, 1, 1);
  ExpectRedOnlyIn(8, 34, 1, 1, WIDTH, HEIGHT);

  // Moved, it draws at its new place.
  child.Move(30, 30);
  context_->Select();
  // The clear colour belongs to the context, so the parent still clears to the blue set at the
  // start and wipes the child's old place.
  context_->Clear(GL_COLOR_BUFFER_BIT);
  cc->Setup2D();
  glClearColor(1, 0, 0, 1);
  cc->Clear(GL_COLOR_BUFFER_BIT);
  // The row follows the same sum as before: 48 - 30 - 10 = 8.
  ExpectRedOnlyIn(30, 8, 20, 10, WIDTH, HEIGHT);
}

TEST_F(QXWindowTest, AChildContextSharesItsParentsTextures) {
  context_->Select();
  GLuint texture;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const unsigned char green[4] = {0, 255, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
  // The default minifying filter wants mipmaps; with level 0 alone the texture would be incomplete
  // and would not be drawn.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  QXWindow child(window_.get(), 0, 0, 16, 16);
  ASSERT_TRUE(child.Create());
  QGLContext *cc = child.GetGLContext();
  // With one common context the glIsTexture check below would prove nothing.
  ASSERT_NE(cc->GetHandle(), context_->GetHandle());
  cc->Select();
  EXPECT_TRUE(glIsTexture(texture));
  cc->Setup2D();
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  // GL_REPLACE takes the texel as it is, so the current colour can't tint the green being checked.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(0, 0);
  glTexCoord2f(1, 0), glVertex2f(16, 0);
  glTexCoord2f(1, 1), glVertex2f(16, 16);
  glTexCoord2f(0, 1), glVertex2f(0, 16);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  // The child covers the top 16 rows of the window, so GL row HEIGHT - 5 lies inside it.
  EXPECT_EQ(ReadPixel(5, HEIGHT - 5), (Pixel{0, 255, 0, 255}));

  // A second top-level window shares nothing.
  QXWindow other(nullptr, 0, 0, 16, 16);
  ASSERT_TRUE(other.Create());
  other.GetGLContext()->Select();
  EXPECT_FALSE(glIsTexture(texture));
  // glDeleteTextures works on the current context, and the name means nothing in the other
  // window's context.
  context_->Select();
  glDeleteTextures(1, &texture);
}

TEST_F(QXWindowTest, StylesFollowParentAndDisplayMode) {
  SDL_Window *top = window_->GetPWindow()->GetSDLWindow();
  EXPECT_FALSE(SDL_GetWindowFlags(top) & SDL_WINDOW_BORDERLESS);
  QDisplayMode mode;
  mode.flags = QDisplayMode::FLAG_TOPMOST_POPUP;
  QXWindowSetDisplayMode(&mode);
  QXWindow popup(nullptr, 0, 0, 16, 16);
  ASSERT_TRUE(popup.Create());
  Uint32 flags = SDL_GetWindowFlags(popup.GetPWindow()->GetSDLWindow());
  EXPECT_TRUE(flags & SDL_WINDOW_ALWAYS_ON_TOP);
  EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
  QXWindow child(&popup, 2, 2, 5, 6);
  ASSERT_TRUE(child.Create());
  EXPECT_TRUE(child.GetPWindow()->IsChild());
  EXPECT_EQ(child.GetPWindow()->GetWidth(), 5);
  EXPECT_EQ(child.GetPWindow()->GetHeight(), 6);
}

TEST_F(QXWindowTest, FullScreenModesXvfbCantMakeWarnAndGoOn) {
  QDisplayMode mode;
  mode.width = 123, mode.height = 45;
  QXWindowSetDisplayMode(&mode);
  vtest::MessageCapture messages;
  auto start = std::chrono::steady_clock::now();
  QXWindow full(nullptr, 0, 0, 123, 45);
  full.PrefFullScreen();
  EXPECT_TRUE(full.IsFullScreen());
  ASSERT_TRUE(full.Create());
  // The limit catches a Create that waits or retries for long on a mode it can't get.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(messages.contains("QXWindow: Can't set fullscreen mode 123x45x32"));
  EXPECT_EQ(full.GetHeight(), 45);
  // An index of -1 means that no mode switch is in force.
  EXPECT_EQ(PDisplayChosenModeIndex(), -1);
}

TEST_F(QXWindowTest, ShortFullScreenWindowsLoseOneRow) {
  QDisplayMode mode;
  mode.flags = QDisplayMode::FLAG_SHORT_FULLSCREEN;
  QXWindowSetDisplayMode(&mode);
  QXWindow full(nullptr, 0, 0, 100, 80);
  full.PrefFullScreen();
  ASSERT_TRUE(full.Create());
  // One row goes from 80 to 79, in the wrapper and in the native window alike. The windowed case
  // below keeps 80 under the same flag, so the flag alone is not enough.
  EXPECT_EQ(full.GetHeight(), 79);
  EXPECT_EQ(full.GetPWindow()->GetHeight(), 79);
  QXWindow windowed(nullptr, 0, 0, 100, 80);
  ASSERT_TRUE(windowed.Create());
  EXPECT_EQ(windowed.GetHeight(), 80);
}

TEST_F(QXWindowTest, OnlyAFullScreenWindowPutsTheDesktopModeBack) {
  PDisplayMode desktop;
  ASSERT_TRUE(PDisplayGetDesktopMode(&desktop));
  QDisplayMode mode;
  // The desktop's own size is the one most likely to be offered as a full-screen mode.
  mode.width = desktop.width, mode.height = desktop.height;
  QXWindowSetDisplayMode(&mode);
  auto full = std::make_unique<QXWindow>(nullptr, 0, 0, desktop.width, desktop.height);
  full->PrefFullScreen();
  ASSERT_TRUE(full->Create());
  int chosen = PDisplayChosenModeIndex();
  // Without a switched mode there is nothing to put back, and the checks below would be
  // meaningless.
  if (chosen < 0) GTEST_SKIP() << "this display can't switch modes";
  auto windowed = std::make_unique<QXWindow>(nullptr, 0, 0, 32, 32);
  ASSERT_TRUE(windowed->Create());
  // Destroying an ordinary window while another holds the mode must leave that mode alone.
  windowed.reset();
  EXPECT_EQ(PDisplayChosenModeIndex(), chosen);
  full.reset();
  EXPECT_EQ(PDisplayChosenModeIndex(), -1);
}

TEST_F(QXWindowTest, GoFullScreenSwitchesALiveWindow) {
  PDisplayMode desktop;
  ASSERT_TRUE(PDisplayGetDesktopMode(&desktop));
  QDisplayMode mode;
  mode.width = desktop.width, mode.height = desktop.height;
  QXWindowSetDisplayMode(&mode);
  auto w = std::make_unique<QXWindow>(nullptr, 0, 0, 64, 48);
  ASSERT_TRUE(w->Create());
  ASSERT_FALSE(SDL_GetWindowFlags(w->GetPWindow()->GetSDLWindow()) & SDL_WINDOW_FULLSCREEN);
  w->GoFullScreen();
  if (PDisplayChosenModeIndex() < 0) GTEST_SKIP() << "this display can't switch modes";
  EXPECT_TRUE(SDL_GetWindowFlags(w->GetPWindow()->GetSDLWindow()) & SDL_WINDOW_FULLSCREEN);
  EXPECT_TRUE(w->IsFullScreen());
  // The new size comes from the display mode, not from the 64x48 the window was built with.
  EXPECT_EQ(w->GetWidth(), desktop.width);
  EXPECT_EQ(w->GetHeight(), desktop.height);
  w.reset();
  EXPECT_EQ(PDisplayChosenModeIndex(), -1) << "the desktop's mode is back";
}

TEST_F(QXWindowTest, TheIconReferenceBecomesTheDesktopIcon) {
  const uint32_t pixels[] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0x80ffffff,
                             0x00000000, 0xff123456, 0xffabcdef, 0x40102030};
  PIcon icon;
  icon.width = 4, icon.height = 2, icon.pixels = pixels;
  // SetIcon takes the address of a PIcon pointer, so a valid reference to a null pointer is a case
  // of its own, tested at the end.
  PIcon *reference = &icon;

  auto shell = std::make_unique<QXWindow>(nullptr, 0, 0, 64, 48);
  shell->SetIcon(&reference);
  ASSERT_TRUE(shell->Create());
  std::vector<unsigned long> got = DesktopIcon(shell->GetPWindow()->GetSDLWindow());
  // Two size words and 4 x 2 pixels make 10 items.
  ASSERT_EQ(got.size(), 2u + 8u);
  EXPECT_EQ(got[0], 4u);
  EXPECT_EQ(got[1], 2u);
  // Xlib hands 32-bit items out as longs, sign-extended.
  for (int i = 0; i < 8; i++) EXPECT_EQ(uint32_t(got[2 + i]), pixels[i]) << "pixel " << i;

  // Only the shell's native window takes one: a child's reference is ignored.
  PIcon other = icon;
  // A different size makes a wrongly replaced icon show up: it would hold 2 + 2 x 1 = 4 items
  // instead of 10.
  other.width = 2, other.height = 1;
  PIcon *otherReference = &other;
  auto child = std::make_unique<QXWindow>(shell.get(), 4, 4, 16, 16);
  child->SetIcon(&otherReference);
  ASSERT_TRUE(child->Create());
  EXPECT_EQ(DesktopIcon(shell->GetPWindow()->GetSDLWindow()), got);

  PIcon *none = nullptr;
  auto plain = std::make_unique<QXWindow>(nullptr, 0, 0, 64, 48);
  plain->SetIcon(&none);
  ASSERT_TRUE(plain->Create());
  EXPECT_TRUE(DesktopIcon(plain->GetPWindow()->GetSDLWindow()).empty());
}

TEST_F(QXWindowTest, CursorCallsRepeatUntilTheCountCrosses) {
  while (PCursorGetCount() < 2) PCursorShow(true);
  // From a count of 2 this takes three steps (1, 0, -1); a single call would leave the count at 1.
  window_->HideCursor();
  EXPECT_EQ(PCursorGetCount(), -1);
  while (PCursorGetCount() > -3) PCursorShow(false);
  // Back up from -3 through -2 and -1, stopping at 0 as soon as the count is no longer negative.
  window_->ShowCursor();
  EXPECT_EQ(PCursorGetCount(), 0);
}

TEST_F(QXWindowTest, CallsOfOtherDesktopsReportThemselves) {
  vtest::MessageCapture messages;
  window_->SetTitle("x");
  window_->SetIconName("x");
  window_->Lower();
  window_->FocusKeys();
  window_->Map();
  window_->Unmap();
  window_->Destroy();
  std::vector<std::string> want = {
      "QXWindow::SetTitle() nyi on Win32/Mac",
      "QXWindow::SetIconName() nyi/win32/Mac",
      "QXWindow::Lower() nyi/win32",
      "QXWindow::FocusKeys() nyi/win32",
      "QXWindow::Map() nyi/win32",
      "QXWindow::Unmap() nyi/win32",
      "QXWindow:Destroy NYI",
  };
  // Has to hold before the loop indexes texts(); it also shows that the seven calls gave one
  // message apiece.
  ASSERT_EQ(messages.count(), want.size());
  for (size_t i = 0; i < want.size(); i++)
    EXPECT_NE(messages.texts()[i].find(want[i]), std::string::npos) << messages.texts()[i];
  EXPECT_TRUE(window_->IsCreated()); // Destroy leaves it
}

TEST_F(QXWindowTest, MoveAndSizeKeepTheRectangle) {
  window_->Move(40, 30);
  window_->Size(80, 60);
  EXPECT_EQ(window_->GetX(), 40);
  EXPECT_EQ(window_->GetY(), 30);
  EXPECT_EQ(window_->GetWidth(), 80);
  EXPECT_EQ(window_->GetHeight(), 60);
  int w, h;
  // The size is compared with SDL's own answer too, so updating the stored rectangle alone would
  // not pass.
  SDL_GetWindowSize(window_->GetPWindow()->GetSDLWindow(), &w, &h);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 60);
}

TEST_F(QXWindowTest, AChildOfAnUncreatedWindowIsRefused) {
  QXWindow parent(nullptr, 0, 0, 10, 10);
  // The parent is constructed but never created, so the child has no native window to attach to.
  QXWindow child(&parent, 0, 0, 5, 5);
  vtest::MessageCapture messages;
  EXPECT_FALSE(child.Create());
  EXPECT_FALSE(child.IsCreated());
  EXPECT_EQ(child.GetGLContext(), nullptr);
  EXPECT_TRUE(messages.contains("QXWindow:Create(); parent window not created"));
}

} // namespace
