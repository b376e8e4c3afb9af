// What the replay gets besides the cars' states: the wheels' skid strips and
// smoke puffs as a wheel lays them, played back onto a cleared track; a
// network car's name as it joins; and a replay loaded into a scene that
// already has cars, played on the file's own cars.
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/track/replay/rreplay.h"
#include "engine/testing/racetest.h"
#include "world/nodes/worldparticleemitter.h"
#include "world/nodes/worldskidmarknode.h"

#include <cstring>

namespace {

struct EffectCommand {
  int time;
  int id;
  int car; // the car selected before it, -1 none
  const uint8_t *payload;
};

int EffectU16(const uint8_t *p) { return p[0] | (p[1] << 8); }
float EffectF32(const uint8_t *p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

// Every command of the closed frames, oldest first.
std::vector<EffectCommand> EffectCommands(const RReplay &r) {
  std::vector<EffectCommand> out;
  for (const uint8_t *f = r.GetFirstFrame(); f; f = r.NextFrame(f)) {
    const int len = EffectU16(f);
    int car = -1;
    for (int at = RReplay::FRAME_HEADER; at + 2 <= len;) {
      const int id = EffectU16(f + at);
      at += 2;
      out.push_back({r.GetFrameTime(f), id, car, f + at});
      switch (id) {
        case RReplay::CMD_CAR:
          car = int16_t(EffectU16(f + at));
          at += 2;
          break;
        case RReplay::CMD_CAR_STATE:
          at += RReplay::CarStateSize(RCTX->GetCar(car)->wheelCount);
          break;
        case RReplay::CMD_SMOKE:
          at += 28;
          break;
        case RReplay::CMD_SKID_TAKE:
        case RReplay::CMD_SKID_END:
          at += 2;
          break;
        case RReplay::CMD_SKID_POINT:
          at += 18;
          break;
        case RReplay::CMD_CAR_NAME:
          at += 68;
          break;
        case RReplay::CMD_CONTROLS:
          at += 8;
          break;
        default:
          ADD_FAILURE() << "id " << id;
          return out;
      }
    }
  }
  return out;
}

std::vector<int> EffectIds(const std::vector<EffectCommand> &commands,
                           std::initializer_list<int> wanted) {
  std::vector<int> ids;
  for (const EffectCommand &c : commands)
    for (int w : wanted)
      if (c.id == w) ids.push_back(c.id);
  return ids;
}

class ReplayEffectsTest : public racetest::RaceTest {};

// A wheel skidding over five frames lays one strip; the replay holds its
// take, its points and its end, and playing the frames onto a cleared track
// lays the same strip again.
TEST_F(ReplayEffectsTest, AWheelsSkidStripIsRecordedAndPlayedBack) {
  Start("fx.skid_mark_enable=1\nfx.skid_mark_buffer=100\n");
  RCar *car = AddCar(1, 0);
  Frame(200);
  WorldSkidmarkNode *marks = RCTX->skidmarks;
  ASSERT_NE(marks, nullptr);
  RWheel *wheel = car->wheel[0];
  ASSERT_NE(wheel->surfaceInfo.surface, nullptr) << "the wheel stands on the oval's road";
  RReplay *r = m->replay;
  r->Reset();
  const DVector3 start = wheel->contactPointWorld;
  int strip = -1;
  // A frame's one-off commands play once a frame after it exists: the
  // strip's end comes a frame before the last.
  for (int k = 0; k < 7; k++) {
    r->BeginFrame(1000 + 100 * k);
    r->RecordCar(car);
    // Five frames of skidding a metre apart, then the grip comes back.
    wheel->skidLong = k < 5 ? 0.5f : 0.0f;
    wheel->skidLat = 0;
    wheel->contactPointWorld = start + DVector3(float(k), 0, 0);
    wheel->UpdateSkidMarks(true);
    if (k == 0) strip = wheel->skidStrip;
  }
  r->EndFrame();
  ASSERT_GE(strip, 0);
  EXPECT_EQ(wheel->skidStrip, -1);
  EXPECT_EQ(marks->GetPointCount(strip), 5);

  const std::vector<EffectCommand> commands = EffectCommands(*r);
  EXPECT_EQ(
      EffectIds(commands, {RReplay::CMD_SKID_TAKE, RReplay::CMD_SKID_POINT, RReplay::CMD_SKID_END}),
      (std::vector<int>{5, 6, 6, 6, 6, 6, 7}));
  int points = 0;
  for (const EffectCommand &c : commands) {
    if (c.id < RReplay::CMD_SKID_TAKE || c.id > RReplay::CMD_SKID_END) continue;
    EXPECT_EQ(EffectU16(c.payload), strip);
    if (c.id != RReplay::CMD_SKID_POINT) continue;
    EXPECT_EQ(c.time, 1000 + 100 * points);
    EXPECT_FLOAT_EQ(EffectF32(c.payload + 2), start.x + float(points));
    EXPECT_FLOAT_EQ(EffectF32(c.payload + 14), 0.5f);
    points++;
  }

  marks->ClearAll();
  ASSERT_EQ(marks->GetPointCount(strip), 0);
  for (int t = 1000; t < 1600; t += 50) ASSERT_TRUE(r->PlayFrame(t)) << t;
  EXPECT_EQ(marks->GetPointCount(strip), 5);
  EXPECT_FLOAT_EQ(marks->GetLastPosition(strip).x, start.x + 4);
  EXPECT_FALSE(marks->IsOpen(strip)) << "the strip's end played too";
}

// A puff of tyre smoke is recorded with its car, and played from that car's
// emitter.
TEST_F(ReplayEffectsTest, ATyreSmokePuffIsRecordedWithItsCar) {
  Start("fx.skid_mark_enable=1\nfx.skid_mark_buffer=100\n");
  AddCar(1, 0);
  RCar *car = AddCar(2, 1);
  Frame(200);
  ASSERT_NE(car->particles[2], nullptr) << "the coupe's smoke emitter";
  RWheel *wheel = car->wheel[1];
  // Smoke comes off tarmac only; the grid stands on the oval's grass.
  RSurfaceType road;
  ASSERT_EQ(road.type, RSurfaceType::ROAD);
  RSurfaceType *was = wheel->surfaceInfo.surface;
  wheel->surfaceInfo.surface = &road;
  RReplay *r = m->replay;
  r->Reset();
  r->BeginFrame(1000);
  // Spinning on the road in the dry: smoke.
  wheel->skidLat = 0.6f;
  wheel->skidLong = 0;
  wheel->rotV = 20;
  wheel->surfaceInfo.contact = -0.01f;
  RCTX->env.rain = 0;
  wheel->EmitEffects();
  wheel->surfaceInfo.surface = was;
  r->BeginFrame(1100);
  r->EndFrame();
  const std::vector<EffectCommand> commands = EffectCommands(*r);
  bool found = false;
  for (const EffectCommand &c : commands) {
    if (c.id != RReplay::CMD_SMOKE) continue;
    found = true;
    EXPECT_EQ(c.car, car->index);
    EXPECT_FLOAT_EQ(EffectF32(c.payload), wheel->contactPointWorld.x);
    EXPECT_FLOAT_EQ(EffectF32(c.payload + 8), wheel->contactPointWorld.z);
    EXPECT_EQ(int32_t(EffectU16(c.payload + 24) | EffectU16(c.payload + 26) << 16), 1);
  }
  EXPECT_TRUE(found);
}

// The network's new car goes into the replay with its name and the scene
// index it gets.
TEST_F(ReplayEffectsTest, ANetworkCarJoiningIsRecordedByName) {
  Start("");
  RReplay *r = m->replay;
  r->Reset();
  RCar *car = EnterCar();
  ASSERT_NE(car, nullptr);
  r->EndFrame();
  int names = 0;
  for (const EffectCommand &c : EffectCommands(*r)) {
    if (c.id != RReplay::CMD_CAR_NAME) continue;
    names++;
    EXPECT_STREQ(reinterpret_cast<const char *>(c.payload), "coupe");
    EXPECT_EQ(int32_t(EffectU16(c.payload + 64) | EffectU16(c.payload + 66) << 16), car->index);
  }
  EXPECT_EQ(names, 1);
}

// The file numbers its cars from 0. Loaded into a scene that has a car
// already, the replay drives the car it brought, not the one that was there.
TEST_F(ReplayEffectsTest, AReplayLoadedBesideASceneCarPlaysOnItsOwnCar) {
  Start("");
  RCar *recorded = AddCar(1, 0);
  Frame(100);
  RReplay *r = m->replay;
  r->Reset();
  const DVector3 a = recorded->body->position, b = a + DVector3(6, 0, 0);
  r->BeginFrame(1000);
  r->RecordCar(recorded);
  recorded->SetPosition(b);
  r->BeginFrame(1100);
  r->RecordCar(recorded);
  r->BeginFrame(1200);
  r->RecordCar(recorded);
  r->EndFrame();
  ASSERT_TRUE(r->Save("beside.rpl"));

  // The scene's own car, somewhere else.
  const DVector3 own = a + DVector3(0, 0, 30);
  recorded->SetPosition(own);
  ASSERT_TRUE(r->Load("beside.rpl"));
  ASSERT_EQ(m->scene->GetCarCount(), 2);
  RCar *replayed = m->scene->GetCar(1);
  ASSERT_TRUE(r->PlayFrame(1050));
  EXPECT_NEAR(replayed->body->position.x, (a.x + b.x) / 2, 1e-3);
  EXPECT_NEAR(replayed->body->position.z, a.z, 1e-3);
  EXPECT_NEAR(recorded->body->position.x, own.x, 1e-4) << "the scene's car stays where it was";
  EXPECT_NEAR(recorded->body->position.z, own.z, 1e-4);

  // Saved again, the file names both cars and its frames the replayed one.
  ASSERT_TRUE(r->Save("again.rpl"));
  for (const EffectCommand &c : EffectCommands(*r)) {
    if (c.id == RReplay::CMD_CAR) {
      EXPECT_EQ(int16_t(EffectU16(c.payload)), 1);
    }
  }
}

} // namespace
