// The gearbox: the timed shift with its clutch ramp and the hold in neutral
// until the control is released, automatic shifts, the AI's lockout, direct
// selection, and its load.
#include "rig.h"

#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/testing/rpassingviews.h"
#include "messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char *RAMP = "engine\n{\n  shifting\n  {\n    time_to_declutch=500\n    time_in_neutral=0\n"
                   "    time_to_clutch=500\n  }\n}\n";

// The field of the car's control record that holds a gear control.
float &Control(RGearBox *g, int control) {
  RCarControls &c = g->car->controls;
  if (control == RCTL_SHIFTUP) return c.shiftUp;
  if (control == RCTL_SHIFTDOWN) return c.shiftDown;
  if (control == RCTL_SHIFT_R) return c.shiftR;
  return c.shift[control - RCTL_SHIFT_1];
}

// Presses a control for one frame's shift requests, then lets go.
void Press(RGearBox *g, int control, bool release = true) {
  Control(g, control) = 1;
  g->ProcessShiftRequests();
  if (!release) return;
  Control(g, control) = 0;
  g->ProcessShiftRequests();
}

// One millisecond of the gearbox alone.
void Tick(RGearBox *g) {
  g->Integrate();
  RCTX->time->AddSimTime(1);
}

TEST(GearBox, TimedShiftRampsTheAutomaticClutch) {
  Rig::Options options;
  options.carIni = RAMP;
  Rig rig(options);
  RGearBox *g = rig.gearbox;
  rig.car->flags |= RCAR_AUTO_CLUTCH;
  g->SetGear(RGearBox::FIRST);
  Press(g, RCTL_SHIFTUP);
  EXPECT_TRUE(g->IsShifting());
  EXPECT_EQ(g->targetGear, RGearBox::FIRST + 1);
  EXPECT_TRUE(rig.engine->flags & REngine::SHIFT_CUT);
  std::vector<float> clutch;
  std::vector<int> gear;
  for (int t = 0; t <= 1000; t++) {
    Tick(g);
    clutch.push_back(g->shiftClutch);
    gear.push_back(g->curGear);
  }
  EXPECT_FLOAT_EQ(clutch[1], 0.002f);
  EXPECT_FLOAT_EQ(clutch[499], 0.998f); // out in steps of 0.001
  EXPECT_EQ(gear[499], RGearBox::FIRST);
  EXPECT_FLOAT_EQ(clutch[500], 1); // engaged
  EXPECT_EQ(gear[500], RGearBox::FIRST + 1);
  EXPECT_FLOAT_EQ(clutch[750], 0.5f); // and back in
  EXPECT_FLOAT_EQ(clutch[1000], 0);
  EXPECT_FALSE(g->IsShifting());
  EXPECT_FALSE(rig.engine->flags & REngine::SHIFT_CUT);
  EXPECT_TRUE(rig.driveLine->autoClutch);
}

TEST(GearBox, HeldShiftControlKeepsTheGearboxInNeutralUntilReleased) {
  Rig::Options options;
  options.carIni = RAMP;
  Rig rig(options);
  RGearBox *g = rig.gearbox;
  g->SetGear(RGearBox::FIRST);
  Press(g, RCTL_SHIFTUP, false);
  for (int t = 0; t < 800; t++) Tick(g);
  EXPECT_EQ(g->curGear, RGearBox::NEUTRAL);
  EXPECT_TRUE(g->IsShifting());
  Control(g, RCTL_SHIFTUP) = 0;
  g->ProcessShiftRequests();
  Tick(g);
  EXPECT_EQ(g->curGear, RGearBox::FIRST + 1);
  // A fast gearbox does not wait for the release.
  Rig::Options fast;
  fast.carIni = "engine\n{\n  shifting\n  {\n    fast=1\n  }\n}\n";
  Rig other(fast);
  other.gearbox->SetGear(RGearBox::FIRST);
  Press(other.gearbox, RCTL_SHIFTUP, false);
  for (int t = 0; t <= 120; t++) Tick(other.gearbox); // declutch 80 + neutral 40
  EXPECT_EQ(other.gearbox->curGear, RGearBox::FIRST + 1);
}

TEST(GearBox, ShiftTargetsFromNeutralReverseAndTheTop) {
  Rig rig;
  RGearBox *g = rig.gearbox;
  struct Case {
    int from, control, target;
    bool shifts;
  } cases[] = {
      {RGearBox::NEUTRAL, RCTL_SHIFTUP, RGearBox::FIRST, true},
      {RGearBox::REVERSE, RCTL_SHIFTUP, RGearBox::NEUTRAL, true},
      {RGearBox::NEUTRAL, RCTL_SHIFTDOWN, RGearBox::REVERSE, true},
      {RGearBox::FIRST, RCTL_SHIFTDOWN, RGearBox::NEUTRAL, true},
      {5, RCTL_SHIFTUP, 0, false}, // the top of 5 gears
      {RGearBox::REVERSE, RCTL_SHIFTDOWN, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.control);
    g->Reset();
    g->SetGear(c.from);
    Press(g, c.control);
    EXPECT_EQ(g->IsShifting(), c.shifts);
    if (c.shifts) {
      EXPECT_EQ(g->targetGear, c.target);
    }
    EXPECT_EQ(g->requestControl, -1); // released: the request is cleared
  }
  // Into neutral the neutral time is skipped.
  g->Reset();
  g->SetGear(RGearBox::REVERSE);
  Press(g, RCTL_SHIFTUP);
  for (int t = 0; t <= 80; t++) Tick(g);
  EXPECT_EQ(g->curGear, RGearBox::NEUTRAL);
  // The race allows no shifting before the start lights.
  g->Reset();
  g->SetGear(RGearBox::FIRST);
  RCTX->race.state = RRACE_WAIT_FOR_CARS;
  Press(g, RCTL_SHIFTUP);
  EXPECT_FALSE(g->IsShifting());
}

TEST(GearBox, AutomaticShiftsAtTheConfiguredRpm) {
  Rig::Options options;
  options.carIni = "engine\n{\n  shifting\n  {\n    automatic=1\n  }\n}\n";
  Rig rig(options);
  RGearBox *g = rig.gearbox;
  struct Case {
    int gear;
    float rpm;
    int target; // -1: no shift
  } cases[] = {
      {3, 6100, 4},
      {3, 5900, -1},
      {3, 2400, 2},
      {3, 2600, -1},
      {2, 2400, -1},                 // first gear stays
      {5, 6500, -1},                 // the top gear stays
      {RGearBox::NEUTRAL, 7000, -1}, // neutral and reverse are left alone
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.gear << " " << c.rpm);
    g->Reset();
    g->SetGear(c.gear);
    rig.engine->SetRPM(c.rpm);
    g->ProcessShiftRequests();
    EXPECT_EQ(g->IsShifting(), c.target >= 0);
    if (c.target >= 0) {
      EXPECT_EQ(g->targetGear, c.target);
    }
  }
}

TEST(GearBox, AnAiCarCannotShiftTwiceWithin300ms) {
  Rig rig;
  RGearBox *g = rig.gearbox;
  rig.car->flags |= RCAR_AI; // automatic for the AI
  g->SetGear(3);
  rig.engine->SetRPM(6500);
  g->ProcessShiftRequests();
  EXPECT_TRUE(g->IsShifting());
  EXPECT_EQ(g->shiftLockout, 300);
  EXPECT_EQ(g->requestControl, -1);
  int t = 0;
  while (g->IsShifting()) {
    Tick(g);
    t++;
  }
  EXPECT_EQ(g->curGear, 4);
  rig.engine->SetRPM(6500);
  for (; t < 299; t++) {
    g->ProcessShiftRequests();
    ASSERT_FALSE(g->IsShifting()) << t;
    Tick(g);
  }
  Tick(g);
  g->ProcessShiftRequests();
  EXPECT_TRUE(g->IsShifting());
  EXPECT_EQ(g->targetGear, 5);
}

TEST(GearBox, DirectSelectionEngagesTheStepAfterTheRequest) {
  Rig rig;
  RGearBox *g = rig.gearbox;
  RCTX->controls.freeShifting = true;
  Control(g, RCTL_SHIFT_1 + 2) = 1; // third gear
  g->ProcessShiftRequests();
  EXPECT_EQ(g->curGear, RGearBox::NEUTRAL);
  Tick(g);
  Tick(g);
  EXPECT_EQ(g->curGear, 4);
  Control(g, RCTL_SHIFT_1 + 2) = 0; // none: neutral at once
  g->ProcessShiftRequests();
  EXPECT_EQ(g->curGear, RGearBox::NEUTRAL);
  Control(g, RCTL_SHIFT_R) = 1;
  g->ProcessShiftRequests();
  Tick(g);
  Tick(g);
  EXPECT_EQ(g->curGear, RGearBox::REVERSE);
}

// Stand-ins for the car's samples: only their addresses matter here.
char shiftInSample, shiftOutSample, warnSample;
std::vector<const void *> played;

TEST(GearBox, ShiftSoundsAndTheRpmWarning) {
  Rig rig;
  RGearBox *g = rig.gearbox;
  RCar *car = rig.car;
  car->sndShiftIn = reinterpret_cast<RAudioProducer *>(&shiftInSample);
  car->sndShiftOut = reinterpret_cast<RAudioProducer *>(&shiftOutSample);
  class Playing : public RPassingServices {
  public:
    void PlayAtCar(RAudioProducer *p, RCar *) override { played.push_back(p); }
  } playing;
  RScopedView<RServices> keepPlay(&playing);
  played.clear();
  g->SetGear(RGearBox::FIRST);
  Press(g, RCTL_SHIFTUP);
  while (g->IsShifting()) Tick(g);
  EXPECT_EQ(played, (std::vector<const void *>{&shiftOutSample, &shiftInSample}));

  // The warning of the gear in use: on at full throttle above its rpm, off
  // after its duration until the throttle or the rpm drops.
  g->warningSound[g->curGear] = {5000, 800, 100};
  car->sndWarnRpm = reinterpret_cast<RAudioProducer *>(&warnSample);
  struct Step {
    int ms;
    float throttle, rpm;
    bool active;
  } steps[] = {
      {0, 0.95f, 4900, false},  {0, 0.95f, 5100, true},
      {50, 0.95f, 5100, true},  {60, 0.95f, 5100, false}, // spent after 100 ms
      {10, 0.95f, 5100, false},                           // and stays so while held
      {0, 0.5f, 5100, false},                             // let go: armed again
      {0, 0.95f, 5100, true},   {10, 0.95f, 4000, false},
  };
  for (const Step &st : steps) {
    SCOPED_TRACE(testing::Message() << st.ms << " " << st.throttle << " " << st.rpm);
    RCTX->time->AddSimTime(st.ms);
    car->controls.throttle = st.throttle;
    rig.engine->SetRPM(st.rpm);
    EXPECT_EQ(g->IsWarningActive(), st.active);
  }
  // Without a warning sample the state stands still.
  car->sndWarnRpm = nullptr;
  car->controls.throttle = 0.95f;
  rig.engine->SetRPM(6000);
  EXPECT_FALSE(g->IsWarningActive());
  car->sndShiftIn = car->sndShiftOut = nullptr;
}

TEST(GearBox, LoadAndNames) {
  for (int gears : {9, 10}) {
    Messages messages;
    Rig::Options options;
    options.carIni = "gearbox\n{\n  gears=" + std::to_string(gears) + "\n}\n";
    Rig rig(options);
    EXPECT_EQ(rig.gearbox->gears, 9);
    EXPECT_EQ(messages.Has("Too many gears defined (10, max=9)"), gears == 10);
  }
  const char *names[] = {"N", "R", "1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "G??"};
  for (int i = 0; i <= 10; i++) EXPECT_STREQ(RGearBox::GetGearName(i), names[i]);
  Rig rig;
  rig.gearbox->SetGear(RGearBox::REVERSE);
  EXPECT_EQ(rig.gearbox->GetGearNumber(), -1);
  EXPECT_EQ(rig.gearbox->GetGearChar(), 'R');
  EXPECT_FLOAT_EQ(rig.gearbox->ratio, -3.4f);
  rig.gearbox->SetGear(3);
  EXPECT_EQ(rig.gearbox->GetGearNumber(), 2);
  EXPECT_EQ(rig.gearbox->GetGearChar(), '2');
  rig.gearbox->SetGear(10); // out of range: nothing changes
  EXPECT_EQ(rig.gearbox->curGear, 3);
}

} // namespace
