// Script handles on the engine: comparisons and logic as scripts write
// them, a handle whose object went (a car leaving, a track reload, a
// script removed) reading as null, ints that can't become handles, and the
// tables' ids and generations.
#include "engine/scripting/tests/scriptenginetest.h"

#include "engine/car/rcar.h"
#include "engine/scripting/rscripthandles.h"
#include "engine/scripting/rscriptpaint.h"
#include "engine/scripting/vkexeccommand.h"
#include "kzm/gl/dbitmaptexture.h"
#include "vendax/script/script_vm.h"

#include <string>
#include <vector>

namespace {

using stest::Recorded;
using stest::ScriptEngineTest;
using Strings = std::vector<std::string>;

enum { FN_TEST_CAR = 6010, FN_ALIVE = 6011, FN_TRACK_NODE = 6012 };

RScriptManager *Host(void *context) { return static_cast<RScriptManager *>(context); }

// "testcar": the scene's first car as a handle (the null handle without one).
bool TestCar(QScriptStack *s, void *c) {
  RCar *car = RCTX->GetCar(0);
  return s->Push(RSCRIPT_RCAR, Host(c)->GetHandles()->Make(RSCRIPT_RCAR, car, car));
}
// "alive.$": whether the car handle still reads as a car.
bool Alive(QScriptStack *s, void *c) {
  RScriptHandle h;
  if (!s->Pop(RSCRIPT_RCAR, h)) return false;
  return s->Push(QSCRIPT_TYPE_INT,
                 int32_t(Host(c)->GetHandles()->Get<RCar>(RSCRIPT_RCAR, h) != nullptr));
}
// "tracknode": a node handle that goes with the track.
bool TrackNode(QScriptStack *s, void *c) {
  RTrack *track = RMGR->GetTrack();
  return s->Push(RSCRIPT_RNODE, Host(c)->GetHandles()->Make(RSCRIPT_RNODE, track, track));
}

class ScriptHandlesTest : public ScriptEngineTest {
protected:
  void StartWithFunctions() {
    StartEngine();
    QScriptExFuncInterpreter *f = scripts_->GetFunctions();
    f->AddExtFunc(FN_TEST_CAR, nullptr, qstring("testcar"));
    f->SetReturnType(FN_TEST_CAR, RSCRIPT_RCAR, 1);
    f->AddExtFunc(FN_ALIVE, nullptr, qstring("alive.$"));
    f->AddParameter(FN_ALIVE, RSCRIPT_RCAR, 1);
    f->SetReturnType(FN_ALIVE, QSCRIPT_TYPE_INT, 1);
    f->AddExtFunc(FN_TRACK_NODE, nullptr, qstring("tracknode"));
    f->SetReturnType(FN_TRACK_NODE, RSCRIPT_RNODE, 1);
    scripts_->GetCallbacks()->SetCallback(FN_TEST_CAR, &TestCar);
    scripts_->GetCallbacks()->SetCallback(FN_ALIVE, &Alive);
    scripts_->GetCallbacks()->SetCallback(FN_TRACK_NODE, &TrackNode);
  }
  RCar *AddCar() {
    RCar *car = new RCar("coupe", 0);
    EXPECT_TRUE(car->Load());
    EXPECT_TRUE(m_->scene->AddCar(car));
    return car;
  }
};

TEST_F(ScriptHandlesTest, ComparisonsAndLogicAsScriptsWriteThem) {
  StartWithFunctions();
  AddCar();
  struct {
    const char *line;
    const char *value;
  } cases[] = {
      {"$null == 0", "1"},      {"$car == 0", "0"},   {"$null != 0", "0"},   {"$car != 0", "1"},
      {"$null == 0.5", "1"},    {"$car == 0.5", "0"}, {"$car == $car", "1"}, {"$car == $null", "0"},
      {"$null == $other", "1"}, {"$null or 0", "0"},  {"$null or 3", "1"},   {"$car and 0", "0"},
      {"$car and 1", "1"},      {"$null and 1", "0"}, {"alive($car)", "1"},  {"alive($null)", "0"},
  };
  std::string source = "rcar $car = testcar\nrcar $null\nrcar $other = 0\n";
  Strings expected;
  for (auto &c : cases) {
    source += std::string("record (") + c.line + ")\n";
    expected.push_back(c.value);
  }
  // A handle as a condition; 0 assigned makes it null and stays the value.
  source += "if $car do record 7\nif $null do record 8\n$car = 0\nrecord ($car == 0)\n";
  expected.insert(expected.end(), {"7", "1"});
  EXPECT_EQ(RunOnce(source), expected);
}

TEST_F(ScriptHandlesTest, AHandleReadsNullOnceItsObjectWent) {
  StartWithFunctions();
  RCar *car = AddCar();
  // Each run shows what the handles taken at the start read now.
  Add(2, "holder",
      "rcar $car = testcar\nrnode $node = tracknode\n"
      "int $i = 0\nwhile $i < 10 do $i++ {\n"
      "  record alive($car)\n  record ($car == 0)\n  record ($node == 0)\n  wait 0\n}\n");
  Steps(1);
  EXPECT_EQ(Recorded::Take(), (Strings{"1", "0", "0"}));
  // The car reloads: the same car, its handle still good.
  car->Reload("coupe");
  Steps(1);
  EXPECT_EQ(Recorded::Take(), (Strings{"1", "0", "0"}));
  // The car leaves the scene (deleted with it).
  m_->scene->RemoveCar(car);
  Steps(1);
  EXPECT_EQ(Recorded::Take(), (Strings{"0", "1", "0"}));
  // Another track: the old one's objects are gone.
  ASSERT_TRUE(m_->LoadTrack("strip", nullptr));
  Steps(1);
  EXPECT_EQ(Recorded::Take(), (Strings{"0", "1", "1"}));
}

TEST_F(ScriptHandlesTest, ATexturesHandleGoesWithItsScript) {
  StartWithFunctions();
  RScriptRecord *r = Add(2, "painter", "wait 1000\n");
  auto *texture = new DBitMapTexture();
  scripts_->GetPaint()->AddObject(r->vm, texture);
  RScriptHandles *handles = scripts_->GetHandles();
  RScriptHandle h = handles->Make(RSCRIPT_RTEX, texture, r->vm);
  EXPECT_EQ(handles->Get<DBitMapTexture>(RSCRIPT_RTEX, h), texture);
  EXPECT_EQ(handles->Get<DBitMapTexture>(RSCRIPT_RCAR, h), nullptr) << "another type's table";
  EXPECT_EQ(scripts_->GetPaint()->GetObjectCount(r->vm), 1);
  vkExecCommand("remove scripts");
  EXPECT_EQ(handles->Get<DBitMapTexture>(RSCRIPT_RTEX, h), nullptr);
  EXPECT_EQ(handles->GetCount(RSCRIPT_RTEX), 0);
}

TEST_F(ScriptHandlesTest, AnIntCantBecomeAHandle) {
  StartWithFunctions();
  AddCar();
  struct {
    const char *source;
    const char *warning;
  } cases[] = {
      {"record 1\nrcar $c = 5\nrecord 2\n",
       "rcar: the int 5 can't become a handle (only 0, the null handle)."},
      {"record 1\nrecord alive(7)\nrecord 2\n",
       "rcar: the int 7 can't become a handle (only 0, the null handle)."},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.source);
    RProblems problems;
    RScriptRecord *r = Add(2, "forge", c.source);
    Steps(1);
    EXPECT_EQ(r->state, QScriptVirtualMachine::QSVM_STOPPED);
    EXPECT_EQ(Recorded::Take(), Strings{"1"});
    EXPECT_TRUE(problems.contains(c.warning)) << problems.all();
    scripts_->RemoveAllScripts();
  }
  EXPECT_EQ(RunOnce("rcar $c = 0\nrecord alive($c)\n"), Strings{"0"});
}

TEST_F(ScriptHandlesTest, IdsAreSlotsWithGenerationsNotAddresses) {
  StartEngine();
  RScriptHandles &handles = *scripts_->GetHandles();
  int a = 0, b = 0, owner = 0;
  RScriptHandle ha = handles.Make(RSCRIPT_PBODY, &a, &owner);
  RScriptHandle hb = handles.Make(RSCRIPT_PBODY, &b);
  EXPECT_EQ(handles.Make(RSCRIPT_PBODY, &a).id, ha.id) << "one handle per object";
  EXPECT_NE(ha.id, hb.id);
  EXPECT_NE(ha.id, uint32_t(reinterpret_cast<uintptr_t>(&a)));
  EXPECT_EQ(handles.Make(RSCRIPT_PBODY, nullptr).id, 0u);
  EXPECT_EQ(handles.Make(7, &a).id, 0u) << "no such handle type";
  handles.ForgetOwner(&owner);
  EXPECT_EQ(handles.Get(RSCRIPT_PBODY, ha), nullptr);
  EXPECT_EQ(handles.Get(RSCRIPT_PBODY, hb), &b) << "another owner's";
  // The slot comes back with a new generation: the old id stays dead.
  RScriptHandle again = handles.Make(RSCRIPT_PBODY, &a);
  EXPECT_NE(again.id, ha.id);
  EXPECT_EQ(handles.Get(RSCRIPT_PBODY, ha), nullptr);
  EXPECT_EQ(handles.Get(RSCRIPT_PBODY, again), &a);
  // Made and forgotten many times over: the tables stay consistent.
  std::vector<int> objects(3000);
  for (int round = 0; round < 3; round++) {
    std::vector<RScriptHandle> made;
    for (int &o : objects) made.push_back(handles.Make(RSCRIPT_RNODE, &o, &owner));
    EXPECT_EQ(handles.GetCount(RSCRIPT_RNODE), 3000);
    for (size_t i = 0; i < objects.size(); i += 2) handles.Forget(&objects[i]);
    for (size_t i = 0; i < objects.size(); i++)
      EXPECT_EQ(handles.Get(RSCRIPT_RNODE, made[i]), i % 2 ? &objects[i] : nullptr) << i;
    handles.ForgetOwner(&owner);
    EXPECT_EQ(handles.GetCount(RSCRIPT_RNODE), 0);
  }
}

} // namespace
