/*
 * Runs a race of AI-driven cars on the oval and keeps, for each car, the extremes of its
 * behaviour. Start loads the track, brings the cars in and hangs a watch node into the scene.
 * RunUntil then advances the host, and in each simulated step the node updates the records that
 * GetCars hands out. The records and the previous step's velocities are matched to cars by their
 * index in the context.
 */
#include "engine/testing/rfieldrace.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "kzm/math/dbox.h"
#include "engine/core/rflags.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include "engine/manager/rmanager.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/race/rrace.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldscene.h"

#include <algorithm>
#include <cmath>

namespace {

// The racing line of the oval's AI lines: the middle of the road.
constexpr float RACING_LINE_U = 0.5f;
// Nearer than this share of the road's width, a car is on the racing line.
constexpr float ON_LINE = 0.15f;
// Slower than this (m/s) a car turning on the spot is not sliding.
constexpr float SLIDE_SPEED = 5;

// Mean position of wheels 0 and 1 across the road, as a share of its width: 0.4 and 0.6 give 0.5,
// the middle.
float FrontU(const RCar *car) {
  return 0.5f * (car->wheel[0]->surfaceInfo.u + car->wheel[1]->surfaceInfo.u);
}

// How far from its centre of gravity the car's collision box reaches.
float Reach(const RCar *car) {
  // Takes the larger side of the box on each axis and returns the distance to that corner, so the
  // result holds however the car is turned: 1, 2 and 2 give 3. A car without a box counts as a
  // point.
  const DBox *box = car->body->box;
  if (!box) return 0;
  const float x = std::max(std::fabs(box->min.x), std::fabs(box->max.x));
  const float y = std::max(std::fabs(box->min.y), std::fabs(box->max.y));
  const float z = std::max(std::fabs(box->min.z), std::fabs(box->max.z));
  return std::sqrt(x * x + y * y + z * z);
}

} // namespace

class RFieldWatch : public WorldNode {
public:
  explicit RFieldWatch(WorldScene *scene) : WorldNode(scene, "fieldwatch", "fieldwatch") {
    flags_ |= WANTS_UPDATE;
    scene->AddNode(this, nullptr);
  }
  const char *GetTypeName() override { return "fieldwatch"; }

  // Every step, after the cars moved.
  int Update(float) override {
    const int n = RCTX->GetCarCount();
    cars.resize(size_t(n));
    velocities.resize(size_t(n));
    const int now = RCTX->time->GetSimTime();
    for (int i = 0; i < n; i++) {
      RCar *car = RCTX->GetCar(i);
      RFieldRace::Car &seen = cars[size_t(i)];
      seen.lowestUp =
          std::min(seen.lowestUp, car->body->ConvertBodyToWorldDir(DVector3(0, 1, 0)).y);
      const DVector3 v = car->body->velocity;
      // From the green light: a car put on the grid settles on its springs.
      if (steps > 0 && RCTX->race.state >= RRACE_RUNNING) {
        // Change of velocity since the previous step, times 1000: 0.02 m/s gives 20. It needs the
        // stored velocity, hence no jolt is taken in the first step.
        const float jolt = (v - velocities[size_t(i)]).Length() * 1000;
        if (jolt > seen.loneJolt) {
          // Worked out only for a new maximum, since it visits every other car. A jolt with a car
          // in reach may be a collision and is left out.
          const float clearance = Clearance(i);
          if (clearance > 0) {
            seen.loneJolt = jolt;
            seen.loneJoltAt = now;
            seen.loneJoltClearance = clearance;
          }
        }
      }
      velocities[size_t(i)] = v;
      if (RCTX->race.state >= RRACE_RUNNING && car->GetSpeed() > SLIDE_SPEED) {
        const DVector3 forward = car->body->ConvertBodyToWorldDir(DVector3(0, 0, 1));
        // Angle between heading and travel, in radians. Rounding can push the cosine just past 1,
        // where acos would give NaN, so it is clamped.
        const float slide = std::acos(std::clamp(forward.Dot(v) / v.Length(), -1.0f, 1.0f));
        if (slide > seen.widestSlide) {
          seen.widestSlide = slide;
          seen.widestSlideAt = now;
        }
      }
      if (seen.finishedAt < 0 && car->IsFinished()) seen.finishedAt = now;
      // From the finish on, the car's distance from the racing line is followed, and its lowest
      // speed while near that line; a negative slowestOnLine means none was noted yet.
      if (seen.finishedAt >= 0) {
        const float off = std::fabs(FrontU(car) - RACING_LINE_U);
        seen.farthestOff = std::max(seen.farthestOff, off);
        if (off < ON_LINE && (seen.slowestOnLine < 0 || car->GetSpeed() < seen.slowestOnLine))
          seen.slowestOnLine = car->GetSpeed();
      }
    }
    steps++;
    return 0;
  }

  // How far the nearest other car is from where their boxes could meet;
  // below 0 they may touch.
  float Clearance(int i) const {
    const RCar *car = RCTX->GetCar(i);
    // Stays this large when there is no other car, so a single car's jolts all count. Two cars 6 m
    // apart that each reach 2.5 m have 1 m left.
    float nearest = 1e9f;
    for (int j = 0; j < RCTX->GetCarCount(); j++) {
      const RCar *other = RCTX->GetCar(j);
      if (j != i)
        nearest = std::min(nearest, car->body->position.DistanceTo(other->body->position) -
                                        Reach(car) - Reach(other));
    }
    return nearest;
  }

  std::vector<RFieldRace::Car> cars;
  std::vector<DVector3> velocities;
  long steps = 0;
};

RFieldRace::RFieldRace(RTestHost &host) : host_(host) {}

RFieldRace::~RFieldRace() = default;

bool RFieldRace::Start(int cars, int laps, const std::string &settings) {
  // One car is this machine's own, so 8 cars ask for 7 AI cars; the loop below hands that one to
  // the AI as well.
  host_.SetSettings("race.laps=" + std::to_string(laps) +
                    "\nrace.car=coupe\nrace.ai_car=coupe\nrace.ai_cars=" +
                    std::to_string(cars - 1) + "\n" + settings);
  if (!host_.Start(1, RMF_NO_CONTROLLERS)) return false;
  RManager *m = host_.GetManager();
  if (!m->LoadTrack("oval", nullptr) || !m->race->RequestAllCarsToEnter() ||
      RCTX->GetCarCount() != cars)
    return false;
  for (int i = 0; i < cars; i++) RCTX->GetCar(i)->EnableAI();
  watch_ = std::make_unique<RFieldWatch>(m->worldScene);
  m->StartRaceEvent();
  m->Pause(false);
  return true;
}

int RFieldRace::RunUntil(int state, int ms) {
  RRace *race = host_.GetManager()->race;
  int t = 0;
  // Moves in frames of 10 ms and returns the time run, 0 if the state already holds. A limit of 25
  // can run to 30.
  for (; t < ms && race->GetState() != state; t += 10) host_.RunFor(10, 10);
  return t;
}

// Needs a successful Start, which creates the watch; the reference shows later steps too.
const std::vector<RFieldRace::Car> &RFieldRace::GetCars() const { return watch_->cars; }

int RFieldRace::CountFinished() const {
  // Keeps steps from changing the cars during the count.
  RStepLock lock;
  int n = 0;
  for (int i = 0; i < RCTX->GetCarCount(); i++) n += RCTX->GetCar(i)->IsFinished() ? 1 : 0;
  return n;
}
