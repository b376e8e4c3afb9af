// The manager owns the current track: a host's own object handed over
// replaces the loaded one, a load that fails deletes what it was given, and
// nothing keeps a pointer into a track that went (the race's timing, the
// wheels). The leak check at exit sees every object deleted exactly once.
#include "engine/car/rcar.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/track/race/rrace.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/rtrackvrml.h"

#include <memory>
#include <string>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

class TrackOwnerTest : public EngineManagerTest {
protected:
  void SetUp() override {
    EngineManagerTest::SetUp();
    if (IsSkipped()) return;
    m_ = StartManager();
    ASSERT_NE(m_, nullptr);
    ASSERT_NE(m_->race, nullptr);
  }
  // A coupe on the first grid place, run until its wheels stand on the road.
  RCar *AddCarOnTheRoad() {
    RCar *car = new RCar("coupe", 0);
    EXPECT_TRUE(car->Load());
    EXPECT_TRUE(m_->scene->AddCar(car));
    car->WarpToGridOrPit(0, 0);
    m_->Pause(false);
    host_->RunFor(200);
    return car;
  }
  static bool AnyWheelOnASurface(const RCar *car) {
    for (int w = 0; w < car->wheelCount; w++)
      if (car->wheel[w]->surfaceInfo.surface) return true;
    return false;
  }
  const RTrack *RaceTrack() const { return m_->race->GetRaceStatus()->GetTrack(); }

  RManager *m_ = nullptr;
};

TEST_F(TrackOwnerTest, AHostsObjectTakesTheLoadedTracksPlace) {
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  RCar *car = AddCarOnTheRoad();
  ASSERT_TRUE(AnyWheelOnASurface(car));
  ASSERT_EQ(RaceTrack(), m_->GetTrack());

  auto own = std::make_unique<RTrackVRML>();
  own->SetName("strip");
  RTrackVRML *borrowed = own.get();
  m_->SetTrack(std::move(own));
  EXPECT_EQ(m_->GetTrack(), borrowed);
  EXPECT_FALSE(AnyWheelOnASurface(car)) << "no wheel keeps a surface of the oval";
  EXPECT_EQ(RaceTrack(), borrowed) << "the race times on the new object";

  // Loaded where it stands, the object stays the one the host borrows.
  ASSERT_TRUE(m_->LoadCurrentTrack(nullptr));
  EXPECT_EQ(m_->GetTrack(), borrowed);
  EXPECT_STREQ(m_->GetTrack()->GetName(), "strip");
  EXPECT_EQ(RaceTrack(), borrowed);
  host_->RunFor(100);

  // Handing over nothing deletes it.
  m_->SetTrack(nullptr);
  EXPECT_EQ(m_->GetTrack(), nullptr);
  EXPECT_EQ(RaceTrack(), nullptr);
  EXPECT_FALSE(AnyWheelOnASurface(car));
  host_->RunFor(100);
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  EXPECT_EQ(RaceTrack(), m_->GetTrack());
}

TEST_F(TrackOwnerTest, AFailedLoadDeletesWhatItWasGivenAndLeavesNothingBehind) {
  struct Case {
    const char *name;
    bool hostsObject; // handed over by the host, or made by LoadTrack
  } cases[] = {{"nowhere", false}, {"nowhere", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.hostsObject ? " (host's object)" : ""));
    ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
    Problems problems;
    if (c.hostsObject) {
      auto own = std::make_unique<RTrackVRML>();
      own->SetName(c.name);
      m_->SetTrack(std::move(own));
      EXPECT_FALSE(m_->LoadCurrentTrack(nullptr));
    } else {
      EXPECT_FALSE(m_->LoadTrack(c.name, nullptr));
    }
    EXPECT_EQ(m_->GetTrack(), nullptr);
    EXPECT_EQ(RaceTrack(), nullptr);
    // The engine runs on without a track, and takes the next one.
    m_->Pause(false);
    host_->RunFor(50);
    ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
    EXPECT_EQ(RaceTrack(), m_->GetTrack());
  }
}

} // namespace
