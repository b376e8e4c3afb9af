// A lap of the sample oval: the coupe on the track the manager loads, its
// wheels asking the track through the engine's surface hook, driven by a
// follower of the road's centre (the middle of the track's spline lines)
// with an automatic gearbox and a held speed.
#include "drive.h"

#include "engine/car/rbody.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float CRUISE = 20;     // m/s
constexpr float LOOK_AHEAD = 15; // m
constexpr float DEG = 57.29578f;

// Steers towards the centre line a look-ahead away (pure pursuit), holds
// the speed with throttle and brakes.
class CentreFollower {
public:
  explicit CentreFollower(const RSplineRep &spline) {
    // A closed track repeats its first line last.
    for (int i = 0; i + 1 < spline.GetLineCount(); i++) {
      const RSplineLine *l = spline.GetLine(i);
      centre_.push_back((l->cp0 + l->cp1) * 0.5f);
    }
  }

  void Drive(const RCar *car, RCarControls *out) {
    const RBody *b = car->body;
    const int n = int(centre_.size());
    // The nearest centre point, searched a little around the last one.
    int best = nearest_;
    for (int k = -3; k <= 3; k++) {
      const int i = (nearest_ + k + n) % n;
      if (Flat(centre_[i] - b->position).Length() < Flat(centre_[best] - b->position).Length())
        best = i;
    }
    nearest_ = best;
    int target = best;
    while (Flat(centre_[target] - b->position).Length() < LOOK_AHEAD) target = (target + 1) % n;

    const DVector3 heading = Flat(b->ConvertBodyToWorldDir(DVector3(0, 0, 1)));
    DVector3 to = Flat(centre_[target] - b->position);
    to.Normalize();
    // Positive to the left, as the steering is.
    const float alpha = atan2f(heading.z * to.x - heading.x * to.z, heading.Dot(to));
    const float wheelBase = 2.6f;
    const float roadWheel = atanf(2 * wheelBase * sinf(alpha) / LOOK_AHEAD);
    const float ratio = car->steer->lockRatio > 0 ? car->steer->lockRatio : 1;
    out->steer = fmaxf(-120, fminf(120, roadWheel * ratio * DEG));

    const float v = b->velocityBody.z;
    out->throttle = fmaxf(0, fminf(1, (CRUISE - v) * 0.5f));
    out->brakes = fmaxf(0, fminf(1, (v - CRUISE - 2) * 0.2f));
  }

  // The distance from the road's centre, across it.
  float Offset(const DVector3 &p) const {
    const int n = int(centre_.size());
    const DVector3 a = centre_[nearest_], c = centre_[(nearest_ + 1) % n],
                   z = centre_[(nearest_ + n - 1) % n];
    return fminf(SegmentDistance(p, z, a), SegmentDistance(p, a, c));
  }

private:
  static DVector3 Flat(DVector3 v) {
    v.y = 0;
    return v;
  }
  static float SegmentDistance(const DVector3 &p, const DVector3 &a, const DVector3 &b) {
    const DVector3 ab = Flat(b - a), ap = Flat(p - a);
    const float t = fmaxf(0, fminf(1, ap.Dot(ab) / ab.Dot(ab)));
    return (ap - ab * t).Length();
  }

  std::vector<DVector3> centre_;
  int nearest_ = 0;
};

// What a wheel found below it: the track's road, or else what it was.
std::string Ground(const RWheel *w) {
  const RSurfaceInfo &s = w->surfaceInfo;
  if (!w->IsInContact()) return "in the air";
  if (!(s.flags & RSurfaceInfo::POSITION_SET)) return "nothing hit (the fallback surface)";
  if (!s.surface) return "no surface";
  if (s.surface->type != RSurfaceType::ROAD)
    return "surface " + std::string(s.surface->name.GetCString());
  return "";
}

TEST(CarLap, TheCoupeDrivesALapOfTheOvalOnItsRoad) {
  Drive::Options options;
  options.track = "oval";
  Drive drive(options);
  ASSERT_EQ(drive.car.size(), 1u);
  RCar *car = drive.car[0];
  RTrack *track = RTestHost::GetTrack();
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(car->wheelCount, 4);
  CentreFollower driver(*track->GetSplineRep());

  // On the start straight behind the start line (x = 0), facing +x.
  car->Warp({{-10, 0, -80}, {-20, 0, -80}}, false);
  car->gearbox->flags |= RGearBox::AUTOMATIC;
  drive.Run(500); // down on its springs

  const DVector3 start = car->body->position;
  bool farSide = false, back = false;
  float worstOffset = 0;
  int worstAt = 0, faults = 0;
  std::string firstFault;
  int t = 0;
  for (; t < 120000 && !back; t++) {
    driver.Drive(car, &drive.driver[0]);
    drive.Step();
    const DVector3 p = car->body->position;
    for (int i = 0; i < 4; i++) {
      const std::string ground = Ground(car->wheel[i]);
      if (ground.empty()) continue;
      if (faults++ == 0)
        firstFault = "wheel " + std::to_string(i) + " at " + std::to_string(t) + " ms (" +
                     std::to_string(p.x) + ", " + std::to_string(p.z) + "): " + ground;
    }
    const float offset = driver.Offset(p);
    if (offset > worstOffset) worstOffset = offset, worstAt = t;
    ASSERT_TRUE(std::isfinite(p.Length())) << t;
    // Round the far bend (x beyond 150 is only in it), then over the start again.
    if (p.z > 0 && p.x < -150) farSide = true;
    if (farSide && p.z < -60 && p.x > start.x + 10) back = true;
  }
  EXPECT_TRUE(back) << "at " << t << " ms the car is at " << car->body->position.x << ", "
                    << car->body->position.z;
  EXPECT_EQ(faults, 0) << firstFault;
  EXPECT_LT(worstOffset, 1.5f) << "at " << worstAt << " ms"; // on a road 10 m wide
  // A lap of about 1 km at the held speed, after a standing start.
  EXPECT_GT(t, 45000);
  EXPECT_LT(t, 65000);
  EXPECT_GT(car->odometer, 950);
  EXPECT_NEAR(car->body->velocityBody.z, CRUISE, 2);
}

} // namespace
