/*
 * Tests the window layer against real SDL windows and contexts, then the display modes, cursor
 * count and message boxes around it. The window cases build small trees and compare regions and
 * hit points with coordinates worked out by hand. The message box cases set up who answers (the
 * headless default, the script queue or an asker) and check which button comes back. Much of this
 * state belongs to the whole process, so the asker, the headless answer and the display mode are
 * put back after use.
 */
#include "platform/window/pdisplay.h"
#include "platform/window/pglcontext.h"
#include "platform/window/psystem.h"
#include "platform/window/ptestscript.h"
#include "platform/window/pwindow.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

PWindowDesc Desc(int style, int x, int y, int w, int h, PWindow *parent = nullptr) {
  PWindowDesc d;
  d.style = style;
  d.x = x, d.y = y, d.width = w, d.height = h;
  d.parent = parent;
  d.title = "test";
  return d;
}

using Rect = std::array<int, 4>;

// Gathers the four results into one value, so a single EXPECT_EQ compares the whole rectangle.
Rect Region(PWindow *w) {
  Rect r;
  w->GetRegion(&r[0], &r[1], &r[2], &r[3]);
  return r;
}

class PWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
  }
};

TEST_F(PWindowTest, TopLevelStylesGiveTheirClientSize) {
  for (int style : {PWS_CAPTION, PWS_POPUP, PWS_TOPMOST}) {
    std::unique_ptr<PWindow> w(PWindow::Create(Desc(style, 10, 20, 160, 120)));
    ASSERT_TRUE(w) << PWindowLastError();
    int sw, sh;
    // The size is asked of SDL, since GetWidth would only repeat what the description said.
    SDL_GetWindowSize(w->GetSDLWindow(), &sw, &sh);
    EXPECT_EQ(sw, 160);
    EXPECT_EQ(sh, 120);
    EXPECT_FALSE(w->IsChild());
    EXPECT_EQ(w->GetTopLevel(), w.get());
    // A round trip: the id leads back to the same object through the pointer stored on the SDL
    // window.
    EXPECT_EQ(PWindow::FromID(w->GetID()), w.get());
    Uint32 flags = SDL_GetWindowFlags(w->GetSDLWindow());
    EXPECT_EQ((flags & SDL_WINDOW_BORDERLESS) != 0, style != PWS_CAPTION) << style;
    EXPECT_EQ((flags & SDL_WINDOW_ALWAYS_ON_TOP) != 0, style == PWS_TOPMOST) << style;
  }
}

TEST_F(PWindowTest, ChildRegionsNestInGLCoordinates) {
  std::unique_ptr<PWindow> top(PWindow::Create(Desc(PWS_CAPTION, 0, 0, 200, 100)));
  ASSERT_TRUE(top);
  std::unique_ptr<PWindow> child(PWindow::Create(Desc(PWS_CHILD, 20, 10, 100, 50, top.get())));
  std::unique_ptr<PWindow> inner(PWindow::Create(Desc(PWS_CHILD, 5, 6, 30, 20, child.get())));
  ASSERT_TRUE(child && inner);
  EXPECT_TRUE(child->IsChild());
  EXPECT_EQ(inner->GetTopLevel(), top.get());
  EXPECT_EQ(inner->GetSDLWindow(), top->GetSDLWindow());

  // The parentheses around Rect{...} keep the macro from splitting it at its commas.
  EXPECT_EQ(Region(top.get()), (Rect{0, 0, 200, 100}));
  EXPECT_EQ(Region(child.get()), (Rect{20, 40, 100, 50})); // top 10, bottom edge 40 up
  // x is 20 + 5 = 25; y is 100 - (10 + 6) - 20 = 64.
  EXPECT_EQ(Region(inner.get()), (Rect{25, 64, 30, 20}));  // top 16
  // Only the child moves, yet the inner region follows, because positions are added up on each
  // call: x 5, y 100 - 6 - 20 = 74.
  child->Move(0, 0);
  EXPECT_EQ(Region(inner.get()), (Rect{5, 74, 30, 20}));
}

TEST_F(PWindowTest, PointsReachTheDeepestRegionInItsCoordinates) {
  std::unique_ptr<PWindow> top(PWindow::Create(Desc(PWS_CAPTION, 0, 0, 200, 100)));
  std::unique_ptr<PWindow> child(PWindow::Create(Desc(PWS_CHILD, 20, 10, 100, 50, top.get())));
  std::unique_ptr<PWindow> inner(PWindow::Create(Desc(PWS_CHILD, 5, 6, 30, 20, child.get())));
  // The points sit on both sides of the edges: the child covers x 20 to 119 and y 10 to 59, the
  // inner window x 25 to 54 and y 16 to 35. So (54, 35) is the inner window's last pixel and (55,
  // 35) falls back to the child.
  struct Case {
    int x, y;
    PWindow *want;
    int lx, ly;
  } cases[] = {
      {0, 0, top.get(), 0, 0},        {19, 10, top.get(), 19, 10},   {20, 10, child.get(), 0, 0},
      {119, 59, child.get(), 99, 49}, {120, 59, top.get(), 120, 59}, {25, 16, inner.get(), 0, 0},
      {54, 35, inner.get(), 29, 19},  {55, 35, child.get(), 35, 25},
  };
  for (const Case &c : cases) {
    // No case expects -1, so a result left unwritten shows up.
    int lx = -1, ly = -1;
    EXPECT_EQ(top->WindowAt(c.x, c.y, &lx, &ly), c.want) << c.x << "," << c.y;
    EXPECT_EQ(lx, c.lx) << c.x << "," << c.y;
    EXPECT_EQ(ly, c.ly) << c.x << "," << c.y;
  }
}

TEST_F(PWindowTest, PointerEventsReachAChildInItsOwnCoordinates) {
  std::unique_ptr<PWindow> top(PWindow::Create(Desc(PWS_CAPTION, 0, 0, 200, 100)));
  std::unique_ptr<PWindow> child(PWindow::Create(Desc(PWS_CHILD, 20, 10, 100, 50, top.get())));
  // Creating the window queues events of its own; they are dropped before the test's event goes
  // in.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = top->GetID();
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 25, e.button.y = 17;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  SDL_Event got;
  bool seen = false;
  while (SDL_PollEvent(&got))
    if (got.type == SDL_MOUSEBUTTONDOWN) {
      int x = -1, y = -1;
      EXPECT_EQ(PWindow::Target(got.button.windowID, got.button.x, got.button.y, &x, &y),
                child.get());
      // (25, 17) less the child's corner (20, 10).
      EXPECT_EQ(x, 5);
      EXPECT_EQ(y, 7);
      seen = true;
    }
  // Without this the test would pass when the event never came out of the queue.
  EXPECT_TRUE(seen);
  int x, y;
  EXPECT_EQ(PWindow::Target(0xFFFFFF, 1, 1, &x, &y), nullptr);
}

TEST_F(PWindowTest, ChildrenOfADestroyedWindowDrawNowhere) {
  // A plain pointer, because the test itself deletes the parent while the child is still alive.
  // The child's later destructor finds no parent and leaves the freed one alone.
  PWindow *top = PWindow::Create(Desc(PWS_CAPTION, 0, 0, 64, 64));
  std::unique_ptr<PWindow> child(PWindow::Create(Desc(PWS_CHILD, 1, 1, 8, 8, top)));
  delete top;
  EXPECT_EQ(child->GetTopLevel(), nullptr);
  EXPECT_EQ(child->GetSDLWindow(), nullptr);
  EXPECT_EQ(PGLCreateContext(child.get(), nullptr), nullptr);
  EXPECT_FALSE(PGLMakeCurrent(child.get(), nullptr));
}

TEST_F(PWindowTest, BadDescriptionsAreRefused) {
  EXPECT_EQ(PWindow::Create(Desc(PWS_CHILD, 0, 0, 10, 10, nullptr)), nullptr);
  EXPECT_STRNE(PWindowLastError(), "");
  // Only negative sizes are refused; Create accepts zero.
  EXPECT_EQ(PWindow::Create(Desc(PWS_CAPTION, 0, 0, -1, 10)), nullptr);
}

TEST_F(PWindowTest, ContextCreationLeavesTheCurrentContextAlone) {
  std::unique_ptr<PWindow> top(PWindow::Create(Desc(PWS_CAPTION, 0, 0, 64, 64)));
  PGLContext *a = PGLCreateContext(top.get(), nullptr);
  ASSERT_TRUE(a) << SDL_GetError();
  // SDL makes a new context current as it creates it, so the layer has to put back what was
  // current before: nothing here, a further down.
  EXPECT_EQ(PGLGetCurrentContext(), nullptr);
  ASSERT_TRUE(PGLMakeCurrent(top.get(), a));
  PGLContext *b = PGLCreateContext(top.get(), a);
  ASSERT_TRUE(b);
  EXPECT_EQ(PGLGetCurrentContext(), a);
  EXPECT_TRUE(PGLMakeCurrent(top.get(), b));
  EXPECT_EQ(PGLGetCurrentContext(), b);
  EXPECT_NE(PGLGetProcAddress("glGetString"), nullptr);
  PGLDeleteContext(b); // current: released first
  EXPECT_EQ(PGLGetCurrentContext(), nullptr);
  PGLDeleteContext(a);
}

TEST_F(PWindowTest, FullScreenModesTheDisplayLacksAreRefusedAtOnce) {
  // The clock runs over the whole case, mode changes included, and is compared with 20 seconds at
  // the end.
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(PDisplaySetMode(123, 45, 32));
  PDisplayMode desktop;
  ASSERT_TRUE(PDisplayGetDesktopMode(&desktop));
  // Xvfb lists its one screen mode; SDL's offscreen driver lists none usable.
  bool listed = false;
  for (int i = 0; i < PDisplayModeCount(); i++) {
    PDisplayMode m;
    ASSERT_TRUE(PDisplayModeGet(i, &m));
    listed |= m.width == desktop.width && m.height == desktop.height;
  }
  // The desktop's own size is accepted exactly when the mode list contains it, so the case holds
  // on drivers with and without a usable list.
  EXPECT_EQ(PDisplaySetMode(desktop.width, desktop.height, 32), listed);
  PWindowDesc d = Desc(PWS_POPUP, 0, 0, desktop.width, desktop.height);
  d.fullScreen = true;
  std::unique_ptr<PWindow> w(PWindow::Create(d));
  ASSERT_TRUE(w);
  EXPECT_EQ((SDL_GetWindowFlags(w->GetSDLWindow()) & SDL_WINDOW_FULLSCREEN) != 0, listed);
  // The full-screen window goes before the mode is restored, and the next one is made with no mode
  // chosen.
  w.reset();
  PDisplayRestoreMode();
  d.fullScreen = true; // no mode chosen: a borderless window of the asked size
  w.reset(PWindow::Create(d));
  ASSERT_TRUE(w);
  EXPECT_FALSE(SDL_GetWindowFlags(w->GetSDLWindow()) & SDL_WINDOW_FULLSCREEN);
  EXPECT_TRUE(SDL_GetWindowFlags(w->GetSDLWindow()) & SDL_WINDOW_BORDERLESS);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(PWindowTest, WorkAreaLiesOnTheScreen) {
  int x, y, w, h;
  ASSERT_TRUE(PDisplayGetWorkArea(&x, &y, &w, &h));
  PDisplayMode desktop;
  ASSERT_TRUE(PDisplayGetDesktopMode(&desktop));
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  // The area may be smaller than the desktop, where a panel takes room for instance, but may not
  // reach past its right or bottom edge.
  EXPECT_LE(x + w, desktop.width);
  EXPECT_LE(y + h, desktop.height);
}

TEST(PSystem, CursorCountsLikeTheDesktop) {
  // Hiding from 2 down to below 0 takes three calls; showing from -3 back
  // to 0 takes three.
  int count = PCursorGetCount();
  while (count < 2) count = PCursorShow(true);
  // The call that ends the loop isn't counted, hence calls + 1: from 2 the results are 1, 0 and
  // then -1, so calls is 2.
  int calls = 0;
  while (PCursorShow(false) >= 0) calls++;
  EXPECT_EQ(calls + 1, 3);
  EXPECT_EQ(PCursorGetCount(), -1);
  // Two more hides take -1 to -3; showing then gives -2, -1 and 0, again three calls with two
  // counted.
  PCursorShow(false), PCursorShow(false);
  calls = 0;
  while (PCursorShow(true) < 0) calls++;
  EXPECT_EQ(calls + 1, 3);
  EXPECT_EQ(PCursorGetCount(), 0);
}

TEST(PSystem, ExecutablePathNamesThisProgram) {
  std::string path = PExecutablePath();
  // Tied to the name of the test executable: renaming that target breaks this check.
  EXPECT_NE(path.find("platform_window_tests"), std::string::npos) << path;
}

TEST(PSystem, HeadlessMessageBoxesAnswerAtOnce) {
  setenv("VELKOR_HEADLESS", "1", 1);
  EXPECT_TRUE(PIsHeadless());
  EXPECT_EQ(PMessageBox("text", "caption", PMB_OK), PMB_IDOK);
  // The setter returns the previous answer, which goes back at the end so that later tests find it
  // unchanged.
  int old = PMessageBoxSetHeadlessAnswer(PMB_IDNO);
  EXPECT_EQ(PMessageBox("sure?", "caption", PMB_YESNO), PMB_IDNO);
  PMessageBoxSetHeadlessAnswer(old);
}

// A queued answer becomes the box's own button: No only where the box has
// one, Cancel where it has no No.
TEST(PSystem, QueuedAnswersPickTheBoxesButtons) {
  // Three outcomes, because a queued "not OK" may mean No or Cancel, and boxes differ in which of
  // the two they have.
  enum Queued { OK, NO, CANCEL };
  struct Case {
    int type;
    Queued queued;
    int answer;
  } cases[] = {
      {PMB_OK, CANCEL, PMB_IDOK},
      {PMB_OKCANCEL, OK, PMB_IDOK},
      {PMB_OKCANCEL, NO, PMB_IDCANCEL},
      {PMB_YESNO, OK, PMB_IDYES},
      {PMB_YESNO, NO, PMB_IDNO},
      {PMB_YESNO, CANCEL, PMB_IDNO},
      {PMB_YESNOCANCEL, OK, PMB_IDYES},
      {PMB_YESNOCANCEL, NO, PMB_IDNO},
      {PMB_YESNOCANCEL, CANCEL, PMB_IDCANCEL},
  };
  for (const Case &c : cases) {
    // PTestQueueAnswer's flag can only say OK or Cancel, so No needs its own call.
    if (c.queued == NO)
      PTestQueueNo();
    else
      PTestQueueAnswer(c.queued == OK, nullptr);
    // Each box takes the one answer just queued. If a box left its answer behind, the rows after
    // it would receive the wrong ones.
    EXPECT_EQ(PMessageBox("sure?", "caption", c.type), c.answer)
        << "type " << c.type << ", queued " << c.queued;
  }
}

// With a display and nobody scripted, the asker of the layer above answers
// the box (the program's own window); a queued answer and a run without a
// display still come first and never reach it.
TEST(PSystem, TheAskerAnswersWhereSomebodyMayBeAsked) {
  if (!PVideoInit()) GTEST_SKIP() << "needs a display";
  const char *was = getenv("VELKOR_HEADLESS");
  // Copied, because changing the environment may invalidate the pointer getenv returned;
  // afterwards was only tells whether the variable existed.
  const std::string saved = was ? was : "";
  unsetenv("VELKOR_HEADLESS");
  // Static, so the lambda below can reach it without a capture; cleared because it keeps its text
  // when the test is repeated in one process.
  static std::string asked;
  asked.clear();
  PMessageBoxAsker old = PMessageBoxSetAsker([](const char *text, const char *caption, int type) {
    asked += std::string(caption) + "|" + text + "|" + std::to_string(type) + ";";
    // Different answers for the two types show that the asker's own result is passed on.
    return type == PMB_YESNOCANCEL ? int(PMB_IDNO) : int(PMB_IDOK);
  });
  EXPECT_EQ(PMessageBox("Save first?", "Quit", PMB_YESNOCANCEL), PMB_IDNO);
  EXPECT_EQ(PMessageBox("Track saved.", "Notice", PMB_OK), PMB_IDOK);
  // false without a No means Cancel, which differs from the No the asker would give for this type.
  PTestQueueAnswer(false, nullptr);
  EXPECT_EQ(PMessageBox("queued", "Quit", PMB_YESNOCANCEL), PMB_IDCANCEL);
  setenv("VELKOR_HEADLESS", "1", 1);
  EXPECT_EQ(PMessageBox("headless", "Notice", PMB_OK), PMB_IDOK);
  // Only the first two boxes reached the asker; the queued and the headless one left no entry. The
  // numbers are the box types as passed.
  EXPECT_EQ(asked, "Quit|Save first?|3;Notice|Track saved.|0;");
  PMessageBoxSetAsker(old);
  if (was)
    setenv("VELKOR_HEADLESS", saved.c_str(), 1);
  else
    unsetenv("VELKOR_HEADLESS");
}

} // namespace
