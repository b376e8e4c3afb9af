// Race flags, pit stops, levels and the AI's learning switches.
#include "cartest.h"

#include "engine/car/rengine.h"
#include "engine/car/rsuspension.h"

#include <algorithm>

namespace {

// Counts entries equal to the whole line, so the newline at the end matters: the race messages
// carry one, the AI's learning messages don't.
int Count(const std::vector<std::string> &lines, const std::string &line) {
  return int(std::count(lines.begin(), lines.end(), line));
}

class RaceTest : public CarTest {};

// The effects belong to the moment a bit is first set, not to the bit being set. Four cars are
// used because flags, pit request and AI state stay with a car, and a new one starts without them.
TEST_F(RaceTest, ADisqualificationOrCarProblemHandsTheCarToTheAiAtHalfSpeedAndAsksForOnePitStop) {
  // Differs from the 0.5 expected below, so a car driving at the configured performance can't pass
  // for a slowed one.
  RCTX->race.aiPerformance[0] = 0.9f;
  RCar *car = AddCar();
  car->SetRaceFlag(RACEFLAG_DISQUALIFIED);
  EXPECT_TRUE(car->IsAI());
  EXPECT_FLOAT_EQ(car->robot->speedFactor, 0.5f);
  EXPECT_TRUE(car->IsPitStopRequested());
  EXPECT_EQ(Count(console, "Car disqualified\n"), 1);
  EXPECT_EQ(Count(console, "Car requests pitstop.\n"), 1);
  // The local car sees it and the view fades.
  EXPECT_EQ(infoTexts.size(), 1u);
  EXPECT_EQ(events, std::vector<std::string>{"fade"});

  // The same bit again only sets it.
  car->robot->speedFactor = 0.7f;
  // Emptied so that anything found afterwards comes from the repeated call. The speed was moved to
  // 0.7 for the same reason: setting it again would bring back 0.5.
  console.clear();
  car->SetRaceFlag(RACEFLAG_DISQUALIFIED);
  EXPECT_FLOAT_EQ(car->robot->speedFactor, 0.7f);
  EXPECT_TRUE(console.empty());

  // Both at once on a fresh car: both blocks, one pit request.
  RCar *second = AddCar();
  console.clear();
  second->SetRaceFlag(RACEFLAG_DISQUALIFIED | RACEFLAG_CAR_PROBLEM);
  // The order shows why there is one request: the disqualification asks for the pit stop first,
  // and the car problem then finds it already asked for.
  EXPECT_EQ(console, (std::vector<std::string>{"Car disqualified\n", "Car requests pitstop.\n",
                                               "Raceflag: car problem\n"}));
  // The two bits are 1 and 2, together 3.
  EXPECT_EQ(second->raceFlags, 3);
  EXPECT_FLOAT_EQ(second->robot->speedFactor, 0.5f);
  EXPECT_EQ(infoTexts.size(), 1u); // not the local car

  // Wrong direction only enters the word.
  RCar *third = AddCar();
  third->SetRaceFlag(RACEFLAG_WRONG_DIRECTION);
  EXPECT_FALSE(third->IsAI());
  EXPECT_EQ(third->raceFlags, RACEFLAG_WRONG_DIRECTION);

  // A car already in the pit asks for nothing.
  RCar *fourth = AddCar();
  // Being in the pit has to be set before the flag, because the request is decided while the flag
  // is being set.
  fourth->SetInPit();
  console.clear();
  fourth->SetRaceFlag(RACEFLAG_DISQUALIFIED);
  EXPECT_FALSE(fourth->IsPitStopRequested());
  EXPECT_EQ(Count(console, "Car requests pitstop.\n"), 0);
}

// The bits are 1, 2 and 4, and their names are joined in that order whatever the combination: 6 =
// 2 + 4 gives "carproblem, wrongdir".
TEST_F(RaceTest, ProblemTextAndPitStopRequests) {
  RCar *car = AddCar();
  struct Case {
    int flags;
    const char *text;
  } cases[] = {{7, "disqualified, carproblem, wrongdir"},
               {6, "carproblem, wrongdir"},
               {0, ""},
               {4, "wrongdir"}};
  // One string serves all the cases, so the row with no flags also checks that GetProblemText
  // empties what the row before left in it.
  qstring text;
  for (const Case &c : cases) {
    car->raceFlags = c.flags;
    car->GetProblemText(text);
    EXPECT_STREQ(text.GetCString(), c.text);
  }
  car->RequestPitStop();
  car->RequestPitStop();
  EXPECT_EQ(Count(console, "Car requests pitstop.\n"), 1);
  // The argument is a mask, not a bit number. The last case left the flags at 4, so clearing mask
  // 2 changes nothing, while bit number 2 would have cleared the 4.
  car->ClearRaceFlag(2);
  EXPECT_EQ(car->raceFlags, 4);
}

TEST_F(RaceTest, PitEntryOnAPitLaneLineThenHidingWhenNoCarIsNear) {
  RCar *car = AddCar();
  // trackNode is used as an index into these lines: 0 is an ordinary line, 1 a pit lane line.
  lines = {{0, 0, 50}, {RTrackLine::PIT_LANE, 50, 50}};
  car->RequestPitStop();
  car->trackNode = 0;
  car->UpdatePitStop();
  EXPECT_FALSE(car->IsInPit());
  car->trackNode = 1;
  car->UpdatePitStop();
  EXPECT_TRUE(car->IsInPit());
  // Entering the pit uses up the request.
  EXPECT_FALSE(car->IsPitStopRequested());

  distanceToOthers = 80; // within rules.pitstop_autohide_distance (100)
  car->UpdatePitStop();
  EXPECT_FALSE(car->IsHidden());
  // Hiding is decided anew at each update while the car is in the pit, so a car kept visible by a
  // neighbour at 80 disappears once the distance exceeds 100.
  distanceToOthers = 9999999; // the only car
  car->UpdatePitStop();
  EXPECT_TRUE(car->IsHidden());
  EXPECT_EQ(Count(console, "No cars close; hide.\n"), 1);
  console.clear();
  car->UpdatePitStop(); // hidden: nothing more
  EXPECT_TRUE(console.empty());

  car->ResetRaceState();
  EXPECT_FALSE(car->IsInPit());
  // The fixture's cars have a TestRobot, which counts its resets; the cast is valid for no other
  // robot.
  EXPECT_EQ(static_cast<TestRobot *>(car->robot)->resets, 1);
}

class LevelTest : public CarTest {
protected:
  std::string Settings() override { return settings_; }
  std::string settings_;
};

// With a count of 2 only the levels 0 and 1 have values that apply.
TEST_F(LevelTest, LevelsOutOfRangePlayAsLevelZero) {
  struct Case {
    int raceLevel, level;
    float grip;
  } cases[] = {{1, 1, 0.9f}, {2, 0, 1.0f}, {3, 0, 1.0f}, {-1, 0, 1.0f}};
  RLevelValues &levels = RCTX->levels;
  levels.count = 2;
  levels.level[1] = {true, 0.9f, 1.1f, 1};
  levels.level[2] = {true, 0.8f, 1.2f, 1}; // made, but past the count
  RCar *car = AddCar();
  // With a player grip of 1 the car's grip factor is the level's factor itself.
  car->gripFactorPlayer = 1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.raceLevel);
    RCTX->info->SetInt("race.level", c.raceLevel);
    car->ApplyLevel();
    // The level number and its values have different limits. A race level of 2 stays in car->level
    // although its grip of 0.8 is not applied, while 3 and -1 also turn the number into 0.
    EXPECT_EQ(car->level, c.raceLevel >= 0 && c.raceLevel <= 2 ? c.raceLevel : 0);
    EXPECT_FLOAT_EQ(car->gripFactor, c.grip);
  }
  // An AI car plays its own grip at level 0.
  car->gripFactorAI = 0.7f;
  RCTX->info->SetInt("race.level", 1);
  car->EnableAI();
  EXPECT_EQ(car->level, 0);
  // Level 1 would have made this 0.7 * 0.9 = 0.63.
  EXPECT_FLOAT_EQ(car->gripFactor, 0.7f);
}

// The override takes the place of the level's factor and still multiplies the player's grip: 1.5 *
// 0.8 = 1.2 instead of 1.5 * 0.9 = 1.35. Only a positive value counts, so "0" and "-1" leave the
// level's factor in force.
TEST_F(LevelTest, DebugGripOverridesTheLevel) {
  RCTX->levels.count = 2;
  RCTX->levels.level[1] = {true, 0.9f, 1, 1};
  RCTX->info->SetInt("race.level", 1);
  RCar *car = AddCar();
  struct Case {
    const char *grip;
    float factor;
  } cases[] = {{"0.8", 1.5f * 0.8f}, {"-1", 1.5f * 0.9f}, {"0", 1.5f * 0.9f}};
  for (const Case &c : cases) {
    RCTX->info->SetString("dbg_car.grip", c.grip);
    car->SetGripFactorPlayer(1.5f);
    EXPECT_FLOAT_EQ(car->gripFactor, c.factor) << c.grip;
  }
  // The engine's torque factor: the level's, unless dbg_car.torque overrides.
  RCTX->levels.level[1].torque = 1.1f;
  // Changing the level's values or the settings does nothing to a car by itself; ApplyLevel
  // carries them over to the engine.
  car->ApplyLevel();
  EXPECT_FLOAT_EQ(car->engine->maxTorqueFactor, 1.1f);
  RCTX->info->SetString("dbg_car.torque", "0.7");
  car->ApplyLevel();
  // The override replaces the level's torque; multiplied, it would be 0.77.
  EXPECT_FLOAT_EQ(car->engine->maxTorqueFactor, 0.7f);
  // dbg_car.torque is still 0.7 here, so an AI car follows neither the level nor the override.
  car->EnableAI(); // an AI car drives at full torque
  EXPECT_FLOAT_EQ(car->engine->maxTorqueFactor, 1);
}

// The shift is taken off the loaded centre first, and rcFactorAI then says how far to go: 0.1 +
// 0.5 * (0.5 - 0.1) = 0.3.
TEST_F(RaceTest, TheAiMovesTheRollCentresTowardsTheCentreOfGravityAndBack) {
  RCar *car = AddCar();
  car->cg = DVector3(0, 0.5f, 0);
  car->cgShift = DVector3(0, 0.1f, 0);
  for (int i = 0; i < 4; i++) car->susp[i]->rollCentreLoaded = DVector3(0.1f, 0.2f, 1);
  car->rcFactorAI = 0.5f;
  car->EnableAI();
  // Loaded 0.2 - shift 0.1 = 0.1; halfway to the centre of gravity's 0.5.
  EXPECT_FLOAT_EQ(car->susp[0]->rollCentre.y, 0.3f);
  // Only the height moves. Halfway to the centre of gravity's x of 0 would have given 0.05.
  EXPECT_FLOAT_EQ(car->susp[3]->rollCentre.x, 0.1f);
  car->DisableAI();
  EXPECT_FALSE(car->IsAI());
  // The result is worked out from rollCentreLoaded again, 0.2 - 0.1, so switching the AI on and
  // off doesn't add up.
  EXPECT_FLOAT_EQ(car->susp[0]->rollCentre.y, 0.1f);
}

// The console is checked by position at the end, so the order of the calls matters. Its first
// entry belongs to the start that was tried without any lines, and each later start or stop adds
// one entry, even when it changes nothing.
TEST_F(RaceTest, LearningNeedsSplineLinesAndSavesOnlyALearntLap) {
  RCar *car = AddCar();
  auto *robot = static_cast<TestRobot *>(car->robot);
  car->AIStartLearning();
  EXPECT_FALSE(robot->learning);
  lines = {{0, 0, 10}};
  car->AIStartLearning();
  car->AIStartLearning();
  EXPECT_TRUE(robot->learning);
  car->AIStopLearning();
  car->AIStopLearning();
  EXPECT_FALSE(robot->learning);
  car->AIToggleLearning();
  EXPECT_TRUE(robot->learning);
  // Refused, because lapLearnt is still false; this call accounts for the one "not saved" message.
  car->AIStoreLastLap();
  robot->lapLearnt = true;
  car->AIStoreLastLap();
  car->AIStoreRaceLine();
  // One save after all three store calls.
  EXPECT_EQ(robot->saves, 1);
  EXPECT_EQ(console[1], "AI: started learning");
  EXPECT_EQ(console[2], "AI: is already learning");
  EXPECT_EQ(console[3], "AI: stopped learning");
  EXPECT_EQ(console[4], "AI: learning is already off");
  EXPECT_EQ(Count(console, "AI: line not saved; no useful information (yet?)"), 1);
}

// Every penalty shows a text of its own, while the seconds go into one sum.
TEST_F(RaceTest, PenaltiesAddUpAndThePaceCarIsTheScenes) {
  RCar *car = AddCar();
  car->AddPenalty(5);
  car->AddPenalty(10);
  EXPECT_EQ(car->penalty, 15);
  EXPECT_EQ(infoTexts.size(), 2u);
  car->MakePaceCar();
  EXPECT_TRUE(car->IsPaceCar() && car->IsPaceCarLeading());
  EXPECT_EQ(paceCar, car);
}

} // namespace
