/*
 * Drives rails and directors with fake cameras that count their activations and report a good or
 * bad shot as the test decides. A test builds a RailOf, adds its rail to a director, may select a
 * starting camera, and then calls Step and looks at the selection and the counts. Tests that
 * depend on a random draw seed the generator first, so a failure can be repeated. Error paths are
 * checked through captured messages.
 */
#include "kzm/camera/dcamera.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "kzm/camera/drail.h"
#include "vendax/core/qrandom.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A camera that counts its activations and answers HasGoodShot as told.
class ShotCamera : public DCamera {
public:
  // Does not call the base version, so an activation changes nothing but the count.
  void Activate() override { activations++; }
  bool HasGoodShot() override {
    asked++;
    return good;
  }
  int activations = 0;
  int asked = 0;
  bool good = true;
};

// Owns the cameras that the rail merely points to. Holding them through unique_ptr keeps their
// addresses fixed while the vector grows, so the pointers already given to the rail stay valid.
struct RailOf {
  explicit RailOf(int n, bool good = true) {
    for (int i = 0; i < n; i++) {
      cams.push_back(std::make_unique<ShotCamera>());
      cams.back()->good = good;
      rail.AddCamera(cams.back().get());
    }
  }
  int Activations() const {
    int n = 0;
    for (auto &c : cams) n += c->activations;
    return n;
  }
  std::vector<std::unique_ptr<ShotCamera>> cams;
  DRail rail;
};

TEST(DRail, GetCameraRange) {
  vtest::MessageCapture msgs;
  RailOf r(3);
  EXPECT_EQ(r.rail.GetCamera(2), r.cams[2].get());
  EXPECT_EQ(msgs.count(), 0u);
  EXPECT_EQ(r.rail.GetCamera(-1), nullptr);
  EXPECT_TRUE(msgs.contains("DRail:GetCamera(-1) out of range (0..2)"));
  EXPECT_EQ(r.rail.GetCamera(3), nullptr);
  EXPECT_TRUE(msgs.contains("DRail:GetCamera(3) out of range (0..2)"));
  // With a count of 0 no index is valid, and the upper bound in the message becomes 0 - 1 = -1.
  DRail empty;
  EXPECT_EQ(empty.GetCamera(0), nullptr);
  EXPECT_TRUE(msgs.contains("DRail:GetCamera(0) out of range (0..-1)"));
}

TEST(DDirector, SelectCameraActivatesOnceAndRejectsIndexBeyondRail) {
  vtest::MessageCapture msgs;
  RailOf r(3);
  DDirector d;
  d.SelectCamera(&r.rail, 1);
  EXPECT_EQ(d.curCamera, r.cams[1].get());
  EXPECT_EQ(r.cams[1]->activations, 1);
  EXPECT_EQ(r.Activations(), 1);

  // A failed selection still records the rail and the index; just the camera becomes null, and
  // nothing is activated.
  d.SelectCamera(&r.rail, 5);
  EXPECT_TRUE(msgs.contains("DRail:GetCamera(5) out of range (0..2)"));
  EXPECT_EQ(d.curCamera, nullptr);
  EXPECT_EQ(d.curIndex, 5);
  EXPECT_EQ(d.curRail, &r.rail);
  EXPECT_EQ(r.Activations(), 1);
}

TEST(DDirectorSimple, CutsOnTheFifthStep) {
  QRandomSeed(1);
  RailOf r(1);
  DDirectorSimple d;
  d.AddRail(&r.rail);
  d.SetInterval(2);
  // Four steps of 0.5 use up the interval of 2 exactly, and reaching 0 is not yet a cut. The fifth
  // step goes below 0, cuts and puts timeLeft back to the full 2. These values are exact in
  // binary, so no rounding shifts the cut.
  const float left[] = {1.5f, 1, 0.5f, 0};
  for (float expected : left) {
    d.Step(0.5f);
    EXPECT_FLOAT_EQ(d.timeLeft, expected);
    EXPECT_EQ(r.Activations(), 0);
  }
  d.Step(0.5f);
  EXPECT_EQ(r.Activations(), 1);
  EXPECT_FLOAT_EQ(d.timeLeft, 2);
  EXPECT_EQ(d.curCamera, r.cams[0].get());
  // A single camera is selected again at every cut.
  for (int i = 0; i < 5; i++) d.Step(0.5f);
  EXPECT_EQ(r.cams[0]->activations, 2);
}

TEST(DDirectorSimple, NeverReselectsTheCurrentCameraOfItsRail) {
  QRandomSeed(7);
  RailOf r(2);
  DDirectorSimple d;
  d.AddRail(&r.rail);
  // An interval of 0 makes every step with a positive dt cut. With two cameras on the rail the
  // selection must then alternate.
  d.SetInterval(0);
  d.SelectCamera(&r.rail, 0);
  for (int i = 0; i < 50; i++) {
    DCamera *before = d.curCamera;
    d.Step(0.001f);
    EXPECT_NE(d.curCamera, before);
  }
}

TEST(DDirectorSimple, WarnsWithoutRailsOrCameras) {
  vtest::MessageCapture msgs;
  DDirectorSimple d;
  // A dt of 2 exceeds the default interval of 1, so a cut is due at once and has to find a rail.
  d.Step(2);
  EXPECT_TRUE(msgs.contains("DDirectorSimple:Step(); no rails defined"));
  DRail empty;
  d.AddRail(&empty);
  d.Step(2);
  EXPECT_TRUE(msgs.contains("DDirectorSimple:Step(); no cameras in rail"));
  EXPECT_EQ(d.curCamera, nullptr);
}

TEST(DDirectorGoodShot, KeepsAGoodShot) {
  RailOf r(3);
  DDirectorGoodShot d;
  d.AddRail(&r.rail);
  d.SelectCamera(&r.rail, 2);
  // Neither a tiny, a long nor a zero dt may cause a cut; the single activation is the one made by
  // SelectCamera.
  for (float dt : {0.001f, 10.0f, 0.0f}) d.Step(dt);
  EXPECT_EQ(d.curCamera, r.cams[2].get());
  EXPECT_EQ(r.Activations(), 1);
}

TEST(DDirectorGoodShot, FindsTheOneGoodCamera) {
  // Different seeds vary the order of the search. Whatever the order, it must end at camera 3
  // without activating a camera twice.
  for (unsigned seed = 1; seed < 20; seed++) {
    QRandomSeed(seed);
    RailOf r(5, false);
    r.cams[3]->good = true;
    DDirectorGoodShot d;
    d.AddRail(&r.rail);
    d.SelectCamera(&r.rail, 0);
    d.Step(0.01f);
    EXPECT_EQ(d.curCamera, r.cams[3].get());
    for (auto &c : r.cams) EXPECT_LE(c->activations, 1);
  }
}

TEST(DDirectorGoodShot, SearchIsBoundedWhenNoCameraHasAShot) {
  QRandomSeed(3);
  RailOf r(4, false);
  DDirectorGoodShot d;
  d.AddRail(&r.rail);
  d.SelectCamera(&r.rail, 1);
  // Clears the activation made by SelectCamera, so that a 0 after the step proves the search did
  // not go back to this camera.
  r.cams[1]->activations = 0;
  d.Step(0.01f); // the written search never ends here
  // Each camera but the lost one tried exactly once.
  EXPECT_EQ(r.cams[1]->activations, 0);
  for (int i : {0, 2, 3}) EXPECT_EQ(r.cams[size_t(i)]->activations, 1) << i;
  // A search without success still leaves one of the tried cameras selected.
  EXPECT_NE(d.curCamera, nullptr);
  EXPECT_NE(d.curCamera, r.cams[1].get());

  // A lone camera without a shot is tried once per step.
  RailOf one(1, false);
  DDirectorGoodShot d1;
  d1.AddRail(&one.rail);
  d1.Step(0);
  d1.Step(0);
  EXPECT_EQ(one.cams[0]->activations, 2);
}

TEST(DDirectorGoodShot, WarnsWithoutRailsOrCameras) {
  vtest::MessageCapture msgs;
  DDirectorGoodShot d;
  d.Step(0);
  EXPECT_TRUE(msgs.contains("DDirectorGoodShot:Step(); no rails defined"));
  DRail empty;
  d.AddRail(&empty);
  d.Step(0);
  EXPECT_TRUE(msgs.contains("DDirectorGoodShot:Step(); no cameras in rail"));
}

TEST(DCameraManager, OwnsFrameportsOnly) {
  auto m = std::make_unique<DCameraManager>();
  DViewport *v = m->AddViewport(QRect(1, 2, 640, 480));
  DDirector *d = m->AddDirector();
  DRail *r = m->AddRail();
  v->SetDirector(d);
  EXPECT_EQ(m->viewports.size(), 1u);
  EXPECT_EQ(v->rect.width, 640);
  EXPECT_EQ(v->director, d);
  EXPECT_EQ(m->rails[0], r);
  EXPECT_EQ(m->directors[0], d);
  m.reset();
  // Rails and directors outlive the manager (the sanitizer sees a double free otherwise).
  d->AddRail(r);
  // The manager left both objects alive and a director does not own its rails, so the test deletes
  // each of them itself.
  delete d;
  delete r;
}

} // namespace
