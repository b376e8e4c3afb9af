// The script manager on the engine: when each group runs (group 0 every
// 128 ms of the steps, group 2 every step, group 1 every painted frame),
// waiting and resuming in simulated time, the tick interval, scripts that
// end for good, the load errors, scripts taken out while their group runs,
// and a car's scripts coming with it from its folder and going with it.
#include "engine/scripting/tests/scriptenginetest.h"

#include "engine/car/rcar.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/track/race/rrace.h"
#include "vendax/script/script_compiler.h"
#include "vendax/script/script_vm.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using stest::Recorded;
using stest::ScriptEngineTest;
using Strings = std::vector<std::string>;

class ScriptManagerTest : public ScriptEngineTest {};

TEST_F(ScriptManagerTest, GroupZeroRunsEvery128msAndDropsAScriptThatEnded) {
  StartEngine();
  StepTo(200);
  RScriptRecord *r = Add(0, "once", "record simtime\n");
  ASSERT_TRUE(r->killAfterRun);
  StepTo(256); // 256 is the next multiple of 128
  EXPECT_TRUE(Recorded::Take().empty());
  Steps(1);
  EXPECT_EQ(Recorded::Take(), Strings{"256"});
  EXPECT_EQ(scripts_->GetScriptCount(0), 1);
  StepTo(384);
  EXPECT_EQ(scripts_->GetScriptCount(0), 1) << "still there until group 0's next run";
  Steps(1);
  EXPECT_EQ(scripts_->GetScriptCount(0), 0);
  EXPECT_TRUE(Recorded::Take().empty()) << "removed, not run again";
}

TEST_F(ScriptManagerTest, AWaitSkipsItsStepsAndTheIntervalIsTheTimeSinceTheLastVisit) {
  StartEngine();
  StepTo(10);
  Add(2, "waits", "record simtime\nwait 500\nrecord simtime\nrecord interval\n");
  Steps(1); // at 10
  EXPECT_EQ(Recorded::Take(), Strings{"10"});
  Steps(500); // 11 .. 510: the wait counts down
  EXPECT_TRUE(Recorded::Take().empty());
  Steps(1); // 511
  EXPECT_EQ(Recorded::Take(), (Strings{"511", "1"}));
  Steps(1); // ended: the next step starts it from the top
  EXPECT_EQ(Recorded::Take(), Strings{"512"});
}

TEST_F(ScriptManagerTest, TheIntervalOfASuspendingScriptAndOfOneThatNeverWaits) {
  StartEngine();
  StepTo(100);
  // Group 0: suspends at the end of every run, so it stays.
  Add(0, "ticks", "int $i = 0\nwhile $i < 100 do $i++ {\n  record interval\n  wait 0\n}\n");
  // Group 2: never waits; only a resumption takes a new interval.
  Add(2, "plain", "record interval + 100000\n");
  StepTo(512);
  Strings got = Recorded::Take();
  Strings ticks, plain;
  for (auto &s : got) (std::stoi(s) >= 100000 ? plain : ticks).push_back(s);
  // First run at 128: the time since the start (0); then 128 each.
  EXPECT_EQ(ticks, (Strings{"128", "128", "128"}));
  ASSERT_EQ(plain.size(), 412u);
  for (auto &s : plain) EXPECT_EQ(s, "100100") << "the simulated time of its first run";
}

TEST_F(ScriptManagerTest, GroupOneRunsOnceAPaintedFrameAndGroupTwoOnceAStep) {
  StartEngine();
  RCar *car = new RCar("coupe", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(m_->scene->AddCar(car));
  car->WarpToGridOrPit(0, 0);
  m_->scene->SetCamMode(RScene::CAM_TRACK, -1, 0);
  Add(1, "paint", "record 1\n");
  Add(2, "physics", "record 2\n");
  Steps(3);
  EXPECT_EQ(Recorded::Take(), (Strings{"2", "2", "2"}));
  for (int i = 0; i < 4; i++) m_->scene->Paint();
  EXPECT_EQ(Recorded::Take(), (Strings{"1", "1", "1", "1"}));
  // Through the engine's own frames: as many runs as steps.
  Unpause();
  int before = m_->physics->GetStepCount();
  host_->RunFor(100);
  const int steps = m_->physics->GetStepCount() - before;
  EXPECT_GE(steps, 90);
  EXPECT_EQ(Recorded::Take(), Strings(size_t(steps), "2"));
}

TEST_F(ScriptManagerTest, GroupsThatDontExistLoadNothingAndRunEmpty) {
  StartEngine();
  RProblems problems;
  std::string file = Compile("x", "record 5\n");
  EXPECT_EQ(scripts_->AddScript(5, file.c_str()), nullptr);
  EXPECT_EQ(problems.count(), 0u) << problems.all();
  EXPECT_FALSE(scripts_->HasGroup(5));
  scripts_->Run(5);
  EXPECT_TRUE(scripts_->HasGroup(5));
  EXPECT_FALSE(scripts_->CreateGroup(5));
  EXPECT_NE(scripts_->AddScript(5, file.c_str()), nullptr);
}

TEST_F(ScriptManagerTest, LoadErrorsSayWhatIsWrongWithTheFile) {
  StartEngine();
  std::string good = Compile("good", "record 1\n");
  // The same program under another signature, older and newer.
  auto compileAs = [&](const char *name, int version, const char *target) {
    QScriptCompiler other(qstring(name), version, scripts_->GetFunctions(),
                          scripts_->GetCallbacks(), scripts_->GetTypes());
    EXPECT_TRUE(other.Compile(qstring("good.rsx"), qstring(target)));
  };
  compileAs("RScript", RScriptManager::SCRIPT_VERSION - 1, "older.rcx");
  compileAs("RScript", RScriptManager::SCRIPT_VERSION + 1, "newer.rcx");
  compileAs("Other", RScriptManager::SCRIPT_VERSION, "other.rcx");
  host_->WriteFile("good.txt", "");
  struct {
    const char *file, *warning;
  } cases[] = {
      {"missing.rcx", "Error:No file loaded. missing.rcx"},
      {"good.txt", "Error:The file is not a supported script file. good.txt"},
      {"other.rcx", "Error:The file is not a supported script file. other.rcx"},
      {"older.rcx", "Error:The compiled script file is older than the Virtual machine. older.rcx"},
      {"newer.rcx", "Error:The compiled script file is newer than the Virtual machine. newer.rcx"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.file);
    RProblems problems;
    EXPECT_EQ(scripts_->AddScript(2, c.file), nullptr);
    EXPECT_EQ(stest::Problems(problems), Strings{c.warning});
  }
  EXPECT_EQ(scripts_->GetScriptCount(2), 0);
  RProblems problems;
  RScriptManager::ReportLoadError("x.rcx", QScriptVirtualMachine::QSVM_STOPPED);
  RScriptManager::ReportLoadError("x.rcx", 9);
  EXPECT_EQ(stest::Problems(problems), (Strings{"Error:Runtime error. x.rcx", "Error:"}));
  EXPECT_NE(scripts_->AddScript(2, good.c_str()), nullptr);
}

TEST_F(ScriptManagerTest, AScriptThatStopsStaysInertOrGoesWithItsGroupsNextRun) {
  StartEngine();
  // A registered function whose callback isn't installed stops the machine
  // (every engine function has one: the test registers its own).
  ASSERT_TRUE(scripts_->GetFunctions()->AddExtFunc(6020, nullptr, qstring("no.callback")));
  std::string bad = Compile("bad", "record 1\nno callback\nrecord 2\n");
  RScriptRecord *inert = scripts_->AddScript(2, bad.c_str());
  scripts_->AddScript(0, bad.c_str());
  RProblems problems;
  Steps(1); // at 0: both run up to the failure
  EXPECT_EQ(inert->state, QScriptVirtualMachine::QSVM_STOPPED);
  EXPECT_EQ(scripts_->GetScriptCount(0), 1);
  StepTo(129);
  EXPECT_EQ(scripts_->GetScriptCount(2), 1) << "kept, inert";
  EXPECT_EQ(scripts_->GetScriptCount(0), 0) << "group 0's scripts end for good";
  EXPECT_EQ(Recorded::Take(), (Strings{"1", "1"}));
  EXPECT_TRUE(problems.contains("external function 6020 does not exist")) << problems.all();
}

TEST_F(ScriptManagerTest, ScriptsRemovedWhileTheirGroupRunsGoWhenTheRunEnds) {
  StartEngine();
  // The first removes every script through the console, itself included;
  // the second still runs in that pass, and nothing runs afterwards.
  Add(2, "remover", "record 1\nsend \"remove scripts\" to console\nrecord 2\n");
  Add(2, "next", "record 3\n");
  Add(1, "painter", "record 4\n");
  Steps(1);
  EXPECT_EQ(Recorded::Take(), (Strings{"1", "2"}));
  EXPECT_EQ(scripts_->GetScriptCount(2), 0);
  EXPECT_EQ(scripts_->GetScriptCount(1), 0);
  EXPECT_TRUE(Said("Scripts removed."));
  Steps(2);
  m_->scene->Paint();
  EXPECT_TRUE(Recorded::Take().empty());
  // The groups stay: a script loaded now runs at once.
  Add(2, "again", "record 5\n");
  Steps(1);
  EXPECT_EQ(Recorded::Take(), Strings{"5"});
}

TEST_F(ScriptManagerTest, ACarsScriptsGoWithItsParts) {
  StartEngine();
  int car = 0, otherCar = 0;
  RScriptRecord *mine = Add(2, "mine", "record 1\n");
  mine->owner = &car;
  Add(2, "track", "record 2\n")->owner = nullptr;
  Add(1, "mine_paint", "record 3\n")->owner = &car;
  EXPECT_EQ(scripts_->RemoveScriptsOf(&otherCar), 0);
  EXPECT_EQ(scripts_->RemoveScriptsOf(&car), 2);
  Steps(1);
  m_->scene->Paint();
  EXPECT_EQ(Recorded::Take(), Strings{"2"});
}

TEST_F(ScriptManagerTest, ACarFoldersScriptsLoadWithTheCarAndLeaveWithIt) {
  // A coupe whose folder holds a step script and a paint script.
  std::filesystem::copy(host_->Path("data/cars/coupe"), host_->Path("data/cars/scripted"),
                        std::filesystem::copy_options::recursive);
  StartEngine("race.car=scripted\nrace.ai_cars=0\n");
  Compile("data/cars/scripted/scripts/physics/steps", "record 7\n");
  Compile("data/cars/scripted/scripts/paint/frames", "record 8\n");
  Recorded::Take();
  auto owners = [&](int group) {
    std::vector<const void *> v;
    for (int i = 0; i < scripts_->GetScriptCount(group); i++)
      v.push_back(scripts_->GetScript(group, i)->owner);
    return v;
  };
  auto runs = [&] {
    Steps(2);
    m_->scene->Paint();
    return Recorded::Take();
  };
  EXPECT_TRUE(owners(2).empty());

  ASSERT_TRUE(m_->race->RequestAllCarsToEnter());
  ASSERT_EQ(m_->scene->GetCarCount(), 1);
  RCar *car = m_->scene->GetCar(0);
  const std::vector<const void *> carOnly{car};
  EXPECT_EQ(owners(2), carOnly);
  EXPECT_EQ(owners(1), carOnly);
  EXPECT_EQ(runs(), (Strings{"7", "7", "8"}));

  struct Case {
    const char *command;
    bool scripts;
  } cases[] = {
      {"reload car", true},          // the old ones go, the new ones come
      {"reload car coupe", false},   // another car's parts: none
      {"reload car scripted", true}, // back
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    vkExecCommand(c.command);
    ASSERT_EQ(m_->scene->GetCar(0), car);
    EXPECT_EQ(owners(2), c.scripts ? carOnly : std::vector<const void *>{});
    EXPECT_EQ(owners(1), c.scripts ? carOnly : std::vector<const void *>{});
    EXPECT_EQ(runs(), c.scripts ? (Strings{"7", "7", "8"}) : Strings{});
  }

  EXPECT_TRUE(m_->scene->RemoveCar(car));
  EXPECT_TRUE(owners(2).empty());
  EXPECT_TRUE(owners(1).empty());
  EXPECT_TRUE(runs().empty());
}

} // namespace
