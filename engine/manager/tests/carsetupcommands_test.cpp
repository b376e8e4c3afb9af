// The console's car setup and analysis commands on the sample coupe on the
// oval (given a rear anti-roll bar and a wing for the test): each line, what
// it changes in the car, and the exact lines it prints.
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/car/rwing.h"
#include "engine/controls/dashboards/rsignalgraph.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/tests/commandtest.h"
#include "engine/track/ai/rrobot.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using ctest::Case;
using ctest::CommandTest;
using ctest::Said;

// Degrees in one radian. The commands take degrees and the car keeps radians, so a typed 10 is
// expected as 10 / DEG, about 0.1745.
constexpr float DEG = 57.29578f;

// Reads in binary so that line ends are compared as they were written. A file that can't be opened
// gives an empty string.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class CarSetupCommandsTest : public CommandTest {
protected:
  // The settings go in before the base's SetUp, which starts the engine with them. The car's file
  // is changed before AddCoupe, because the bar and the wing are read as the car loads.
  void SetUp() override {
    settings_ = "ai.pid_accelerate.proportional=0.5\n";
    CommandTest::SetUp();
    // A skip in the base's SetUp returns from that function alone, so it has to be asked for here
    // before the host is used.
    if (IsSkipped()) return;
    QInfo ini(host_->Path("data/cars/coupe/car.ini").c_str());
    ini.SetInt("antirollbar.count", 1);
    // The bar joins suspensions 2 and 3, the rear pair; the front pair stays without one, which
    // the arbrate cases rely on.
    ini.SetInt("antirollbar.arb0.susp_left", 2);
    ini.SetInt("antirollbar.arb0.susp_right", 3);
    ini.SetFloat("antirollbar.arb0.k", 1000);
    ini.SetInt("aero.wings", 1);
    ini.SetString("aero.wing0.name", "rear");
    ini.SetFloat("aero.wing0.span", 1.2f);
    ini.SetFloat("aero.wing0.cord", 0.3f);
    ini.SetFloat("aero.wing0.coeff_down", 1);
    ini.SetFloat("aero.wing0.coeff_drag", 0.2f);
    ASSERT_TRUE(ini.Write());
    car_ = AddCoupe();
    ASSERT_EQ(car_->wheelCount, 4);
    ASSERT_EQ(car_->wingCount, 1);
  }
  RCar *car_ = nullptr;
};

TEST_F(CarSetupCommandsTest, EachLineSetsItsValueAndSaysWhatItShould) {
  RCar *c = car_;
  // These three are read before the cases run, since the cg and engine commands below change the
  // car they come from.
  const float baseRollCentre = c->GetBaseRollCentreHeight();
  const float loadedRear = c->susp[2]->rollCentreLoaded.y - c->cgShift.y;
  const float idle = c->engine->idleRPM;
  // A case holds the typed line, the lines it must print and a check on the car. They run in order
  // on one car, so later ones build on earlier ones: "cg y" must leave the x typed before it. A
  // rate given to suspension 2 also reaches its partner 3, while 0 has no partner and keeps its
  // rate of 0.
  RunCases({
      {"camber 1 -2.5",
       {},
       [&] {
         // -2.5 / 57.29578 = -0.0436332 radians. In the next case wheel 4 doesn't exist: nothing
         // is printed and wheel 3 keeps its camber.
         return std::fabs(c->wheel[1]->camber - -0.0436332f) < 1e-6f && c->wheel[0]->camber == 0;
       }},
      {"camber 4 3", {}, [&] { return c->wheel[3]->camber == 0; }},
      {"toe 0 1", {}, [&] { return c->wheel[0]->toe == 1 / DEG; }},
      {"arbrate 7 5000",
       {"Suspension index 7 out of range, 0-3."},
       [&] { return c->susp[2]->arbRate == 1000; }},
      {"arbrate -1 5000", {"Suspension index -1 out of range, 0-3."}, [] { return true; }},
      {"arbrate 2 5000",
       {},
       [&] { return c->susp[2]->arbRate == 5000 && c->susp[3]->arbRate == 5000; }},
      {"arbrate 0 5000",
       {},
       [&] { return c->susp[0]->arbRate == 0 && c->susp[0]->arbPartner == nullptr; }},
      {"cg x 0.1", {}, [&] { return c->cg.x == 0.1f; }},
      {"cg y 0.3", {}, [&] { return c->cg.x == 0.1f && c->cg.y == 0.3f; }},
      {"cg z -0.2", {}, [&] { return c->cg.y == 0.3f && c->cg.z == -0.2f; }},
      {"gearratio 6 0.8", {}, [&] { return c->gearbox->gearRatio[6] == 0.8f; }},
      {"gearratio 7 0.8", {"Gear index 7 out of range, 0-6."}, [] { return true; }},
      {"wingangle 0 10", {}, [&] { return c->wing[0]->angle == 10 / DEG; }},
      {"wingangle 1 10", {"Wing index 1 out of range, 0-0."}, [] { return true; }},
      {"brakebalance 1",
       {},
       [&] { return c->wheel[1]->brakingFactor == 1 && c->wheel[2]->brakingFactor == 0; }},
      {"brakebalance 0.6",
       {},
       [&] {
         // The typed number is the front's share and the rear gets the rest, here 0.6 and 0.4.
         // Writing 1 - 0.6f repeats the float arithmetic, so the exact comparison holds.
         return c->wheel[0]->brakingFactor == 0.6f && c->wheel[3]->brakingFactor == 1 - 0.6f;
       }},
      {"grip 0.8", {"Setting player grip to 0.80.\n"}, [&] { return c->gripFactorPlayer == 0.8f; }},
      {"hover on", {}, [&] { return c->TestFlags(RCAR_HOVER); }},
      {"hover off", {}, [&] { return !c->TestFlags(RCAR_HOVER); }},
      {"stop engine", {}, [&] { return c->engine->IsStalled() && c->engine->GetRPM() == 0; }},
      {"start engine",
       {},
       [&] { return !c->engine->IsStalled() && std::fabs(c->engine->GetRPM() - idle) < 0.01f; }},
      {"scale car 1", {}, [] { return true; }},
  });

  // The roll centres move by the typed height less the car's base height;
  // the line gives that offset.
  char expected[64];
  // The offset is what gets printed, not the typed height: with a base height of 0.1, typing 0.3
  // would print 0.2000.
  snprintf(expected, sizeof expected, "Set rollcenter.y to %.4f\n", double(0.3f - baseRollCentre));
  EXPECT_EQ(Run("rollcenter y 0.3").console, std::vector<std::string>{expected});
  EXPECT_NEAR(c->susp[2]->rollCentre.y, loadedRear + 0.3f - baseRollCentre, 1e-6f);
  // Handing the car to the AI and back must not put the roll centres back to the loaded height.
  c->EnableAI();
  c->DisableAI();
  EXPECT_NEAR(c->susp[2]->rollCentre.y, loadedRear + 0.3f - baseRollCentre, 1e-6f)
      << "kept through the AI's turn";
}

TEST_F(CarSetupCommandsTest, BrakeBalanceNeedsFourWheels) {
  // The count is faked for this one command and put back before any check, so that the rest of the
  // test and the teardown see the car's real four wheels.
  car_->wheelCount = 2; // as a two-wheeler has
  const Said said = Run("brakebalance 0.5");
  car_->wheelCount = 4;
  const char *needs = "'brakebalance' command needs at least 4 wheels";
  EXPECT_EQ(said.console, std::vector<std::string>{std::string(needs) + "\n"});
  EXPECT_EQ(said.warnings, std::vector<std::string>{std::string(needs) + "\n"});
  // The refused command has left the front share the car was loaded with.
  EXPECT_EQ(car_->wheel[0]->brakingFactor, 0.7f);
}

TEST_F(CarSetupCommandsTest, ReloadPIDReadsTheMainSettingsAgain) {
  auto *robot = static_cast<RRobot *>(car_->robot);
  // The 0.5 comes from the settings given in SetUp. This value and the two below are exact in
  // binary, so they can be compared directly.
  ASSERT_EQ(robot->GetSpeedLoop().proportional, 0.5f);
  QInfo settings(host_->Path("velkor.ini").c_str());
  settings.SetFloat("ai.pid_accelerate.proportional", 0.25f);
  settings.SetFloat("ai.pid_steering.derivative", 0.125f);
  // The file has to be written before the command, which reads it from disk again.
  ASSERT_TRUE(settings.Write());
  EXPECT_EQ(Run("reload pid").console,
            std::vector<std::string>{"PID for acceleration & steering reloaded.\n"});
  EXPECT_EQ(robot->GetSpeedLoop().proportional, 0.25f);
  EXPECT_EQ(robot->GetSteeringLoop().derivative, 0.125f);
}

TEST_F(CarSetupCommandsTest, ReloadCarKeepsItsIdsAndForgetsGraphsOnTheOldParts) {
  // A number set by hand, which the car's files know nothing of, shows that the reload carries it
  // over.
  car_->objectID = 7;
  vkExecCommand("graph -5000 5000 wheel0.load");
  ASSERT_TRUE(m_->signalGraphs[0]->IsInUse());
  EXPECT_EQ(Run("reload car").console, std::vector<std::string>{"Reloading car.\n"});
  EXPECT_EQ(car_->wheelCount, 4);
  EXPECT_EQ(car_->objectID, 7);
  EXPECT_FALSE(m_->signalGraphs[0]->IsInUse());
  m_->signalGraphs[0]->Sample(); // nothing bound: reads no freed wheel

  // A name with a path in it is turned down before anything is reloaded, so the car keeps its
  // name.
  EXPECT_EQ(Run("reload car ../../velkor").console,
            std::vector<std::string>{
                "** Car name '../../velkor' refused: it must be a plain folder name.\n"});
  EXPECT_STREQ(car_->GetShortName(), "coupe");
  EXPECT_EQ(Run("reload car coupe_ghost").console, std::vector<std::string>{"Reloading car.\n"});
  EXPECT_STREQ(car_->GetShortName(), "coupe_ghost");
}

TEST_F(CarSetupCommandsTest, AnalyseWritesItsReportAndOpensIt) {
  const std::string file = host_->Path("data/dump/analyse.txt");
  EXPECT_EQ(Run("analyse all").console, std::vector<std::string>{});
  const std::string all = ReadFile(file);
  // The whole report is compared, so a change to the bar or wing numbers in SetUp can call for a
  // new analyse_all.txt.
  EXPECT_EQ(all, ReadFile(std::string(VELKOR_TEST_DIR) + "/data/analyse_all.txt"));
  EXPECT_EQ(car_->susp[2]->velocity, 0.5f) << "the piston keeps the last speed";
  ASSERT_FALSE(RTestHost::GetShellOpened().empty());
  EXPECT_EQ(RTestHost::GetShellOpened().back(), "data/dump/analyse.txt");

  // An unknown topic writes the header and nothing else, which also shows that a new report
  // replaces the old one and isn't added to it.
  const std::string header =
      "Velkor Analysis\n==============\n\nVelkor (v0.8.36) running at 1000Hz\n\n";
  Run("analyse foo");
  EXPECT_EQ(ReadFile(file), header);
  Run("analyse wheels");
  // Finding the text at position 0 means that the file starts with it.
  EXPECT_EQ(ReadFile(file).rfind(
                header + "Wheels analysis\n\nWheel 0: mass 20.00 kg, tirerate 200000.0\n", 0),
            0u);

  // An overdamped tyre and one exactly at the boundary.
  car_->wheel[0]->tireDamping = 200000;
  // With the wheel's 20 kg and its rate of 200000, sqrt(200000 / 20) = 100 and 2 * 20 * 100 =
  // 4000. Wheel 0's 200000 is thus 50 times the critical damping.
  car_->wheel[1]->tireDamping = 3960; // 0.99 of the critical 2 m sqrt(k / m) = 4000
  Run("analyse wheels");
  const std::string wheels = ReadFile(file);
  // The next wheel's heading is part of the searched text, which ties the verdict to the wheel
  // before it.
  EXPECT_NE(wheels.find("  - tire is thus currently overdamped\n\nWheel 1"), std::string::npos);
  EXPECT_NE(wheels.find("  - tire is thus currently ~critically damped\n\nWheel 2"),
            std::string::npos);

  // From here on car_ is not used again.
  m_->scene->RemoveCar(car_);
  EXPECT_EQ(Run("analyse all").console, std::vector<std::string>{"No car to analyse.\n"});
}

// With the steps on the "Physics" thread the changes land between steps, and
// the reload (which pauses the engine under the step lock) neither hangs nor
// leaves the engine paused.
class CarSetupAsyncTest : public CommandTest {
protected:
  void SetUp() override {
    settings_ = "physics.async=1\n";
    CommandTest::SetUp();
  }
};

TEST_F(CarSetupAsyncTest, ChangesAndReloadsGoBetweenTheThreadsSteps) {
  RCar *car = AddCoupe();
  m_->scene->SetFocusCar(car);
  // The pause first makes the next line a real unpause, which sets the physics thread running.
  m_->Pause(true);
  m_->Pause(false);
  ASSERT_TRUE(m_->physics->IsRunning());
  host_->RunFor(50);
  // The order carries the checks below: the reload comes after the camber and must undo it, the
  // engine is started after it was stopped, and the roll centre is typed last so that no reload
  // wipes it out.
  for (const char *line : {"camber 1 -2.5", "gearratio 2 3", "brakebalance 0.6", "stop engine",
                           "reload car", "start engine", "rollcenter y 0.2"}) {
    SCOPED_TRACE(line);
    vkExecCommand(line);
    // Lets the thread step for a while between two commands, so that each lands among running
    // steps.
    host_->RunFor(20);
  }
  EXPECT_FALSE(m_->IsPaused());
  EXPECT_TRUE(m_->physics->IsRunning());
  EXPECT_EQ(car->wheelCount, 4);
  EXPECT_FALSE(car->engine->IsStalled());
  EXPECT_EQ(car->wheel[1]->camber, 0) << "the reload read the car's own camber again";
  EXPECT_NEAR(car->susp[0]->rollCentre.y,
              car->susp[0]->rollCentreLoaded.y - car->cgShift.y + 0.2f -
                  car->GetBaseRollCentreHeight(),
              1e-6f);
}

} // namespace
