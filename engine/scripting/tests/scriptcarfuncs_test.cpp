// The car, physics-body and wheel functions as scripts call them, on coupes
// on the oval: each function's default for the null handle, for a car that
// left the scene and for an index out of range, and setters that change
// what the engine then uses, read back through the getters.
#include "engine/car/rbody.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rmodel.h"
#include "engine/car/rrobotbase.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/scripting/rscriptfunctions.h"
#include "engine/scripting/rscripthandles.h"
#include "engine/scripting/tests/scriptfamilytest.h"
#include "engine/track/rtrack.h"
#include "vaska/rigid/pnewtonbody.h"
#include "vaska/rigid/prigidbody.h"
#include "vendax/core/qinfo.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using stest::Call;
using stest::Recorded;
using Strings = std::vector<std::string>;

using stest::ZERO3;

using stest::F;

// Holds the two cars that most tests here start with. Scripts reach them as car 0 and car 1, in
// the order they were added.
class ScriptCarFuncsTest : public stest::ScriptFamilyTest {
protected:
  // Two coupes; the second one's handle goes when it leaves the scene.
  void StartWithCars() {
    StartEngine();
    first_ = AddCar(0);
    second_ = AddCar(1);
  }
  // Passed to ExpectDefaults as the step that makes the handle in $gone stale. The first car
  // stays, so a setter that reached the wrong car would show on it.
  void RemoveSecond() { EXPECT_TRUE(m_->scene->RemoveCar(second_)); }
  RCar *first_ = nullptr, *second_ = nullptr;
};

TEST_F(ScriptCarFuncsTest, CarFunctionsAnswerTheirDefaultsForANullOrGoneCar) {
  StartWithCars();
  // Each entry is a call with $h for the handle, the type it gives ("-" for none) and the values
  // to be recorded. Floats are recorded with an f and strings in quotes. For a model or movable
  // the 1 is the result of comparing the handle with 0. Not each default is zero: ids give -1, the
  // torque factor 1.
  const std::vector<Call> calls = {
      {"get $h pos", "float[3]", ZERO3},
      {"get $h rot", "float[4]", {"f0", "f0", "f1", "f0"}},
      {"get $h velocity", "float[3]", ZERO3},
      {"get $h rotvelocity", "float[3]", ZERO3},
      {"get $h gforce", "float[3]", ZERO3},
      {"get $h size", "float[3]", ZERO3},
      {"get $h rpm", "float", {"f0"}},
      {"get $h tachovelocity", "float", {"f0"}},
      {"get $h throttle", "float", {"f0"}},
      {"get $h brake", "float", {"f0"}},
      {"get $h clutch", "float", {"f0"}},
      {"get $h steerangle", "float", {"f0"}},
      {"get $h max steerangle", "float", {"f0"}},
      {"get $h steerpos", "float", {"f0"}},
      {"get $h nm", "float", {"f0"}},
      {"get $h maxtorque factor", "float", {"f1"}},
      {"get $h gear", "int", {"0"}},
      {"get $h tc enabled", "int", {"0"}},
      {"get $h asl enabled", "int", {"0"}},
      {"get $h abs enabled", "int", {"0"}},
      {"get $h tc active", "int", {"0"}},
      {"get $h asl active", "int", {"0"}},
      {"get $h abs active", "int", {"0"}},
      {"get $h bestlap", "int", {"0"}},
      {"get $h movables", "int", {"0"}},
      {"get $h ai", "int", {"0"}},
      {"get $h alive", "int", {"0"}},
      {"get $h id", "int", {"-1"}},
      {"get $h pbody id", "int", {"-1"}},
      {"get $h drivername", "string", {"''"}},
      {"get generic model 0 of $h", "rcarmodel", {"1"}},
      {"get $h movable 0", "rmovable", {"1"}},
      {"set $h tc 1", "-", {}},
      {"set $h asl 1", "-", {}},
      {"set $h throttle 1", "-", {}},
      {"set $h brake 1", "-", {}},
      {"set $h maxtorque factor 3", "-", {}},
      {"set $h gear 3", "-", {}},
      {"set $h ai 1", "-", {}},
  };
  // Kept from before the calls, which include "gear 3" on the missing car.
  const int gear = first_->gearbox->curGear;
  ExpectDefaults(calls, "rcar", "rcar $gone = get car 1", [this] { RemoveSecond(); });
  EXPECT_EQ(first_->gearbox->curGear, gear) << "the setters on a gone car reached no other";
  EXPECT_FALSE(first_->TestFlags(RCAR_ASL | RCAR_AI));
}

TEST_F(ScriptCarFuncsTest, CarLookupsAndIndicesOutOfRange) {
  StartWithCars();
  // Focus goes to the second car while the local car is the first, so the two lookups can't be
  // mistaken for each other.
  m_->scene->SetFocusCar(second_);
  // Ids far away from the indices 0 and 1, so a lookup by id that used the index would find
  // nothing.
  first_->objectID = 501;
  second_->objectID = 502;
  // Each lookup into $x, compared with the car it should be (0: none).
  const struct {
    const char *call, *is;
  } lookups[] = {
      {"get car -1", "0"},      {"get car 2", "0"},
      {"get car 1", "$b"},      {"get car by id 502", "$b"},
      {"get car by id 9", "0"}, {"get local car", "$a"},
      {"get focus car", "$b"},  {"get scriptowner car", "$b"},
  };
  std::string source =
      "rcar $a = get car 0\nrcar $b = get car 1\nrcar $x = 0\nrecord get carcount\n";
  // Two script lines for each lookup: one puts the answer into $x, the next records whether it
  // equals the expected car. A correct lookup therefore records 1, also where no car is expected.
  for (auto &l : lookups) source += std::string("$x = ") + l.call + "\nrecord $x == " + l.is + "\n";
  source +=
      "rcarmodel $m = get generic model -1 of $a\nrecord $m == 0\n"
      "$m = get generic model 50 of $a\nrecord $m == 0\n"
      "rmovable $v = get $a movable -1\nrecord $v == 0\n$v = get $a movable 0\nrecord $v == 0\n"
      "record get $b id\nrecord get $a alive\n";
  RScriptRecord *r = Add(2, "lookups", source);
  ASSERT_NE(r, nullptr);
  // The script is added by hand instead of through RunOnce because its record is needed here: the
  // owner has to be set before the step that runs it.
  r->owner = second_;
  m_->physics->Step();
  scripts_->RemoveAllScripts();
  // In order: the car count, eight lookups, two models and two movables that don't exist, then the
  // second car's id and the first car's alive flag.
  EXPECT_EQ(Recorded::Take(),
            (Strings{"2", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "1", "502", "1"}));
  // A script no car owns has no owner car.
  EXPECT_EQ(RunOnce("rcar $o = get scriptowner car\nrecord $o == 0\n"), Strings{"1"});
}

TEST_F(ScriptCarFuncsTest, CarGettersReadTheCarsOwnValues) {
  StartWithCars();
  Steps(50); // the coupe settles on its wheels
  RCar *car = first_;
  Strings want;
  // RunNow and not RunOnce: the expected values are read from the car after the script, so the two
  // agree only if the car has not moved in between.
  Strings got =
      RunNow("rcar $h = get car 0\n" + stest::CallLines({{"get $h pos", "float[3]", {}},
                                                         {"get $h rot", "float[4]", {}},
                                                         {"get $h size", "float[3]", {}},
                                                         {"get $h rpm", "float", {}},
                                                         {"get $h max steerangle", "float", {}},
                                                         {"get $h pbody id", "int", {}},
                                                         {"get $h alive", "int", {}}},
                                                        "$h", nullptr));
  const DVector3 &p = car->body->position;
  const DQuaternion &q = car->body->orientation;
  // In the order of the calls above. The rotation comes as x, y, z, w, and F writes a float the
  // way a script records it, so texts can be compared exactly.
  want = {F(p.x),
          F(p.y),
          F(p.z),
          F(q.x),
          F(q.y),
          F(q.z),
          F(q.w),
          F(car->body->boxSize[0]),
          F(car->body->boxSize[1]),
          F(car->body->boxSize[2]),
          F(car->engine->GetRPM()),
          F(car->steer->lock),
          std::to_string(car->body->GetID()),
          "1"};
  EXPECT_EQ(got, want);
}

TEST_F(ScriptCarFuncsTest, CarSettersChangeWhatTheEngineUses) {
  StartWithCars();
  RCar *car = first_;
  const int top = car->gearbox->gears;
  // "set $c abs 1" does not compile (the language's own "abs" takes the
  // word): its callback is called as the machine would.
  QScriptStack stack;
  // Arguments go on the stack in the order they stand in the call, the car's handle first and then
  // the value.
  stack.Push(RSCRIPT_RCAR, scripts_->GetHandles()->Make(RSCRIPT_RCAR, car, car));
  stack.Push(QSCRIPT_TYPE_INT, int32_t(1));
  // The second value recorded below, "abs enabled", shows that this direct call took effect.
  ASSERT_TRUE(vkFindScriptCallback(1063)(&stack, scripts_));
  Strings got =
      RunOnce("rcar $c = get car 0\n"
              "set $c tc 1\nset $c asl 1\n"
              "record get $c tc enabled\nrecord get $c abs enabled\nrecord get $c asl enabled\n"
              "set $c asl 0\nrecord get $c asl enabled\n"
              "set $c maxtorque factor 0.5\nrecord get $c maxtorque factor\n"
              "set $c throttle 0.25\nrecord get $c throttle\n"
              "set $c gear " +
              std::to_string(top) +
              "\nrecord get $c gear\n"
              "set $c gear " +
              std::to_string(top + 1) +
              "\nrecord get $c gear\n"
              "set $c gear -1\nrecord get $c gear\nset $c gear 2\nrecord get $c gear\n");
  const std::string t = std::to_string(top);
  // The highest gear is accepted, so it is reported first. The gear above it and gear -1 are both
  // refused and leave the car in that gear, hence the same number three times before the 2.
  EXPECT_EQ(got, (Strings{"1", "1", "1", "0", "f0.5", "f0.25", t, t, t, "2"}));
  EXPECT_TRUE(car->engine->flags & REngine::TRACTION_CONTROL);
  EXPECT_FLOAT_EQ(car->engine->maxTorqueFactor, 0.5f);
  EXPECT_EQ(car->gearbox->curGear, 2);
  // The ratio has to follow the gear; setting the number alone would leave the old ratio in use.
  EXPECT_FLOAT_EQ(car->gearbox->GetRatio(), car->gearbox->gearRatio[2]);
  EXPECT_EQ(
      RunOnce(
          "rcar $c = get car 0\nset $c ai 1\nrecord get $c ai\nset $c ai 0\nrecord get $c ai\n"),
      (Strings{"1", "0"}));

  // The brake: the car's own input and the AI's pedal, negated; 1 while the
  // anti-lock brakes hold the wheels, whatever the pedal.
  got = RunOnce("rcar $c = get car 0\nset $c brake 0.75\n");
  EXPECT_FLOAT_EQ(car->controls.brakes, 0.75f);
  // The robot keeps throttle and brake in one value, where a negative one means braking: 0.75 of
  // brake is -0.75.
  EXPECT_FLOAT_EQ(car->robot->throttleBrake, -0.75f);
  // The fields are set by hand so that the pedal stays at 0.2 for both readings. Only
  // brakeLightHold differs, so it alone turns the answer from 0.2 into 1.
  car->controls.brakes = 0.2f;
  car->brakeLightHold = 0;
  EXPECT_EQ(RunNow("rcar $c = get car 0\nrecord get $c brake\nrecord get $c abs active\n"),
            (Strings{"f0.2", "0"}));
  car->brakeLightHold = 1;
  EXPECT_EQ(RunNow("rcar $c = get car 0\nrecord get $c brake\nrecord get $c abs active\n"),
            (Strings{"f1", "1"}));
}

TEST_F(ScriptCarFuncsTest, BodyModelsArePlacedByTheirScript) {
  StartEngine();
  // A coupe with a body model in slot 3.
  std::filesystem::copy("data/cars/coupe", "data/cars/tuned",
                        std::filesystem::copy_options::recursive);
  {
    // The change is made to a copy of the coupe and has to be written before the car is
    // constructed and loaded, which is when the model in slot 3 is read.
    QInfo info("data/cars/tuned/car.ini");
    info.SetString("graphics.generic.model3.file", "wiper.dof");
    ASSERT_TRUE(info.Write());
  }
  RCar *car = new RCar("tuned", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(m_->scene->AddCar(car));
  RGenericModel *m = car->body->genericModel[3];
  // Checked before the scripts run, because the lines below use the model directly and a failed
  // load would make them meaningless.
  ASSERT_TRUE(m && m->IsLoaded());
  EXPECT_EQ(
      RunOnce("rcar $c = get car 0\nrcarmodel $m = get generic model 2 of $c\nrecord $m == 0\n"
              "$m = get generic model 3 of $c\nrecord $m == 0\n"),
      (Strings{"1", "0"}))
      << "slot 2 holds a model part with no model loaded";
  // The position is set before the rotation on purpose: the checks below then show that turning
  // the model does not move it.
  RunOnce(
      "rcar $c = get car 0\nrcarmodel $m = get generic model 3 of $c\nset $m scriptcontrolled 1\n"
      "float $p[3] = float[3] {1, 2, 3}\nset $m position $p\n"
      "float $r[3] = float[3] {0.5, 0, 0}\nset $m rotation $r\n");
  // Masked and compared with the whole constant, so it holds only if each bit of SCRIPT_PLACED is
  // set.
  EXPECT_EQ(m->genericFlags & RGenericModel::SCRIPT_PLACED, RGenericModel::SCRIPT_PLACED);
  // Elements 12 to 14 of the matrix hold the offset, here the 1, 2, 3 from the script.
  EXPECT_FLOAT_EQ(m->placement.m[12], 1);
  EXPECT_FLOAT_EQ(m->placement.m[13], 2);
  EXPECT_FLOAT_EQ(m->placement.m[14], 3) << "the rotation keeps the offset";
  DMatrix4 turned;
  turned.FromEuler(0.5f, 0, 0);
  // The first twelve elements are the three axes, compared with a matrix built from the same
  // angles. The offset is left out because the fresh matrix has none.
  for (int k = 0; k < 12; k++) EXPECT_NEAR(m->placement.m[k], turned.m[k], 1e-6) << k;
}

// ---- physics bodies

TEST_F(ScriptCarFuncsTest, BodyFunctionsAnswerTheirDefaultsForANullOrGoneBody) {
  StartWithCars();
  // The same list is run for the null handle and for the body of a car that left. The null
  // rotation differs from the car functions': here the 1 is in the last place, there in the third.
  const std::vector<Call> calls = {
      {"get $h pos", "float[3]", ZERO3},
      {"get $h rot", "float[4]", {"f0", "f0", "f0", "f1"}},
      {"get $h vel", "float[3]", ZERO3},
      {"get $h rotvel", "float[3]", ZERO3},
      {"get $h has joint", "int", {"0"}},
      {"get $h joint parent id", "int", {"-1"}},
      {"get $h freeze", "int", {"0"}},
      {"set $h pos $v", "-", {}},
      {"set $h rot $q", "-", {}},
      {"set $h vel $v", "-", {}},
      {"set $h rotvel $v", "-", {}},
      {"add $h bodyforce $v at $v", "-", {}},
      {"add $h bodyforce $v at cg", "-", {}},
      {"add $h bodytorque $v", "-", {}},
      {"add $h worldforce $v at $v", "-", {}},
      {"set $h jointlimit $l", "-", {}},
      {"set $h jointdir $v", "-", {}},
      {"set $h freeze 1", "-", {}},
      {"create joint $h with parent $h with offset $v", "-", {}},
      {"remove joint $h", "-", {}},
  };
  // The calls use $v, $q and $l, so this opening text declares them. $gone is found by way of the
  // car's body id, while the second car is still there.
  ExpectDefaults(calls, "pbody",
                 "float $v[3] = float[3] {1, 2, 3}\nfloat $q[4] = float[4] {1, 0, 0, 0}\n"
                 "float $l[2] = float[2] {0.5, 0.5}\nrcar $car = get car 1\n"
                 "int $id = get $car pbody id\npbody $gone = get pbody id $id",
                 [this] { RemoveSecond(); });
  // Ids that name no body.
  EXPECT_EQ(
      RunOnce("pbody $x = get pbody id -1\nrecord $x == 0\n$x = get pbody id -2\nrecord $x == 0\n"
              "$x = get pbody id 987654\nrecord $x == 0\n"),
      (Strings{"1", "1", "1"}));
}

TEST_F(ScriptCarFuncsTest, BodyMotionFreezingAndJointsToTheWorldAndToAParent) {
  StartWithCars();
  // Kept as pointers so that what the scripts set can be checked in the engine's own fields and
  // not only through the getters.
  PRigidBody *a = first_->body, *b = second_->body;
  // The car's body through its id; a rotation read is written back as it was.
  Strings got = RunOnce(
      "rcar $c = get car 0\nint $id = get $c pbody id\npbody $b = get pbody id $id\n"
      "record $b == 0\n"
      "float $q[4] = get $b rot\nset $b rot $q\nfloat $q2[4] = get $b rot\n"
      "record $q2[0] - $q[0]\nrecord $q2[1] - $q[1]\nrecord $q2[2] - $q[2]\nrecord $q2[3] - $q[3]\n"
      "float $p[3] = float[3] {3, 4, 5}\nset $b pos $p\nfloat $r[3] = get $b pos\n"
      "record $r[0]\nrecord $r[1]\nrecord $r[2]\n"
      "float $v[3] = float[3] {1, 0, 2}\nset $b vel $v\nset $b rotvel $v\n"
      "set $b freeze 1\nrecord get $b freeze\nset $b freeze 0\nrecord get $b freeze\n");
  // The first 0 says that the id led to a body. The next four are differences between the rotation
  // before and after it was written back, then come the position and freeze switched on and off.
  EXPECT_EQ(got, (Strings{"0", "f0", "f0", "f0", "f0", "f3", "f4", "f5", "1", "0"}));
  float m[16];
  // Read from the physics engine's body, which shows that the new position went further than the
  // car's own copy of it.
  a->newtonBody->GetMatrix(m);
  EXPECT_NEAR(m[12], 3, 0.05) << "moved there, then one step on";
  // The height is not compared. The margin leaves room for the way the body travels along x and z
  // in that step.
  EXPECT_NEAR(m[14], 5, 0.05);

  // A joint to the world, then one to the other car's body; a zero pin
  // becomes straight up.
  got = RunOnce("pbody $a = get pbody id " + std::to_string(a->GetID()) +
                "\npbody $b = get pbody id " + std::to_string(b->GetID()) +
                "\npbody $none = 0\nfloat $o[3] = float[3] {0, 1, 0}\n"
                "create joint $a with parent $none with offset $o\n"
                "record get $a has joint\nrecord get $a joint parent id\n"
                "float $l[2] = float[2] {0.25, 0.5}\nset $a jointlimit $l\n"
                "float $z[3] = float[3] {0, 0, 0}\nset $a jointdir $z\n"
                "create joint $a with parent $b with offset $o\n"
                "record get $a has joint\nrecord get $a joint parent id\n"
                "remove joint $a\nrecord get $a has joint\n");
  // The first joint has the world as its parent, which is reported as -1 while "has joint" is 1.
  // The second replaces it and names the other car's body. After the removal "has joint" is 0.
  EXPECT_EQ(got, (Strings{"1", "-1", "1", std::to_string(b->GetID()), "0"}));
  // The two limits are taken in the order cone, then twist. They were set on the first joint and
  // are still there after it was replaced and the second one removed.
  EXPECT_FLOAT_EQ(a->maxConeAngle, 0.25f);
  EXPECT_FLOAT_EQ(a->maxTwistAngle, 0.5f);
  // The script gave a pin of 0, 0, 0, which has no direction to turn about, so the upward axis
  // stands in for it.
  EXPECT_FLOAT_EQ(a->jointPin.y, 1);
  EXPECT_FLOAT_EQ(a->jointPivot.y, 1);
  EXPECT_TRUE(b->children.empty()) << "the removed joint left its parent";
}

TEST_F(ScriptCarFuncsTest, AScriptsForceLiftsACarThoughTheCarClearsItsOwnSums) {
  StartWithCars();
  // Settled first, so that the speed measured later comes from the script and not from the drop
  // onto the road.
  Steps(20); // resting on its wheels
  Add(2, "lift",
      "rcar $c = get car 0\nint $id = get $c pbody id\npbody $b = get pbody id $id\n"
      "float $f[3] = float[3] {0, 60000, 0}\nadd $b bodyforce $f at cg\n");
  // The script stays added and gives its force again in each of these steps; a force counts only
  // for the step it was given in.
  Steps(10);
  scripts_->RemoveAllScripts();
  DVector3 v;
  first_->body->newtonBody->GetVelocity(v);
  DVector3 still;
  // The second car gets no force and serves as the measure: movement that both cars share, such as
  // settling on the springs, cancels out in the difference.
  second_->body->newtonBody->GetVelocity(still);
  EXPECT_GT(v.y - still.y, 0.1f) << "the car's step clears its sums after the step's scripts ran";
}

// ---- wheels and surfaces

TEST_F(ScriptCarFuncsTest, WheelFunctionsAnswerTheirDefaults) {
  StartWithCars();
  // Builds the calls for one wheel index, so the same list serves for a missing car and for a
  // missing wheel.
  auto wheelCalls = [](const std::string &w) {
    const std::string at = "get $h wheel " + w + " ";
    return std::vector<Call>{
        {at + "velocity", "float[3]", ZERO3},
        {at + "contactwc", "float[3]", ZERO3},
        {at + "load", "float", {"f0"}},
        {at + "slipangle", "float", {"f0"}},
        {at + "slipratio", "float", {"f0"}},
        {at + "optimal slipangle", "float", {"f0"}},
        {at + "optimal slipratio", "float", {"f0"}},
        {at + "surfacetype", "int", {"0"}},
        {at + "surfaceindex", "int", {"0"}},
        {at + "powergearing", "float", {"f0"}},
        {at + "brakefactor", "float", {"f0"}},
        {at + "gripfactor", "float", {"f0"}},
        {"set $h wheel " + w + " powergearing 2", "-", {}},
        {"set $h wheel " + w + " brakefactor 2", "-", {}},
        {"set $h wheel " + w + " gripfactor 2", "-", {}},
    };
  };
  // Wheel 0 is a valid index, so the defaults here come from the handle and not from the wheel.
  ExpectDefaults(wheelCalls("0"), "rcar", "rcar $gone = get car 1", [this] { RemoveSecond(); });
  const int n = first_->wheelCount;
  Strings want;
  std::string source = "rcar $h = get car 0\n";
  // Now the car is there and the index is wrong: one below the first wheel and one past the last,
  // as n wheels are numbered 0 to n - 1.
  for (const std::string &w : {std::string("-1"), std::to_string(n)})
    source += stest::CallLines(wheelCalls(w), "$h", &want);
  // CallLines added the expected values to want while it built the source, so both are in the same
  // order.
  EXPECT_EQ(RunOnce(source), want);
  // The setters above asked for a grip factor of 2; a wheel that still has 1 was not reached by
  // them.
  for (int i = 0; i < n; i++)
    EXPECT_FLOAT_EQ(first_->wheel[i]->gripFactor, 1) << "no wheel changed";
}

TEST_F(ScriptCarFuncsTest, WheelFactorsAreSetAndReadBackAndTheSurfaceIsTheTracks) {
  StartWithCars();
  // The surface is known only for a wheel in contact with the track, so the car has to come to
  // rest before it is asked for.
  Steps(20); // the wheels touch the road
  RWheel *w = first_->wheel[1];
  Strings got =
      RunOnce("rcar $c = get car 0\n"
              "set $c wheel 1 gripfactor 0.5\nset $c wheel 1 brakefactor 0.75\n"
              "set $c wheel 1 powergearing 1.5\n"
              "record get $c wheel 1 gripfactor\nrecord get $c wheel 1 brakefactor\n"
              "record get $c wheel 1 powergearing\nrecord get $c wheel 0 gripfactor\n"
              "record get $c wheel 1 load\n"
              "record get $c wheel 1 surfacetype\nrecord get $c wheel 1 surfaceindex\n"
              "record get surface count\nrecord get surface 0 name\nrecord get surface 1 name\n"
              "record get surface 2 name\nrecord get surface -1 name\n");
  // An assertion and not an expectation, because the comparison below reads through this pointer.
  ASSERT_NE(w->surfaceInfo.surface, nullptr) << "the coupe stands on the oval";
  // Wheel 0 still answers 1, so the factors went to wheel 1 alone. The oval has two surfaces, 0
  // and 1; the names for 2 and for -1 are empty.
  EXPECT_EQ(got, (Strings{"f0.5", "f0.75", "f1.5", "f1", F(w->load),
                          std::to_string(w->surfaceInfo.surface->type),
                          std::to_string(w->surfaceInfo.surface->index), "2", "'road'", "'grass'",
                          "''", "''"}));
  // The same three factors in the fields the engine reads, so a getter that merely repeated the
  // script's value would not pass.
  EXPECT_FLOAT_EQ(w->gripFactor, 0.5f);
  EXPECT_FLOAT_EQ(w->brakingFactor, 0.75f);
  EXPECT_FLOAT_EQ(w->powerGearing, 1.5f);
  // A wheel in the air has no surface under it.
  w->surfaceInfo.surface = nullptr;
  // With no surface both answers are 0. Surface index 0 is also the road's, so a script can't tell
  // the two apart by that number.
  EXPECT_EQ(RunOnce("rcar $c = get car 0\nrecord get $c wheel 1 surfacetype\nrecord get $c wheel 1 "
                    "surfaceindex\n"),
            (Strings{"0", "0"}));
}

} // namespace
