// What the driver sees of the race: the dashboards' race values (the running
// lap's time, the best lap, the lap, the place and the last split) on a fixed
// race of three coupes whose crossings come as race events; and a frame of
// the sample race, three AI coupes on the oval, painted with the focus car's
// dashboard under the standings panel, read back and kept as a picture.
#include "engine/testing/racetest.h"

#include "engine/car/rcamera.h"
#include "engine/car/rengine.h"
#include "engine/controls/dashboards/rviews.h"
#include "engine/core/vkscreen.h"
#include "platform/gl/pgl.h"
#include "vendax/image/qbitmap.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace racetest;

// Coupes with drivers, as the network's car join binds them.
class DrivenRaceTest : public RaceTest {
protected:
  void TearDown() override {
    for (RCar *car : cars)
      if (car) car->ownerRecord = nullptr;
    RaceTest::TearDown();
  }
  RCar *Driven(int objectID, int grid, const char *driver) {
    RCar *car = AddCar(objectID, grid);
    car->ownerRecord = DriverRecord(driver);
    cars.push_back(car);
    return car;
  }
  static int ServerNow() { return RSimNow() - RCTX->GetServerClockOffset(); }

  std::vector<RCar *> cars;
};

using RaceDashboardValuesTest = DrivenRaceTest;

// The value a dashboard element of the car shows for a variable, raw.
float DashValue(RCar *car, const char *variable) {
  RViews views(car);
  RView view(&views);
  RViewElt element(&view);
  element.variable = RViewElt::FindVariable(variable);
  return element.GetRawValue();
}

TEST_F(RaceDashboardValuesTest, TheRacesValuesFollowTheCrossings) {
  Start("race.laps=3\n");
  RCar *a = Driven(11, 0, "Ann");
  RCar *b = Driven(12, 1, "Bo");
  RCar *c = Driven(13, 2, "Cy");
  m->StartRaceEvent();
  ASSERT_EQ(race->GetRaceStatus()->GetTimeLineCount(), 3);
  // Before any crossing: no lap, no times, no place yet.
  EXPECT_EQ(DashValue(b, "lap"), -1);
  EXPECT_EQ(DashValue(b, "laptime"), 0);
  EXPECT_EQ(DashValue(b, "raceposition"), 0);

  // Bo 20 m behind Ann, 10 m ahead of Cy; all three started 90 s ago, Bo
  // 0.5 s after Ann.
  const int t0 = ServerNow() - 90000;
  for (int i = 0; i < 3; i++) RCTX->GetCar(i)->telemetry->longDistance = float(30 - 10 * i);
  race->SortPositions();
  Cross(a, 0, t0);
  Cross(b, 0, t0 + 500);
  Cross(c, 0, t0 + 1000);

  // Bo's crossings in turn, and what his dashboard shows after each.
  struct Step {
    int timeLine, at; // -1: no crossing
    float lap, laptime, besttime, intermediate;
  } steps[] = {
      {-1, 0, 0, 89500, 0, 0},            // on the first lap
      {1, 20500, 0, 89500, 0, 20000},     // the first split
      {2, 41000, 0, 89500, 0, 40500},     // the second
      {0, 60500, 1, 29500, 60000, 60000}, // a lap: its time is the split and the best
      {1, 78500, 1, 29500, 60000, 18000}, // a quicker first split on lap 2
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.at);
    if (s.timeLine >= 0) Cross(b, s.timeLine, t0 + s.at);
    EXPECT_EQ(DashValue(b, "lap"), s.lap);
    EXPECT_EQ(DashValue(b, "laptime"), s.laptime);
    EXPECT_EQ(DashValue(b, "besttime"), s.besttime);
    EXPECT_EQ(DashValue(b, "intermediate"), s.intermediate);
    EXPECT_EQ(DashValue(b, "raceposition"), 2);
  }
  EXPECT_EQ(DashValue(a, "raceposition"), 1);
  EXPECT_EQ(DashValue(c, "raceposition"), 3);
  // Cy passes both.
  RCTX->GetCar(2)->telemetry->longDistance = 40;
  race->SortPositions();
  EXPECT_EQ(DashValue(c, "raceposition"), 1);
  EXPECT_EQ(DashValue(b, "raceposition"), 3);
  // The lap time shown is the digit strip's and the time element's integer.
  RViews views(b);
  RView view(&views);
  RViewElt element(&view);
  element.variable = RViewElt::VAR_LAPTIME;
  EXPECT_EQ(element.GetIntValue(), 29500);
}

class SampleRaceFrameTest : public DrivenRaceTest {
protected:
  void SetUp() override {
    options.width = 640, options.height = 480;
    applicationKind = 0;
    DrivenRaceTest::SetUp();
  }
};

using Rgb = std::array<int, 3>;

Rgb Pixel(const std::vector<uint8_t> &frame, int w, int x, int y) {
  const uint8_t *p = &frame[(size_t(y) * size_t(w) + size_t(x)) * 4];
  return {p[0], p[1], p[2]};
}

std::vector<uint8_t> ReadFrame(int w, int h) {
  std::vector<uint8_t> frame(size_t(w) * size_t(h) * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  return frame;
}

// Light text pixels in a band of rows (from the bottom).
int LightPixels(const std::vector<uint8_t> &frame, int w, int x0, int x1, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      const Rgb p = Pixel(frame, w, x, y);
      n += p[0] > 150 && p[1] > 150 && p[2] > 150;
    }
  return n;
}

TEST_F(SampleRaceFrameTest, TheDashboardUnderTheStandingsIsKeptAsAPicture) {
  Start("ai.pid_accelerate.proportional=-0.5\nai.pid_steering.proportional=15\n"
        "race.quickstart=1\nrace.laps=3\nresolution.width=640\nresolution.height=480\n"
        "fx.visibility=1000\nshaders.enable=0\ntextures.enable=1\n");
  // This machine's coupe as the server grants it, and two more beside it.
  RCar *own = EnterCar();
  ASSERT_NE(own, nullptr);
  const std::vector<RCar *> field = {own, Driven(22, 1, "Bo"), Driven(23, 2, "Cy")};
  for (int i = 1; i < 3; i++) field[size_t(i)]->WarpToGridOrPit(0, i);
  for (RCar *car : field) car->EnableAI();
  RCar *focus = field[1];
  m->scene->SetFocusCar(focus);
  m->scene->SetCamMode(RScene::CAM_CAR, -1, 0);
  m->scene->SelectCamera(1); // the chase camera: the dashboard of view 0
  ASSERT_NE(focus->views, nullptr) << "the coupe's dashboard";
  m->StartRaceEvent();
  m->Pause(false);
  // The race runs until every coupe has crossed the start line and a few
  // seconds more.
  const RRaceStatus *status = race->GetRaceStatus();
  int t = 0;
  for (; t < 60000; t += 20) {
    Frame(20);
    bool all = true;
    for (RCar *car : field) all = all && status->FindCar(car) && status->FindCar(car)->lap >= 0;
    if (all) break;
  }
  ASSERT_LT(t, 60000) << "every coupe started its first lap";
  for (int i = 0; i < 100; i++) Frame(20);
  ASSERT_EQ(race->GetState(), RRACE_RUNNING);
  EXPECT_GT(focus->engine->GetRPM(), 1000) << "the coupe drives";
  for (int i = 0; i < 3; i++) EXPECT_NE(race->GetStandings().ids[i], 0);

  const int W = 640, H = 480;
  // The gauge: centred at (680, 110) of the virtual screen, 160 across, a
  // light rim round a dark face; rows counted from the bottom.
  const int gx = int(vkScaleScreenX(680)), gy = int(vkScaleY(110));
  const int rimY = gy - int(vkScaleY(160) / 2) + 2, faceY = gy - int(vkScaleY(160) / 4);
  race->SetFlags(RRace::HIDE_PANELS);
  m->scene->Paint();
  const std::vector<uint8_t> bare = ReadFrame(W, H);
  const Rgb rim = Pixel(bare, W, gx, rimY), face = Pixel(bare, W, gx, faceY);
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(rim[k], 200, 8) << "the rim";
    EXPECT_LT(face[k], 70) << "the face";
  }

  race->ClearFlags(RRace::HIDE_PANELS);
  race->Show(3);
  m->scene->Paint();
  const std::vector<uint8_t> frame = ReadFrame(W, H);
  QBitMap picture(32, W, H);
  for (int y = 0; y < H; y++)
    memcpy(picture.GetPixelPointer(0, y), &frame[size_t(y) * W * 4], size_t(W) * 4);
  EXPECT_TRUE(picture.Write(RTestHost::ArtifactPath("sample_race_frame.tga").c_str(), 1));

  // The standings' plate (10, 20, 40 at alpha 160) lies over the whole
  // frame, the dashboard seen through it.
  const float a = 160.0f / 255.0f;
  const Rgb plate = {10, 20, 40};
  for (const int y : {rimY, faceY}) {
    const Rgb under = Pixel(bare, W, gx, y), over = Pixel(frame, W, gx, y);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(over[k], under[k] * (1 - a) + plate[k] * a, 4) << y;
  }
  // A line of light text per coupe, from 415 down by 40, and none below.
  const int left = int(vkScaleScreenX(90)), right = left + int(vkScaleWidth(400));
  for (int line = 0; line < 4; line++) {
    const int y = int(vkScaleY(415 - 40 * line));
    const int light = LightPixels(frame, W, left, right, y - 4, y + int(vkScaleY(24)));
    if (line < 3)
      EXPECT_GT(light, 10) << "line " << line;
    else
      EXPECT_EQ(light, 0) << "under the last coupe";
  }
}

} // namespace
