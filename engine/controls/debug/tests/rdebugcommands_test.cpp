// The console's debugging commands in the headless host: a parameter system
// put on page 10 (found or not), the page and sub-page rules, and the
// speaker test run to its Esc on the null sound output, the application's
// sound system set up again afterwards with the settings it had.
#include "engine/controls/debug/rdebugcommands.h"
#include "engine/controls/debug/rdebugstats.h"
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/testing/rpassingviews.h"
#include "engine/testing/rprobeto.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rtesthost.h"
#include "platform/sound/soundsystem.h"
#include "vaska/params/psystem.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qsamplesetup.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> infoTexts;
void KeepInfoText(const char *text) { infoTexts.push_back(text ? text : ""); }

void PushKey(int key) {
  QEvent e;
  e.type = QEVENT_KEY_PRESS;
  e.key = key;
  QEventPush(&e);
}

void ResetStats() {
  RDebugSetStatsPage(0, 0);
  RDebugSetStatsSystem(nullptr, "");
  RDebugSetFPS(false);
}

class DebugCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetStats();
    host_ = std::make_unique<RTestHost>();
    if (!host_->OpenWindow()) GTEST_SKIP() << "no display";
    host_->WriteSettings("audio.enable=1\n");
    ASSERT_TRUE(host_->Start());
    infoTexts.clear();
    infoTo_.emplace(&KeepInfoText);
    infoInstalled_.emplace(&*infoTo_);
  }
  void TearDown() override {
    infoInstalled_.reset();
    probe_.reset();
    psnd::SetReportedVersion(psnd::VERSION);
    host_.reset();
    ResetStats();
  }
  std::unique_ptr<RTestHost> host_;
  std::optional<RProbeTo> probe_;
  // The host's services with the info texts going to the test.
  class InfoTo : public RPassingServices {
  public:
    explicit InfoTo(void (*text)(const char *)) : to(text) {}
    void InfoText(const char *text) override { to(text); }
    void (*to)(const char *);
  };
  std::optional<InfoTo> infoTo_;
  std::optional<RScopedView<RServices>> infoInstalled_;
};

TEST_F(DebugCommandsTest, ASystemOnPageTenFoundOrNot) {
  PSystem *root = RCTX->parameterRoot;
  ASSERT_NE(root, nullptr);
  PSystem gearbox("gearbox", root, nullptr, nullptr);
  PSystem shifter("shifter", &gearbox, nullptr, nullptr);
  // "debug" is a command of a loaded track.
  ASSERT_TRUE(RTestHost::LoadTrack("oval"));

  RProblems problems;
  RCTX->ExecCommand("debug gearbox.shifter");
  EXPECT_EQ(RDebugGetStatsSystem(), &shifter);
  EXPECT_STREQ(RDebugGetStatsSystemName(), "gearbox.shifter");
  EXPECT_EQ(RDebugGetStatsPage(), 10);
  EXPECT_EQ(problems.count(), 0u) << problems.all();

  RDebugSetStatsPage(10, 0);
  RCTX->ExecCommand("debug gearbox.clutch");
  EXPECT_EQ(RDebugGetStatsSystem(), nullptr);
  EXPECT_EQ(RDebugGetStatsPage(), 10) << "the page comes even when the lookup fails";
  EXPECT_TRUE(problems.contains("RDebugSystem(): can't find 'gearbox.clutch'"));

  // A number names a page.
  RCTX->ExecCommand("debug 3");
  EXPECT_EQ(RDebugGetStatsPage(), 3);
  EXPECT_STREQ(RDebugGetStatsSystemName(), "gearbox.clutch");
}

TEST_F(DebugCommandsTest, PagesAndSubPages) {
  struct Step {
    int page;     // -1: select with the key action (the next value)
    int selected; // for the key action
    int subPage, expectedPage, expectedSub;
  };
  const Step steps[] = {
      {9, 0, 2, 9, 2},   {9, 0, 7, 9, 2},  // the telemetry page has three sub-pages
      {42, 0, 0, 10, 0}, {-3, 0, 1, 0, 0}, // clamped; page 0 has no sub-page
      {-1, 5, 0, 5, 0},  {-1, 5, 0, 5, 1}, // the same key again steps the sub-page
      {-1, 5, 0, 5, 0},  {-1, 2, 0, 2, 0}, // wraps; another page starts at its first
      {-1, 0, 0, 0, 0},  {-1, 0, 0, 0, 0}, // page 0 stays at sub-page 0
  };
  for (const Step &s : steps) {
    if (s.page != -1)
      RDebugSetStatsPage(s.page, s.subPage);
    else
      RDebugSelectStatsPage(s.selected);
    EXPECT_EQ(RDebugGetStatsPage(), s.expectedPage);
    EXPECT_EQ(RDebugGetStatsSubPage(), s.expectedSub);
  }
  RDebugSetFPS(true);
  EXPECT_TRUE(RDebugIsFPS());
  RDebugSetFPS(false);
  EXPECT_FALSE(RDebugIsFPS());
}

// Each pass: the clock moves past the switch and the keys of the pass.
struct Script {
  std::vector<std::vector<int>> keys; // by pass
  int passes = 0;
};
Script script;
void RunScript(int pass) {
  script.passes = pass + 1;
  if (pass > 0) RTestHost::Advance(5001);
  if (pass < int(script.keys.size()))
    for (int key : script.keys[size_t(pass)]) PushKey(key);
  if (pass > 50) PushKey(27); // a test that went wrong still ends
}

TEST_F(DebugCommandsTest, TheSpeakerTestWalksTheSpeakersUntilEscAndGivesTheSoundBack) {
  ASSERT_TRUE(QSamplesEnabled());
  const int serial = QSampleSystemSerial();
  script = Script();
  // Pass 0 left; 1 right; 2 A: all; 3 Esc, which ends the loop after its
  // pass (that pass still switches).
  script.keys = {{}, {}, {'A'}, {27}};
  probe_.emplace().speakerTestPass = &RunScript;
  RProblems problems;
  RCTX->ExecCommand("test audio");
  EXPECT_EQ(script.passes, 4);
  const std::vector<std::string> expected = {
      "Speaker active: left (mode stereo); A=all, ESC=quit",
      "Speaker active: right (mode stereo); A=all, ESC=quit",
      "All speakers active; A=toggle all, ESC=quit",
      "All speakers active; A=toggle all, ESC=quit",
      "",
  };
  EXPECT_EQ(infoTexts, expected);
  EXPECT_TRUE(problems.noted("Press 'Esc' to quit"));
  // The program goes on, with a sound system of its own settings again.
  EXPECT_TRUE(QSamplesEnabled());
  EXPECT_GT(QSampleSystemSerial(), serial);
  host_->RunFor(20);
}

// The info text is cleared just before the sound comes back: the library
// is the right one again by then, as it was when the program started.
void NewLibraryAgain(const char *text) {
  KeepInfoText(text);
  psnd::SetReportedVersion(psnd::VERSION);
}

TEST_F(DebugCommandsTest, AnOldSoundLibraryEndsTheTestAndTheSoundComesBack) {
  psnd::SetReportedVersion(0x43604);
  infoTo_->to = &NewLibraryAgain;
  script = Script();
  probe_.emplace().speakerTestPass = &RunScript;
  testing::internal::CaptureStdout();
  RDebugSpeakerTest();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error!  You are using an old version of FMOD 00043604.  This program "
                     "requires 00043605\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(script.passes, 0) << "no loop";
  EXPECT_EQ(infoTexts, std::vector<std::string>{""});
  EXPECT_TRUE(QSamplesEnabled());
}

} // namespace
