// The manager's force-feedback inputs: what the local car's wheels and
// surfaces give the controller engine's effects.
#include "engine/car/rcar.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rforcefeedback.h"
#include "engine/core/rscopedview.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rinfotext.h"
#include "engine/testing/rpassingviews.h"
#include "engine/testing/rproblems.h"

#include <cmath>
#include <memory>
#include <optional>

namespace {

using mtest::EngineManagerTest;

RCar *localCar = nullptr;

// The manager's scene with the test's local car.
class LocalCarScene : public RPassingSceneView {
public:
  RCar *LocalCar() override { return localCar; }
};

class ForceFeedbackTest : public EngineManagerTest {
protected:
  // The car: a constructed one with four wheels and ff_factor 2, or a
  // shipped car loaded as it is.
  void StartWith(const std::string &settings, const char *shippedCar = nullptr) {
    host_->WriteSettings(settings);
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
    host_->WriteFile("data/controls/steer.ini",
                     RInfoText("controllers.keyboard.steerleft.key=left\n"
                               "controllers.keyboard.steerright.key=right"));
    m_->ReloadControls("steer");
    road_.steerNoise = 0.2f;
    kerb_.type = RSurfaceType::KERB;
    kerb_.steerNoise = 3000;
    if (shippedCar) {
      car_ = std::make_unique<RCar>(shippedCar, 0);
      ASSERT_TRUE(car_->Load());
      ASSERT_EQ(car_->wheelCount, 4);
    } else {
      car_ = std::make_unique<RCar>("ff", 0);
      car_->wheelCount = 4;
      car_->ffMzFactor = 2;
    }
    localCar = car_.get();
    sceneInstalled_.emplace(&scene_.emplace());
  }
  void TearDown() override {
    sceneInstalled_.reset();
    localCar = nullptr;
    car_.reset();
    EngineManagerTest::TearDown();
  }
  // Wheel i on the ground with a steering torque, on a surface (null: none).
  void SetWheel(int i, float torque, RSurfaceType *surface, bool contact = true) {
    car_->wheel[i]->steerTorque = torque;
    car_->wheel[i]->contactFlags = contact ? RWheel::CONTACT : 0;
    car_->wheel[i]->surfaceInfo.surface = surface;
  }
  RForceFeedbackEffect *Effect(int i) const {
    return m_->controllerEngine->GetForceFeedback()->GetEffect(i);
  }
  float Constant() const { return Effect(0)->GetAmplitude(); }

  RManager *m_ = nullptr;
  std::unique_ptr<RCar> car_;
  std::optional<LocalCarScene> scene_;
  std::optional<RScopedView<RSceneView>> sceneInstalled_;
  RSurfaceType road_, kerb_;
};

TEST_F(ForceFeedbackTest, WheelsOnTheGroundGiveTheSteeringForceAndTheirSurfacesTheRoad) {
  StartWith("");
  SetWheel(0, 3, &road_);
  SetWheel(1, 3, &road_);
  SetWheel(2, 5, &kerb_, false); // in the air: no torque, but its kerb still rumbles
  SetWheel(3, 0, nullptr);       // no surface and a track without surface types: nothing
  car_->SetVelocity(DVector3(0, 0, 10));
  m_->UpdateForceFeedback();
  EXPECT_FLOAT_EQ(Constant(), 12);                  // (3 + 3) x ff_factor 2
  EXPECT_FLOAT_EQ(Effect(2)->GetAmplitude(), 0.4f); // two road wheels' steer noise
  EXPECT_FLOAT_EQ(Effect(1)->GetAmplitude(), 3);    // kerb 3000 x 0.001
  EXPECT_FLOAT_EQ(Effect(1)->GetFrequency(), 5);    // 10 m/s x 0.5
  EXPECT_FLOAT_EQ(RCTX->controls.ffForce, m_->controllerEngine->GetForceFeedback()->GetTotal());

  // Below 1 m/s the road fades with the speed; standing still the kerb is still.
  car_->SetVelocity(DVector3(0, 0, 0.5f));
  m_->UpdateForceFeedback();
  EXPECT_FLOAT_EQ(Effect(2)->GetAmplitude(), 0.2f);
  EXPECT_FLOAT_EQ(Effect(1)->GetAmplitude(), 3);
  car_->SetVelocity(DVector3(0, 0, 0));
  m_->UpdateForceFeedback();
  EXPECT_FLOAT_EQ(Effect(2)->GetAmplitude(), 0);
  EXPECT_FLOAT_EQ(Effect(1)->GetAmplitude(), 0);
}

TEST_F(ForceFeedbackTest, TheCentreGoesLightAboveTheThresholdSpeedButNotBelowTheMinimum) {
  StartWith("controls.center_squeeze=2\ncontrols.center_minfactor=0.25\ncontrols.center_velocity_"
            "threshold=5\n");
  SetWheel(0, 6, &road_);
  struct Case {
    float speed, steerLeft, force;
  } cases[] = {
      {4, 0, 12},        // below the threshold: untouched
      {10, 0, 3},        // straight ahead: the minimum, 12 x 0.25
      {10, 0.3f, 4.32f}, // u = 0.6: 12 x 0.36
      {10, 0.6f, 12},    // u = 1.2: no squeeze
  };
  for (const Case &c : cases) {
    car_->SetVelocity(DVector3(c.speed, 0, 0));
    m_->controllerEngine->SetControlValue(RCTL_STEERLEFT, c.steerLeft);
    m_->UpdateForceFeedback();
    EXPECT_FLOAT_EQ(Constant(), c.force) << c.speed << " m/s, steer " << c.steerLeft;
  }
}

TEST_F(ForceFeedbackTest, BelowTheThresholdSpeedTheCarsFilterSmoothsTheTorque) {
  // Damping 0.1 s: each update moves 1/100 of the way; threshold 2 m/s.
  RProblems problems;
  StartWith("ini.ff_damping=0.1\nini.ff_damping_threshold=2\n", "coupe");
  EXPECT_FALSE(problems.contains("RFilter")) << problems.all();
  RFilter *filter = car_->GetFFDampingFilter();
  ASSERT_NE(filter, nullptr);
  EXPECT_FLOAT_EQ(filter->damping, 0.1f);
  const float factor = car_->ffMzFactor;
  for (int i = 0; i < 4; i++) SetWheel(i, 25, &road_); // 100 N m in all

  car_->SetVelocity(DVector3(0, 0, 1.9f)); // slow: the filter lags
  m_->UpdateForceFeedback();
  EXPECT_NEAR(filter->value, 1, 1e-4);
  EXPECT_NEAR(Constant(), 1 * factor, 1e-4);
  for (int i = 1; i < 100; i++) m_->UpdateForceFeedback();
  EXPECT_NEAR(filter->value, 100 * (1 - std::pow(0.99, 100)), 1e-2); // 63.4

  car_->SetVelocity(DVector3(0, 0, 2.1f)); // faster: the torque as it is
  m_->UpdateForceFeedback();
  EXPECT_FLOAT_EQ(filter->value, 100);
  EXPECT_FLOAT_EQ(Constant(), 100 * factor);

  // Slow again: from where it was, towards the new torque.
  for (int i = 0; i < 4; i++) SetWheel(i, 0, &road_);
  car_->SetVelocity(DVector3(0, 0, 1));
  m_->UpdateForceFeedback();
  EXPECT_NEAR(filter->value, 99, 1e-3);
}

TEST_F(ForceFeedbackTest, ACarWithoutFilterDampingWarnsAndUsesOneSecond) {
  RProblems problems;
  StartWith("ini.ff_damping_threshold=2\n", "coupe");
  EXPECT_TRUE(problems.contains("RFilter; can't use 0 damping; forcing to 1")) << problems.all();
  EXPECT_FLOAT_EQ(car_->GetFFDampingFilter()->damping, 1);
  for (int i = 0; i < 4; i++) SetWheel(i, 250, &road_);
  car_->SetVelocity(DVector3(0, 0, 1));
  m_->UpdateForceFeedback();
  EXPECT_NEAR(car_->GetFFDampingFilter()->value, 1, 1e-4); // 1000 x 0.001
}

TEST_F(ForceFeedbackTest, NothingWithoutALocalCar) {
  StartWith("");
  SetWheel(0, 6, &road_);
  localCar = nullptr;
  m_->UpdateForceFeedback();
  EXPECT_FLOAT_EQ(Constant(), 1); // as made
}

} // namespace
