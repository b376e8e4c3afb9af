// The environment (rain or snow, grip caps, the rain curve's period,
// lightning with its thunder, wind), the time-of-day curves with their
// fall-back folder, the sun (its direction from the solar position, HHMM
// times, the fast clock, the day-night ramp over a race, the curves
// lighting the scene, visibility, the flare's pictures read back, its fourth
// colour) and a shipped track's look applied without a word.
#include "engine/car/raudioset.h"
#include "engine/car/rcar.h"
#include "engine/core/raudioproducer.h"
#include "engine/core/rtime.h"
#include "engine/manager/renv.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rsun.h"
#include "engine/manager/rtod.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rinfotext.h"
#include "engine/track/rtrack.h"
#include "kzm/gl/dglobal.h"
#include "kzm/math/worldwind.h"
#include "platform/gl/pgl.h"
#include "vaska/sun/psolarposition.h"
#include "vaska/toolkit/pthunder.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qsamplechannel.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qstring.h"
#include "world/nodes/worldparticleinfluence.h"
#include "world/nodes/worldrainnode.h"
#include "world/scene/worldenvironment.h"
#include "world/scene/worldscene.h"

#include <cmath>
#include <string>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

// Each test starts the host itself through StartWith, since the settings differ from test to test
// and are written before Start. m_ and env_ are null until then.
class WeatherTest : public EngineManagerTest {
protected:
  void StartWith(const std::string &settings) {
    host_->WriteSettings(settings);
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
    env_ = m_->GetEnvironment();
    ASSERT_NE(env_, nullptr);
  }
  // Moves the clock by the difference, which may be negative: going from 1200000 to 0 adds
  // -1200000.
  void SetSimTime(int ms) { m_->time->AddSimTime(ms - m_->time->GetSimTime()); }
  // Writes a curve file with its points numbered from point0 in the order given. xmax is stated
  // apart from the points, because it sets the range (seconds for rain, hours for the time of day)
  // whatever the last point's x is.
  void WriteCurve(const std::string &relative, float xmax,
                  std::initializer_list<std::pair<float, float>> points) {
    std::string s = "curve\n{\n  xmin=0\n  xmax=" + std::to_string(xmax) +
                    "\n  points=" + std::to_string(points.size()) + "\n";
    int i = 0;
    for (auto &p : points)
      s += "  point" + std::to_string(i++) + "\n  {\n    x=" + std::to_string(p.first) +
           "\n    y=" + std::to_string(p.second) + "\n  }\n";
    host_->WriteFile(relative, s + "}\n");
  }
  WorldEnvironment *Atmosphere() const { return m_->worldScene->GetEnvironment(); }

  RManager *m_ = nullptr;
  Renv *env_ = nullptr;
};

TEST_F(WeatherTest, RainAndSnowExcludeEachOtherAndAmountsAreClamped) {
  StartWith("");
  env_->SetRain(0.3f);
  env_->SetSnow(0.5f);
  EXPECT_EQ(env_->GetSnow(), 0.5f);
  EXPECT_EQ(env_->GetRain(), 0);
  // The copy in RCTX has to follow each change, here and for the clamped rain below.
  EXPECT_EQ(RCTX->env.snow, 0.5f);
  env_->SetRain(0); // also stops the snow
  EXPECT_EQ(env_->GetSnow(), 0);
  EXPECT_EQ(env_->GetRain(), 0);
  env_->SetRain(0.3f);
  env_->SetSnow(0); // leaves the rain
  EXPECT_EQ(env_->GetRain(), 0.3f);
  // 1.7 is cut to 1 before it is passed on, so RCTX and the rain node get the clamped amount too.
  // Thunder of -2 likewise reaches its generator as 0.
  env_->SetRain(1.7f);
  EXPECT_EQ(env_->GetRain(), 1);
  EXPECT_EQ(RCTX->env.rain, 1);
  ASSERT_NE(m_->rainNode, nullptr);
  EXPECT_EQ(m_->rainNode->GetAmount(), 1);
  env_->SetThunder(-2);
  EXPECT_EQ(env_->GetThunder(), 0);
  EXPECT_EQ(env_->GetThunderGenerator()->GetStrength(), 0);
}

TEST_F(WeatherTest, GripFactorsAreCappedWithAWarning) {
  StartWith("environment.gravity=9.81\n");
  EXPECT_EQ(RCTX->env.gravity, 9.81f);
  struct {
    const char *key;
    float value, expected;
    const char *warning;
  } cases[] = {
      {"environment.rain.grip_factor", 1.4f, 1,
       "environment.rain.grip_factor (1.40) is too high (maximum=1); capped"},
      {"environment.rain.grip_factor", -0.1f, 0,
       "environment.rain.grip_factor (-0.10) is too low (minimum=0); capped"},
      {"environment.snow.grip_factor", 2, 1,
       "environment.snow.grip_factor (2.00) is too high (maximum=1); capped"},
      {"environment.snow.grip_factor", 0.6f, 0.6f, nullptr},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.warning ? c.warning : c.key);
    m_->info->SetFloat(c.key, c.value);
    // Created after the value is set and anew for each row, so it counts what this LoadSettings
    // reports.
    Problems problems;
    env_->LoadSettings();
    bool rain = std::string(c.key).find("rain") != std::string::npos;
    EXPECT_NEAR(rain ? env_->GetRainGripFactor() : env_->GetSnowGripFactor(), c.expected, 1e-6);
    EXPECT_NEAR(rain ? RCTX->env.rainGrip : RCTX->env.snowGrip, c.expected, 1e-6);
    if (c.warning)
      EXPECT_TRUE(problems.contains(c.warning)) << problems.all();
    else
      EXPECT_EQ(problems.count(), 0u) << problems.all();
    // Back to a value within range, because LoadSettings reads both keys each time. A rain factor
    // left at -0.1 would warn again in the last row, which expects no problem at all.
    m_->info->SetFloat(c.key, 1);
  }
}

TEST_F(WeatherTest, TheRainCurveRepeatsOverItsXRangeInSimulatedSeconds) {
  StartWith("");
  // A triangle: dry at 0 s, full rain at 300 s, dry again at 600 s.
  WriteCurve("data/tracks/wet/rain.crv", 600, {{0, 0}, {300, 1}, {600, 0}});
  env_->LoadRainCurve("data/tracks/wet/rain.crv");
  struct {
    int ms;
    float rain;
  } cases[] = {{0, 0}, {150000, 0.5f}, {300999, 1}, {900000, 1}, {1050000, 0.5f}, {1200000, 0}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.ms);
    SetSimTime(c.ms);
    env_->Update();
    EXPECT_NEAR(env_->GetRain(), c.rain, 1e-5);
  }
  // Under a second of range: no period, the value at 0 every frame.
  WriteCurve("data/tracks/wet/short.crv", 0.5f, {{0, 0.7f}, {0.5f, 0.2f}});
  env_->LoadRainCurve("data/tracks/wet/short.crv");
  // Each time yields the first point's 0.7; the 0.2 at the end of the range is not reached.
  for (int ms : {0, 5000, 123456}) {
    SetSimTime(ms);
    env_->Update();
    EXPECT_NEAR(env_->GetRain(), 0.7f, 1e-5);
  }
}

TEST_F(WeatherTest, ALightningSeriesFlashesAndPlaysTheThunderOfItsStrikeCount) {
  StartWith("audio.enable=1\n");
  // Without thunder the generator never starts a series.
  for (int i = 0; i < 20000; i++) env_->UpdateThunder();
  EXPECT_EQ(env_->GetThunderGenerator()->GetFlashIntensity(), 0);
  env_->SetThunder(1);
  // Counted from the moment thunder is switched on. That at least 7000 steps are still needed
  // shows that the 20000 updates without thunder did not use up the pause.
  int steps = 0;
  // The bound ends the loop if no series ever starts, and the ASSERT below then fails instead of
  // the test hanging.
  while (env_->GetThunderGenerator()->GetFlashIntensity() == 0 && steps < 20000) {
    env_->UpdateThunder();
    steps++;
  }
  ASSERT_GT(env_->GetThunderGenerator()->GetFlashIntensity(), 0);
  EXPECT_GE(steps, 7000);                                 // the pause before a series
  // Read before the next update, while it still holds the full count of the series. The count
  // picks the sound: three strikes play sound 2, and the others stay silent.
  int strikes = env_->GetThunderGenerator()->strikesLeft; // the series just begun
  // UpdateThunder has begun the series but sounds nothing; that is left to Update.
  for (int n = 0; n < Renv::THUNDER_SOUNDS; n++)
    EXPECT_FALSE(env_->GetThunderSound(n)->GetChannel()->IsActive());
  env_->Update(); // the frame sounds it
  for (int n = 0; n < Renv::THUNDER_SOUNDS; n++) {
    SCOPED_TRACE(n);
    EXPECT_EQ(env_->GetThunderSound(n)->GetChannel()->IsActive(), n == strikes - 1);
  }
}

TEST_F(WeatherTest, LightningBrightensTheWholeOutputByItsFlash) {
  StartWith("resolution.width=320\nresolution.height=240\n");
  // The GL calls below are the test's own and go to the current context, so the canvas is selected
  // first.
  host_->GetApp()->GetShell()->GetCanvas()->Select();
  // The grey is the flash times 255. 0.5 gives 127.5, and the tolerance of 1 takes either
  // rounding; 0.005 gives about 1.3, which may show as 0 or 1.
  struct {
    float flash;
    int grey;
  } cases[] = {{0.5f, 128}, {0.005f, 0}, {1, 255}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.flash);
    glViewport(0, 0, m_->windowWidth, m_->windowHeight);
    // Black before each flash, so the pixel read is the flash alone and not what the last row
    // left.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    env_->GetThunderGenerator()->SetForcedIntensity(c.flash);
    env_->PaintLightning();
    // Both edges and the middle, to see that the flash spans the full width. Red equal to blue
    // shows that it has no tint.
    for (int x : {1, m_->windowWidth / 2, m_->windowWidth - 2}) {
      unsigned char pixel[4] = {};
      glReadPixels(x, m_->windowHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
      EXPECT_NEAR(pixel[0], c.grey, 1);
      EXPECT_EQ(pixel[0], pixel[2]);
    }
  }
  // Leaves ordinary alpha blending set for whatever draws next in this context.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(WeatherTest, WindComesUnlessPowerAndVarianceAreBothZero) {
  StartWith("");
  // The order counts: the second row has to take away the wind of the first, and the third brings
  // one back. An empty file gives the default power of 2, and a variance alone is enough for a
  // wind whose power is 0.
  struct {
    const char *lines;
    bool wind;
    float power;
  } cases[] = {{"env.wind.power=0\nenv.wind.power_variance=0.2\n", true, 0},
               {"env.wind.power=0\nenv.wind.power_variance=0\n", false, 0},
               {"", true, 2}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.lines);
    host_->WriteFile("special.ini", RInfoText(c.lines));
    QInfo special(host_->Path("special.ini").c_str());
    env_->LoadWind(&special);
    WorldWind *wind = Atmosphere()->wind;
    EXPECT_EQ(wind != nullptr, c.wind);
    // The environment and the global current wind must agree, also when both are null; a global
    // left behind would point at the wind of the previous row.
    EXPECT_EQ(WorldGetCurrentWind(), wind);
    if (wind) {
      EXPECT_EQ(wind->GetPower(), c.power);
      // None of the rows gives a direction, so this is the default, along +x.
      EXPECT_NEAR(wind->GetDirection().x, 1, 1e-6);
    }
  }
}

TEST_F(WeatherTest, TimeOfDayCurvesComeFromTheTrackElseTheShippedFolder) {
  StartWith("");
  // The same value at both ends, so the lookup gives 0.25 at any hour and differences between
  // table entries play no part.
  WriteCurve("data/tracks/dusk/tod/night.crv", 24, {{0, 0.25f}, {24, 0.25f}});
  RTOD *tod = m_->timeOfDay;
  ASSERT_NE(tod, nullptr);
  {
    // The inner scope ends this collection before the failing load further down starts its own
    // count.
    Problems problems;
    tod->LoadBatch("data/tracks/dusk/tod", "data/renderer/tod");
    EXPECT_EQ(problems.count(), 0u) << problems.all();
  }
  EXPECT_NEAR(tod->GetValue(RTOD::NIGHT, 12), 0.25f, 1e-6); // the track's own
  // Shipped, through a table of 50 entries over the day.
  EXPECT_NEAR(tod->GetValue(RTOD::EXPOSURE, 12), 2.0f, 0.03f);
  EXPECT_NEAR(tod->GetValue(RTOD::SUN_INTENSITY, 12), 20, 0.6f);
  // Neither folder: a warning naming the last path tried, and zeros.
  Problems problems;
  // The fall-back is now a folder without curves of its own, while night.crv is still found in the
  // first one. So the night keeps its value and the missing curves each have to warn.
  tod->LoadBatch("data/tracks/dusk/tod", "data/tracks/dusk");
  EXPECT_TRUE(problems.contains("RTOD:LoadCurve: can't find 'data/tracks/dusk/mie.crv'"))
      << problems.all();
  EXPECT_EQ(problems.count(), 12u);
  // A curve that is not found reads as 0, not as the shipped one the first batch had loaded.
  EXPECT_EQ(tod->GetValue(RTOD::MIE, 12), 0);
  EXPECT_NEAR(tod->GetValue(RTOD::NIGHT, 3), 0.25f, 1e-6);
}

TEST_F(WeatherTest, TheSunPointsWhereTheSolarPositionSays) {
  StartWith("");
  RSun sun;
  sun.year = 2008, sun.month = 7, sun.day = 20;
  sun.latitude = 52, sun.longitude = 5, sun.timeZone = 1;
  // Seconds since midnight: 14:30, 07:05 and 01:00.
  for (int t : {52200, 25500, 3600}) {
    SCOPED_TRACE(t);
    // The end of each round leaves the offset at 90, so it is cleared before the plain direction
    // is checked.
    sun.azimuthOffset = 0;
    sun.SetTimeOfDay(t, false);
    PSolarPositionData spa{};
    spa.year = 2008, spa.month = 7, spa.day = 20;
    spa.hour = t / 3600, spa.minute = t % 3600 / 60, spa.second = t % 60;
    spa.timeZone = 1, spa.longitude = 5, spa.latitude = 52;
    spa.pressure = 1030, spa.temperature = 10;
    // ZA asks for zenith and azimuth alone, so the fields for the other results can stay zero. A
    // return of 0 means that the input was in range.
    spa.function = PSolarPositionData::ZA;
    ASSERT_EQ(PCalculateSolarPosition(&spa), 0);
    // The zenith angle is measured from straight up and the azimuth from north towards east. A
    // zenith of 0 would give (0, 1, 0), and an azimuth of 90 degrees points along +x.
    double z = spa.zenith * M_PI / 180, a = spa.azimuth * M_PI / 180;
    const DVector3 &d = sun.GetDirection();
    EXPECT_NEAR(d.x, std::sin(z) * std::sin(a), 1e-5);  // east
    EXPECT_NEAR(d.y, std::cos(z), 1e-5);                // up
    EXPECT_NEAR(d.z, -std::sin(z) * std::cos(a), 1e-5); // north is -z
    // The azimuth offset turns it about the vertical.
    sun.azimuthOffset = 90;
    // The offset takes effect when the direction is next computed, hence the second call with the
    // same time. Adding 90 degrees turns sin(a) into cos(a) and -cos(a) into sin(a), which is what
    // the two checks expect.
    sun.SetTimeOfDay(t, false);
    EXPECT_NEAR(sun.GetDirection().x, std::sin(z) * std::cos(a), 1e-5);
    EXPECT_NEAR(sun.GetDirection().z, std::sin(z) * std::sin(a), 1e-5);
  }
  // A July afternoon in the Netherlands: high in the south-west; 01:00 below the horizon.
  sun.azimuthOffset = 0;
  sun.SetTimeOfDay(52200, false);
  EXPECT_GT(sun.GetDirection().y, 0.6f);
  EXPECT_LT(sun.GetDirection().x, 0);
  EXPECT_GT(sun.GetDirection().z, 0);
  sun.SetTimeOfDay(3600, false);
  EXPECT_LT(sun.GetDirection().y, 0);
}

TEST_F(WeatherTest, HHMMTimesAndTimesOutOfTheDay) {
  StartWith("");
  // Hours times 3600 plus minutes times 60, with no limit on the minutes: "1275" is 43200 + 4500 =
  // 47700, or 13:15. The leading zero of "0705" does not make it octal.
  struct {
    const char *text;
    int seconds;
  } cases[] = {{"1430", 52200}, {"0000", 0}, {"1275", 47700}, {"0705", 25500}, {"2359", 86340}};
  for (auto &c : cases) EXPECT_EQ(RSun::ParseHHMM(c.text), c.seconds) << c.text;
  RSun sun;
  Problems problems;
  sun.SetTimeHHMM("1430");
  EXPECT_EQ(sun.GetTimeOfDay(), 52200);
  qstring text;
  sun.GetTimeString(text);
  EXPECT_STREQ(text.GetCString(), "14:30:00");
  // 86399 is the last second of the day and passes without a word; 86400 is the first to be
  // reported.
  sun.SetTimeOfDay(86399, false);
  EXPECT_EQ(problems.count(), 0u);
  sun.SetTimeOfDay(86400, false);
  EXPECT_TRUE(problems.contains("RSun:SetTimeOfDay() invalid t (86400)"));
  sun.SetTimeOfDay(-1, false);
  EXPECT_TRUE(problems.contains("RSun:SetTimeOfDay() invalid t (-1)"));
  EXPECT_EQ(sun.GetTimeOfDay(), -1); // used as given
  EXPECT_EQ(problems.count(), 2u);
}

TEST_F(WeatherTest, TheFastClockRunsTheDayAtItsFactor) {
  StartWith("fx.sun.fast_time_factor=60\nfx.sun.time_of_day=1200\n");
  RSun sun;
  // The setting is read as HHMM, so 1200 is noon.
  EXPECT_EQ(sun.GetTimeOfDay(), 43200);
  ASSERT_NE(sun.GetFastClock(), nullptr);
  // Ten real seconds at a factor of 60 are 600 seconds of the day: 43200 + 600 = 43800.
  RTestHost::Advance(10000);
  sun.HandleTimeOfDay();
  EXPECT_EQ(sun.GetTimeOfDay(), 43800); // 12:10
  // A new time restarts the clock from there.
  sun.SetTimeHHMM("2359");
  RTestHost::Advance(2000);
  sun.HandleTimeOfDay();
  // Two real seconds add 120, and 86460 wraps past midnight to 60.
  EXPECT_EQ(sun.GetTimeOfDay(), (86340 + 120) % 86400);
  sun.StopFastClock();
  RTestHost::Advance(2000);
  sun.HandleTimeOfDay();
  // With the clock stopped, two more seconds leave the time where it was.
  EXPECT_EQ(sun.GetTimeOfDay(), 60);
}

TEST_F(WeatherTest, FastTimeWithoutAFactorHoldsMidnight) {
  StartWith("fx.sun.fast_time=1\nfx.sun.time_of_day=1200\n");
  RSun sun;
  RTestHost::Advance(5000);
  sun.HandleTimeOfDay();
  // The noon from the settings gives way to 0, and the five seconds that passed add nothing.
  EXPECT_EQ(sun.GetTimeOfDay(), 0);
}

TEST_F(WeatherTest, TheDayNightRampMovesTheTimeOverARace) {
  StartWith("fx.sun.day_night_ramp=1\n");
  RSun sun;
  // A reference to the values shared through RCTX, filled by hand here so that no race has to run.
  // They are reset at the end of the test, or the running session would stay behind in them.
  RRaceValues &race = RCTX->race;
  race.state = RRACE_RUNNING;
  race.sessionType = 0;
  race.sessionMaxTime = 30 * 60000;
  // The time goes from 14:00 (50400) to 22:00 (79200). In this race of 30 minutes it still stands
  // at minute 9 and is done by minute 21; minute 15 is halfway between, so 50400 + 14400 = 64800,
  // or 18:00.
  struct {
    int minute, seconds;
  } cases[] = {{0, 50400}, {9, 50400}, {15, 64800}, {21, 79200}, {30, 79200}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.minute);
    race.sessionTime = c.minute * 60000;
    sun.HandleTimeOfDay();
    EXPECT_EQ(sun.GetTimeOfDay(), c.seconds);
  }
  // Outside a running race session the time stays.
  race.sessionType = 1;
  // At the start of a race the ramp would go back to 50400, so a time still at 79200 shows that it
  // did not run.
  race.sessionTime = 0;
  sun.HandleTimeOfDay();
  EXPECT_EQ(sun.GetTimeOfDay(), 79200);
  race = RRaceValues{};
}

TEST_F(WeatherTest, TheCurvesLightTheSceneAtTheTimeOfDay) {
  StartWith("ini.auto_lights=1\n");
  // No curves are written for this track name, so they come from the shipped folder.
  m_->timeOfDay->LoadBatch("data/tracks/none/tod", "data/renderer/tod");
  RSun sun;
  // Setting the time is enough to light the scene; no frame has to run in between.
  sun.SetTimeOfDay(2 * 3600, false);
  EXPECT_EQ(Atmosphere()->night, 1);
  EXPECT_EQ(Atmosphere()->sunIntensity, 0);
  sun.SetTimeOfDay(12 * 3600, false);
  EXPECT_EQ(Atmosphere()->night, 0);
  EXPECT_NEAR(Atmosphere()->sunIntensity, 20, 0.6f);
  EXPECT_NEAR(Atmosphere()->exposure, 2, 0.03f);
  EXPECT_NEAR(m_->worldScene->GetSun()->ambient[2], 0.5f, 1e-3);
  EXPECT_NEAR(sun.diffuse[0], 1, 1e-3);
  // The specular colour takes over the diffuse one.
  EXPECT_EQ(sun.specular[1], sun.diffuse[1]);
}

TEST_F(WeatherTest, TheSunIsSeenOnlyAboveTheHorizonAndAheadAndItsFlareFollowsSlowly) {
  StartWith("");
  RSun sun;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // 45 degrees to each side of the view axis, so every direction in the table with z = -1 lies on
  // the screen.
  glFrustum(-1, 1, -1, 1, 1, 10000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity(); // looking down -z
  // Behind the viewer the sun is hidden however high it stands. The third row would be on the
  // screen, so it is the horizon that hides it.
  struct {
    DVector3 direction;
    bool visible;
  } cases[] = {{{0, 0.3f, -1}, true},
               {{0, 0.3f, 1}, false},
               {{0, -0.34f, -1}, false},
               {{0.2f, 0.1f, -1}, true}};
  for (auto &c : cases) {
    sun.SetDirection(c.direction.x, c.direction.y, c.direction.z);
    sun.TestVisibility();
    EXPECT_EQ(sun.IsVisible(), c.visible)
        << c.direction.x << " " << c.direction.y << " " << c.direction.z;
  }
  sun.SetDirection(0, 0.3f, -1);
  sun.TestVisibility();
  // The visibility is still 0 here, as TestVisibility sets the target but does not step. The
  // figures fit a step that closes a hundredth of the gap each millisecond: 1 - 0.99^229 is just
  // under 0.9, and 1 - 0.99^230 just over.
  for (int i = 0; i < 229; i++) sun.StepVisibility(0.001f);
  EXPECT_LT(sun.GetVisibility(), 0.9f);
  sun.StepVisibility(0.001f);
  EXPECT_GE(sun.GetVisibility(), 0.9f);
  sun.StepVisibility(0); // too short a step changes nothing
  float v = sun.GetVisibility();
  sun.SetDirection(0, 0.3f, 1);
  sun.TestVisibility();
  // The sun is now behind and its flare would begin to fade, but a microsecond is too short a step
  // to count.
  sun.StepVisibility(0.000001f);
  EXPECT_EQ(sun.GetVisibility(), v);
}

// The five shipped flare pictures drawn into the window and read back: the
// glow at the sun while looking into it (bright in the middle, dark at the
// corners of its square, so the picture is what shows), nothing once the
// sun is behind and the flare has faded.
TEST_F(WeatherTest, TheFlareShowsItsPictureOnlyWhileLookingIntoTheSun) {
  StartWith("resolution.width=320\nresolution.height=240\n"); // the host's window
  RSun sun;
  for (int i = 0; i < RSun::FLARE_IMAGES; i++)
    ASSERT_NE(sun.flareImage[i], nullptr) << "flare" << i << ".bmp";
  sun.whiteOut = 0; // the flare alone
  sun.flareTexture[0] = 0;
  sun.flareLength[0] = 1;   // at the sun
  sun.flareSize[0] = 0.25f; // 64 pixels square
  const int w = m_->windowWidth, h = m_->windowHeight;
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 10000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity(); // looking down -z
  // Draws one frame with the sun ahead (z = -1) or behind (z = 1). Three seconds of steps let the
  // visibility settle first, so PaintFlare draws the final state and not a flare on its way in or
  // out.
  auto frame = [&](float z) {
    sun.SetDirection(0, 0.3f, z);
    sun.TestVisibility();
    for (int i = 0; i < 3000; i++) sun.StepVisibility(0.001f);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sun.PaintFlare();
    glFinish();
  };
  // The sum of red, green and blue, from 0 to 765, which is why the limits below are written as
  // three times a level per channel.
  auto pixel = [](int x, int y) {
    uint8_t p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return int(p[0]) + p[1] + p[2];
  };
  frame(-1);
  ASSERT_GT(sun.GetVisibility(), 0.99f);
  // Kept for the second frame, which reads the same spot after the sun has gone behind.
  const int x = int(sun.projected[0]), y = int(sun.projected[1]);
  // The readings go up to 38 pixels away from the sun; the margin of 40 keeps them inside the
  // window, outside which glReadPixels returns undefined values.
  ASSERT_TRUE(x > 40 && x < w - 40 && y > 40 && y < h - 40)
      << x << " " << y << " in " << w << " x " << h;
  EXPECT_GT(pixel(x, y), 3 * 180) << "the glow's middle";
  // The square reaches 32 pixels from its centre, so 30 is just inside the corner and the 38 below
  // is outside.
  EXPECT_LT(pixel(x + 30, y + 30), 3 * 20) << "the corner of its square";
  EXPECT_EQ(pixel(x, y - 38), 0) << "beside it";

  frame(1); // the sun behind
  EXPECT_LT(sun.GetVisibility(), 0.01f);
  EXPECT_EQ(pixel(x, y), 0);
}

// A track's load starts the shaders' emission offset from the sun's fourth
// colour, whatever was there before.
TEST_F(WeatherTest, ATracksSunHandsItsFourthColourToTheShaders) {
  StartWith("");
  float *offset = kzmGetDGlobal()->emissionOffset;
  // A value the sun does not have, so an offset the load leaves untouched is noticed.
  for (int i = 0; i < 4; i++) offset[i] = 0.25f;
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  ASSERT_NE(m_->sun, nullptr);
  for (int i = 0; i < 4; i++) EXPECT_EQ(offset[i], m_->sun->fourthColor[i]) << i;
  // The oval's sun has 0 here, which shows that the 0.25 was really replaced.
  EXPECT_EQ(offset[0], 0);
}

TEST_F(WeatherTest, AShippedTracksLookIsAppliedWithoutAWord) {
  options_.shippedSettings = true;
  // The options are passed when a host is constructed, so the one from SetUp has to be replaced.
  // Assigning straight away would construct the new host while the old one still existed, hence
  // the reset first.
  host_.reset(); // one host at a time
  host_ = std::make_unique<RTestHost>(options_);
  ASSERT_TRUE(host_->OpenWindow());
  ASSERT_TRUE(host_->Start());
  m_ = host_->GetManager();
  env_ = m_->GetEnvironment();
  // Loading the track applies its look.
  Problems problems;
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  EXPECT_EQ(problems.count(), 0u) << problems.all();
  // Compared with the look stored in the track and not with fixed numbers, so the oval's settings
  // can change without touching this test.
  const RTrack &track = *m_->GetTrack();
  ASSERT_NE(m_->sun, nullptr);
  EXPECT_EQ(m_->sun->IsEnabled(), track.look.sunEnabled);
  EXPECT_EQ(env_->GetRain(), track.look.rain);
  EXPECT_NE(m_->timeOfDay->GetLut(RTOD::NIGHT), nullptr);
}

// The rain is heard at the first car of each frame, never at one that left.
TEST_F(WeatherTest, TheRainFollowsTheSceneFirstCar) {
  StartWith("");
  RCar *first = new RCar("coupe", 0), *second = new RCar("coupe", 0);
  ASSERT_TRUE(m_->scene->AddCar(first));
  ASSERT_TRUE(m_->scene->AddCar(second));
  env_->SetRain(0.5f);
  env_->Update();
  EXPECT_EQ(env_->GetRainSet()->car, first);
  ASSERT_TRUE(m_->scene->RemoveCar(first));
  env_->Update(); // reads the car it follows
  EXPECT_EQ(env_->GetRainSet()->car, second);
  ASSERT_TRUE(m_->scene->RemoveCar(second));
  env_->Update();
  // With the scene empty, the pointer has to be cleared and not left on the last car.
  EXPECT_EQ(env_->GetRainSet()->car, nullptr);
}

} // namespace
