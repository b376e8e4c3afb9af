// The statistics overlay: its keys and console settings on the page state,
// and the lines it paints for the sample car on the sample oval through the
// headless host (header, titles, the suspension, drive-line and system
// pages), with the text read back from the frame.
#include "engine/testing/rscreentest.h"
#include "engine/testing/rinfotext.h"

#include "engine/car/rbody.h"
#include "engine/car/rcamera.h"
#include "engine/car/rcar.h"
#include "engine/car/rdifferential.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/controls/debug/rdebugstats.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "engine/manager/rscene.h"
#include "kzm/camera/dcamera.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldenvironment.h"
#include "world/scene/worlddetailcontroller.h"
#include "world/scene/worldscene.h"
#include "engine/track/race/revent.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/track/replay/rghost.h"
#include "engine/track/race/rrace.h"
#include "engine/track/ai/rrobot.h"
#include "engine/track/ai/rroute.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrack.h"
#include "engine/car/rtelemetry.h"
#include "vaska/params/psystem.h"
#include "vendax/app/qevent.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using screentest::ScreenTest;

// Counts the frame-rate range's resets.
class ResetCounter final : public RNoDebugStatsHost {
public:
  void ResetFpsRange() override { resets++; }
  int resets = 0;
};

// Copies the text of the lines the overlay holds from its last paint, so it belongs after
// RDebugPaintStats. The strings are copies and stay valid when the next paint replaces the lines.
std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  for (int i = 0; i < RDebugGetStatsLineCount(); i++) lines.push_back(RDebugGetStatsLine(i)->text);
  return lines;
}

// The page, the sub-page and the flags are global to the overlay. The test therefore starts from
// page 0 and goes back to it at the end.
TEST(RDebugStats, KeysAndConsoleMoveThePageState) {
  ResetCounter host;
  // The host is declared before this object, so it is destroyed after it and is still alive while
  // it is installed.
  RScopedHost<RDebugStatsHost> installed(&RDebugStatsSetHost, &host);
  RDebugSetStatsPage(0, 0);
  // The Ctrl bit is combined with the character code: CTRL | '1' is 0x40031. The later tests write
  // the combined number, such as 0x40047 for Ctrl+G ('G' is 0x47).
  enum { CTRL = 0x40000 };
  struct Step {
    const char *what;
    int key;           // 0: the console's page instead
    int consolePage;   // with key 0
    int page, subPage; // afterwards
  } steps[] = {
      {"Ctrl+1", CTRL | '1', 0, 1, 0},
      {"Ctrl+1 again: the next sub-page", CTRL | '1', 0, 1, 1},
      {"Ctrl+1 wraps", CTRL | '1', 0, 1, 0},
      {"Ctrl+1", CTRL | '1', 0, 1, 1},
      {"Ctrl+3 from a sub-page", CTRL | '3', 0, 3, 0},
      {"Ctrl+0", CTRL | '0', 0, 0, 0},
      {"Ctrl+0 on page 0", CTRL | '0', 0, 0, 0},
      {"debug 12", 0, 12, 10, 0},
      {"Ctrl+I from 10", CTRL | 'I', 0, 0, 0},
      {"debug 5", 0, 5, 5, 0},
      {"Ctrl+9", CTRL | '9', 0, 9, 0},
      {"Ctrl+9", CTRL | '9', 0, 9, 1},
      {"Ctrl+9", CTRL | '9', 0, 9, 2},
      {"Ctrl+I keeps the sub-page", CTRL | 'I', 0, 10, 2},
      {"Ctrl+I", CTRL | 'I', 0, 0, 2},
      {"Ctrl+I", CTRL | 'I', 0, 1, 2},
      {"debug -3", 0, -3, 0, 0},
  };
  // A step starts from the state the one before it left, so rows cannot be reordered or removed
  // without working out the expected pages again.
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    if (s.key)
      EXPECT_TRUE(RDebugStatsKey(s.key));
    else
      RDebugSetStatsPage(s.consolePage, 0);
    EXPECT_EQ(RDebugGetStatsPage(), s.page);
    EXPECT_EQ(RDebugGetStatsSubPage(), s.subPage);
  }
  // Page 1 has two sub-pages, so 7 becomes 1. Page 0 has no further sub-page, so 3 becomes 0
  // below.
  RDebugSetStatsPage(1, 7);
  EXPECT_EQ(RDebugGetStatsSubPage(), 1) << "limited to the page's sub-pages";
  RDebugSetStatsPage(0, 3);
  EXPECT_EQ(RDebugGetStatsSubPage(), 0);

  RDebugSetFPS(false);
  // The count is zeroed after the frame rate is switched off, so that a reset made by that call or
  // by the steps above does not count. From here on, switching it on gives one reset and switching
  // it off adds none.
  host.resets = 0;
  EXPECT_TRUE(RDebugStatsKey(CTRL | 'F'));
  EXPECT_TRUE(RDebugIsFPS());
  EXPECT_EQ(host.resets, 1) << "the frame-rate range starts again";
  EXPECT_TRUE(RDebugStatsKey(CTRL | 'F'));
  EXPECT_FALSE(RDebugIsFPS());
  EXPECT_EQ(host.resets, 1);
  // Just the gear bit is kept and compared, so the check works whether the flag starts on or off.
  const int gear = RDebugGetStatsFlags() & RDEBUG_STATS_GEAR;
  EXPECT_TRUE(RDebugStatsKey(CTRL | 'G'));
  EXPECT_NE(RDebugGetStatsFlags() & RDEBUG_STATS_GEAR, gear);
  // The return value tells whether the overlay used the key: false for a bare '1' here and for the
  // unbound Ctrl+X below.
  EXPECT_FALSE(RDebugStatsKey('1')) << "without Ctrl";
  QEvent press;
  press.type = QEVENT_KEY_PRESS, press.key = CTRL | '2';
  EXPECT_TRUE(RDebugStatsKeyEvent(&press));
  EXPECT_EQ(RDebugGetStatsPage(), 2);
  // The release carries a different page's key than the press did. If releases were handled, the
  // page would become 4 and the check on page 2 would fail.
  press.type = QEVENT_KEY_RELEASE, press.key = CTRL | '4';
  EXPECT_FALSE(RDebugStatsKeyEvent(&press)) << "a release changes nothing";
  EXPECT_EQ(RDebugGetStatsPage(), 2);
  EXPECT_FALSE(RDebugStatsKey(CTRL | 'X'));
  RDebugSetStatsPage(0, 0);
}

// Fixture for the painted pages. Begin puts one coupe on the oval, Paint shows a page and hands
// back its text, and the tests compare that text with values read from the same live objects.
// Nothing steps the simulation between a plain Paint and the comparison, so fields set by hand
// keep their values.
class StatsPagesTest : public ScreenTest {
protected:
  // The test's settings are appended to the fixture's own, so each setting needs its own line end.
  // The function returns void because the ASSERT macros need that.
  void Begin(const std::string &settings) {
    RDebugSetStatsPage(0, 0);
    ASSERT_TRUE(Start("limits.max_sim_time_per_frame=200\n" + settings));
    ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
    car_ = new RCar("coupe", 0);
    ASSERT_TRUE(car_->Load());
    ASSERT_TRUE(m_->scene->AddCar(car_));
    car_->WarpToGridOrPit(0, 0);
    // The overlay describes the focus car, so the pages would be about nothing unless the first
    // car added to the scene gets the focus.
    ASSERT_EQ(RCTX->GetFocusCar(), car_);
  }
  // The page and the shown system outlive a test. They are cleared here, before the base class
  // takes the game down, so that this also happens when an ASSERT has ended the test early.
  void TearDown() override {
    RDebugSetStatsPage(0, 0);
    RDebugSetStatsSystem(nullptr, nullptr);
    ScreenTest::TearDown();
  }
  // The page is set through the console's path, which limits the sub-page to those the page has. A
  // sub-page beyond them has to be reached by keys instead. The frame is cleared to black so that
  // text from an earlier paint cannot be counted in the pixel checks.
  std::vector<std::string> Paint(int page, int subPage) {
    RDebugSetStatsPage(page, subPage);
    ClearBlack();
    RDebugPaintStats();
    return Lines();
  }
  // Formats one floating-point value with a format that holds exactly one such conversion.
  // Comparing printed text gives the expected value the same rounding as the page.
  static std::string F(const char *format, double v) {
    char text[256];
    snprintf(text, sizeof text, format, v);
    return text;
  }
  RCar *car_ = nullptr;
};

TEST_F(StatsPagesTest, HeaderLinesForTheSampleCarAndWhereTheyStand) {
  Begin("stats.scale=1\nstats.fps=1\n");
  std::vector<std::string> lines = Paint(0, 0);
  // Radians per second become turns per minute: 104.72 / 6.2831853 * 60 is about 1000. The sum is
  // done in float and widened afterwards, and the result must agree with the page to three
  // decimals.
  const std::string rpm = F("Engine RPM: %.3f", double(car_->engine->rotationV / 6.2831853f * 60));
  // The frame rate takes one line of its own here. In the tests that leave stats.fps out, the
  // header has three lines and index 3 is the page's title.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("FPS: ", 0), 0u);
  EXPECT_EQ(lines[1], "Gear: 1st") << "the sample car waits on the grid in first";
  EXPECT_EQ(lines[2], "Velocity km/h: 0.000");
  EXPECT_EQ(lines[3], rpm);
  // x 8, the first line 18 below the top, 15 a line (one pixel a unit).
  EXPECT_EQ(RDebugGetStatsLine(0)->x, 8.0f);
  // y counts upwards from the bottom: 600 - 18 is 582, and three lines of 15 further down is 537.
  EXPECT_EQ(RDebugGetStatsLine(0)->y, 582.0f);
  EXPECT_EQ(RDebugGetStatsLine(3)->y, 582.0f - 45);
  // The pale yellow text is in the frame at the top left.
  auto yellow = [](const uint8_t *p) {
    // The upper limit on blue keeps white out, and the lower limits keep out black and the darker
    // colours.
    return p[0] > 200 && p[1] > 200 && p[2] > 120 && p[2] < 220;
  };
  EXPECT_GT(Count(Read(0, 0, 200, 80), yellow), 20);
  // The lower right part of the frame must hold no such pixel, which shows that the colour comes
  // from the text and not from the scene or the clear.
  EXPECT_EQ(Count(Read(400, 200, 400, 400), yellow), 0);

  // The gear is changed on the live gearbox and put back afterwards. Index 0 is neutral and prints
  // as N instead of a number.
  const int gear = car_->gearbox->curGear;
  car_->gearbox->curGear = 0;
  EXPECT_EQ(Paint(0, 0)[1], "Gear: N");
  car_->gearbox->curGear = gear;

  RDebugStatsKey(0x40047); // Ctrl+G: no gear lines
  RDebugSetFPS(false);
  // With the frame rate off as well, page 0 is empty, so the one gear flag governs the gear,
  // velocity and RPM lines together.
  EXPECT_TRUE(Paint(0, 0).empty());
  // The key is a toggle on a global flag, so pressing it again gives the header back.
  RDebugStatsKey(0x40047);
}

TEST_F(StatsPagesTest, TitlesAndASubPageThePageLacks) {
  Begin("stats.scale=1\n");
  // Three header lines come first, so the title is at index 3. A page with more than one sub-page
  // shows its place and their number, while page 4 below has one and shows neither.
  EXPECT_EQ(Paint(1, 0)[3], "1: Tires 1/2");
  EXPECT_EQ(RDebugGetStatsLine(3)->y, 582.0f - 45 - 10) << "10 pixels below the header";
  EXPECT_EQ(RDebugGetStatsLine(4)->y, RDebugGetStatsLine(3)->y - 25)
      << "the title's line is 25 high";
  EXPECT_EQ(Paint(4, 0)[3], "4: Controls");
  RDebugSetStatsPage(9, 2);
  RDebugStatsKey(0x40049), RDebugStatsKey(0x40049), RDebugStatsKey(0x40049);
  ClearBlack();
  RDebugPaintStats();
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 4u) << "no page lines";
  EXPECT_EQ(lines[3], "1: Tires 3/2");
}

TEST_F(StatsPagesTest, SuspensionPageForTheSampleCar) {
  Begin("stats.scale=1\n");
  ASSERT_EQ(car_->wheelCount, 4);
  std::vector<std::string> lines = Paint(7, 0);
  // Three header lines and the title make 4. Seven quantities, the damper line and two function
  // names, for four wheels each, make 10 * 4 = 40.
  ASSERT_EQ(lines.size(), 4u + 40u);
  EXPECT_EQ(lines[3], "7: Suspension");
  std::vector<std::string> expected;
  const char *families[] = {
      "S%d Length",    "S%d spring force",        "S%d bumpstop force",    "S%d reboundstop force",
      "S%d ARB force", "S%d pitch-jacking force", "S%d roll-jacking force"};
  // The rows are grouped by quantity and then by wheel: S0 to S3 Length, then S0 to S3 spring
  // force. The order of the values must match that of the labels, since the index f picks from
  // both.
  for (int f = 0; f < 7; f++)
    for (int i = 0; i < 4; i++) {
      const RSuspension *s = car_->susp[i];
      const float values[] = {s->length,           s->springForce, s->bumpStopForce,
                              s->reboundStopForce, s->arbForce,    s->antiPitchForce,
                              s->rollJackingForce};
      char label[64];
      // The label is itself the format, and its single %d takes the wheel's number.
      snprintf(label, sizeof label, families[f], i);
      expected.push_back(std::string(label) + F(": %.3f", double(values[f])));
    }
  for (int i = 0; i < 4; i++) {
    char line[128];
    snprintf(line, sizeof line, "S%d damper: vel %.3f force %.3f", i,
             double(car_->susp[i]->velocity), double(car_->susp[i]->damperForce));
    expected.push_back(line);
  }
  for (int i = 0; i < 4; i++)
    expected.push_back("S" + std::to_string(i) +
                       " bump func: " + RSuspension::GetDampFuncName(car_->susp[i]->bumpFunction));
  for (int i = 0; i < 4; i++)
    expected.push_back("S" + std::to_string(i) + " rebound func: " +
                       RSuspension::GetDampFuncName(car_->susp[i]->reboundFunction));
  // The whole list is compared, so a missing, extra or swapped row fails as well as a wrong value.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()), expected);
  EXPECT_NE(car_->susp[0]->length, 0.0f) << "a real car's values, not zeros";
}

TEST_F(StatsPagesTest, DrivelinePageAtRestAndTheSystemPage) {
  Begin("stats.scale=1\n");
  std::vector<std::string> lines = Paint(8, 0);
  ASSERT_GT(lines.size(), 8u);
  EXPECT_EQ(lines[3], "8: Driveline 1/2");
  EXPECT_EQ(lines[4], "Car index: 0");
  // The header shows the RPM too, at index 2. This is the page's own row, checked with the same
  // formula.
  EXPECT_EQ(lines[8], F("Engine RPM: %.3f", double(car_->engine->rotationV / 6.2831853f * 60)));
  EXPECT_EQ(lines[12], F("Engine maxTorque: %.3f", double(car_->engine->GetPeakTorque())));
  ASSERT_GT(car_->diffCount, 0);
  // The row is searched for instead of indexed, so the check does not depend on how many rows
  // stand before it.
  const std::string type = std::string("Diff type: ") + car_->diff[0]->GetTypeName();
  EXPECT_NE(std::find(lines.begin(), lines.end(), type), lines.end());
  EXPECT_NE(car_->engine->GetPeakTorque(), 0.0f);
  EXPECT_EQ(lines.back(), "Wheel rotV: 0.000 0.000 0.000 0.000");

  // The system is given the addresses of two local variables. It must be taken off the overlay
  // before this function ends, which the call with nullptr below does.
  PSystem system("probe", nullptr);
  int gear = 3;
  float speed = 1.5f;
  system.AddParameterInt("gear", "-", &gear);
  system.AddSignalFloat("speed", "m/s", &speed);
  RDebugSetStatsSystem(&system, "probe");
  lines = Paint(10, 0);
  // Dropping the three header lines leaves the title and the rows. The units given above, "-" and
  // "m/s", do not appear in them.
  const std::vector<std::string> page(lines.begin() + 3, lines.end());
  EXPECT_EQ(page, (std::vector<std::string>{"10: System 'probe'", "Parameters: ", "gear: 3",
                                            "Signals: ", "speed: 1.500"}));
  RDebugSetStatsSystem(nullptr, "gone");
  EXPECT_EQ(Paint(10, 0).size(), 4u) << "only the title without a system";
}

TEST_F(StatsPagesTest, TelemetryPageOfACarAtRest) {
  Begin("stats.scale=1\n");
  // Gravity as the environment gives it when it loads.
  RCTX->env.gravity = 9.81f;
  std::vector<std::string> lines = Paint(9, 0);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[3], "9: Telemetry 1/3");
  // Captures lines by reference, so after a new Paint is assigned to lines the same lambda
  // searches the new text. The other tests' helpers work the same way.
  auto has = [&](const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("Lateral G-forces at CG: 0.000"));
  EXPECT_TRUE(has("Longitudinal G-forces at CG: 0.000"));
  EXPECT_TRUE(has(F("Theor. weight at front: %.3f", double(car_->staticLoadFront))));
  EXPECT_TRUE(has(F("Theor. weight at rear: %.3f", double(car_->staticLoadRear))));
  EXPECT_TRUE(has("Actual braking bias% at front: 0.000"));
  const float weight = car_->GetTotalMass() * RCTX->env.gravity;
  // Guards the comparison below against a match of zero with zero. With gravity at 9.81 it asks
  // for a mass above about 102 kg.
  EXPECT_GT(weight, 1000.0f);
  EXPECT_TRUE(has(F("Theoretical weight of car: %.3f", double(weight))));
}

TEST_F(StatsPagesTest, TimingPageWithoutARace) {
  Begin("stats.scale=1\n");
  // The two times are written straight into the race and come back as the same numbers, 61000 and
  // 600000, without conversion.
  RCTX->race.sessionTime = 61000, RCTX->race.sessionMaxTime = 600000;
  std::vector<std::string> lines = Paint(2, 0);
  ASSERT_GT(lines.size(), 9u);
  EXPECT_EQ(lines[3], "2: Timing/aero");
  EXPECT_EQ(lines[5], "Simulated time (s): " + std::to_string(RCTX->time->GetSimTime() / 1000));
  // Gives the row's index, or the number of lines when the row is absent. The three comparisons
  // below form a chain that ends under that number, so they prove that the rows exist as well as
  // their order.
  auto at = [&](const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  EXPECT_LT(at("Vel (km/h): 0.000"), at("Lap (car0): -1")) << "no race-status slot";
  EXPECT_LT(at("Lap (car0): -1"), at("Session elapsed time: 61000 out of 600000"));
  EXPECT_LT(at("Session elapsed time: 61000 out of 600000"), std::ptrdiff_t(lines.size()));
  // An index equal to the number of lines means the row was not painted.
  EXPECT_EQ(at("1st section time: 0"), std::ptrdiff_t(lines.size()))
      << "no section times without a slot";
  // The exposure's rows between the sun's intensity and the atmosphere.
  const WorldEnvironment *env = RCTX->scene->GetEnvironment();
  ASSERT_NE(env, nullptr);
  const auto intensity = std::find_if(lines.begin(), lines.end(), [](const std::string &l) {
    return l.rfind("Sun intensity: ", 0) == 0;
  });
  ASSERT_NE(intensity, lines.end());
  // The six rows right after the sun's intensity. The end is limited to the last line, so a page
  // that is too short fails on the size check below.
  const std::vector<std::string> exposure(intensity + 1, std::min(intensity + 7, lines.end()));
  ASSERT_EQ(exposure.size(), 6u);
  // For the two mouse rows and the Rayleigh row just the label is checked. The three rows between
  // are compared with the environment's own values.
  EXPECT_EQ(exposure[0].rfind("RGB at mouse (klux): ", 0), 0u) << exposure[0];
  EXPECT_EQ(exposure[1].rfind("Luminance at mouse (klux): ", 0), 0u) << exposure[1];
  EXPECT_EQ(exposure[2], F("Scene luminance (klux): %.3f", env->measuredLuminance));
  EXPECT_EQ(exposure[3], F("Exposure: %.3f", env->exposure));
  EXPECT_EQ(exposure[4], F("Exposure factor: %.3f", env->exposureFactor));
  EXPECT_EQ(exposure[5].rfind("Rayleigh: ", 0), 0u) << exposure[5];
}

// The race's rows for the focus car once it has crossed two timelines, the
// sun and the wind, the replay buffer, and the car in front of it.
TEST_F(StatsPagesTest, TimingPageOfARace) {
  Begin("stats.scale=1\nrace.laps=3\n");
  RRace *race = RRace::GetCurrent();
  ASSERT_NE(race, nullptr);
  m_->StartRaceEvent();
  // The crossing events name their car by object ID, so the car needs the same 11 for the race
  // status to credit it.
  car_->SetObjectID(11);
  int serial = 0;
  // The events are handed straight to the race status instead of driving the car over the lines:
  // timeline 0 at 1000 and timeline 1 at 21000.
  for (const auto &[timeLine, time] : {std::pair{0, 1000}, std::pair{1, 21000}}) {
    REvent e;
    e.kind = REvent::CROSS_TIMELINE;
    e.objectID = 11;
    e.timeLine = timeLine;
    e.time = time;
    e.serial = ++serial;
    race->GetRaceStatus()->OnEvent(&e);
  }
  std::vector<std::string> lines = Paint(2, 0);
  auto has = [&](const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  auto at = [&](const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  // The section rows show the times of the events as they are, so the second is 21000 and not the
  // difference of 20000. The crossing of timeline 0 moves the car from lap -1 to lap 0, which the
  // row out of 3 counts from one. Timeline 2 has not been crossed and stays at 0.
  for (const char *line :
       {"Lap (car0): 0", "Timeline index: 2", "1st section time: 1000", "2nd section time: 21000",
        "Lap (of 3): 1", "Timelines: 3", "time at timeline0: 1000", "time at timeline1: 21000",
        "time at timeline2: 0", "Car in front: -", "Car in rear: -",
        "Draft influence at center: 0.000"})
    EXPECT_TRUE(has(line)) << line;
  // The expected names come from the race's own lookup functions, so the check follows the
  // session's actual type and state.
  EXPECT_TRUE(
      has(std::string("Session type: ") + RRace::GetSessionTypeName(race->GetSessionType())));
  EXPECT_TRUE(has(std::string("Session state: ") + RRace::GetStateName(race->GetState())));
  EXPECT_TRUE(has(std::string("Event type: ") + RRace::GetEventTypeName(race->GetEventType())));
  EXPECT_TRUE(has(std::string("Car0 info: ") + car_->GetShortName() + ", raceFlags ''"));
  EXPECT_LT(at("Lap (of 3): 1"), at("Timelines: 3"));
  // The track's sun and the atmosphere above the speed.
  EXPECT_LT(std::find_if(lines.begin(), lines.end(),
                         [](const std::string &l) { return l.rfind("Daytime: ", 0) == 0; }) -
                lines.begin(),
            at("Vel (km/h): 0.000"));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string &l) { return l.rfind("Wind: ", 0) == 0; }));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &l) {
    return l.rfind("Replay memory usage (Kb): ", 0) == 0;
  }));

  // A second coupe 25 m ahead on the lap.
  RCar *other = new RCar("coupe", 0);
  ASSERT_TRUE(other->Load());
  ASSERT_TRUE(m_->scene->AddCar(other));
  // Both pairs of distances put the second car ahead by 125 - 100 = 25, which gives the "25.00 m"
  // below. They must be set before SortPositions, which orders the cars for the Pos rows.
  car_->telemetry->longDistanceLap = 100, car_->telemetry->lapLength = 1000;
  other->telemetry->longDistanceLap = 125, other->telemetry->lapLength = 1000;
  car_->telemetry->longDistance = 100, other->telemetry->longDistance = 125;
  race->SortPositions();
  // The page speaks of the focus car, so the first coupe is named explicitly now that there are
  // two in the scene.
  m_->scene->SetFocusCar(car_);
  lines = Paint(2, 0);
  EXPECT_TRUE(has(std::string("Car in front: ") + other->carName.GetCString() + ", 25.00 m"));
  EXPECT_TRUE(has("Car in rear: -"));
  // The places by distance: the second coupe first.
  EXPECT_TRUE(has("Pos 0: car 1, distance 125.0, lap 0"));
  EXPECT_TRUE(has("Pos 1: car 0, distance 100.0, lap -1"));
}

// Page 8's AI sub-page with the coupe's own AI driver, driving or not.
TEST_F(StatsPagesTest, TheAIPageOfTheSampleCoupe) {
  Begin("stats.scale=1\n");
  auto *robot = dynamic_cast<RRobot *>(car_->robot);
  ASSERT_NE(robot, nullptr);
  // State, steering and throttle are set by hand and painted without a simulation step, so the
  // driver has no chance to overwrite them.
  robot->SetState(RRobot::RECOVER);
  robot->steering = 0.25f;
  robot->throttleBrake = -0.5f;
  auto *route = dynamic_cast<RRoute *>(car_->route);
  ASSERT_NE(route, nullptr) << "every car has a route";
  std::vector<std::string> lines = Paint(8, 1);
  // Three header lines, the title and 19 rows make 23. The copy below starts at the title and
  // takes 20 lines.
  ASSERT_GE(lines.size(), 23u);
  const std::vector<std::string> page(lines.begin() + 3, lines.begin() + 23);
  // A driver that has not driven yet: on line 0, the u it starts from
  // everywhere, no speed; a route with no waypoints.
  EXPECT_EQ(page, (std::vector<std::string>{
                      "8: Driveline 2/2",
                      "AI enabled: 0",
                      "AI state: recover",
                      std::string("AI substate: ") + RRobot::GetSubStateName(robot->GetSubState()),
                      "AI sector: 0",
                      "AI performance: 1.000",
                      "Last U: 0.400",
                      "Last Vel: 0.000",
                      "Current U: 0.400",
                      "Current Vel: 0.000",
                      "Future U: 0.400",
                      "Future Vel: 0.000",
                      F("Desired vel: %.3f", double(robot->GetSpeedTarget())),
                      "Desired steer: 0.250",
                      "Desired acc: -0.500",
                      "Nav wp To: -1",
                      "Nav wp from: -1",
                      "Nav wp prog: 1.000",
                      F("This car long. distance: %.3f", double(car_->telemetry->longDistance)),
                      "Is Pace car: 0"}));
  EXPECT_EQ(lines.size(), 23u) << "no pace car, and a car driven by a person sees no opponents";
  // Switching the AI on adds the three opponent rows at the end. The number -1 stands for no
  // opponent.
  car_->EnableAI();
  lines = Paint(8, 1);
  EXPECT_EQ(lines[4], "AI enabled: 1");
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"OppFront#: -1", "OppLeft#: -1", "OppRight#: -1"}))
      << "alone on the track";

  // The route's place: the waypoint it drives to, the one it came from and
  // how far between them, at the start, in the middle and at the end.
  struct Case {
    const char *what;
    std::deque<int32_t> waypoints;
    int32_t position;
    float progress;
    const char *to, *from, *prog;
  } cases[] = {
      {"at the first waypoint",
       {4, 9, 2},
       0,
       1.0f,
       "Nav wp To: 4",
       "Nav wp from: -1",
       "Nav wp prog: 1.000"},
      {"between two", {4, 9, 2}, 1, 0.25f, "Nav wp To: 9", "Nav wp from: 4", "Nav wp prog: 0.250"},
      {"on the last leg",
       {4, 9, 2},
       2,
       0.75f,
       "Nav wp To: 2",
       "Nav wp from: 9",
       "Nav wp prog: 0.750"},
      {"past the end", {4, 9}, 2, 1.0f, "Nav wp To: -1", "Nav wp from: 9", "Nav wp prog: 1.000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    route->waypoints = c.waypoints;
    route->position = c.position;
    route->progress = c.progress;
    lines = Paint(8, 1);
    ASSERT_GE(lines.size(), 21u);
    EXPECT_EQ(lines[18], c.to);
    EXPECT_EQ(lines[19], c.from);
    EXPECT_EQ(lines[20], c.prog);
  }
  route->waypoints.clear();
  route->position = 0;

  // Without a route its rows are left out and the page goes on.
  RRouteBase *own = car_->route;
  // The car's own route is put back right after the paint and before the checks, because a failing
  // ASSERT leaves the test and would leave the car without it.
  car_->route = nullptr;
  lines = Paint(8, 1);
  car_->route = own;
  ASSERT_GE(lines.size(), 19u);
  // With the three waypoint rows gone, the long. distance row moves up from index 21 to 18.
  EXPECT_EQ(lines[17], "Desired acc: -0.500");
  EXPECT_EQ(lines[18].rfind("This car long. distance: ", 0), 0u);
}

// The AI coupe driving up to a second coupe parked on its line: the line
// values are those of the lines it is on and aims at, and the parked car is
// the opponent in front, at the distance between the two.
TEST_F(StatsPagesTest, TheAIPageBehindAParkedCar) {
  Begin(
      "stats.scale=1\nai.pid_accelerate.proportional=-0.5\nai.pid_steering.proportional=15\n"
      "ai.line_adjust_distance=-100000\nrace.quickstart=1\nrace.laps=5\nenvironment.gravity=9.81\n"
      "environment.air_density=1.225\nassist.auto_shift=1\nassist.auto_clutch=1\ndbg_car.max_force="
      "20000\n");
  RCar *parked = new RCar("coupe", 0);
  ASSERT_TRUE(parked->Load());
  ASSERT_TRUE(m_->scene->AddCar(parked));
  car_->EnableAI();
  m_->StartRaceEvent();
  // The clock has to run from here on, because the race gets to its start lights by simulation
  // time.
  m_->Pause(false);
  // The lights go out as the race panel paints; no panel here, so the
  // race starts by hand once they are on.
  for (int t = 0; t < 20000 && RCTX->race.state != RRACE_START_LIGHTS; t += 10)
    host_->RunFor(10, 10);
  ASSERT_EQ(RCTX->race.state, RRACE_START_LIGHTS);
  RRace::GetCurrent()->OnRaceStarted();
  // Both on the same lane, the parked one 45 m ahead.
  RSplineRep *rep = m_->GetTrack()->GetSplineRep();
  const int count = rep->GetLineCount();
  ASSERT_GT(count, 40);
  DVector3 p, back;
  ASSERT_TRUE(rep->GetPosition(rep->GetLine(10)->distance + 1, 0.5f, &p, &back));
  car_->Warp({p, back}, false);
  ASSERT_TRUE(rep->GetPosition(rep->GetLine(10)->distance + 46, 0.5f, &p, &back));
  parked->Warp({p, back}, false);
  auto *robot = dynamic_cast<RRobot *>(car_->robot);
  ASSERT_NE(robot, nullptr);
  // A few lines on, so that it has aimed at more than one target line.
  for (int t = 0; t < 10000 && car_->GetTrackNode() < 13; t += 10) host_->RunFor(10, 10);
  host_->RunFor(10, 10); // the driver reads the line the step before put the car on
  ASSERT_EQ(robot->GetState(), RRobot::DRIVING);
  ASSERT_GE(car_->GetSpeed(), 3.0f) << "the AI drives off";
  m_->scene->SetFocusCar(car_);

  std::vector<std::string> lines = Paint(8, 1);
  // Returns what follows "label: " in the first line that begins so. "AI sector" turns "AI sector:
  // 13" into "13". The colon in the match keeps a label from matching a longer one. A missing row
  // is reported as a failure and gives an empty string.
  auto find = [&](const std::string &label) {
    for (const std::string &l : lines)
      if (l.rfind(label + ": ", 0) == 0) return l.substr(label.size() + 2);
    ADD_FAILURE() << "no line " << label;
    return std::string();
  };
  // std::stof throws on an empty string, so a missing row ends the test here instead of passing as
  // zero.
  auto number = [&](const std::string &label) { return std::stof(find(label)); };
  const int sector = std::stoi(find("AI sector"));
  EXPECT_EQ(sector, car_->GetTrackNode() % count) << "the line the car is on";
  EXPECT_GE(sector, 13);
  // The target line is two ahead: its racing u and speed.
  const int target = (sector + 2) % robot->GetLineCount();
  // The racing line's u is shifted by the driver's own offset before it is shown, while the speed
  // is shown as the line has it.
  EXPECT_EQ(find("Future U"), F("%.3f", double(robot->GetLineU(target) + robot->uOffset)));
  EXPECT_EQ(find("Future Vel"), F("%.3f", double(robot->GetLineVelocity(target))));
  // Adding count before the remainder keeps the index from going negative: from target 0 with 50
  // lines it gives 49.
  EXPECT_EQ(find("Last U"),
            F("%.3f", double(robot->GetLineU((target + count - 1) % count) + robot->uOffset)))
      << "the target line before";
  // The current point lies between the last and the future one.
  const float lastVel = number("Last Vel"), futureVel = number("Future Vel"),
              currentVel = number("Current Vel");
  // The values are read back from text with three decimals, so 0.001 is allowed for rounding. The
  // smaller and larger bounds are sorted first, since speed may rise or fall towards the target,
  // and u may go either way.
  EXPECT_GE(currentVel, std::min(lastVel, futureVel) - 0.001f);
  EXPECT_LE(currentVel, std::max(lastVel, futureVel) + 0.001f);
  const float lastU = number("Last U"), futureU = number("Future U"),
              currentU = number("Current U");
  EXPECT_GE(currentU, std::min(lastU, futureU) - 0.001f);
  EXPECT_LE(currentU, std::max(lastU, futureU) + 0.001f);

  EXPECT_EQ(find("OppFront#"), std::to_string(parked->index));
  EXPECT_EQ(find("OppLeft#"), "-1");
  EXPECT_EQ(find("OppRight#"), "-1");
  // The straight line between the two bodies. The distance along the track gets the wider
  // tolerance of 3 m below, as it is measured differently.
  const float gap = car_->body->position.DistanceTo(parked->body->position);
  EXPECT_NEAR(number("Opp. distance"), gap, 1.0f);
  EXPECT_NEAR(number("Opp. dlon"), gap, 3.0f) << "straight ahead along the track";
  EXPECT_LT(std::fabs(number("OppFront dlat")), 3.0f) << "in the same lane";
  // The relative speed is the car's own minus the opponent's, so it is positive while closing in.
  // That is also why the time to impact must be above zero.
  EXPECT_NEAR(number("Opp. relative vel"), car_->GetSpeed() - parked->GetSpeed(), 0.5f);
  EXPECT_EQ(find("Opp. velocity"), F("%.3f", double(parked->GetSpeed())));
  EXPECT_GT(number("Opp. time to impact"), 0);
  EXPECT_LT(number("Opp. time to impact"), 100);
  EXPECT_EQ(lines.back().rfind("Opp. time to impact: ", 0), 0u) << "the page's last line";

  // The parked car put beside it, a little behind: no car in front then,
  // and the side it is on (u grows from the left edge to the right one).
  struct Side {
    // Added to the middle u of 0.5: -0.3 puts the parked car at 0.2, on the left, and 0.3 at 0.8,
    // on the right. The "1" is the index of the parked car, the second one added.
    float du;
    const char *left, *right;
  } sides[] = {{-0.3f, "1", "-1"}, {0.3f, "-1", "1"}};
  for (const Side &side : sides) {
    SCOPED_TRACE(side.du);
    const int node = car_->GetTrackNode();
    // Where its front wheel is along the track, and 3 m behind that.
    const float at =
        rep->GetLine(node)->distance + car_->wheel[0]->surfaceInfo.v * rep->GetLine(node)->segment;
    ASSERT_TRUE(rep->GetPosition(at - 3, 0.5f + side.du, &p, &back));
    parked->Warp({p, back}, false);
    // One more step lets the driver look for opponents again. Without it the page would still show
    // the car in front.
    host_->RunFor(10, 10);
    lines = Paint(8, 1);
    EXPECT_EQ(find("OppFront#"), "-1");
    EXPECT_EQ(find("OppLeft#"), side.left);
    EXPECT_EQ(find("OppRight#"), side.right);
    EXPECT_EQ(lines.back(), std::string("OppRight#: ") + side.right) << "no front opponent's rows";
  }
}

// Page 5: the network's lines, then on the second sub-page the scene's
// ghosts that exist.
TEST_F(StatsPagesTest, NetworkAndGhostPages) {
  Begin("stats.scale=1\n");
  std::vector<std::string> lines = Paint(5, 0);
  auto has = [&](const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[3], "5: Network 1/2");
  EXPECT_TRUE(has("IsServer: 0"));
  EXPECT_TRUE(has("Cars: 1"));
  char car[512];
  snprintf(car, sizeof car,
           "Car0: client -1, objID %d, car %s, grid -1, isAI 0, isNetwrk 0, isPace 0, isFin 0, "
           "drvr <no driver>, "
           "cid <no_cid>, level 0, isTraf 0, hidden 0, setup '', dist 0.0",
           car_->objectID, car_->GetShortName());
  EXPECT_TRUE(has(car)) << car;

  RScene *scene = m_->scene;
  // The scene holds its ghosts by bare pointer, so the old one is deleted before the new one takes
  // its place. The new one is left to the scene.
  delete scene->recordGhost;
  scene->recordGhost = new RGhost;
  RGhostKey key{};
  // Seven empty keys, numbered 0 to 6, give the row "Ghost record keys: 7".
  for (int i = 0; i < 7; i++) scene->recordGhost->RecordByKey(i, key);
  delete scene->playbackGhost;
  // Cleared after the delete so that the scene is not left with a dangling pointer. A ghost that
  // is null has no rows, so just the recorded one shows up in the list below.
  scene->playbackGhost = nullptr;
  delete scene->bestOfHeatGhost;
  scene->bestOfHeatGhost = nullptr;
  lines = Paint(5, 1);
  const std::vector<std::string> ghosts(lines.begin() + 4, lines.end());
  EXPECT_EQ(ghosts, (std::vector<std::string>{
                        "Ghost details (if enabled): ", "Ghost record visible: 1",
                        "Ghost record last fetched time: 0", "Ghost record keys: 7"}));
}

TEST_F(StatsPagesTest, ProfilePageFromTheManager) {
  Begin("stats.scale=1\nrenderer.desired_fps=25\n");
  std::vector<std::string> lines = Paint(6, 0);
  ASSERT_GT(lines.size(), 20u);
  EXPECT_EQ(lines[3], "6: Profile 1/2");
  EXPECT_EQ(lines[4].rfind("CPU% physics: ", 0), 0u);
  EXPECT_EQ(lines[13].rfind("CPU% controls: ", 0), 0u);
  EXPECT_EQ(lines[17].rfind("CPU% other: ", 0), 0u);
  EXPECT_EQ(lines[18].rfind("Main thread core: ", 0), 0u);
  EXPECT_EQ(lines[19], "Physics thread core: - (same as main thread; physics.async=0)");
  // The range is written straight into the manager, and painting shows it without running a frame
  // that could widen it.
  m_->lowestFps = 12.5f, m_->highestFps = 60;
  lines = Paint(6, 0);
  auto has = [&](const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("Min FPS: 12.500"));
  EXPECT_TRUE(has("Max FPS: 60.000"));
  EXPECT_TRUE(has("Track: oval"));
  DVector3 from;
  RCTX->scene->GetCamera()->GetFrom(from);
  char camera[128];
  snprintf(camera, sizeof camera, "Camera pos: %.3f %.3f %.3f", double(from.x), double(from.y),
           double(from.z));
  // A camera row that is absent would give the end of the lines, which is not before the track's
  // row, so this checks presence as well as order.
  EXPECT_LT(std::find(lines.begin(), lines.end(), camera),
            std::find(lines.begin(), lines.end(), "Track: oval"));
  RDebugStatsKey(0x40046); // Ctrl+F: frame rate shown, its range starts again
  EXPECT_EQ(m_->lowestFps, 0.0f);
  EXPECT_EQ(m_->highestFps, 0.0f);
  EXPECT_TRUE(has("Track racing class: 0 (Circuit)"));

  // The renderer's counts of what it drew, before the frame rates.
  auto *renderer = dynamic_cast<WorldRenderer *>(RCTX->scene->GetRenderer());
  ASSERT_NE(renderer, nullptr);
  // The counts object is asked for explicitly and must exist before the numbers can be written
  // into it.
  renderer->CreateStatistics();
  WorldRenderStats *counts = renderer->GetStatistics();
  ASSERT_NE(counts, nullptr);
  // Three indices make a triangle, so 3000 show as 1000. The blocks drawn are the opaque and the
  // transparent ones together, 5 + 2 = 7.
  counts->indices = 3000, counts->drawCalls = 17, counts->oneBlocks = 5, counts->blendedBlocks = 2;
  lines = Paint(6, 0);
  const auto drawn = std::find(lines.begin(), lines.end(), "Renderer: triangles drawn: 1000");
  ASSERT_NE(drawn, lines.end());
  // Makes sure that the five rows after the match exist before they are indexed.
  ASSERT_LT(drawn + 5, lines.end());
  EXPECT_EQ(drawn[1].rfind("Renderer: % tris visible: ", 0), 0u) << drawn[1];
  EXPECT_EQ(drawn[2], "Renderer OpenGL draw calls: 17");
  EXPECT_EQ(drawn[3], "Renderer blocks drawn: 7");
  EXPECT_EQ(drawn[4], "Renderer blocks: opaque: 5");
  EXPECT_EQ(drawn[5], "Renderer blocks: transparent: 2");
  // The lowest rate prints as 0.000 because Ctrl+F above has reset the range.
  EXPECT_LT(drawn, std::find(lines.begin(), lines.end(), "Min FPS: 0.000"));
  // The frame throttler after them: its target from the settings and the
  // detail level it has come to.
  RCTX->scene->GetDetail()->SetDetail(0.75f);
  lines = Paint(6, 0);
  const auto throttler = std::find(lines.begin(), lines.end(), "Renderer blocks: transparent: 2");
  ASSERT_LT(throttler + 2, lines.end());
  EXPECT_EQ(throttler[1], "Renderer desired FPS: 25");
  EXPECT_EQ(throttler[2], "Renderer throttler detail: 0.750");

  // Without the vendor's counter library the second sub-page says how to get it.
  lines = Paint(6, 1);
  const auto title = std::find(lines.begin(), lines.end(), "6: Profile 2/2");
  ASSERT_NE(title, lines.end());
  // The title and three rows, with nothing after them.
  ASSERT_EQ(lines.end() - title, 4);
  EXPECT_EQ(title[1], "nVidia PerfSDK active: 0");
  EXPECT_EQ(title[2], "(for nVidia performance counters to work, install PerfSDK)");
  EXPECT_EQ(title[3], "(and make sure to turn instrumentation on in the tray)");
}

TEST_F(StatsPagesTest, TyrePagesOfACarAtRest) {
  Begin("stats.scale=1\n");
  std::vector<std::string> lines = Paint(1, 0);
  auto has = [&](const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  ASSERT_GT(lines.size(), 8u);
  EXPECT_EQ(lines[4].rfind("Grip0: ", 0), 0u);
  // Index 8 follows the four grip rows of wheels 0 to 3 at 4 to 7. Wheels 0 and 1 are the front
  // pair.
  EXPECT_EQ(lines[8],
            "Front average grip: " + F("%.3f", 0.5 * (car_->wheel[0]->GetUsedFriction() +
                                                      car_->wheel[1]->GetUsedFriction())));
  EXPECT_TRUE(has("Front grip vs. rear grip: 0.000")) << "no rear grip in use at rest";
  EXPECT_TRUE(has(F("Load3: %.3f", double(car_->wheel[3]->load))));
  EXPECT_TRUE(has(F("Brakedisc temp3: %.2f", double(car_->wheel[3]->brakeTemp))));
  EXPECT_TRUE(has("Force feedback saturating (20Nm limit): -"));
  lines = Paint(1, 1);
  EXPECT_EQ(lines[3], "1: Tires 2/2");
  // 57.29578 is 180 divided by pi and turns radians into degrees: 0.01745 gives 1.00.
  EXPECT_TRUE(has(F("Camber0: %.2f deg", double(car_->wheel[0]->camberAngle * 57.29578f))));
  EXPECT_TRUE(has("F-long %max 3: 0.000"));
}

TEST_F(StatsPagesTest, ControlsPageWithTheShippedKeyboard) {
  Begin("stats.scale=1\n");
  std::vector<std::string> lines = Paint(4, 0);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[4], std::string("Car name: ") + car_->GetShortName());
  EXPECT_EQ(lines[5].rfind("Safety: ", 0), 0u);
  EXPECT_EQ(lines[5].back(), ')') << "the safety flags in decimal close the line";
  EXPECT_EQ(lines[6].rfind("Controller ", 0), 0u) << "the shipped keyboard";
  auto has = [&](const std::string &line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // Matches the beginning of a line, for rows whose values are not fixed and for checking that a
  // kind of row is absent altogether.
  auto starts = [&](const std::string &head) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string &l) { return l.rfind(head, 0) == 0; });
  };
  EXPECT_TRUE(starts("Ctl throttle ("));
  EXPECT_TRUE(has("Actual throttle%: 0.000"));
  EXPECT_TRUE(has("Throttle allowed: 0")) << "the race waits for cars";
  EXPECT_TRUE(has("Clutch allowed: 0"));
  EXPECT_TRUE(has("PMD enabled: 0")) << "no board";
  EXPECT_TRUE(has("ABS active: 0")) << "standing, nothing to release";
  EXPECT_FALSE(starts("Monitor controller")) << "the keyboard alone";
  // Setting the race's state by hand is enough to turn the three permissions to 1; the page works
  // them out again on the next paint.
  RCTX->race.state = RRACE_RUNNING;
  lines = Paint(4, 0);
  EXPECT_TRUE(has("Throttle allowed: 1"));
  EXPECT_TRUE(has("Clutch allowed: 1"));
  EXPECT_TRUE(has("Motion allowed: 1"));

  // The acting assists, and the car camera's offset in the car camera mode.
  car_->engine->tcActive = 1;
  car_->aslBraking = 1;
  car_->brakeLightHold = 1; // the anti-lock brakes holding the brakes off
  m_->scene->SetCamMode(RScene::CAM_CAR, -1, 0);
  // The offset row belongs to the selected car camera, so camera 1 is selected before its offset
  // is changed.
  m_->scene->SelectCamera(1);
  ASSERT_NE(car_->camera[1], nullptr);
  car_->camera[1]->offset = DVector3(0.5f, 1.25f, -4);
  lines = Paint(4, 0);
  EXPECT_TRUE(has("TC active: 1"));
  EXPECT_TRUE(has("ASL active: 1"));
  const auto abs = std::find(lines.begin(), lines.end(), "ABS active: 1");
  ASSERT_NE(abs, lines.end());
  // Looks at the line just before the match. That is never before the first line, because the
  // header and the title come ahead of it.
  EXPECT_EQ(abs[-1].rfind("ABS enabled: ", 0), 0u) << "right after the ABS flag";
  car_->brakeLightHold = 0;
  // The row's text itself ends in a line break, so the expected string must have it too.
  EXPECT_TRUE(has("Camera offset: 0.50 1.25 -4.00\n"));
  m_->scene->SetCamMode(RScene::CAM_TRACK, -1, 0);
  lines = Paint(4, 0);
  EXPECT_FALSE(starts("Camera offset")) << "only in the car camera mode";
}

// A controls file with a screen monitor: its projection on the last line.
TEST_F(StatsPagesTest, ControlsPageWithAMonitorController) {
  // The file has to be in place before Begin, whose settings name it as the controls file.
  host_->WriteFile(
      "data/controls/screen.ini",
      RInfoText("controllers.keyboard.enable=1\ncontrollers.screen_monitor.project_down=0.25\n"
                "controllers.screen_monitor.project_up=0.75\n"));
  Begin("stats.scale=1\nini.controls=screen.ini\n");
  const std::vector<std::string> lines = Paint(4, 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Monitor controller: down 0.25 - up 0.75");
}

TEST_F(StatsPagesTest, NoFocusCarNoLinesAndScaleZeroKeepsOneLine) {
  Begin("");
  m_->scene->SetFocusCar(nullptr);
  // Without a focus car the header disappears too, not just the page's rows.
  EXPECT_TRUE(Paint(7, 0).empty());
  m_->scene->SetFocusCar(car_);
  std::vector<std::string> lines = Paint(7, 0);
  ASSERT_GT(lines.size(), 5u);
  EXPECT_EQ(RDebugGetStatsLine(0)->y, RDebugGetStatsLine(4)->y + 10)
      << "only the fixed 10 pixels move it";
}

} // namespace
