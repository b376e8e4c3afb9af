// The console's AI and traffic commands on the sample oval, run through the
// command interpreter: what each does to the local or the focus car, its
// driver, its AI lines and its route, and the exact texts and alerts.
#include "engine/track/rbestline.h"
#include "engine/track/ai/rrobot.h"
#include "engine/track/ai/rroute.h"
#include "engine/track/rtrafficgrid.h"
#include "engine/testing/racetest.h"
#include "vendax/core/language.h"
#include "vendax/core/qinfo.h"

#include <functional>
#include <sys/stat.h>

namespace {

using namespace racetest;

std::vector<std::string> &Alerts() {
  static std::vector<std::string> alerts;
  return alerts;
}

class AICommandTest : public RaceTest {
protected:
  // Two coupes: car 0 the local car (ID 5), car 1 the focus car (ID 6); a
  // chain of three waypoints on the oval, there before the cars are made.
  void StartTwoCars() {
    Start("ai.pid_accelerate.proportional=-0.5\n");
    services_->alert = [](const char *line) { Alerts().push_back(line); };
    Alerts().clear();
    RTrafficGrid *grid = m->GetTrack()->GetTrafficGrid();
    const RSplineRep *rep = m->GetTrack()->GetSplineRep();
    for (int k = 0; k < 3; k++) {
      RTrafficWayPoint *wp = grid->AddWayPoint();
      const RSplineLine *line = rep->GetLine(10 + 6 * k);
      const DVector3 mid = (line->cp0 + line->cp1) * 0.5f;
      wp->pos[0] = mid.x, wp->pos[1] = mid.y, wp->pos[2] = mid.z;
      wp->velocity = 12;
      wp->forward = k < 2 ? k + 1 : -1;
    }
    local = AddCar(5, 0);
    focus = AddCar(6, 1);
    m->scene->SetFocusCar(focus);
  }
  static RRobot *Robot(RCar *car) { return static_cast<RRobot *>(car->robot); }
  static std::string Text(const char *key) { return RCTX->language->GetString(key); }

  RCar *local = nullptr, *focus = nullptr;
};

TEST_F(AICommandTest, EachCommandActsOnItsCarWithItsTexts) {
  StartTwoCars();
  RAILines *focusLines = Robot(focus)->GetAILines();
  ASSERT_GT(focusLines->GetCount(), 100);
  struct Case {
    const char *line;
    std::vector<std::string> console, alerts;
    std::function<bool()> done;
  } cases[] = {
      {"ai on", {Text("ai.enable")}, {}, [&] { return local->IsAI() && !focus->IsAI(); }},
      {"ai off", {Text("ai.disable")}, {}, [&] { return !local->IsAI(); }},
      {"ai learn on",
       {"AI: started learning"},
       {},
       [&] { return focus->robot->learning && !local->robot->learning; }},
      {"ai learn off", {"AI: stopped learning"}, {}, [&] { return !focus->robot->learning; }},
      {"ai reset",
       {"AI velocities reset.\n"},
       {},
       [&] { return std::fabs(focusLines->GetLine(7)->velocity - 13.8889f) < 1e-3f; }},
      {"ai scale 2",
       {"AI velocities scaled by 2.00.\n"},
       {},
       [&] { return std::fabs(focusLines->GetLine(7)->velocity - 27.7778f) < 1e-3f; }},
      {"ai performance 0.75",
       {},
       {},
       [&] { return Robot(focus)->speedFactor == 0.75f && Robot(local)->speedFactor == 1; }},
      {"ai uoffset -0.25",
       {},
       {},
       [&] { return Robot(focus)->uOffset == -0.25f && Robot(local)->uOffset == 0; }},
      {"route goto 1 2",
       {},
       {},
       [&] { return static_cast<RRoute *>(focus->route)->GetLastWayPoint() == 2; }},
      {"route goto 5 3", {}, {"Invalid carindex 5 Min:0 Max:2."}, [] { return true; }},
      {"route goto 1",
       {},
       {"1 arguments found - need 2 (car and waypoint index)"},
       [] { return true; }},
      {"route goto 0 1 2",
       {},
       {"3 arguments found - need 2 (car and waypoint index)"},
       [] { return true; }},
      {"traffic stop 6", {}, {}, [&] { return Robot(focus)->GetState() == RRobot::STOP; }},
      {"traffic start 6", {}, {}, [&] { return Robot(focus)->GetState() == RRobot::DRIVING; }},
      {"traffic stop 42", {}, {"Traffic car #42 not found"}, [] { return true; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Console().clear();
    Alerts().clear();
    RTestHost::ExecCommand(c.line);
    EXPECT_EQ(Console(), c.console);
    ASSERT_EQ(Alerts().size(), c.alerts.size());
    for (size_t i = 0; i < c.alerts.size(); i++)
      EXPECT_NE(Alerts()[i].find(c.alerts[i]), std::string::npos) << Alerts()[i];
    EXPECT_TRUE(c.done());
  }
}

// "ai save" and "ai learn save" write the focus car's lines to the track's
// AI file for its car; "ai smooth" blends the local car's lines across the
// start and has the best line built again.
TEST_F(AICommandTest, SavingAndSmoothingTheLines) {
  StartTwoCars();
  const std::string file = host->Path("data/tracks/oval/ai/coupe.ini");
  for (const char *line : {"ai save", "ai learn save"}) {
    SCOPED_TRACE(line);
    remove(file.c_str());
    Console().clear();
    Robot(focus)->GetAILines()->GetLine(3)->velocity = 33;
    RTestHost::ExecCommand(line);
    EXPECT_EQ(Console(), std::vector<std::string>{"AI: Storing current race line"});
    QInfo saved(file.c_str());
    EXPECT_FLOAT_EQ(saved.GetFloat("lines.line3.velocity", 0), 33);
  }

  RAILines *lines = Robot(local)->GetAILines();
  const int n = lines->GetCount();
  const float focusLast = Robot(focus)->GetAILines()->GetLine(n - 1)->velocity;
  for (int i = 0; i < n; i++) lines->GetLine(i)->velocity = float(i);
  RBestLine *best = m->GetTrack()->GetBestLine();
  std::vector<float> v(size_t(n), 10), u(size_t(n), 0.5f);
  ASSERT_TRUE(best->CreateFromLines(m->GetTrack()->GetSplineRep(), v.data(), u.data()));
  ASSERT_GT(best->GetVertexCount(), 0);
  RTestHost::ExecCommand("ai smooth 5");
  // From line n-6 (kept) to line 4 (the end point) over 10 lines.
  EXPECT_FLOAT_EQ(lines->GetLine(n - 6)->velocity, float(n - 6));
  EXPECT_NEAR(lines->GetLine(n - 1)->velocity, float(n - 6) + (4 - float(n - 6)) * 5 / 10, 1e-3f);
  EXPECT_FLOAT_EQ(lines->GetLine(4)->velocity, 4);
  EXPECT_FLOAT_EQ(Robot(focus)->GetAILines()->GetLine(n - 1)->velocity, focusLast)
      << "the focus car's stay";
  EXPECT_EQ(best->GetVertexCount(), 0) << "freed, to be built again";
}

TEST_F(AICommandTest, WithoutACarTheAISwitchesSaySo) {
  Start("");
  for (const char *line : {"ai on", "ai off"}) {
    SCOPED_TRACE(line);
    Console().clear();
    RTestHost::ExecCommand(line);
    EXPECT_EQ(Console(), std::vector<std::string>{Text("errors.no_car")});
  }
  // The focus car's commands do nothing without one.
  Console().clear();
  for (const char *line : {"ai reset", "ai scale 2", "ai learn on", "traffic start 1"})
    RTestHost::ExecCommand(line);
  EXPECT_EQ(Console(), std::vector<std::string>{});
}

} // namespace
