// The context's views upward: never null, the "none" answers until a part
// installs its own, a view installed for a scope put back when it ends, and
// Reset bringing the "none" answers back.
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/core/tests/coretest.h"
#include "kzm/math/dvector3.h"

#include <gtest/gtest.h>

namespace {

using coretest::CoreTest;

// What a caller below the manager gets with nothing installed.
TEST_F(CoreTest, WithoutTheViewsEveryAnswerIsNone) {
  RCTX->Reset();
  DVector3 a, b;
  float f = 0;
  int lap = 0, next = 0;
  RRaceCarResult result;
  struct Case {
    const char *what;
    bool none;
  } cases[] = {
      {"car count", RCTX->GetCarCount() == 0},
      {"focus car", RCTX->GetFocusCar() == nullptr},
      {"camera mode", RCTX->GetCamMode() == -1},
      {"camera flags", RCTX->GetCarCameraFlags() == -1},
      {"view aspect", RCTX->GetViewAspect() == 1.0f},
      {"particles", RCTX->AddParticleSystem("smoke", "s") == nullptr},
      {"surface", !RCTX->QuerySurface(a, b, nullptr)},
      {"place", !RCTX->GetTrackPlace(0, 0, &a, &b)},
      {"night", RCTX->GetTrackNight() == -1},
      {"track length", RCTX->GetTrackLength() == 0},
      {"lap", RCTX->GetCurrentLap(nullptr) == -1},
      {"distance to others", RCTX->GetDistanceToOtherCars(nullptr, 0) == 9999999.0f},
      {"grid slot", RCTX->GetGridPosition(nullptr) == -1},
      {"free slot", RCTX->FindEmptyGridPosition(3) == -1},
      {"track distance", !RCTX->GetTrackDistance(nullptr, nullptr, &f)},
      {"timeline state", !RCTX->GetTimeLineState(nullptr, &lap, &next)},
      {"place in the race", RCTX->GetCarPlace(nullptr) == -1},
      {"result", !RCTX->GetCarResult(nullptr, &result)},
      {"clock offset", RCTX->GetServerClockOffset() == 0},
      {"physics failed", !RCTX->IsPhysicsFailed()},
      {"motion feedback", !RCTX->GetMotionFeedback(0, &f)},
      {"driver", RCTX->MakeRobot(nullptr) == nullptr},
      {"route", RCTX->MakeRoute(nullptr) == nullptr},
  };
  for (const Case &c : cases) EXPECT_TRUE(c.none) << c.what;
  // Without the controls a raw value is the shaped one.
  RCTX->controls.value[RCTL_THROTTLE] = 0.25f;
  EXPECT_EQ(RCTX->GetControlRawValue(RCTL_THROTTLE), 0.25f);
  EXPECT_FALSE(RCTX->HasSceneView() || RCTX->HasTrackView() || RCTX->HasRaceView() ||
               RCTX->HasReplayRecorder() || RCTX->HasNetworkView() || RCTX->HasServices() ||
               RCTX->HasCarMakers());
}

class ThreeCars : public RNoSceneView {
public:
  int CarCount() override { return 3; }
};

class FiveCars : public RNoSceneView {
public:
  int CarCount() override { return 5; }
};

TEST_F(CoreTest, AScopedViewPutsBackTheOneBeforeAndResetTheNoneOne) {
  ThreeCars three;
  FiveCars five;
  RCTX->Install(&three);
  {
    RScopedView<RSceneView> over(&five);
    EXPECT_EQ(RCTX->GetCarCount(), 5);
    {
      RScopedView<RSceneView> none(nullptr);
      EXPECT_FALSE(RCTX->HasSceneView());
      EXPECT_EQ(RCTX->GetCarCount(), 0);
    }
    EXPECT_EQ(RCTX->GetCarCount(), 5);
  }
  EXPECT_EQ(&RCTX->SceneView(), &three);
  EXPECT_EQ(RCTX->GetCarCount(), 3);
  RCTX->Reset();
  EXPECT_FALSE(RCTX->HasSceneView());
  EXPECT_EQ(RCTX->GetCarCount(), 0);
}

// The context reset and a new manager's view installed while the scope
// lasts: that one stays, and the one before (gone with its manager) is not
// put back; after a reset alone the "none" one stays.
TEST_F(CoreTest, AScopedViewLeavesTheViewInstalledOverItMeanwhile) {
  ThreeCars three;
  FiveCars five, next;
  for (bool another : {true, false}) {
    SCOPED_TRACE(another ? "another installed" : "reset alone");
    RCTX->Install(&three);
    {
      RScopedView<RSceneView> over(&five);
      RCTX->Reset();
      if (another) RCTX->Install(&next);
    }
    if (another)
      EXPECT_EQ(&RCTX->SceneView(), &next);
    else
      EXPECT_FALSE(RCTX->HasSceneView());
    RCTX->Reset();
  }
}

} // namespace
