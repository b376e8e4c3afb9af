// A network car following its owner's states: the shipped coupe on the flat
// road of the drive rig, made a network car, fed states of a known motion
// through a delay line that loses some, on the host's manual clock.
#include "drive.h"
#include "messages.h"

#include "engine/car/rbody.h"
#include "engine/car/rnetcarpredictor.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/testing/rpassingviews.h"
#include "engine/core/rtime.h"

#include <cmath>
#include <deque>
#include <gtest/gtest.h>

namespace {

// The owner's car: a straight line from a start at a velocity, or a circle
// (a turn rate about y, radians a second).
struct Motion {
  DVector3 start, velocity;
  float turnRate = 0;

  DVector3 PositionAt(float s) const {
    if (turnRate == 0) return start + velocity * s;
    const float r = velocity.Length() / turnRate, a = turnRate * s;
    // Turning left from heading +z: the centre lies at start + (r, 0, 0).
    return start + DVector3(r - r * std::cos(a), 0, r * std::sin(a));
  }
  DVector3 VelocityAt(float s) const {
    if (turnRate == 0) return velocity;
    const float a = turnRate * s, speed = velocity.Length();
    return DVector3(speed * std::sin(a), 0, speed * std::cos(a));
  }
  DQuaternion OrientationAt(float s) const {
    DQuaternion q;
    q.FromAxisAngle(DVector3(0, 1, 0), turnRate * s);
    return q;
  }
};

class NetCarPredictorTest : public ::testing::Test {
protected:
  void Make(const std::string &settings) {
    RNetCarPredictor::ResetTiming();
    Drive::Options o;
    o.settings = settings;
    drive_ = std::make_unique<Drive>(o);
    car_ = drive_->car[0];
    ASSERT_NE(car_->body, nullptr);
    car_->SetNetworkCar(true);
  }
  void TearDown() override {
    drive_.reset();
    RCTX->rules.multiplayerLinearInterpolation = false;
    RNetCarPredictor::ResetTiming();
  }
  void Send(int stamp, const Motion &m, float s) {
    car_->netState->OnNewState(car_, stamp, m.PositionAt(s), m.VelocityAt(s), DVector3(0, 0, 9),
                               m.OrientationAt(s));
  }
  // Steps until the clock reads `until`; on the way the owner sends a state
  // every `interval` ms, which arrives `delay` ms later unless it is every
  // `lossEvery`-th. The largest distance from the owner's car over the
  // last `watchLast` ms is kept.
  float Follow(const Motion &m, int until, int interval, int delay, int lossEvery, int watchLast) {
    float worst = 0;
    while (drive_->Now() < until) {
      const int now = drive_->Now();
      if (now % interval == 0 && !(lossEvery > 0 && (now / interval) % lossEvery == lossEvery - 1))
        inFlight_.push_back(now);
      while (!inFlight_.empty() && inFlight_.front() + delay <= now) {
        Send(inFlight_.front(), m, (inFlight_.front() - start_) * 0.001f);
        inFlight_.pop_front();
      }
      drive_->Step();
      if (drive_->Now() > until - watchLast) {
        const float d =
            (car_->body->position - m.PositionAt((drive_->Now() - start_) * 0.001f)).Length();
        worst = std::max(worst, d);
      }
    }
    return worst;
  }

  std::unique_ptr<Drive> drive_;
  RCar *car_ = nullptr;
  std::deque<int> inFlight_;
  int start_ = 0;
};

TEST_F(NetCarPredictorTest, FollowsItsOwnerThroughDelayAndLossAndConverges) {
  struct Case {
    const char *name;
    const char *settings;
    float turnRate;
    int delay;
    float bound; // m, over the last second
  };
  const Case cases[] = {
      // The spline mode aims at the states' own time, so it runs the delay
      // behind; the linear mode carries the states on by the server time.
      {"spline, straight", "multiplayer.time_per_update=100\n", 0, 50, 0.6f},
      {"spline, circle", "multiplayer.time_per_update=100\n", 0.5f, 50, 0.7f},
      {"linear, straight", "multiplayer.time_per_update=100\nmultiplayer.linear_interpolation=1\n",
       0, 50, 0.05f},
      {"linear, circle", "multiplayer.time_per_update=100\nmultiplayer.linear_interpolation=1\n",
       0.5f, 50, 0.25f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.settings);
    RCTX->rules.multiplayerLinearInterpolation = strstr(c.settings, "linear") != nullptr;
    inFlight_.clear();
    start_ = drive_->Now();
    // The owner's car starts 1.5 m to the side of where this one stands.
    Motion m{car_->body->position + DVector3(1.5f, 0, 0), DVector3(0, 0, 10), c.turnRate};
    ASSERT_GT((car_->body->position - m.PositionAt(0)).Length(), 1.4f);
    const float late = Follow(m, start_ + 4000, 100, c.delay, 4, 1000);
    EXPECT_LT(late, c.bound);
    EXPECT_TRUE(std::isfinite(car_->body->position.x));
    TearDown();
  }
}

TEST_F(NetCarPredictorTest, APathEndsAfterTheCorrectionTimeThenGoesStraightOn) {
  Make("");
  EXPECT_EQ(RCTX->rules.multiplayerTimePerUpdate, 1000);
  const DVector3 p0 = car_->body->position;
  const DVector3 v(0, 0, 4);
  const int t0 = drive_->Now();
  car_->netState->OnNewState(car_, t0, p0, v, DVector3(), car_->body->orientation);
  EXPECT_FLOAT_EQ(RNetCarPredictor::GetCorrectTime(), 1.0f);
  EXPECT_TRUE(car_->netState->GetFlags() & RNetCarPredictor::PATH_ACTIVE);
  EXPECT_EQ(car_->body->velocity.z, 4); // the state's velocity at once
  drive_->Run(1000);                    // steps at t0 .. t0 + 999
  EXPECT_TRUE(car_->netState->GetFlags() & RNetCarPredictor::PATH_ACTIVE);
  drive_->Step(); // tau reaches 1: the path's end, p + v tC
  EXPECT_FALSE(car_->netState->GetFlags() & RNetCarPredictor::PATH_ACTIVE);
  EXPECT_NEAR((car_->netState->GetPredictedPosition() - (p0 + v)).Length(), 0, 0.001f);
  drive_->Run(500);
  EXPECT_NEAR((car_->netState->GetPredictedPosition() - (p0 + v * 1.5f)).Length(), 0, 0.001f);
}

TEST_F(NetCarPredictorTest, ATooShortCorrectionTimeWarnsAndUsesATenthOfASecond) {
  for (const char *settings :
       {"multiplayer.lag.correct_factor=0\n", "multiplayer.time_per_update=0\n"}) {
    SCOPED_TRACE(settings);
    Make(settings);
    Messages messages;
    drive_->Step();
    EXPECT_TRUE(messages.Has("multiplayer.time_per_update is too low"));
    EXPECT_TRUE(messages.Has("Using 0.1s for correction time"));
    EXPECT_FLOAT_EQ(RNetCarPredictor::GetCorrectTime(), 0.1f);
    TearDown();
  }
}

TEST_F(NetCarPredictorTest, LinearModeBlendsFromThePreviousToTheLatestExtrapolation) {
  Make("multiplayer.time_per_update=200\n");
  RCTX->rules.multiplayerLinearInterpolation = true;
  const DVector3 base = car_->body->position;
  const DVector3 v1(0, 0, 2), v2(0, 0, 3);
  const int t0 = drive_->Now();
  car_->netState->OnNewState(car_, t0, base, v1, DVector3(), car_->body->orientation);
  drive_->Run(100);
  const DVector3 p2 = base + DVector3(0.2f, 0, 0.2f);
  car_->netState->OnNewState(car_, t0 + 100, p2, v2, DVector3(), car_->body->orientation);
  // e = 0: the previous state carried on by the server time since it.
  drive_->Step();
  DVector3 expected = base + v1 * 0.1f;
  EXPECT_NEAR((car_->netState->GetPredictedPosition() - expected).Length(), 0, 0.002f);
  // e = 1 one interval later: the latest state carried on by f.
  drive_->Run(200);
  expected = p2 + v2 * 0.2f;
  EXPECT_NEAR((car_->netState->GetPredictedPosition() - expected).Length(), 0, 0.002f);
  // A stalled connection carries it at most 4 s on.
  drive_->Run(6000);
  expected = p2 + v2 * 4.0f;
  EXPECT_NEAR((car_->netState->GetPredictedPosition() - expected).Length(), 0, 0.002f);
}

TEST_F(NetCarPredictorTest, FarPredictionsPlaceTheCarNearOnesPushIt) {
  Make("multiplayer.time_per_update=100\nmultiplayer.linear_interpolation=1\n");
  RCTX->rules.multiplayerLinearInterpolation = true;
  const DVector3 at = car_->body->position;
  const DQuaternion q = car_->body->orientation;
  struct Case {
    float offset; // m along x
    bool placed;
  };
  for (const Case &c : {Case{3.0f, true}, Case{1.9f, false}}) {
    SCOPED_TRACE(c.offset);
    const int t = drive_->Now();
    // Two states 100 ms apart at the same place: e = 1 at once.
    car_->netState->OnNewState(car_, t - 100, at + DVector3(c.offset, 0, 0), DVector3(), DVector3(),
                               q);
    car_->netState->OnNewState(car_, t, at + DVector3(c.offset, 0, 0), DVector3(), DVector3(), q);
    drive_->Run(100);
    car_->body->position = at; // where this machine's physics has the car
    car_->body->orientation = q;
    car_->netState->Update(car_);
    if (c.placed) {
      EXPECT_FLOAT_EQ(car_->body->position.x, at.x + c.offset);
      EXPECT_EQ(car_->body->forceSum.x, 0);
    } else {
      // force = dp n m with n the states' interval and m the body's mass
      EXPECT_NEAR(car_->body->forceSum.x, c.offset * 100 * car_->body->mass, 1.0f);
    }
    EXPECT_TRUE(std::isfinite(car_->body->torqueSum.x)); // no turn: no torque, no NaN
    EXPECT_EQ(car_->body->torqueSum.Length(), 0);
  }
}

TEST_F(NetCarPredictorTest, SplineModeStartsTheNewPathWhereTheCarIs) {
  Make("multiplayer.time_per_update=100\n");
  const DVector3 at = car_->body->position;
  car_->netState->OnNewState(car_, drive_->Now(), at + DVector3(3, 0, 0), DVector3(0, 0, 5),
                             DVector3(), car_->body->orientation);
  drive_->Step();
  EXPECT_LT((car_->netState->GetPredictedPosition() - at).Length(), 0.2f);
  EXPECT_LT((car_->body->position - at).Length(), 0.2f);
  // The path ends where the state says the car is one correction time on.
  drive_->Run(100);
  EXPECT_FALSE(car_->netState->GetFlags() & RNetCarPredictor::PATH_ACTIVE);
  EXPECT_NEAR((car_->netState->GetPredictedPosition() - (at + DVector3(3, 0, 0.5f))).Length(), 0,
              0.001f);
}

TEST_F(NetCarPredictorTest, ARollingBackCarSpinsItsWheelsBackwards) {
  Make("multiplayer.time_per_update=100\n");
  car_->netState->OnNewState(car_, drive_->Now(), car_->body->position, DVector3(0, 0, -3),
                             DVector3(), car_->body->orientation);
  car_->wheel[0]->rotV = -1; // the sender's backwards bit
  drive_->Step();
  for (int i = 0; i < car_->wheelCount; i++) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(car_->wheel[i]->rotV, -3 / car_->wheel[i]->radius, 0.001f);
  }
  car_->wheel[0]->rotV = 1;
  drive_->Step();
  EXPECT_NEAR(car_->wheel[1]->rotV, 3 / car_->wheel[1]->radius, 0.001f);
}

TEST_F(NetCarPredictorTest, AnOlderStateOnlyShiftsTheTimes) {
  Make("multiplayer.time_per_update=100\n");
  const DVector3 at = car_->body->position;
  DQuaternion turned;
  turned.FromAxisAngle(DVector3(0, 1, 0), 0.5f);
  const int t = drive_->Now() + 500;
  car_->netState->OnNewState(car_, t, at, DVector3(0, 0, 1), DVector3(), car_->body->orientation);
  car_->netState->OnNewState(car_, t - 50, at + DVector3(9, 9, 9), DVector3(7, 7, 7), DVector3(),
                             turned);
  EXPECT_EQ(car_->netState->GetLatestPosition(), at);
  EXPECT_EQ(car_->netState->GetLatestVelocity(), DVector3(0, 0, 1));
  EXPECT_EQ(car_->body->velocity, DVector3(0, 0, 1));
  EXPECT_EQ(car_->netState->GetLatestTime(), t - 50);
  EXPECT_EQ(car_->netState->GetPreviousTime(), t);
  // The interval between the two runs backwards: the body is not pushed
  // away from the prediction.
  car_->body->position = at + DVector3(1, 0, 0);
  car_->netState->Update(car_);
  EXPECT_EQ(car_->body->forceSum.Length(), 0);
}

TEST_F(NetCarPredictorTest, TheFirstStateCountsWhateverItsStamp) {
  Make("multiplayer.time_per_update=100\n");
  const DVector3 p = car_->body->position + DVector3(1, 0, 0);
  car_->netState->OnNewState(car_, -5, p, DVector3(0, 0, 2), DVector3(), car_->body->orientation);
  EXPECT_EQ(car_->netState->GetLatestPosition(), p);
  EXPECT_EQ(car_->netState->GetLatestTime(), -5);
  car_->netState->OnNewState(car_, -6, p + DVector3(5, 0, 0), DVector3(), DVector3(),
                             car_->body->orientation);
  EXPECT_EQ(car_->netState->GetLatestPosition(), p);
}

TEST_F(NetCarPredictorTest, ACarDrivenHereSendsItsStateEveryUpdateInterval) {
  Make("multiplayer.time_per_update=100\n");
  car_->SetNetworkCar(false);
  static std::vector<int> sent;
  sent.clear();
  class Sending : public RPassingNetworkView {
  public:
    void SendCarState(RCar *) override { sent.push_back(RSimNow()); }
  } network;
  RScopedView<RNetworkView> sending(&network);
  const int t0 = drive_->Now();
  drive_->Run(250);
  EXPECT_EQ(sent, (std::vector<int>{t0, t0 + 100, t0 + 200}));
  // A reset race state sends at once, whatever the schedule said.
  car_->ResetRaceState();
  drive_->Step();
  EXPECT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent.back(), t0 + 250);
  // A network car sends nothing.
  car_->SetNetworkCar(true);
  drive_->Run(300);
  EXPECT_EQ(sent.size(), 4u);
}

TEST_F(NetCarPredictorTest, HostileStatesLeaveTheBodyFinite) {
  struct Case {
    const char *name;
    bool linear;
    DVector3 position, velocity;
    DQuaternion orientation;
  };
  const float big = 3e38f;
  const Case cases[] = {
      {"spline, at the float range", false, DVector3(big, big, -big), DVector3(big, -big, big),
       DQuaternion()},
      {"linear, at the float range", true, DVector3(big, big, -big), DVector3(big, -big, big),
       DQuaternion()},
      {"spline, no orientation", false, DVector3(0, 0, 1), DVector3(0, 0, 1),
       DQuaternion(0, 0, 0, 0)},
      {"linear, huge orientation", true, DVector3(0, 0, 1), DVector3(0, 0, 1),
       DQuaternion(big, big, 0, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Make("multiplayer.time_per_update=100\n");
    RCTX->rules.multiplayerLinearInterpolation = c.linear;
    const DVector3 at = car_->body->position;
    for (int i = 0; i < 3; i++) {
      car_->netState->OnNewState(car_, drive_->Now(), at + c.position, c.velocity, DVector3(),
                                 c.orientation);
      drive_->Run(50);
    }
    for (const DVector3 &v :
         {car_->body->position, car_->body->velocity, car_->body->forceSum, car_->body->torqueSum})
      EXPECT_FALSE(v.IsNaN());
    EXPECT_TRUE(std::isfinite(car_->body->orientation.Dot(car_->body->orientation)));
    for (int i = 0; i < car_->wheelCount; i++) EXPECT_TRUE(std::isfinite(car_->wheel[i]->rotV));
    TearDown();
  }
}

TEST_F(NetCarPredictorTest, AWarpTakesThePlacedPose) {
  Make("multiplayer.time_per_update=100\n");
  car_->netState->OnNewState(car_, drive_->Now(), DVector3(50, 0, 50), DVector3(0, 0, 9),
                             DVector3(), car_->body->orientation);
  car_->Warp({{20, 0, 10}, {25, 0, 10}}, false);
  EXPECT_EQ(car_->netState->GetLatestPosition(), car_->body->position);
  EXPECT_EQ(car_->netState->GetLatestVelocity(), DVector3());
  EXPECT_EQ(car_->netState->GetPredictedOrientation().w, car_->body->orientation.w);
  EXPECT_EQ(car_->netState->GetPredictedOrientation().y, car_->body->orientation.y);
}

} // namespace
