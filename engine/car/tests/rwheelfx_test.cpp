// A wheel's marks and effects: the skid strip's two thresholds, no marks on
// an endless track or a surface without them, and the particle systems each
// surface throws up.
#include "looks.h"

#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "world/nodes/worldskidmarknode.h"

#include <map>

namespace {

class WheelFxTest : public LooksTest {
protected:
  void SetUp() override {
    LooksTest::SetUp();
    endless = false;
    UseTrack(&endlessTrack_);
    car_ = BareCar("fx");
    car_->CreateParticleSystems();
    for (int i = 0; i < 4; i++) car_->wheel[i]->surfaceInfo.surface = &surface_;
  }
  void TearDown() override {
    RCTX->env.rain = 0;
    LooksTest::TearDown();
  }
  // One frame of the wheel at a new place with the skid intensity i.
  void Skid(float i, bool add = true) {
    RWheel *w = car_->wheel[0];
    w->skidLat = i;
    w->skidLong = 0;
    w->contactPointWorld = DVector3(0, 0, z_ += 1);
    w->UpdateSkidMarks(add);
  }
  std::map<std::string, int> Spawned() const {
    std::map<std::string, int> n;
    for (const Spawn &s : spawns) n[s.system]++;
    return n;
  }

  // The track's endless box is there or not, as the test says.
  class EndlessTrack : public Track {
  public:
    bool EndlessBox(DVector3 *, DVector3 *) override { return endless; }
  };

  RCar *car_ = nullptr;
  RSurfaceType surface_;
  EndlessTrack endlessTrack_;
  float z_ = 0;
  static bool endless;
};

bool WheelFxTest::endless;

TEST_F(WheelFxTest, AStripOpensAboveATenthAndEndsBelowTwoHundredths) {
  WorldSkidmarkNode *marks = RCTX->skidmarks;
  ASSERT_NE(marks, nullptr);
  RWheel *w = car_->wheel[0];
  struct Frame {
    float intensity;
    bool add, open;
    int points;
  } frames[] = {
      {0.05f, true, false, 0}, // below the start threshold
      {0.15f, true, true, 1},  // a strip opens
      {0.3f, true, true, 2},
      {0.05f, true, true, 2},  // between the thresholds: kept, nothing added
      {0.2f, false, true, 2},  // moving only moves the newest point
      {0.01f, true, false, 2}, // below 0.02: ended
  };
  int strip = -1;
  for (const Frame &f : frames) {
    SCOPED_TRACE(f.intensity);
    Skid(f.intensity, f.add);
    EXPECT_EQ(w->skidStrip != -1, f.open);
    if (w->skidStrip != -1) strip = w->skidStrip;
    if (strip != -1) {
      EXPECT_EQ(marks->GetPointCount(strip), f.points);
    }
  }
  EXPECT_FALSE(marks->IsOpen(strip));
  // The moved point went to where the wheel was then, with its intensity.
  const WorldSkidmarkNode::MarkPoint &moved = marks->GetPoints(strip)[0];
  EXPECT_FLOAT_EQ((moved.left[2] + moved.right[2]) / 2, z_ - 1);
  EXPECT_FLOAT_EQ(moved.intensity, 0.2f);
}

TEST_F(WheelFxTest, NoMarksOnAnEndlessTrackOrAMarklessSurface) {
  endless = true;
  Skid(0.5f);
  EXPECT_EQ(car_->wheel[0]->skidStrip, -1);
  endless = false;
  surface_.flags = RSurfaceType::NO_SKID_MARKS;
  Skid(0.5f);
  EXPECT_EQ(car_->wheel[0]->skidStrip, -1);
  surface_.flags = 0;
  Skid(0.5f);
  EXPECT_NE(car_->wheel[0]->skidStrip, -1);
}

TEST_F(WheelFxTest, EachSurfaceThrowsUpItsOwnParticles) {
  struct Case {
    const char *what;
    int type;
    float rain;
    float contact;
    bool hidden;
    std::map<std::string, int> front, rear;
  } cases[] = {
      {"road", RSurfaceType::ROAD, 0, -0.01f, false, {{"smoke", 1}}, {{"smoke", 1}}},
      {"wet road", RSurfaceType::ROAD, 0.5f, -0.01f, false, {}, {{"spray", 1}}},
      {"grass",
       RSurfaceType::GRASS,
       0,
       -0.01f,
       false,
       {{"grass_smoke", 1}, {"grass", 1}},
       {{"grass_smoke", 1}, {"grass", 1}}},
      {"gravel",
       RSurfaceType::GRAVEL,
       0,
       -0.01f,
       false,
       {{"gravel_smoke", 1}, {"gravel", 1}},
       {{"gravel_smoke", 1}, {"gravel", 1}}},
      {"sand", RSurfaceType::SAND, 0, -0.01f, false, {{"gravel_smoke", 1}}, {{"gravel_smoke", 1}}},
      {"in the air", RSurfaceType::ROAD, 0, 0.2f, false, {}, {}},
      {"hidden car", RSurfaceType::GRAVEL, 0, -0.01f, true, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    surface_.type = uint8_t(c.type);
    RCTX->env.rain = c.rain;
    if (c.hidden) car_->Hide();
    for (int i : {0, 2}) {
      RWheel *w = car_->wheel[i];
      w->surfaceInfo.contact = c.contact;
      w->skidLat = 0.5f;
      w->skidLong = 0;
      w->rotV = 20;
      w->effectiveRadius = 0.3f;
      w->contactVelocityTire = DVector3(0, 0, 4); // 2 m/s of spin beyond the road speed
      w->slipVelocity = DVector3(0, 0, -2);
      w->slipLength = 0.5f;
      w->forwardGround = DVector3(0, 0, 1);
      w->contactPointWorld = DVector3(0, 0.1f, z_ += 1);
      spawns.clear();
      w->EmitEffects();
      EXPECT_EQ(Spawned(), i == 0 ? c.front : c.rear) << "wheel " << i;
      for (const Spawn &s : spawns) {
        if (s.system != "smoke") {
          EXPECT_FLOAT_EQ(s.floor, 0.1f - 1) << s.system;
        }
      }
    }
    if (c.hidden) car_->Show();
  }
}

} // namespace
