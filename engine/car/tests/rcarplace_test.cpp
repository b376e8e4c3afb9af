// Placing a car: the orientation from a place's two points, the body half a
// length back from the front point and lifted onto its wheels, the reset
// records, grid and pit places with their misses, hiding, the endless box,
// the collision correction with the network car's step tail and the
// velocities sent to the network, and points of the car's model in the
// world.
#include "cartest.h"

#include "engine/car/rbody.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rmodel.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rflags.h"
#include "engine/testing/rproblems.h"
#include "world/scene/worldtransformationnode.h"
#include "vaska/toolkit/pfuelmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

class CarPlaceTest : public CarTest {
protected:
  void SetUp() override {
    CarTest::SetUp();
    RCTX->env.gravity = 9.81f;
    car_ = new RCar("coupe", 0);
    cars.push_back(car_);
    ASSERT_TRUE(car_->Load());
    places[0] = {{{0, 0, 10}, {0, 0, 5}}, {{0, 0, 30}, {0, 0, 25}}};
    places[1] = {{{20, 0, 10}, {20, 0, 5}}};
    UseTrack(&placesTrack_);
    UseRace(&gridRace_.emplace());
  }
  // The test's grid and pit places, racing class and endless box.
  class PlacesTrack : public Track {
  public:
    bool Place(int kind, int n, DVector3 *from, DVector3 *to) override {
      if (kind < 0 || kind > 1 || n < 0 || n >= int(places[kind].size())) return false;
      *from = places[kind][n].from;
      *to = places[kind][n].to;
      return true;
    }
    int RacingClass() override { return racingClass; }
    bool EndlessBox(DVector3 *lo, DVector3 *hi) override {
      lo->Set(-100, -1000, -1000);
      hi->Set(100, 1000, 1000);
      return endless;
    }
  };
  DVector3 BodyAxis(const DVector3 &axis) const { return car_->body->ConvertBodyToWorldDir(axis); }

  RCar *car_ = nullptr;
  PlacesTrack placesTrack_;
  // The test's grid slot for every car.
  class GridRace : public Race {
  public:
    int GridPosition(RCar *) override { return gridSlot; }
  };
  std::optional<GridRace> gridRace_;
  static std::vector<RCarPlace> places[2];
  static int racingClass, gridSlot;
  static bool endless;
};

std::vector<RCarPlace> CarPlaceTest::places[2];
int CarPlaceTest::racingClass = 0, CarPlaceTest::gridSlot = -1;
bool CarPlaceTest::endless = false;

void ExpectNear(const DVector3 &a, const DVector3 &b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(CarPlaceTest, ALevelPlaceGivesAnUprightCarHalfALengthBehindItsFront) {
  // The suspensions at their warp length, (0.42 + 0.12) / 2, below mounts
  // level with the centre of gravity, and the tyres' 0.31.
  const float height = car_->GetWarpHeight();
  EXPECT_NEAR(height, 0.27f + 0.31f, 1e-4f);
  car_->Warp({{10, 0, 5}, {10, 0, 0}}, true);
  ExpectNear(BodyAxis({0, 0, 1}), {0, 0, 1});
  ExpectNear(BodyAxis({0, 1, 0}), {0, 1, 0});
  ExpectNear(car_->body->position, {10, height, 5 - 0.5f * 4.3f});
  ExpectNear(car_->lastPos, car_->body->position);
  ExpectNear(car_->resetPosition, {10, 0, 5});
  ExpectNear(car_->resetOffset, {10, 0, 0});
  EXPECT_EQ(car_->resetTrackInfo[0], 0);
  EXPECT_EQ(car_->resetTrackInfo[1], 1);
  ExpectNear(car_->initialCond.position, car_->body->position);
  EXPECT_EQ(car_->gearbox->curGear, 2); // the automatic clutch starts in first

  // What a physics plug-in would start from: 68 bytes, position as (z, x, y).
  static_assert(sizeof(RPluginInitialCond) == 68, "the plug-in's record");
  const RPluginInitialCond &ic = car_->pluginInitialCond;
  EXPECT_FLOAT_EQ(ic.position[0], car_->body->position.z);
  EXPECT_FLOAT_EQ(ic.position[1], 10);
  EXPECT_FLOAT_EQ(ic.position[2], height);
  EXPECT_EQ(ic.velocity[0], 0);
  EXPECT_EQ(ic.gear, 0);
  EXPECT_EQ(ic.rpm, 0);
  ASSERT_FALSE(console.empty());
  float yaw = 1, pitch = 1, roll = 1;
  ASSERT_EQ(sscanf(console.back().c_str(), "Warp: yaw %f, pitch %f, roll %f (degrees)\n", &yaw,
                   &pitch, &roll),
            3)
      << console.back();
  EXPECT_NEAR(yaw, 0, 0.01f);
  EXPECT_NEAR(pitch, 0, 0.01f);
  EXPECT_NEAR(roll, 0, 0.01f);
}

TEST_F(CarPlaceTest, TheCarFacesFromTheBackPointToTheFrontPoint) {
  car_->Warp({{5, 0, 0}, {0, 0, 0}}, false);
  ExpectNear(BodyAxis({0, 0, 1}), {1, 0, 0});
  ExpectNear(BodyAxis({1, 0, 0}), {0, 0, -1}); // x = up x forward
  // A slope pitches the car and leaves its side axis level: no roll.
  car_->Warp({{0, 1, 10}, {0, 0, 0}}, false);
  const DVector3 forward = BodyAxis({0, 0, 1}), side = BodyAxis({1, 0, 0});
  EXPECT_NEAR(forward.y, 1 / sqrtf(101), 1e-3f);
  EXPECT_NEAR(side.y, 0, 1e-4f);
  EXPECT_GT(BodyAxis({0, 1, 0}).y, 0.99f);
}

TEST_F(CarPlaceTest, AWarpWithoutThePlugInLeavesItsRecordAlone) {
  memset(&car_->pluginInitialCond, 0x7f, sizeof car_->pluginInitialCond);
  console.clear();
  car_->Warp({{10, 0, 5}, {10, 0, 0}}, false);
  EXPECT_EQ(car_->pluginInitialCond.gear, 0x7f7f7f7f);
  EXPECT_TRUE(console.empty());
}

TEST_F(CarPlaceTest, GridAndPitPlacesAndTheirMisses) {
  RProblems problems;
  car_->WarpToGridOrPit(0, 1);
  ExpectNear(car_->resetPosition, {0, 0, 30});
  car_->WarpToGridOrPit(1, 0);
  ExpectNear(car_->resetPosition, {20, 0, 10});
  const DVector3 kept = car_->body->position;
  car_->WarpToGridOrPit(0, 2);
  car_->WarpToGridOrPit(1, 1);
  car_->WarpToGridOrPit(2, 0);
  ExpectNear(car_->body->position, kept);
  EXPECT_EQ(problems.count(), 2u) << problems.all();
  EXPECT_TRUE(problems.contains("Missing grid pos #2"));
  EXPECT_TRUE(problems.contains("Missing pit pos #1"));
}

TEST_F(CarPlaceTest, TheRaceGridTakesTheSlotTheIndexOrTheRallyStart) {
  car_->fuel->fuel = 0;
  car_->raceFlags = RACEFLAG_WRONG_DIRECTION;
  car_->SetFinished(true);
  gridSlot = 1;
  car_->WarpToRacePositionGrid();
  ExpectNear(car_->resetPosition, {0, 0, 30});
  EXPECT_NE(std::find(console.begin(), console.end(), "Car 0: pos 1\n"), console.end());
  EXPECT_GT(car_->fuel->fuel, 0);
  EXPECT_EQ(car_->raceFlags, 0);
  EXPECT_FALSE(car_->IsFinished());
  gridSlot = -1; // no slot: the car's index, 0
  car_->WarpToRacePositionGrid();
  ExpectNear(car_->resetPosition, {0, 0, 10});
  gridSlot = 5;
  racingClass = 1; // rally: everyone starts at 0
  car_->WarpToRacePositionGrid();
  ExpectNear(car_->resetPosition, {0, 0, 10});
  racingClass = 0;
  gridSlot = -1;
}

TEST_F(CarPlaceTest, HidingAndShowingSayItOnce) {
  RProblems problems;
  car_->Hide();
  car_->Hide();
  EXPECT_TRUE(car_->IsHidden());
  EXPECT_TRUE(car_->body->collisionsOff);
  car_->Show();
  car_->Show();
  EXPECT_FALSE(car_->IsHidden());
  EXPECT_FALSE(car_->body->collisionsOff);
  EXPECT_TRUE(problems.noted("RCar:Hide objectID"));
  EXPECT_TRUE(problems.noted("RCar: show; isHidden=1"));
}

TEST_F(CarPlaceTest, TheEndlessBoxBringsTheCarBackAcross) {
  car_->SetPosition({101, 0, 0});
  EXPECT_FALSE(car_->WrapIntoEndlessBox()); // no box on this track
  endless = true;
  EXPECT_TRUE(car_->WrapIntoEndlessBox());
  ExpectNear(car_->body->position, {-99, 0, 0});
  EXPECT_FALSE(car_->WrapIntoEndlessBox());
  endless = false;
}

TEST_F(CarPlaceTest, CollisionsNeverAddMomentum) {
  RCTX->debugSwitches |= RDBG_CONSERVE_MOMENTUM;
  car_->SetVelocity({10, 0, 0});
  car_->MarkCollision(nullptr);
  EXPECT_TRUE(car_->IsCollisionPending());
  car_->SetVelocity({20, 0, 0}); // gained in the collision: scaled back
  car_->ApplyCollisionCorrection();
  EXPECT_FALSE(car_->IsCollisionPending());
  ExpectNear(car_->body->velocity, {10, 0, 0});

  car_->MarkCollision(nullptr);
  car_->SetVelocity({5, 0, 0}); // lost: left alone
  car_->ApplyCollisionCorrection();
  ExpectNear(car_->body->velocity, {5, 0, 0});

  car_->MarkCollision(nullptr);
  car_->SetVelocity({0, 0, 0}); // no momentum now: nothing to scale
  car_->ApplyCollisionCorrection();
  ExpectNear(car_->body->velocity, {0, 0, 0});
}

TEST_F(CarPlaceTest, ANetworkCarsStepTailCorrectsOnlyOnceTheCollisionIsDue) {
  RCTX->debugSwitches |= RDBG_CONSERVE_MOMENTUM;
  car_->SetNetworkCar(true);
  car_->SetVelocity({10, 0, 0});
  car_->MarkCollision(nullptr);
  car_->SetVelocity({20, 0, 0});
  car_->SetCollisionDueTime(RSimNow()); // due after now, not at it
  car_->StepRemoteTail();
  EXPECT_EQ(car_->collisionPending, 0) << "the body's step ended";
  EXPECT_TRUE(car_->IsCollisionPending());
  ExpectNear(car_->body->velocity, {20, 0, 0});
  car_->collisionPending = 1;
  car_->SetCollisionDueTime(RSimNow() - 1);
  car_->StepRemoteTail();
  EXPECT_EQ(car_->collisionPending, 0);
  EXPECT_FALSE(car_->IsCollisionPending());
  ExpectNear(car_->body->velocity, {10, 0, 0});
}

TEST_F(CarPlaceTest, CollisionVelocitiesGoOutOnlyWithoutACorrectionPending) {
  class Recording : public RPassingNetworkView {
  public:
    void SendCollisionVelocities(RCar *a, RCar *b) override { sent.emplace_back(a, b); }
    std::vector<std::pair<RCar *, RCar *>> sent;
  } network;
  RScopedView<RNetworkView> installed(&network);
  RCar *other = AddCar();
  RCar::SendCollisionVelocities(car_, other);
  ASSERT_EQ(network.sent.size(), 1u);
  EXPECT_EQ(network.sent[0].first, car_);
  EXPECT_EQ(network.sent[0].second, other);
  const struct {
    const char *pending;
    RCar *car;
  } cases[] = {{"first", car_}, {"second", other}};
  for (const auto &c : cases) {
    c.car->SetCollisionPending();
    RCar::SendCollisionVelocities(car_, other);
    c.car->ClearCollisionPending();
    EXPECT_EQ(network.sent.size(), 1u) << "the " << c.pending << " car's correction pending";
  }
  RCar::SendCollisionVelocities(car_, nullptr);
  EXPECT_EQ(network.sent.size(), 1u);
}

TEST_F(CarPlaceTest, AModelPointLandsWhereTheBodyHasTheModel) {
  ASSERT_TRUE(car_->body->modelBody && car_->body->modelBody->transformNode);
  // Facing +x from (10, 0, 5): the model's frame follows the body's once
  // the frame's graphics update has placed it.
  car_->Warp({{15, 0, 5}, {10, 0, 5}}, false);
  car_->UpdateGraphics();
  const DVector3 points[] = {{0, 0, 0}, {0, 0, 2}, {1, 0.5f, -1}};
  for (const DVector3 &p : points) {
    DVector3 out, expected;
    car_->ModelToWorld(p, out);
    car_->ConvertBodyToWorldPos(p, expected);
    ExpectNear(out, expected);
  }
  DVector3 ahead;
  car_->ModelToWorld({0, 0, 2}, ahead);
  EXPECT_NEAR(ahead.x - car_->body->position.x, 2, 1e-3f);

  // Without its model the point stays as it is.
  RModel *model = std::exchange(car_->body->modelBody, nullptr);
  DVector3 out;
  car_->ModelToWorld({1, 2, 3}, out);
  car_->body->modelBody = model;
  ExpectNear(out, {1, 2, 3});
}

} // namespace
