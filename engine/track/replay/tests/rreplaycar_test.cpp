// The replay with a real car on the sample oval: the bytes a car's state
// takes, playback blending between two frames, the scene's recording at its
// interval, and a drive recorded, saved, loaded and played back.
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rwheel.h"
#include "engine/track/replay/rreplay.h"
#include "engine/testing/racetest.h"
#include "world/nodes/worldskidmarknode.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <map>

namespace {

float F32(const uint8_t *p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

class ReplayCarTest : public racetest::RaceTest {
protected:
  static int MarkPoints() {
    int n = 0;
    for (int i = 0; i < WorldSkidmarkNode::MAX_STRIPS; i++)
      n += RCTX->skidmarks ? RCTX->skidmarks->GetPointCount(i) : 0;
    return n;
  }
};

TEST_F(ReplayCarTest, AFourWheelCarWritesItsStateAndControls) {
  Start("");
  RCar *car = AddCar(1, 0);
  ASSERT_EQ(car->wheelCount, 4);
  Frame(200);
  car->controls.throttle = 0.5f;
  car->controls.brakes = 1.0f;
  car->controls.horn = 1;
  car->controls.hazardLights = 1;
  RReplay r;
  ASSERT_TRUE(r.Init());
  r.BeginFrame(1234);
  r.RecordCar(car);
  r.EndFrame();
  const uint8_t *b = r.GetBuffer();
  ASSERT_EQ(b[0] | (b[1] << 8), 6 + 4 + 102 + 10);
  EXPECT_EQ(std::vector<uint8_t>(b + 2, b + 12),
            (std::vector<uint8_t>{0xd2, 0x04, 0, 0, 0, 0, 0, 0, 2, 0}));
  const uint8_t *p = b + 12;
  EXPECT_EQ(F32(p), car->body->position.x);
  EXPECT_EQ(F32(p + 8), car->body->position.z);
  EXPECT_EQ(F32(p + 12), car->body->orientation.w);
  EXPECT_EQ(F32(p + 24), car->body->orientation.z);
  EXPECT_EQ(F32(p + 28), car->steer->angle);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(F32(p + 32 + 4 * i), car->wheel[i]->centre.y);
    EXPECT_EQ(F32(p + 48 + 4 * i), car->wheel[i]->rotation);
    EXPECT_EQ(F32(p + 64 + 4 * i), car->wheel[i]->rotV);
  }
  EXPECT_FLOAT_EQ(F32(p + 80), car->engine->GetRPM());
  EXPECT_EQ(F32(p + 84), car->body->velocity.x);
  EXPECT_EQ(p[98] | (p[99] << 8), car->gearbox->curGear);
  // Controls: throttle truncated to 127, brakes 255, horn and hazard lights.
  EXPECT_EQ(std::vector<uint8_t>(p + 100, p + 110),
            (std::vector<uint8_t>{12, 0, 127, 255, 0, 0,
                                  RReplay::CONTROL_HORN | RReplay::CONTROL_HAZARD, 0, 0, 0}));
}

TEST_F(ReplayCarTest, PlayFrameAppliesTheFirstFrameAndBlendsTheNext) {
  Start("fx.skid_mark_enable=1\nfx.skid_mark_buffer=100\n");
  RCar *car = AddCar(1, 0);
  Frame(100);
  RReplay r;
  ASSERT_TRUE(r.Init());
  const DVector3 a = car->body->position, b = a + DVector3(4, 0, 8);
  car->controls.throttle = 1;
  r.BeginFrame(1000);
  r.RecordCar(car);
  r.AddSkidTake(5);
  r.AddSkidPoint(5, a, 0.8f);
  car->SetPosition(b);
  car->controls.throttle = 0;
  r.BeginFrame(1100);
  r.RecordCar(car);
  r.BeginFrame(1200);
  r.RecordCar(car);
  r.EndFrame();

  const int marksBefore = MarkPoints();
  {
    RProblems problems;
    EXPECT_FALSE(r.PlayFrame(900));
  }
  ASSERT_TRUE(r.PlayFrame(1025));
  const DVector3 expected = a + (b - a) * 0.25f;
  EXPECT_NEAR(car->body->position.x, expected.x, 1e-4);
  EXPECT_NEAR(car->body->position.z, expected.z, 1e-4);
  EXPECT_FLOAT_EQ(car->controls.throttle, 1.0f); // the played frame's, not blended
  // The skid mark is laid once, however often its frame is played.
  ASSERT_NE(RCTX->skidmarks, nullptr);
  ASSERT_GT(RCTX->skidmarks->GetBufferSize(), 0);
  EXPECT_EQ(MarkPoints() - marksBefore, 1);
  ASSERT_TRUE(r.PlayFrame(1075));
  EXPECT_EQ(MarkPoints() - marksBefore, 1);
  ASSERT_TRUE(r.PlayFrame(1150));
  EXPECT_NEAR(car->body->position.x, b.x, 1e-4);
  EXPECT_FLOAT_EQ(car->controls.throttle, 0.0f);
  // The newest frame has none after it and plays as it is.
  car->SetPosition(a);
  ASSERT_TRUE(r.PlayFrame(1200));
  EXPECT_NEAR(car->body->position.x, b.x, 1e-4);
  EXPECT_NEAR(car->body->position.z, b.z, 1e-4);
  ASSERT_TRUE(r.PlayFrame(5000));
  EXPECT_NEAR(car->body->position.x, b.x, 1e-4);
}

// Every step: where the car is once the cars have stepped, at the time that
// state belongs to (the step's clock plus its millisecond), as the replay
// records it in the same step.
class PathWatch : public WorldNode {
public:
  PathWatch(WorldScene *scene, RCar *car) : WorldNode(scene, "pathwatch", "pathwatch"), car_(car) {
    flags_ |= WANTS_UPDATE;
    scene->AddNode(this, nullptr);
  }
  const char *GetTypeName() override { return "pathwatch"; }
  int Update(float) override {
    if (car_) path[RCTX->time->GetSimTime() + 1] = car_->body->position;
    return 0;
  }
  std::map<int, DVector3> path;
  RCar *car_;
};

TEST_F(ReplayCarTest, ATwoLapRaceRecordedSavedAndLoadedReplaysOnItsPath) {
  Start("race.quickstart=1\nrace.laps=2\nreplay.interval=100\n");
  RCar *car = EnterCar();
  ASSERT_NE(car, nullptr);
  RReplay *r = m->replay;
  ASSERT_NE(r, nullptr);
  m->StartRaceEvent();
  r->Reset();
  auto watch = std::make_unique<PathWatch>(m->worldScene, car);
  m->Pause(false);
  int before = RCTX->time->GetSimTime();
  for (int i = 0; i < 24000 && race->GetState() != RRACE_INACTIVE; i++) {
    Drive(car, 20);
    Frame();
    // The session sets the clock back as the race starts: the recording
    // starts over with it.
    const int now = RCTX->time->GetSimTime();
    if (now < before) {
      r->Reset();
      watch->path.clear();
    }
    before = now;
  }
  m->Pause(true);
  watch->car_ = nullptr;
  ASSERT_EQ(race->GetState(), RRACE_INACTIVE);
  EXPECT_GT(watch->path.begin()->second.DistanceTo(watch->path.rbegin()->second), 0.0f);

  // A frame every 100 ms of the race.
  std::vector<int> times;
  for (const uint8_t *f = r->GetFirstFrame(); f; f = r->NextFrame(f))
    times.push_back(r->GetFrameTime(f));
  ASSERT_GT(times.size(), 400u);
  for (size_t i = 1; i < times.size(); i++) ASSERT_EQ(times[i] - times[i - 1], 100);

  ASSERT_TRUE(r->Save("race.rpl"));
  ASSERT_TRUE(m->scene->RemoveCar(car));
  // The replay makes its own car (which may take the removed one's address).
  ASSERT_EQ(m->scene->GetCarCount(), 0);
  ASSERT_TRUE(r->Load("race.rpl"));
  ASSERT_EQ(m->scene->GetCarCount(), 1);
  RCar *replayed = m->scene->GetCar(0);
  // 100 instants spread over the race.
  int checked = 0;
  for (int k = 0; k < 100; k++) {
    const int t = times[size_t(k) * (times.size() - 1) / 99];
    ASSERT_TRUE(watch->path.count(t)) << t;
    ASSERT_TRUE(r->PlayFrame(t)) << t;
    // A frame labelled t holds the state at t, the last one included.
    EXPECT_LT(replayed->body->position.DistanceTo(watch->path[t]), 1e-5f) << t;
    checked++;
  }
  EXPECT_EQ(checked, 100);
}

// A file refused at its frames has already had its cars loaded: they leave
// the scene again, however often it is tried.
TEST_F(ReplayCarTest, AFileRefusedAtItsFramesLeavesTheSceneAsItWas) {
  Start("");
  RCar *car = AddCar(1, 0);
  RReplay *r = m->replay;
  ASSERT_NE(r, nullptr);
  r->Reset();
  r->BeginFrame(100);
  r->RecordCar(car);
  r->EndFrame();
  ASSERT_TRUE(r->Save("one.rpl"));
  ASSERT_TRUE(m->scene->RemoveCar(car));
  std::ifstream in("one.rpl", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A frame that claims 3 bytes, shorter than a frame's own header.
  host->WriteFile("bad.rpl", good + std::string("\x03\x00\x00\x00\x00\x00", 6));
  for (int attempt = 0; attempt < 2; attempt++) {
    RProblems problems;
    EXPECT_FALSE(r->Load("bad.rpl"));
    EXPECT_TRUE(problems.contains("is cut off")) << problems.all();
    EXPECT_EQ(m->scene->GetCarCount(), 0) << "attempt " << attempt;
  }
  ASSERT_TRUE(r->Load("one.rpl"));
  EXPECT_EQ(m->scene->GetCarCount(), 1);
}

} // namespace
