// The console's driving, race and ghost commands on the sample coupe on the
// oval: each line, what it changes in the car, the race or the ghost, and the
// exact lines it prints.
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/manager/tests/commandtest.h"
#include "engine/track/replay/rghost.h"
#include "engine/track/race/rrace.h"
#include "engine/track/rtrack.h"
#include "vendax/core/language.h"
#include "vendax/core/osfiles.h"

#include <functional>

namespace {

using ctest::Case;
using ctest::CommandTest;
using ctest::Said;

// Looks the text up in the language held by RCTX at that moment, so an expectation built with it
// follows the language data instead of a copy of the words. RCTX and its language must exist by
// then, so call it from inside a test body, not from a static table.
std::string Text(const char *key) { return RCTX->language->GetString(key); }

class DrivingCommandsTest : public CommandTest {};

// Every row sets its own start gear, so the rows don't depend on each other. Neutral sits between
// reverse and first: shifting up from reverse gives neutral, and shifting down from neutral gives
// reverse. At both ends, reverse and top, a further shift leaves the gear as it is.
TEST_F(DrivingCommandsTest, ShiftingWalksTheGearsFromNeutralReverseAndTop) {
  RCar *car = AddCoupe();
  RGearBox *g = car->gearbox;
  // The rows use the plain indexes 5 and 6 as the gear below the top and the top itself. With
  // another gear count those rows would test something else, so the test stops here.
  ASSERT_EQ(g->gears, 6);
  struct Shift {
    int from;
    const char *line;
    int to;
  } shifts[] = {
      {RGearBox::NEUTRAL, "shiftup", RGearBox::FIRST},
      {RGearBox::REVERSE, "shiftup", RGearBox::NEUTRAL},
      {RGearBox::FIRST, "shiftup", 3},
      {5, "shiftup", 6},
      {6, "shiftup", 6}, // the top gear: its index is the gear count
      {RGearBox::NEUTRAL, "shiftdown", RGearBox::REVERSE},
      {RGearBox::REVERSE, "shiftdown", RGearBox::REVERSE},
      {RGearBox::FIRST, "shiftdown", RGearBox::NEUTRAL},
      {6, "shiftdown", 5},
  };
  for (const Shift &c : shifts) {
    SCOPED_TRACE(std::string(c.line) + " from " + std::to_string(c.from));
    // Puts the box straight into the start gear, without going through a shift command.
    g->SetGear(c.from);
    // A shift is silent: neither the console nor the warnings may get a line, even when the gear
    // can't change.
    const Said said = Run(c.line);
    EXPECT_TRUE(said.console.empty());
    EXPECT_TRUE(said.warnings.empty());
    EXPECT_EQ(g->curGear, c.to);
    // Checks the ratio as well as the index, so a shift that moved curGear but left the old ratio
    // in use would fail.
    EXPECT_EQ(g->GetRatio(), g->gearRatio[c.to]);
  }
}

// The rows share one car and run in order, so each starts from what the one before left. The
// penalty adds up: 5 gives 5, then -2 gives 3. Rows that switch something off rely on the earlier
// row that switched it on, so keep such pairs together when adding or moving rows.
TEST_F(DrivingCommandsTest, EachLineActsOnItsCarWithItsTexts) {
  RCar *c = AddCoupe();
  RRace *race = m_->race;
  // The display mode checks below read through this pointer, so the test must stop here if there
  // is no race.
  ASSERT_NE(race, nullptr);
  // A row holds the line, the exact console output and a check that reads the state after the line
  // has run. The last row's extra true marks output that is expected as a warning too. A leading !
  // on a flag name clears that flag, and an unknown name is reported without the ! and leaves
  // raceFlags alone.
  RunCases({
      {"penalty 5", {"Penalty increased with 5 to 5.\n"}, [&] { return c->penalty == 5; }},
      {"penalty -2", {"Penalty increased with -2 to 3.\n"}, [&] { return c->penalty == 3; }},
      {"automatic",
       {Text("gearbox.switch_to_automatic")},
       [&] { return (RCTX->flags & RMF_AUTO_SHIFT) != 0; }},
      {"manual",
       {Text("gearbox.switch_to_manual")},
       [&] { return (RCTX->flags & RMF_AUTO_SHIFT) == 0; }},
      {"abs on", {Text("drive_aids.abs_on")}, [&] { return c->TestFlags(RCAR_ABS); }},
      {"abs off", {Text("drive_aids.abs_off")}, [&] { return !c->TestFlags(RCAR_ABS); }},
      {"asl on", {Text("drive_aids.asl_on")}, [&] { return c->TestFlags(RCAR_ASL); }},
      {"asl off", {Text("drive_aids.asl_off")}, [&] { return !c->TestFlags(RCAR_ASL); }},
      {"tc on",
       {Text("drive_aids.tc_on")},
       [&] { return (c->engine->flags & REngine::TRACTION_CONTROL) != 0; }},
      {"tc off",
       {Text("drive_aids.tc_off")},
       [&] { return (c->engine->flags & REngine::TRACTION_CONTROL) == 0; }},
      {"lights on", {}, [&] { return c->lightsOn == 1; }},
      {"lights off", {}, [&] { return c->lightsOn == 0; }},
      {"car hide", {}, [&] { return c->IsHidden(); }},
      {"car show", {}, [&] { return !c->IsHidden(); }},
      {"flag wrongdir", {}, [&] { return c->raceFlags == RACEFLAG_WRONG_DIRECTION; }},
      {"flag !wrongdir", {}, [&] { return c->raceFlags == 0; }},
      {"flag xyz", {"** Flag not recognized (xyz)"}, [&] { return c->raceFlags == 0; }},
      {"flag !xyz", {"** Flag not recognized (xyz)"}, [&] { return c->raceFlags == 0; }},
      // The car's own lines when it is disqualified anew.
      {"flag disqualify",
       {"Car disqualified\n", "Prevent sickness; fade\n", "Car requests pitstop.\n"},
       [&] { return c->raceFlags == RACEFLAG_DISQUALIFIED; }},
      {"flag !disqualify", {}, [&] { return c->raceFlags == 0; }},
      {"view 3", {}, [&] { return race->GetDisplayMode() == 3; }},
      {"racestats 1", {}, [&] { return race->GetDisplayMode() == 1; }},
      {"racestats x", {}, [&] { return race->GetDisplayMode() == 0; }}, // not a number reads 0
      // The car's warp says how it was placed.
      {"reset car",
       {"Warp: yaw 90.00, pitch 0.00, roll -0.00 (degrees)\n", "Car reset\n"},
       [] { return true; }},
      {"reset car 25",
       {"Warp: yaw 90.00, pitch 0.00, roll -0.00 (degrees)\n", "Car reset\n"},
       [] { return true; }},
      // An alert: on the console and as a warning.
      {"car warp 1",
       {"1 arguments found - need 2 (car and waypoint index)"},
       [] { return true; },
       true},
  });
}

TEST_F(DrivingCommandsTest, WithoutACarTheAidsSayThereIsNone) {
  // The aids and the lights share one translated text, while penalty and reset car below each have
  // their own fixed one.
  for (const char *line : {"abs on", "asl off", "tc on", "lights on"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(Run(line).console, std::vector<std::string>{Text("errors.no_car")});
  }
  EXPECT_EQ(Run("penalty 3").console, std::vector<std::string>{"No car.\n"});
  EXPECT_EQ(Run("reset car").console, std::vector<std::string>{"No local car found.\n"});
  // These lines do nothing at all without a car: no message, no warning.
  for (const char *line : {"shiftup", "shiftdown", "flag wrongdir", "car hide"}) {
    SCOPED_TRACE(line);
    const Said said = Run(line);
    EXPECT_TRUE(said.console.empty());
    EXPECT_TRUE(said.warnings.empty());
  }
}

TEST_F(DrivingCommandsTest, TheRaceEndsInTheGivenSecondsOnlyWhileRunning) {
  AddCoupe();
  // Must come before OnRaceStarted, as it checks the line while no race is running.
  EXPECT_TRUE(Run("race end").console.empty()) << "not running: nothing";
  m_->race->OnRaceStarted();
  ASSERT_TRUE(m_->race->IsRacing());
  // Both expected stop times are built from this one reading, so the simulated clock must not move
  // between the two commands.
  const int now = RCTX->time->GetSimTime();
  // Without a number the race stops at once: tStop is the current time.
  EXPECT_EQ(Run("race end").console,
            std::vector<std::string>{"RRace:EndRaceIn(); tStop=" + std::to_string(now) + "\n"});
  // The argument is in seconds and the clock in milliseconds, so 30 adds 30000.
  EXPECT_EQ(
      Run("race end 30").console,
      std::vector<std::string>{"RRace:EndRaceIn(); tStop=" + std::to_string(now + 30000) + "\n"});
}

TEST_F(DrivingCommandsTest, GhostsAreSavedByPlainNamesInTheTracksGhostsFolder) {
  AddCoupe();
  const std::string folder = host_->Path("data/tracks/oval/ghosts");
  // The name is a good one, so only the lack of a ghost can stop this save.
  EXPECT_EQ(Run("ghost save best").console, std::vector<std::string>{"No ghost playback.\n"});
  // From here on there is a ghost to save, so the lines below get as far as the name checks.
  ASSERT_NE(m_->scene->MakeGhostCar("coupe_ghost"), nullptr);
  EXPECT_EQ(Run("ghost save").console, std::vector<std::string>{"** Need filename.\n"});
  EXPECT_TRUE(QDirExists(folder.c_str())) << "the folder is made first";
  // A trailing space counts as no name.
  EXPECT_EQ(Run("ghost save ").console, std::vector<std::string>{"** Need filename.\n"});
  // A name with a path in it is refused, which keeps the file inside the ghosts folder.
  EXPECT_EQ(
      Run("ghost save ../best").console,
      std::vector<std::string>{"** Ghost name '../best' refused: it must be a plain file name.\n"});
  EXPECT_EQ(Run("ghost save best").console,
            std::vector<std::string>{"Ghost file saved in track's ghosts directory.\n"});
  // The command adds the .ghost ending itself.
  EXPECT_TRUE(QFileExists((folder + "/best.ghost").c_str()));
}

} // namespace
