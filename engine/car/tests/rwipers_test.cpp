// The wipers' sweep by mode and the driver's animation: hands on the
// steering wheel and the shift gesture's chain.
#include "looks.h"
#include "messages.h"

#include "engine/car/carpilotcontroller.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rmodel.h"
#include "engine/car/rsteer.h"
#include "engine/car/rwipers.h"
#include "engine/core/rtime.h"
#include "engine/testing/rinfotext.h"
#include "kzm/anim/danimation.h"
#include "kzm/anim/danimcontroller.h"
#include "kzm/anim/danimlayer.h"
#include "world/scene/worldtransformationnode.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using WiperTest = LooksTest;

const char *const WIPER = "wipers.count=1\nwipers.wiper0.min_angle=10\nwipers.wiper0.max_angle=90\n"
                          "wipers.wiper0.model.file=../coupe/wiper.dof\n";

float Degrees(const RWipers &w) { return w.wiper[0].angle * 57.29578f; }

TEST_F(WiperTest, NormalModeSweepsOutInAQuarterCycle) {
  RCar *car = BareCar("wiped");
  RWipers &w = *car->wipers;
  ASSERT_TRUE(w.Load(Ini("w.ini", WIPER), "wipers"));
  ASSERT_TRUE(w.wiper[0].model->IsLoaded());
  w.Update();
  EXPECT_NEAR(Degrees(w), 10, 1e-4f); // off: at rest
  w.NextMode();
  w.NextMode();
  ASSERT_EQ(w.mode, RWipers::NORMAL);
  RCTX->time->AddSimTime(785);
  w.Update();
  EXPECT_NEAR(Degrees(w), 90, 0.01f); // phase 1.57
  EXPECT_EQ(w.wiper[0].direction, 1);
  // The model's node follows: turned about its z axis by the angle.
  EXPECT_NEAR(atan2f(w.wiper[0].model->transformNode->local.m[1],
                     w.wiper[0].model->transformNode->local.m[0]),
              w.wiper[0].angle, 1e-3f);
  RCTX->time->AddSimTime(100);
  w.Update();
  EXPECT_EQ(w.wiper[0].direction, -1);

  // A stop request ends the sweep at the next return stroke.
  w.NextMode();
  w.NextMode();
  EXPECT_TRUE(w.stopping);
  int t = 0;
  for (; t < 3000 && w.mode != RWipers::OFF; t += 10) {
    RCTX->time->AddSimTime(10);
    w.Update();
  }
  EXPECT_EQ(w.mode, RWipers::OFF); // at a return stroke
  EXPECT_FALSE(w.stopping);
  EXPECT_EQ(w.wiper[0].direction, -1);
  RCTX->time->AddSimTime(10);
  w.Update();
  EXPECT_NEAR(Degrees(w), 10, 1e-4f); // fallen back to rest
  EXPECT_STREQ(RWipers::GetModeName(4), "<wiper_mode_unknown>");
  EXPECT_STREQ(RWipers::GetModeName(RWipers::FAST), "Fast");
}

TEST_F(WiperTest, IntervalModeFallsBackAndRests) {
  RCar *car = BareCar("wiped");
  RWipers &w = *car->wipers;
  w.Load(Ini("w.ini", WIPER), "wipers");
  w.NextMode();
  ASSERT_EQ(w.mode, RWipers::INTERVAL);
  float before = 0;
  for (int t = 0; t < 1500; t += 20) {
    before = Degrees(w);
    RCTX->time->AddSimTime(20);
    w.Update();
    if (before > 50 && Degrees(w) < before - 20) break;
  }
  // It turned back from near the far angle straight to the rest angle.
  EXPECT_GT(before, 85);
  EXPECT_NEAR(Degrees(w), 10, 1e-3f);
  EXPECT_GT(w.pause, 0);
  RCTX->time->AddSimTime(500);
  w.Update();
  EXPECT_NEAR(Degrees(w), 10, 1e-3f); // resting
}

TEST_F(WiperTest, ACountOutOfRangeIsWarnedAndCapped) {
  RCar *car = BareCar("wiped");
  Messages messages;
  car->wipers->Load(Ini("w.ini", "wipers.count=5\n"), nullptr);
  EXPECT_EQ(car->wipers->count, 3);
  EXPECT_TRUE(messages.Has("RWipers:Load(); wipers.count=5, only 3 supported"));
  EXPECT_TRUE(messages.Has("Can't load wiper 3D model 2"));
  // Unloaded wipers without keys rest at 0.
  car->wipers->mode = RWipers::FAST;
  RCTX->time->AddSimTime(300);
  car->wipers->Update();
  EXPECT_EQ(car->wipers->wiper[2].angle, 0);
}

const char *const DRIVER = "pilot.body.model.file=../coupe/driver.dof\n"
                           "pilot.body.model.animation.steer_seq=0\n"
                           "pilot.body.model.animation.steer_range=540\n"
                           "pilot.body.model.animation.shiftmode=0\n"
                           "pilot.body.model.animation.seq_up_seq=1\n"
                           "pilot.body.model.animation.seq_down_seq=2\n"
                           "pilot.body.model.animation.shiftspeed_factor=1\n"
                           "pilot.body.model.animation.blendspeed_factor=4\n";

using PilotTest = LooksTest;

std::string Phase(const DAnimController::BlendObject *e) {
  const DAnimLayer *l = e->GetLayer();
  if (!l) return "none";
  if (auto *g = dynamic_cast<const DAnimLayerGotoWeight *>(l))
    return g->GetNext() ? "blend in" : "blend out";
  if (dynamic_cast<const DAnimLayerPlay *>(l)) return "play";
  if (dynamic_cast<const DAnimLayerPlayReversed *>(l)) return "play back";
  return typeid(*l).name();
}

TEST_F(PilotTest, AShiftBlendsInPlaysPlaysBackAndBlendsOut) {
  RCar *car = LoadCar("driven", RInfoText(DRIVER));
  CarPilotController *p = car->pilot;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->flags, CarPilotController::STEERING | CarPilotController::SHIFTING);
  DAnimController *c = p->controller;
  ASSERT_EQ(c->GetEntries().size(), 1u); // the steering clip

  struct Case {
    const char *what;
    int from, to;
    const char *clip;
  } cases[] = {{"up", 3, 4, "shift_up"}, {"down", 4, 2, "shift_down"}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    car->gearbox->curGear = k.from;
    p->lastGear = k.from;
    car->gearbox->curGear = k.to;
    p->Update(10);
    ASSERT_EQ(c->GetEntries().size(), 2u);
    const DAnimController::BlendObject *shift = c->GetEntries()[1];
    EXPECT_STREQ(shift->GetSequence()->GetName(), k.clip);
    std::vector<std::string> phases;
    float maxTime = 0, maxWeight = 0;
    for (int frame = 0; frame < 300 && c->GetEntries().size() == 2; frame++) {
      const std::string now = Phase(c->GetEntries()[1]);
      // A finished chain leaves its entry for the controller's next update.
      if (now != "none" && (phases.empty() || phases.back() != now)) phases.push_back(now);
      maxTime = std::max(maxTime, c->GetEntries()[1]->GetTime());
      maxWeight = std::max(maxWeight, c->GetEntries()[1]->GetWeight());
      p->Update(10);
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"blend in", "play", "play back", "blend out"}));
    EXPECT_EQ(c->GetEntries().size(), 1u); // the finished gesture went
    EXPECT_FLOAT_EQ(maxTime, 0.5f);        // the whole clip
    EXPECT_FLOAT_EQ(maxWeight, 1);
  }
}

// Changes quicker than a whole gesture each play a whole one, more of them
// at once than the figure keeps ready; afterwards one plays again as before.
TEST_F(PilotTest, GearChangesThatOverlapEachPlayTheirWholeGesture) {
  RCar *car = LoadCar("driven", RInfoText(DRIVER));
  CarPilotController *p = car->pilot;
  ASSERT_NE(p, nullptr);
  DAnimController *c = p->controller;
  std::map<const DAnimController::BlendObject *, std::vector<std::string>> phases;
  auto frame = [&] {
    for (size_t i = 1; i < c->GetEntries().size(); i++) {
      const DAnimController::BlendObject *e = c->GetEntries()[i];
      const std::string now = Phase(e);
      std::vector<std::string> &seen = phases[e];
      if (now != "none" && (seen.empty() || seen.back() != now)) seen.push_back(now);
    }
    p->Update(10);
  };
  const std::vector<std::string> whole = {"blend in", "play", "play back", "blend out"};
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    phases.clear();
    const int gears[] = {2, 3, 4};
    const int changes = round == 0 ? 3 : 1;
    // Each after the last has blended in: two blending in at once hold
    // each other's weight down and never get there.
    for (int k = 0; k < changes; k++) {
      car->gearbox->curGear = gears[k];
      for (int f = 0; f < 30; f++) frame();
    }
    EXPECT_EQ(c->GetEntries().size(), size_t(1 + changes));
    for (int f = 0; f < 500 && c->GetEntries().size() > 1; f++) frame();
    EXPECT_EQ(c->GetEntries().size(), 1u); // every gesture went
    ASSERT_EQ(phases.size(), size_t(changes));
    for (const auto &[entry, seen] : phases) EXPECT_EQ(seen, whole);
    car->gearbox->curGear = 1;
    p->lastGear = 1;
  }
  EXPECT_EQ(p->gestures.size(), 3u); // one more than kept ready, kept since
}

// Changes closer than the blend in: the newer gesture takes over and plays
// whole, the one it interrupts blends out, and all of them end. Changing
// gear every 0.1 s for a long while leaves the figure a few gestures; more
// changes than it keeps, each after the last has blended in, end the oldest.
TEST_F(PilotTest, GearChangesQuickerThanTheBlendInAllEnd) {
  RCar *car = LoadCar("driven", RInfoText(DRIVER));
  CarPilotController *p = car->pilot;
  ASSERT_NE(p, nullptr);
  DAnimController *c = p->controller;
  using Phases = std::vector<std::string>;
  const struct {
    const char *what;
    int changes, frames; // frames of 10 ms from one change to the next
    Phases first;
  } cases[] = {{"two", 2, 10, {"blend in", "blend out"}},
               {"fifty", 50, 10, {"blend in", "blend out"}},
               {"five, each blended in", 5, 27, {"blend in", "play", "play back"}}};
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    // The phases of the first and the last gesture, by the entry each holds
    // while it plays (an ended entry is taken again by a later gesture).
    Phases first, last;
    const DAnimController::BlendObject *firstEntry = nullptr, *lastEntry = nullptr;
    size_t mostEntries = 0;
    float lastWeight = 0;
    auto follow = [&](const DAnimController::BlendObject *&entry, Phases &seen) {
      const auto &entries = c->GetEntries();
      const std::string now =
          std::find(entries.begin(), entries.end(), entry) != entries.end() ? Phase(entry) : "none";
      if (now == "none")
        entry = nullptr; // ended: the entry may serve a later gesture
      else if (seen.empty() || seen.back() != now)
        seen.push_back(now);
    };
    auto frame = [&] {
      follow(firstEntry, first);
      follow(lastEntry, last);
      if (lastEntry) lastWeight = std::max(lastWeight, lastEntry->GetWeight());
      mostEntries = std::max(mostEntries, c->GetEntries().size());
      p->Update(10);
    };
    for (int n = 0; n < k.changes; n++) {
      car->gearbox->curGear = 2 + (n + 1) % 2;
      p->Update(10);
      lastEntry = c->GetEntries().back();
      last.clear();
      lastWeight = 0;
      if (n == 0) firstEntry = lastEntry;
      for (int f = 1; f < k.frames; f++) frame();
    }
    for (int f = 0; f < 500 && c->GetEntries().size() > 1; f++) frame();
    EXPECT_EQ(c->GetEntries().size(), 1u); // every gesture went
    EXPECT_EQ(first, k.first);
    EXPECT_EQ(last, (Phases{"blend in", "play", "play back", "blend out"}));
    EXPECT_FLOAT_EQ(lastWeight, 1);
    EXPECT_LE(p->gestures.size(), size_t(CarPilotController::MAX_GESTURES));
    EXPECT_LE(mostEntries, size_t(CarPilotController::MAX_GESTURES + 2));
    car->gearbox->curGear = 1;
    p->lastGear = 1;
  }
}

TEST_F(PilotTest, TheHandsFollowTheSteeringWheel) {
  RCar *car = LoadCar("driven", RInfoText(DRIVER));
  CarPilotController *p = car->pilot;
  ASSERT_NE(p, nullptr);
  const float duration = car->pilotBody->animation->GetSequence(0)->GetDuration();
  EXPECT_NEAR(p->steerScale, duration / (540 / 57.2957763671875f), 1e-6f);
  const DAnimController::BlendObject *steer = p->controller->GetEntries()[0];
  car->steer->angle = 0;
  p->Update(10);
  EXPECT_NEAR(steer->GetTime(), car->steer->lock * 0.5f * p->steerScale, 1e-5f); // the middle
  car->steer->angle = 1;
  p->Update(10);
  EXPECT_NEAR(steer->GetTime(), car->steer->lock * 0.5f * p->steerScale + p->steerScale, 1e-5f);
}

TEST_F(PilotTest, AModelWithoutAnimationHasNoPilot) {
  RCar *car = LoadCar("stiff", RInfoText("pilot.body.model.file=../coupe/wheel.dof\n"));
  EXPECT_TRUE(car->pilotBody->IsLoaded());
  EXPECT_EQ(car->pilot, nullptr);
}

} // namespace
