// GPU counters without their library, frame lock and swap interval, and the
// fade to black counted swap by swap on a real window.
#include "kzm/display/dfade.h"
#include "kzm/display/dframelock.h"
#include "kzm/display/dnvidia.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qxwindow.h"
#include "platform/gl/pgl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(NVidia, ResultTexts) {
  vtest::MessageCapture messages;
  DNVidia nv(false);
  // Code 0 is success and prints nothing. The hexadecimal part of the next message is the code as
  // 32-bit two's complement, so -2 shows as 0xfffffffe.
  nv.ReportResult(0, "NVPMInit");
  EXPECT_EQ(messages.count(), 0u);
  nv.ReportResult(-2, "NVPMInit");
  EXPECT_EQ(messages.all(), "DNVidia: NVPMInit: Library not found (nvpmapi.dll) (0xfffffffe)\n");
  struct {
    int code;
    const char *text;
  } table[] = {{-5, "Failure: performance disabled in registry"},
               {-4, "Failure: 32bit on 64-bit unsupported"},
               {-3, "No implementation"},
               {-1, "Failure"},
               {2, "Error: driver mismatch"},
               {3, "Error: not initialized"},
               {18, "Error: counter not found"},
               {7, "NVPM_???"}};
  for (auto &t : table) EXPECT_STREQ(DNVidia::ResultText(t.code), t.text);
  EXPECT_STREQ(DNVidia::FeedbackPrefix(1), "OpenGL Error - ");
  EXPECT_STREQ(DNVidia::FeedbackPrefix(32768), "SLI Feature - ");
  // Feedback categories are matched as whole values, not bit by bit: 1 and 2 each have a prefix,
  // yet 3 has none.
  EXPECT_STREQ(DNVidia::FeedbackPrefix(3), "NOT RECOGNIZED - ");
  messages.clear();
  DNVidia::Feedback(2, 0, 0, 0, "slow path");
  EXPECT_EQ(messages.all(), "GLExpert Feedback: Software Fallback - slow path");
}

TEST(NVidia, AbsentLibraryLeavesCountersOff) {
  vtest::MessageCapture messages;
  DNVidia::SetLibraryNames("velkor-no-such-library", nullptr);
  DNVidia nv(true);
  // The library names are static and would outlive this object, so the made-up one is cleared as
  // soon as the constructor has tried it.
  DNVidia::SetLibraryNames(nullptr, nullptr);
  EXPECT_TRUE(messages.contains("DNVidia: NVPMInit: Library not found (nvpmapi.dll) (0xfffffffe)"));
  EXPECT_FALSE(nv.IsEnabled());
  nv.AddDefaultCounters();
  EXPECT_EQ(nv.GetCounterCount(), 0);
  // Starting from 5 proves that GetNumCounters writes the 0 itself.
  int n = 5;
  EXPECT_EQ(nv.GetNumCounters(&n), 0);
  EXPECT_EQ(n, 0);
}

TEST(NVidia, CounterTableFull) {
  vtest::MessageCapture messages;
  DNVidia nv(false);
  // Names c0 to c99 fill the 100 places; c100 is refused with a message and leaves the count
  // alone.
  for (int i = 0; i < 101; i++) nv.AddCounter(("c" + std::to_string(i)).c_str());
  EXPECT_EQ(nv.GetCounterCount(), 100);
  EXPECT_TRUE(messages.contains("DNVidia:AddCounter(c100) out of space"));
}

TEST(FrameLock, AbsentOrForced) {
  vtest::MessageCapture messages;
  DFrameLock lock;
  EXPECT_EQ(lock.GetFlags(), 0);
  EXPECT_FALSE(lock.EnableFrameLock());
  EXPECT_TRUE(messages.contains(
      "DFrameLock:EnableFrameLock(); no framelock API present - need Quadro for example"));
  EXPECT_FALSE(lock.IsFrameLockEnabled());
  EXPECT_FALSE(lock.JoinSwapGroup(1, 1));
  EXPECT_TRUE(messages.contains("DFrameLock:JoinSwapGroup(1,1): no WGL extension to support this"));
  EXPECT_FALSE(lock.IsFrameLockMaster());
  // Forcing makes enabling succeed and be reported as on without any frame lock API, and without
  // the complaint logged above.
  lock.SetForce(true);
  messages.clear();
  EXPECT_TRUE(lock.EnableFrameLock());
  EXPECT_TRUE(lock.IsFrameLockEnabled());
  EXPECT_EQ(messages.count(), 0u);
  EXPECT_TRUE(lock.DisableFrameLock());
  EXPECT_FALSE(lock.IsFrameLockEnabled());
}

// A main window that notes the alpha the fade drew before each swap.
class CountingShell : public QShell {
public:
  using QShell::QShell;
  // The pixel is read before the real swap because the back buffer's contents are undefined
  // afterwards. Black over white stays grey, so the red channel alone tells how far the fade has
  // come.
  void Swap() override {
    unsigned char pixel[4];
    glReadBuffer(GL_BACK);
    glReadPixels(5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    reds.push_back(pixel[0]);
    QShell::Swap();
  }
  std::vector<int> reds;
};

class Fade : public ::testing::Test {
protected:
  // The window manager must be registered before the shell is created. A skip leaves both pointers
  // null, and TearDown still runs then, which resetting null pointers allows.
  void SetUp() override {
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    wm_ = std::make_unique<QWindowManager>();
    QAppSetWindowManager(wm_.get());
    shell_ = std::make_unique<CountingShell>(nullptr, 0, 0, 64, 48);
    ASSERT_TRUE(shell_->Create());
    QAppSetShell(shell_.get());
  }
  // Each object is unregistered before it is destroyed, so the application layer never holds a
  // dangling pointer.
  void TearDown() override {
    QAppSetShell(nullptr);
    shell_.reset();
    QAppSetWindowManager(nullptr);
    wm_.reset();
  }
  std::unique_ptr<QWindowManager> wm_;
  std::unique_ptr<CountingShell> shell_;
};

TEST_F(Fade, SevenFramesEndingOpaque) {
  // White in both buffers, then 100 ms: 6 steps of alpha 51, then 255.
  QCanvas *cv = shell_->GetCanvas();
  ASSERT_NE(cv, nullptr);
  cv->Select();
  // The qualified QShell::Swap call bypasses the recording override; otherwise these two swaps
  // would add entries and the count below would be 9.
  for (int i = 0; i < 2; i++) {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    shell_->QShell::Swap();
  }
  kzmFadeToBlack(100);
  ASSERT_EQ(shell_->reds.size(), 7u);
  // Each step keeps 204/255 of what was there; the last covers it all.
  EXPECT_NEAR(shell_->reds[0], 204, 2);
  // Equal neighbours are allowed because a swap may exchange the buffers instead of copying: the
  // steps then darken two buffers in turn, giving 204, 204, 163, 163 rather than 204, 163.
  for (size_t i = 1; i < 6; i++) EXPECT_LE(shell_->reds[i], shell_->reds[i - 1]);
  EXPECT_GT(shell_->reds[5], 0);
  EXPECT_EQ(shell_->reds[6], 0);
}

TEST_F(Fade, SwapIntervalThroughTheWindowLayer) {
  // The swap interval belongs to the current GL context, so the canvas is selected first.
  shell_->GetCanvas()->Select();
  DFrameLock lock;
  lock.SetSwapInterval(0);
  EXPECT_EQ(lock.GetSwapInterval(), 0);
}

} // namespace
