// The manager's services on a bare manager (no track or race): pausing,
// breaking off, identifiers, the state file, the mirror mode, the stability
// trace, the controls file, engaging, the strict-mode exit, track loading
// without a track, re-reading the settings and the search path.
#include "engine/controls/devices/rcontrol.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rinputcontrollers.h"
#include "engine/core/rtime.h"
#include "engine/core/rscopedview.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/tests/managertest.h"
#include "kzm/gl/dglobal.h"
#include "engine/scripting/rconsole.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qevent.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qthread.h"
#include "vendax/core/tests/support.h"
#include "engine/testing/rinfotext.h"
#include "engine/testing/rpassingviews.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

std::vector<std::string> consoleLines;
void ConsoleLine(const char *line) { consoleLines.push_back(line); }

class ServicesTest : public EngineManagerTest {
protected:
  void StartWith(const std::string &settings) {
    host_->WriteSettings("limits.max_sim_time_per_frame=200\n" + settings);
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
    consoleLines.clear();
    consoleInstalled_.emplace(&console_.emplace(&ConsoleLine));
  }
  void TearDown() override {
    consoleInstalled_.reset();
    EngineManagerTest::TearDown();
  }
  void SetSimTime(int t) { m_->time->AddSimTime(t - m_->time->GetSimTime()); }

  RManager *m_ = nullptr;
  std::optional<RConsoleTo> console_;
  std::optional<RScopedView<RServices>> consoleInstalled_;
};

TEST_F(ServicesTest, PauseAndUnpauseAnswerTheStateBefore) {
  StartWith("");
  Problems problems;
  struct {
    bool pause, wasRunning, pausedAfter;
  } calls[] = {
      {true, true, true}, {true, false, true}, {false, false, false}, {false, true, false}};
  for (auto &c : calls) {
    SCOPED_TRACE(c.pause);
    EXPECT_EQ(m_->Pause(c.pause), c.wasRunning);
    EXPECT_EQ(m_->IsPaused(), c.pausedAfter);
    EXPECT_EQ(m_->time->IsRunning(), !c.pausedAfter);
  }
  // No thread: nothing to stop, nothing said.
  EXPECT_FALSE(problems.noted("Physics stop requested"));
  // Paused, frames take no step; the clock goes on from where it stood.
  host_->RunFor(100);
  int sim = m_->time->GetSimTime();
  m_->Pause(true);
  host_->RunFor(1000);
  EXPECT_EQ(m_->time->GetSimTime(), sim);
  m_->Pause(false);
  host_->RunFor(100);
  EXPECT_EQ(m_->time->GetSimTime(), sim + 100);
}

TEST_F(ServicesTest, IdentifiersAreLettersDigitsAndUnderscoreUpTo32) {
  StartWith("");
  const std::string max(32, 'a');
  struct {
    std::string id;
    const char *problem; // null: valid
  } ids[] = {
      {"abc_XYZ_09", nullptr},
      {max, nullptr},
      {max + "b", "ID 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab' is too long. Max is 32 chars"},
      {max + " ", "is too long. Max is 32 chars"},
      {"has space", "ID 'has space' contains invalid chars; only use AZaz09_"},
      {"dash-ed", "contains invalid chars"},
      {"ümlaut", "contains invalid chars"},
      {"", "ID '' invalid; empty"},
  };
  for (auto &c : ids) {
    SCOPED_TRACE(c.id);
    Problems problems;
    EXPECT_EQ(m_->IsValidID(c.id.c_str()), c.problem == nullptr);
    if (c.problem) {
      EXPECT_TRUE(problems.contains(c.problem)) << problems.all();
    } else {
      EXPECT_TRUE(problems.texts().empty()) << problems.all();
    }
  }
}

TEST_F(ServicesTest, TheStateFileHoldsTheClockAndLoadsItBack) {
  StartWith("");
  std::string path = host_->Path("race.sav");
  SetSimTime(0x01020304);
  m_->time->SetLastFrameTime(0x01020300);
  // The scene's part is not saved, so the whole is no success.
  EXPECT_FALSE(m_->SaveState(path.c_str()));
  EXPECT_EQ(vtest::ReadFileBytes(path), std::string("\x04\x03\x02\x01\x00\x03\x02\x01", 8));
  SetSimTime(5);
  m_->time->SetLastFrameTime(4);
  EXPECT_FALSE(m_->LoadState(path.c_str()));
  EXPECT_EQ(m_->time->GetSimTime(), 0x01020304);
  EXPECT_EQ(m_->time->GetLastFrameTime(), 0x01020300);

  // The default file lives in the working folder.
  EXPECT_FALSE(m_->SaveState());
  EXPECT_EQ(vtest::ReadFileBytes(host_->Path("velkor.sav")).size(), 8u);

  // A file that isn't there, or too short to hold the times, changes nothing.
  SetSimTime(77);
  EXPECT_FALSE(m_->LoadState(host_->Path("missing.sav").c_str()));
  host_->WriteFile("short.sav", std::string("\x01\x02\x03\x04\x05", 5));
  Problems problems;
  EXPECT_FALSE(m_->LoadState(host_->Path("short.sav").c_str()));
  EXPECT_TRUE(problems.contains("is too short for a state")) << problems.all();
  EXPECT_EQ(m_->time->GetSimTime(), 77);
}

TEST_F(ServicesTest, BreakingOffAGame) {
  StartWith("");
  Problems problems;
  EXPECT_FALSE(m_->IsGameBroken());
  m_->BreakGame();
  EXPECT_TRUE(m_->IsGameBroken());
  EXPECT_TRUE(problems.noted("RM:BreakGame RET"));
  // From a paused engine too: the clock ends stopped and the hard break is set.
  m_->Pause(true);
  m_->BreakGameHard();
  EXPECT_TRUE(m_->hardBreak);
  EXPECT_TRUE(m_->IsPaused());
  EXPECT_TRUE(problems.noted("RM:BreakGameHard RET"));
  EXPECT_FALSE(problems.noted("Stop MV slaves"));
}

TEST_F(ServicesTest, TheMirrorCyclesTextureFullAndOff) {
  StartWith("");
  const uint32_t both = RMF_SIMPLE_MIRROR | RMF_TEXTURE_MIRROR;
  struct {
    uint32_t flags;
    const char *line;
  } steps[] = {{RMF_TEXTURE_MIRROR, "Mirror set to TEXTURE ONLY\n"},
               {both, "Mirror set to FULL\n"},
               {0, "Mirror set to OFF\n"},
               {RMF_TEXTURE_MIRROR, "Mirror set to TEXTURE ONLY\n"}};
  for (auto &s : steps) {
    consoleLines.clear();
    m_->CycleMirror();
    EXPECT_EQ(m_->GetFlags() & both, s.flags);
    EXPECT_EQ(consoleLines, std::vector<std::string>{s.line});
  }
}

TEST_F(ServicesTest, TheStabilityTraceComesEveryInterval) {
  StartWith("stability.trace_interval=1000\n");
  qdbg_set_flags(qdbg_get_flags() | QDBG_ON);
  EXPECT_EQ(m_->StabilityTrace(), 1000); // not yet: the time it comes
  SetSimTime(3723004);                   // 1 h 2 min 3.004 s
  m_->nextStabilityTrace = 3723000;
  EXPECT_EQ(m_->StabilityTrace(), 1000);
  EXPECT_EQ(m_->nextStabilityTrace, 3724000);
  qdbg_set_flags(qdbg_get_flags() & ~QDBG_ON);
  EXPECT_NE(vtest::ReadFileBytes(host_->Path("QLOG.txt"))
                .find("Stability: simTime=1.02:03.004, CPU_Phy=0.00%, laps=0"),
            std::string::npos);
  m_->nextStabilityTrace = 0;
  EXPECT_EQ(m_->StabilityTrace(), 0);
}

TEST_F(ServicesTest, ControlsFileAndEngaging) {
  StartWith("controls.thread_engage=1\n");
  // Only a controls file that is there replaces the controls in use.
  for (const char *file : {"data/controls/wheel.ini", "data/controls/pedals.ini"})
    host_->WriteFile(file, "controllers\n{\n  keyboard\n  {\n  }\n}\n");
  EXPECT_TRUE(m_->ReloadControls("wheel"));
  EXPECT_STREQ(m_->info->GetStringTemp("ini.controls"), "wheel.ini");
  EXPECT_TRUE(m_->ReloadControls("pedals.ini"));
  EXPECT_STREQ(m_->info->GetStringTemp("ini.controls"), "pedals.ini");

  // On the "Engage" thread, waited for.
  m_->EngageControllers();
  ASSERT_NE(m_->engageThread, nullptr);
  EXPECT_STREQ(m_->engageThread->GetName().GetCString(), "Engage");
  EXPECT_TRUE(m_->WaitForEngage());
  EXPECT_TRUE(m_->engaged);
  EXPECT_EQ(m_->engageThread, nullptr);
  // Directly, without the switch.
  RCTX->flags &= ~uint32_t(RMF_THREAD_ENGAGE);
  m_->engaged = false;
  m_->EngageControllers();
  EXPECT_EQ(m_->engageThread, nullptr);
  EXPECT_TRUE(m_->engaged);
  EXPECT_TRUE(m_->WaitForEngage());
}

std::vector<int> delayWaits;
void CountDelayWait(int ms) { delayWaits.push_back(ms); }

TEST_F(ServicesTest, ReloadedControlsAreLoadedConnectedAndEngaged) {
  StartWith("");
  ASSERT_NE(m_->controllerEngine, nullptr);
  // The shipped default drives with the keyboard from the start.
  ASSERT_EQ(m_->controllerEngine->GetControllerCount(), 1);
  EXPECT_STREQ(m_->controllerEngine->GetController(0)->GetTypeName(), "keyboard");
  EXPECT_EQ(m_->controllerEngine->GetController(0)->GetState(), 1); // connected

  m_->ReloadControls("default");
  ASSERT_EQ(m_->controllerEngine->GetControllerCount(), 1);
  EXPECT_STREQ(m_->controllerEngine->GetController(0)->GetTypeName(), "keyboard");
  EXPECT_EQ(m_->controllerEngine->GetController(0)->GetState(), 1); // connected

  host_->WriteFile(
      "data/controls/mine.ini",
      RInfoText("controllers.keyboard.throttle.key=a\ncontrollers.delay.min_delay=2500\n"
                "controllers.delay.max_delay=2500"));
  m_->ReloadControls("mine");
  ASSERT_EQ(m_->controllerEngine->GetControllerCount(), 2);
  // The car's release requests reach the controls through the context.
  RCTX->RequireRelease(RCTL_THROTTLE);
  EXPECT_TRUE(m_->controllerEngine->GetControl(RCTL_THROTTLE)->IsWaitingForRelease());

  delayWaits.clear();
  consoleLines.clear();
  {
    RWaitsTo waits(&CountDelayWait);
    m_->EngageControllers();
  }
  EXPECT_TRUE(m_->engaged);
  // Each whole second of the delay said, then waited.
  std::vector<std::string> delaySeconds;
  for (const std::string &line : consoleLines)
    if (line.rfind("RDelayCtrl: ", 0) == 0) delaySeconds.push_back(line);
  EXPECT_EQ(delaySeconds, (std::vector<std::string>{"RDelayCtrl: delaying 0 out of 2",
                                                    "RDelayCtrl: delaying 1 out of 2"}));
  EXPECT_EQ(delayWaits, (std::vector<int>{1000, 1000}));
  EXPECT_EQ(m_->controllerEngine->GetController(0)->GetState(), 3); // engaged
}

// A key pressed or released in the window, through the application's step.
void Key(int type, int code) {
  QEvent e;
  e.type = type;
  e.key = code;
  QEventPush(&e);
  while (app->Step() != 2) {}
}

TEST_F(ServicesTest, KeysInTheWindowDriveUnlessTheConsoleTakesThem) {
  StartWith("ini.controls=\n"); // none set: the keyboard default
  RControllerEngine *engine = m_->controllerEngine;
  ASSERT_EQ(engine->GetControllerCount(), 1);
  auto horn = [&] {
    engine->Update(true);
    return engine->GetControlValue(RCTL_HORN);
  };
  Key(QEVENT_KEY_PRESS, 'H' | QApp::MOD_SHIFT);
  EXPECT_EQ(horn(), 1);
  Key(QEVENT_KEY_RELEASE, 'H');
  EXPECT_EQ(horn(), 0);

  // Typed into the console, the key blows no horn; closing it gives the
  // keyboard back.
  Key(QEVENT_KEY_PRESS, 'H');
  m_->console->StartInput(0);
  EXPECT_EQ(horn(), 0);
  m_->console->ExecuteInput();
  EXPECT_EQ(horn(), 1);
  Key(QEVENT_KEY_RELEASE, 'H');
}

TEST_F(ServicesTest, FrenchTextsReportTheSafetyInFrench) {
  StartWith("ini.locale_uc=french\n");
  EXPECT_EQ(app->GetLanguageNumber(), 1);
  m_->controllerEngine->SetSafetyMask(0x81);
  m_->controllerEngine->Update(true);
  EXPECT_NE(std::find(consoleLines.begin(), consoleLines.end(),
                      "Safety changed to: Arr\xeat d'urgence, Port ouverte\n"),
            consoleLines.end());
}

RTestHost *exitingHost = nullptr;
// As the editor's exit procedure does: the engine goes before the clean-ups.
void DeleteEngineAtExit() { exitingHost->DeleteManager(); }

TEST_F(ServicesTest, StrictModeExitsAfterProblemsOnlyWhenAskedFor) {
  StartWith("");
  exitingHost = host_.get();
  host_->GetApp()->SetExitProc(&DeleteEngineAtExit);
  ASSERT_TRUE(qlog_last_open("QLOG_LAST.txt"));
  qwarn("a problem of this run");
  // Neither strict nor dev.log_last: the run goes on.
  m_->CheckStrictExit();
  EXPECT_FALSE(m_->IsStrict());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        m_->info->SetInt("dev.log_last", 1);
        m_->CheckStrictExit();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        kzmGetDGlobal()->flags |= 0x10;
        m_->CheckStrictExit();
      },
      ::testing::ExitedWithCode(0), "");
  // Nothing written since opening: no exit, strict or not.
  qlog_last_close();
  ASSERT_TRUE(qlog_last_open("QLOG_LAST.txt"));
  kzmGetDGlobal()->flags |= 0x10;
  EXPECT_TRUE(m_->IsStrict());
  m_->CheckStrictExit();
  kzmGetDGlobal()->flags &= ~0x10u;
  qlog_last_close();
}

TEST_F(ServicesTest, ATrackThatCantLoadIsReportedAndLeavesNone) {
  StartWith("");
  Problems problems;
  EXPECT_FALSE(m_->LoadTrack("monza", nullptr));
  EXPECT_TRUE(problems.contains("Can't load track 'monza'")) << problems.all();
  EXPECT_EQ(consoleLines, std::vector<std::string>{"Can't load track 'monza'\n"});
  EXPECT_EQ(m_->GetTrack(), nullptr);
}

TEST_F(ServicesTest, ForceIniReadsTheSettingsAgain) {
  StartWith("");
  EXPECT_FALSE(m_->GetFlags() & RMF_ABS);
  host_->WriteSettings("assist.abs=1\nrace.expected_cars=3\n");
  Problems problems;
  m_->ForceIni();
  EXPECT_TRUE(problems.noted("- expectedCars is now 3"));
  EXPECT_TRUE(m_->GetFlags() & RMF_ABS);
  EXPECT_EQ(RCTX->info, m_->info);
  EXPECT_EQ(m_->info->GetInt("race.expected_cars", 0), 3);
}

TEST_F(ServicesTest, SmallerServicesWithoutTheirSubjects) {
  StartWith("");
  Problems problems;
  // Without the script manager (made at Init): set aside for the calls.
  RScriptManager *scripts = m_->scriptManager;
  m_->scriptManager = nullptr;
  m_->LoadScripts(false);
  EXPECT_TRUE(problems.contains("RManager:LoadScripts() called without scriptMgr! (bug)"));
  EXPECT_EQ(m_->RemoveCarScripts(nullptr), 0);
  m_->scriptManager = scripts;
  m_->GhostStartFinish(61234);
  EXPECT_TRUE(problems.noted("GhostStartFinish(laptime 61234)"));
  m_->StartRaceEvent();
  EXPECT_EQ(consoleLines, std::vector<std::string>{"Reset race event\n"});
  EXPECT_FALSE(m_->HasAutoJoinClients());

  m_->SetSearchPath("data/tracks/oval");
  QPath &path = kzmGetDGlobal()->texturePath;
  EXPECT_STREQ(path.GetPath(0), "data/tracks/oval");
  EXPECT_STREQ(path.GetPath(1), "data/renderer/shaders");
  m_->ResetSearchPath();
  EXPECT_EQ(path.GetPath(0), nullptr);
}

} // namespace
