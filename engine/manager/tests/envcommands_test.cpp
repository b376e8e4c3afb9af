// The console's weather, sky and time-of-day commands on the oval: each line,
// what it changes in the environment, the track's sun, the world scene's sky
// or the manager, and the exact lines it prints.
#include "engine/manager/renv.h"
#include "engine/manager/rsun.h"
#include "engine/manager/tests/commandtest.h"
#include "world/scene/worldscene.h"

#include <cmath>
#include <functional>

namespace {

using ctest::Case;
using ctest::CommandTest;
using ctest::Said;

class EnvCommandsTest : public CommandTest {};

// The rows run in order on one environment, so later checks lean on earlier values: the refused
// times must leave 09:30 in place, and cloudspeed y must keep the x speed of 2 set just before.
TEST_F(EnvCommandsTest, EachLineSetsItsValueAndSaysWhatItShould) {
  Renv *env = m_->GetEnvironment();
  RSun *sun = m_->sun;
  // The checks below read through these pointers, so a missing one ends the test here.
  ASSERT_NE(env, nullptr);
  ASSERT_NE(sun, nullptr);
  // The sky's values live apart from the weather in env and the lamp colours in sun: sun
  // intensity, exposure and the fog's rayleigh and mie all land here.
  WorldEnvironment *sky = m_->worldScene->GetEnvironment();
  ASSERT_NE(sky, nullptr);
  // Starts from noon, a time no row sets, so the first row has to change the clock to pass.
  sun->SetTimeOfDay(12 * 3600, true);
  // Times are kept in seconds: 0930 is 9 x 3600 + 30 x 60 = 34200, and 2359 is 86340. Four digits
  // are needed, with hours below 24 and minutes below 60. Rain 2 is printed as typed but stored as
  // 1, and setting snow takes the rain back to 0. Turning the sun's azimuth must not move the time
  // of day, which is still 86340 from the last valid time.
  RunCases({
      {"time 0930", {"Time set to 09:30\n"}, [&] { return sun->GetTimeOfDay() == 34200; }},
      {"time 2400", {"Time invalid, use HHMM"}, [&] { return sun->GetTimeOfDay() == 34200; }},
      {"time 12:30", {"Time invalid, use HHMM"}, [&] { return sun->GetTimeOfDay() == 34200; }},
      {"time 9", {"Time invalid, use HHMM"}, [&] { return sun->GetTimeOfDay() == 34200; }},
      {"time 0060", {"Time invalid, use HHMM"}, [&] { return sun->GetTimeOfDay() == 34200; }},
      {"time 2359", {"Time set to 23:59\n"}, [&] { return sun->GetTimeOfDay() == 86340; }},
      {"rain 2", {"Rain set to 2.00\n"}, [&] { return env->GetRain() == 1; }},
      {"snow 0.5",
       {"Snow set to 0.50\n"},
       [&] { return env->GetSnow() == 0.5f && env->GetRain() == 0; }},
      {"thunder 0.25", {"Thunder set to 0.25\n"}, [&] { return env->GetThunder() == 0.25f; }},
      {"sunny 0.4", {}, [&] { return env->GetSunny() == 0.4f; }},
      {"clouds 0.7", {}, [&] { return env->GetClouds() == 0.7f; }},
      {"cloudheight 5000", {}, [&] { return env->GetCloudHeight() == 5000; }},
      {"cloudspeed x 2",
       {},
       [&] { return env->GetCloudSpeed()[0] == 2 && env->GetCloudSpeed()[1] == 0.1f; }},
      {"cloudspeed y 3",
       {},
       [&] { return env->GetCloudSpeed()[0] == 2 && env->GetCloudSpeed()[1] == 3; }},
      {"scene foo", {"No scenes available for the internet\n"}, [] { return true; }},
      {"sun azimuth 30",
       {},
       [&] { return sun->azimuthOffset == 30 && sun->GetTimeOfDay() == 86340; }},
      {"sundirx 1",
       {},
       [&] {
         // The direction is brought back to unit length after x is set, so x doesn't stay at the
         // typed 1; the check asks only for its sign and for a length of 1 within rounding.
         return sun->GetDirection().x > 0 && std::fabs(sun->GetDirection().Length() - 1) < 1e-5f;
       }},
      {"sun intensity 5", {}, [&] { return sky->sunIntensity == 5; }},
      {"sun ambient 0.2", {}, [&] { return sun->ambient[0] == 0.2f && sun->ambient[2] == 0.2f; }},
      {"sun diffuse 0.6", {}, [&] { return sun->diffuse[1] == 0.6f; }},
      {"sun specular 0.9", {}, [&] { return sun->specular[2] == 0.9f && sun->diffuse[2] == 0.6f; }},
      {"fog density 0.02", {}, [&] { return m_->worldScene->GetFog()->density == 0.02f; }},
      {"fog rayleigh 0.5", {}, [&] { return sky->rayleigh == 0.5f; }},
      {"fog mie 0.25", {}, [&] { return sky->mie == 0.25f; }},
      {"exposure 3", {}, [&] { return sky->exposure == 3; }},
      {"exposurefactor 1.5", {}, [&] { return sky->exposureFactor == 1.5f; }},
      {"extinctionfactor 0.75", {}, [&] { return sky->extinction == 0.75f; }},
      {"visibility 800",
       {"Visibility set to 800"},
       [&] { return RCTX->rules.fxVisibility == 800; }},
      {"fast_time 60",
       {"Fast time enabled\n"},
       [&] { return (sun->flags & RSun::FAST_CLOCK) && sun->fastTimeFactor == 60; }},
      {"fast_time 0",
       {"Fast time disabled\n"},
       [&] { return !(sun->flags & RSun::FAST_CLOCK) && !sun->GetFastClock(); }},
      {"flare 0", {"Flare disabled\n"}, [&] { return !sun->flareOn; }},
      {"flare 1", {"Flare enabled\n"}, [&] { return sun->flareOn; }},
  });
}

} // namespace
