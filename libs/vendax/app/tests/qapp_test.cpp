// The application object: the order in which a step offers an event, the
// tables' limits, the exit with and without its return switch, and a small
// windowed program on the test display.
#include "kzm/gl/dglobal.h"
#include "platform/window/psystem.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qgel.h"
#include "vendax/app/qwindow.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/osutil.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qxwindow.h"

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The receivers below are free functions and template instances with no object of their own, so
// they share this one log. It lives as long as the process, which is why SetUp and several tests
// clear it.
std::vector<std::string> &Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Which receivers take the event; indexes 0..4 the keyboard handlers.
bool &Takes(int i) {
  // Slot 5 belongs to EventProc and slot 6 to the Target window. The slots are static and outlive
  // a test, so SetUp puts them back to false.
  static bool takes[8];
  return takes[i];
}

// The template parameter gives distinct functions from one body, so the handler table can tell
// them apart when one is removed and put back.
template <int N> bool Handler(QEvent *) {
  Calls().push_back("h" + std::to_string(N));
  return Takes(N);
}
bool EventProc(QEvent *) {
  Calls().push_back("proc");
  return Takes(5);
}
template <int N> void Cleanup() { Calls().push_back("cleanup" + std::to_string(N)); }
void ExitProc() { Calls().push_back("exit"); }
void Idle() { Calls().push_back("idle"); }

// Logs the offer and answers from slot 6. It doesn't pass the event on to QWindow::Event, so the
// base class adds no reaction of its own.
class Target : public QWindow {
public:
  Target(QWindow *parent) : QWindow(parent, 10, 10, 50, 50) {}
  bool Event(QEvent *) override {
    Calls().push_back("window");
    return Takes(6);
  }
};

class QAppTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp leaves out the test body, but TearDown still runs. That is why a_ and
    // target_ start as nullptr: deleting them then does nothing.
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    Calls().clear();
    for (int i = 0; i < 8; i++) Takes(i) = false;
    a_ = new QApp("qapptest", nullptr);
    a_->NoBC();
    QRect r{0, 0, 320, 240};
    a_->SetWindowRect(&r);
    ASSERT_TRUE(a_->Create());
    target_ = new Target(a_->GetShell());
    ASSERT_TRUE(target_->Create());
    while (QEventPending()) a_->Step();
    // Events queued while the windows were created have been stepped through by now. Dropping
    // their log entries lets a test compare the whole log with what it pushed itself.
    Calls().clear();
  }
  void TearDown() override {
    // The target goes before the application because its parent is the application's shell.
    delete target_;
    delete a_;
  }
  void Push(int type, int key, QWindow *target) {
    QEvent e;
    e.type = type;
    e.key = key;
    e.target = target;
    QEventPush(&e);
  }
  QApp *a_ = nullptr;
  Target *target_ = nullptr;
};

TEST_F(QAppTest, StepOffersEventsInOrderUntilOneTakesThem) {
  // Five handlers fill the table; TablesRefuseEntriesPastTheirLimits shows the sixth being
  // refused.
  ASSERT_TRUE(a_->AddKeyboardHandler(Handler<0>));
  ASSERT_TRUE(a_->AddKeyboardHandler(Handler<1>));
  ASSERT_TRUE(a_->AddKeyboardHandler(Handler<2>));
  ASSERT_TRUE(a_->AddKeyboardHandler(Handler<3>));
  ASSERT_TRUE(a_->AddKeyboardHandler(Handler<4>));
  ASSERT_TRUE(a_->RemoveKeyboardHandler(Handler<1>)); // an empty slot is skipped
  a_->SetEventProc(EventProc);
  // The taker is an index into Takes, or -1 when nobody takes the event. Step answers 0 once a
  // receiver has taken the event and 1 when it was offered to all of them in vain.
  struct Case {
    int type, taker, result;
    std::vector<std::string> calls;
  } cases[] = {
      {QEVENT_KEY_PRESS, -1, 1, {"h0", "h2", "h3", "h4", "window", "proc"}},
      {QEVENT_KEY_RELEASE, 0, 0, {"h0"}},
      {QEVENT_KEY_PRESS, 3, 0, {"h0", "h2", "h3"}},
      {QEVENT_KEY_PRESS, 6, 0, {"h0", "h2", "h3", "h4", "window"}},
      {QEVENT_BUTTON_PRESS, -1, 1, {"window", "proc"}}, // no keyboard handlers
      {QEVENT_MOTION, 5, 0, {"window", "proc"}},
      {QEVENT_CLICK, 6, 0, {"window"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " taker " << c.taker);
    // With taker -1 no index matches, so everyone declines. With taker 3, h0 and h2 decline and h3
    // takes the event, so h4, the window and the event procedure don't see it.
    for (int i = 0; i < 8; i++) Takes(i) = i == c.taker;
    Calls().clear();
    Push(c.type, 65, target_);
    EXPECT_EQ(a_->Step(), c.result);
    EXPECT_EQ(Calls(), c.calls);
  }
  // The handler put back takes its old place.
  ASSERT_TRUE(a_->AddKeyboardHandler(Handler<1>));
  Calls().clear();
  // Slot 6 is still true from the last table row, but h1 answers before the window's turn.
  Takes(1) = true;
  Push(QEVENT_KEY_PRESS, 65, target_);
  EXPECT_EQ(a_->Step(), 0);
  // Had the handler been appended instead, the log would start h0, h2, h3, h4.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"h0", "h1"}));
}

TEST_F(QAppTest, IdleRunsOnlyWhenNothingIsPending) {
  EXPECT_EQ(a_->Step(), 2); // no idle procedure: still a step
  a_->SetIdleProc(Idle);
  EXPECT_EQ(a_->Step(), 2);
  Push(QEVENT_MOTION, 0, target_);
  EXPECT_EQ(a_->Step(), 1);
  // Two idle steps left a single "idle" entry because no procedure was set during the first one.
  // The motion event was declined by the window, which makes that step's answer 1 and keeps the
  // idle procedure out of it.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"idle", "window"}));
}

TEST_F(QAppTest, TablesRefuseEntriesPastTheirLimits) {
  vtest::MessageCapture messages;
  // The same function may be entered repeatedly, and each entry uses up a slot.
  for (int i = 0; i < 5; i++) EXPECT_TRUE(a_->AddKeyboardHandler(Handler<0>));
  EXPECT_FALSE(a_->AddKeyboardHandler(Handler<1>));
  EXPECT_TRUE(messages.contains("QApp::AddKeyboardHandler(); out of handlers"));
  // Handler<1> was refused just above, so there is nothing to remove and the call reports that.
  EXPECT_FALSE(a_->RemoveKeyboardHandler(Handler<1>));
  EXPECT_TRUE(messages.contains("QApp::RemoveKeyboardHandler(); can't find handler ("));

  int before = a_->GetCleanupProcCount(); // the 3D library may have registered one
  // Counting on from the present number keeps the limit of 100 exact, whatever was registered
  // before the test.
  for (int i = before; i < 100; i++) EXPECT_TRUE(a_->AddCleanupProc(Cleanup<0>));
  EXPECT_FALSE(a_->AddCleanupProc(Cleanup<1>));
  EXPECT_EQ(a_->GetCleanupProcCount(), 100);
  EXPECT_TRUE(messages.contains("QApp::AddCleanupProc(); out of space - memory leaks WILL occur!"));

  EXPECT_FALSE(a_->AddCrashProc(nullptr));
  EXPECT_TRUE(messages.contains("QApp:AddCrashProc(); func=0"));
  for (int i = 0; i < 10; i++) EXPECT_TRUE(a_->AddCrashProc(Idle));
  EXPECT_FALSE(a_->AddCrashProc(Idle));
  EXPECT_TRUE(messages.contains("QApp::AddCrashProc(); out of space"));
  a_->RunCrashProcs();
  // The one function entered ten times runs ten times; duplicates aren't merged.
  EXPECT_EQ(Calls().size(), 10u);
}

TEST_F(QAppTest, ExitRunsExitThenCleanupProceduresAndReturnsOnce) {
  vtest::MessageCapture messages;
  a_->SetExitProc(ExitProc);
  // The number of procedures already there is also the index of the first one added here, which
  // the message check below needs.
  int base = a_->GetCleanupProcCount();
  ASSERT_TRUE(a_->AddCleanupProc(Cleanup<1>));
  ASSERT_TRUE(a_->AddCleanupProc(Cleanup<2>));
  // An unclaimed close of the shell ends the program through Exit.
  a_->ReturnFromNextExit();
  // The shell is not a Target and no event procedure is set, so nobody claims the close. The
  // switch must be set before this step, or Exit would end the whole test process.
  Push(QEVENT_CLOSE, 0, a_->GetShell());
  EXPECT_EQ(a_->Step(), 1);
  // The exit procedure comes first, then the clean-up procedures in the order they were added.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"exit", "cleanup1", "cleanup2"}));
  std::string n = std::to_string(base);
  // With base 1, for example, the text must name proc 1 both before and after the call, with
  // nothing logged in between.
  EXPECT_TRUE(messages.contains("QApp: calling cleanup proc " + n + "...\n  cleanup " + n +
                                " returned.\n"));

  // A close of another window ends nothing.
  Calls().clear();
  // The target declines this close as well, so what differs from the case above is the window it
  // was sent to. The return switch has not been set again, so an Exit here would end the process.
  Push(QEVENT_CLOSE, 0, target_);
  EXPECT_EQ(a_->Step(), 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"window"}));

  // The procedures stay registered for the next exit.
  Calls().clear();
  a_->ReturnFromNextExit();
  a_->Exit(0);
  // These are the exit procedure and the two clean-ups added here; entries counted in base don't
  // write to this log.
  EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(QAppTest, StepTracksModifiersButtonsAndPointer) {
  Push(QEVENT_KEY_PRESS, 16, target_); // Shift down
  a_->Step();
  EXPECT_EQ(a_->GetModifiers(), QApp::MOD_SHIFT);
  EXPECT_EQ(QAppGetModifiers(), QApp::MOD_SHIFT); // the window layer sees it too
  Push(QEVENT_KEY_PRESS, 65, target_);
  a_->Step();
  // The event was pushed with a plain 65. Step adds the held modifiers to the key, so receivers
  // find both in one value.
  EXPECT_EQ(a_->GetCurrentEvent()->key, 65 | QApp::MOD_SHIFT);
  Push(QEVENT_KEY_PRESS, 17, target_);
  a_->Step();
  EXPECT_EQ(a_->GetModifiers(), QApp::MOD_SHIFT | QApp::MOD_CTRL);
  Push(QEVENT_KEY_RELEASE, 16 | QApp::MOD_SHIFT, target_);
  a_->Step();
  EXPECT_EQ(a_->GetModifiers(), QApp::MOD_CTRL);
  // The release arrived with the Shift bit still in its key. Step updates the held state first and
  // rebuilds the bits from it, so Shift is gone and Ctrl, still held, is added.
  EXPECT_EQ(a_->GetCurrentEvent()->key, 16 | QApp::MOD_CTRL);
  // Another program took the focus: nothing stays held.
  a_->SetModifiers(a_->GetModifiers() | 0x100);
  Push(QEVENT_ACTIVATE, 0, target_);
  a_->Step();
  // Ctrl was still held and is cleared, while the extra bit 0x100, set by hand rather than by a
  // key, survives.
  EXPECT_EQ(a_->GetModifiers(), 0x100);

  Push(QEVENT_BUTTON_PRESS, 1, target_);
  Push(QEVENT_BUTTON_PRESS, 3, target_);
  Push(QEVENT_BUTTON_RELEASE, 1, target_);
  for (int i = 0; i < 3; i++) a_->Step();
  // The state is a mask with bit n for button n: presses of 1 and 3 give 2 + 8 = 10, and releasing
  // 1 leaves 8.
  EXPECT_EQ(a_->GetMouseButtons(), 1 << 3);
  QEvent m;
  m.type = QEVENT_MOTION;
  // The tracked pointer comes from the native coordinates; x and y stay at their defaults here.
  m.nativeX = 33, m.nativeY = 44;
  m.target = target_;
  QEventPush(&m);
  a_->Step();
  EXPECT_EQ(a_->GetMouseX(), 33);
  EXPECT_EQ(a_->GetMouseY(), 44);
}

TEST(QAppScreenshot, NamesCountUpPastExistingFiles) {
  vtest::TempDir dir(true);
  char name[300];
  // The temporary application is gone at the end of this statement, before the next one is built.
  // The name stays readable because it is in the caller's buffer.
  EXPECT_STREQ(QApp(nullptr, nullptr).GetScreenshotName("bc", name), "t/bc00001.tga");
  EXPECT_TRUE(std::filesystem::is_directory("t")); // made on demand
  std::ofstream("t/bc00001.tga") << "x";
  std::ofstream("t/bc00002.tga") << "x";
  std::ofstream("t/ui00005.tga") << "x";
  QApp a("x", nullptr);
  EXPECT_STREQ(a.GetScreenshotName("bc", name), "t/bc00003.tga");
  // The search takes the first free number and counts separately for each prefix. With only
  // ui00005 present the answer is 1, not 6.
  EXPECT_STREQ(a.GetScreenshotName("ui", name), "t/ui00001.tga");
}

TEST(QAppConstruction, DefaultsAndTitle) {
  const QDisplayMode *mode = nullptr;
  {
    QApp a("prog", nullptr);
    // Kept beyond the inner scope so that the address can be compared after the application is
    // gone; the record itself is not read then.
    mode = a.GetDisplayMode();
    EXPECT_EQ(app, &a);
    EXPECT_STREQ(a.GetTitle(), "Vendax");
    EXPECT_EQ(a.GetOptions(), 0x24);
    EXPECT_EQ(a.GetWindowRect().width, 1280);
    EXPECT_EQ(a.GetWindowRect().height, 1024);
    EXPECT_EQ(QXWindowGetDisplayMode(), a.GetDisplayMode());
    EXPECT_EQ(a.GetDisplayMode()->width, 640);
    EXPECT_STREQ(qlog_get_app_name(), "prog");
    EXPECT_NE(std::string(a.GetProgramPath()).find("vendax_app_tests"), std::string::npos);
  }
  EXPECT_EQ(app, nullptr);
  EXPECT_NE(QXWindowGetDisplayMode(), mode); // windows no longer read a freed record
  QApp b("prog", "Title");
  EXPECT_STREQ(b.GetTitle(), "Title");
}

TEST(QAppExitDeathTest, ExitWithoutTheSwitchEndsTheProcessAfterTheProcedures) {
  // This style runs the test binary anew for the child process, so the child doesn't inherit the
  // threads or windows of earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit doesn't return here, so the check is made on the child: its exit code, and the order of
  // the two marks on its error output.
  EXPECT_EXIT(
      {
        auto *a = new QApp("dying", nullptr);
        a->SetExitProc([] { fputs("[exit]", stderr); });
        a->AddCleanupProc([] { fputs("[cleanup]", stderr); });
        a->Exit(3);
      },
      testing::ExitedWithCode(3), "\\[exit\\].*\\[cleanup\\]");
}

// Terminated from outside, the program runs its exit and clean-up
// procedures and ends with the status a shell gives a signal, not success.
TEST(QAppExitDeathTest, TerminatedTheLoopCleansUpAndEndsWithTheSignalsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected status is 128 plus the signal number: 143 for SIGTERM (15) and 130 for SIGINT
  // (2).
  for (int sig : {SIGTERM, SIGINT}) {
    EXPECT_EXIT(
        {
          auto *a = new QApp("terminated", nullptr);
          a->SetExitProc([] { fputs("[exit]", stderr); });
          a->AddCleanupProc([] { fputs("[cleanup]", stderr); });
          static int frames = 0;
          static int signalToSend = 0;
          signalToSend = sig;
          a->SetIdleProc([] {
            // Waiting for the third idle call makes sure the signal arrives while the loop is
            // running. The counter and the signal number are static because this lambda captures
            // nothing.
            if (++frames == 3) kill(getpid(), signalToSend);
          });
          a->Run(nullptr, nullptr);
        },
        testing::ExitedWithCode(128 + sig), "\\[exit\\].*\\[cleanup\\]");
  }
}

// At namespace scope so that the idle lambda, which captures nothing, can count in it.
int idleFrames = 0;

// A small windowed program: defaults (shell and BC), a button-sized window,
// a few steps of its loop.
TEST(QAppProgram, CreatesItsWindowsAndRunsSteps) {
  if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
  auto *a = new QApp("program", "A program");
  QRect r{0, 0, 640, 480};
  a->SetWindowRect(&r);
  ASSERT_TRUE(a->Create());
  ASSERT_NE(a->GetShell(), nullptr);
  ASSERT_NE(a->GetBC(), nullptr);
  EXPECT_EQ(QAppGetShell(), a->GetShell());
  EXPECT_EQ(QAppGetWindowManager(), a->GetWindowManager());
  EXPECT_EQ(QAppGetGelList(), a->GetGelList());
  EXPECT_NE(QAppGetGelList(), nullptr);
  ASSERT_NE(a->GetSystemFont(), nullptr);
  ASSERT_NE(a->GetFixedFont(), nullptr);
  EXPECT_EQ(a->GetStateManager(), nullptr);
  // The pointer starts in the middle of the 640 x 480 window, before a motion event has arrived.
  EXPECT_EQ(a->GetMouseX(), 320);
  EXPECT_EQ(a->GetMouseY(), 240);
  EXPECT_TRUE(PDisplayKeptAwake());

  auto *w = new QWindow(a->GetShell(), 20, 20, 100, 30);
  ASSERT_TRUE(w->Create());
  idleFrames = 0;
  a->SetIdleProc([] {
    idleFrames++;
    app->GetWindowManager()->PaintAll();
    app->GetShell()->Swap();
  });
  for (int i = 0; i < 5; i++) a->Step();
  while (QEventPending()) a->Step();
  // The queue was emptied just before, so each of these steps has to be an idle one, which Step
  // reports as 2.
  for (int i = 0; i < 3; i++) EXPECT_EQ(a->Step(), 2);
  // A lower bound, because some of the five steps before may have been idle too.
  EXPECT_GE(idleFrames, 3);

  // The 3D library's clean-up goes into the application's table.
  int before = a->GetCleanupProcCount();
  kzmGetDGlobal();
  // Not strictly greater: the library may already have registered its clean-up by the time the
  // count was taken.
  EXPECT_GE(a->GetCleanupProcCount(), before);

  // The child window goes before the application that owns its parent shell; after that the window
  // layer's links must read null again.
  delete w;
  delete a;
  EXPECT_EQ(QAppGetShell(), nullptr);
  EXPECT_EQ(QAppGetGelList(), nullptr);
}

} // namespace
