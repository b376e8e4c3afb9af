// The car body's movable parts ("graphics.movable.model<i>"), loaded by the
// track's loader of movable objects: the list stops at the first part that
// fails; a part follows the body each frame and at a warp; it is stepped by
// the frame's elapsed simulated time; the bodies of its parts hang on their
// parents once all are loaded, with ids of their own on each car.
#include "frame.h"
#include "messages.h"

#include "engine/car/rmovablepart.h"
#include "engine/core/rtime.h"
#include "engine/track/ranimated.h"
#include "kzm/anim/danimcontroller.h"
#include "vaska/rigid/prigidbody.h"

#include <cmath>
#include <string>

namespace {

// A skinned part that only animates: the shipped driver (copied into the
// car's folder: a part's file never leaves it), one mesh on two bones with
// three clips, kept where its keys put it (not centred, so that the shared
// model file stays as it is).
std::string AnimatedPart(int i, const char *file, float offsetY, float turnZ) {
  const std::string p = "graphics.movable.model" + std::to_string(i);
  char pose[200];
  snprintf(pose, sizeof pose, "%s.offset_dyn.y=%g\n%s.rot_dyn.z=%g\n%s.rot_dyn.w=%g\n", p.c_str(),
           offsetY, p.c_str(), sinf(turnZ / 2), p.c_str(), cosf(turnZ / 2));
  return p + ".type=4\n" + p + ".file=" + file + "\n" + p + ".trans_movable_to_zero=0\n" + pose;
}

std::string Keys(const std::string &dotted) { return RInfoText(dotted); }

const char *BODY = "body.model.file=../coupe/body.dof\n";

RAnimated *Part(RCar *car, int i) { return static_cast<RAnimated *>(car->body->movable[i]); }

// The part's model node against parent x its own pose.
void ExpectPlaced(RAnimated *part, const DMatrix4 &parent) {
  DMatrix4 want;
  want.SetProduct(parent, part->transform);
  const DMatrix4 *node = part->GetModelMatrix();
  ASSERT_NE(node, nullptr);
  for (int k = 0; k < 16; k++) EXPECT_NEAR(node->m[k], want.m[k], 1e-4) << "element " << k;
}

DMatrix4 BodyMatrix(RCar *car) {
  DMatrix4 m;
  m.SetIdentity();
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) m.m[4 * col + row] = car->body->rotation.m[3 * row + col];
  m.m[12] = car->body->position.x, m.m[13] = car->body->position.y, m.m[14] = car->body->position.z;
  return m;
}

class MovableTest : public FrameFixture {
protected:
  RCar *LoadCar(const char *name, const std::string &ini) {
    CopyCoupe(name, {"driver.dof", "driver.anim", "wheel.dof"});
    return FrameFixture::LoadCar(name, ini);
  }
};

TEST_F(MovableTest, PartsLoadInARowUntilOneFails) {
  Messages messages;
  RCar *car = LoadCar("props", Keys(std::string(BODY) + AnimatedPart(0, "driver.dof", 0, 0) +
                                    AnimatedPart(1, "missing.dof", 0, 0) +
                                    AnimatedPart(2, "driver.dof", 0, 0)));
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(car->body->movableCount, 1);
  EXPECT_EQ(car->body->movable[1], nullptr);
  EXPECT_TRUE(messages.Has(std::string("Failed to load animated graphics.movable.model1 of car ") +
                           car->carName.GetCString() + "."));
  EXPECT_EQ(Part(car, 0)->GetType(), RAnimated::ANIMATION_ONLY);
  EXPECT_EQ(Part(car, 0)->model->flags, 0) << "a plain model part of the car";

  // A reload makes them again; the old ones go with the body.
  car->Reload(nullptr);
  EXPECT_EQ(car->body->movableCount, 1);
  EXPECT_EQ(static_cast<RAnimated *>(car->body->movable[0])->GetType(), RAnimated::ANIMATION_ONLY);
}

TEST_F(MovableTest, APartFollowsTheBodyEachFrameAndAtAWarp) {
  RCar *car = LoadCar("props", Keys(std::string(BODY) + AnimatedPart(0, "driver.dof", 1.5f, 0.3f)));
  ASSERT_EQ(car->body->movableCount, 1);
  RAnimated *part = Part(car, 0);
  const struct {
    const char *what;
    DVector3 at;
    float yaw;
  } poses[] = {{"at the origin", {0, 0.6f, 0}, 0},
               {"moved", {4, 0.6f, -7}, 0},
               {"turned", {-3, 0.6f, 2}, 1.2f}};
  for (const auto &p : poses) {
    SCOPED_TRACE(p.what);
    DQuaternion q(cosf(p.yaw / 2), 0, sinf(p.yaw / 2), 0);
    car->body->SetRotation(q);
    car->body->rotation.FromQuaternionSquaredNorm(q, 1);
    Place(car, p.at);
    car->PostStep();
    ExpectPlaced(part, BodyMatrix(car));
  }
  // A warp to the grid places the parts with the body at once.
  car->body->position = DVector3(10, 0.6f, 10);
  car->body->SyncMovables();
  ExpectPlaced(part, car->body->bodyMatrix);
  EXPECT_NEAR(part->GetModelMatrix()->m[12], 10 + 0, 1e-4);
}

TEST_F(MovableTest, APartStepsByTheFramesElapsedTime) {
  RCar *car = LoadCar("props", Keys(std::string(BODY) + AnimatedPart(0, "driver.dof", 0, 0)));
  ASSERT_EQ(car->body->movableCount, 1);
  auto *part = static_cast<RAnimatedAniPhyBone *>(Part(car, 0));
  part->Command("playloop 0"); // the steering clip, one second long
  ASSERT_EQ(part->GetController()->GetEntries().size(), 1u);
  auto clipTime = [&] { return part->GetController()->GetEntries()[0]->GetTime(); };
  RCTX->time->AddSimTime(50);
  car->PostStep(); // the first frame has nothing elapsed
  EXPECT_FLOAT_EQ(clipTime(), 0);
  const struct {
    int ms;
    float time;
  } frames[] = {{300, 0.3f}, {0, 0.3f}, {400, 0.7f}, {20, 0.72f}};
  for (const auto &f : frames) {
    RCTX->time->AddSimTime(f.ms);
    car->PostStep();
    EXPECT_NEAR(clipTime(), f.time, 1e-4) << "after " << f.ms << " ms";
  }
}

// A box on a ball joint to the world: its joint is made once the parts are
// loaded; the same part on a second car takes ids of that car's own.
TEST_F(MovableTest, BodiesHangOnTheirParentsWithIdsOfTheirOwnCar) {
  const std::string p = "graphics.movable.model0";
  std::string keys = std::string(BODY) + p + ".type=1\n" + p + ".file=wheel.dof\n";
  for (const char *axis : {"x", "y", "z"}) keys += p + ".size_phys." + axis + "=0.2\n";
  keys += p + ".uniqueid=0\n" + p + ".joint.parentid=-1\n" + p + ".joint.pivot.y=0.1\n";
  RCar *a = LoadCar("boxes", Keys(keys));
  RCar *b = LoadCar("boxes", Keys(keys));
  ASSERT_EQ(a->body->movableCount, 1);
  ASSERT_EQ(b->body->movableCount, 1);
  PRigidBody *ba = static_cast<RAnimatedPhy *>(Part(a, 0))->body;
  PRigidBody *bb = static_cast<RAnimatedPhy *>(Part(b, 0))->body;
  ASSERT_NE(ba, nullptr);
  ASSERT_NE(bb, nullptr);
  EXPECT_NE(ba->joint, nullptr);
  EXPECT_NE(bb->joint, nullptr);
  EXPECT_NE(ba->GetID(), bb->GetID());
  EXPECT_EQ(PRigidBody::FindByID(ba->GetID()), ba);
  EXPECT_EQ(PRigidBody::FindByID(bb->GetID()), bb);
}

// The shipped driver as a part standing 1.5 m above the coupe's roof line:
// drawn there, and there again after the car has moved.
TEST_F(MovableTest, APartIsDrawnWhereTheCarTakesIt) {
  RCar *car = LoadCar("props", Keys(std::string(BODY) + AnimatedPart(0, "driver.dof", 1.5f, 0)));
  ASSERT_EQ(car->body->movableCount, 1);
  auto blue = [](const std::vector<uint8_t> &p) { return p[2] > p[0] + 40 && p[2] > p[1] + 20; };
  const DVector3 torso(0.35f, 1.5f + 0.275f, -0.4f); // body axes
  const DVector3 places[] = {{3, 0.6f, -2}, {3, 0.6f, 6}};
  for (const DVector3 &at : places) {
    SCOPED_TRACE(at.z);
    Place(car, at);
    car->PostStep();
    const DVector3 t = car->body->ConvertBodyToWorldPos(torso);
    Paint(t + DVector3(12, 0, 0), t);
    EXPECT_TRUE(blue(Pixel(t))) << "the part";
    EXPECT_TRUE(Background(Pixel(t + DVector3(0, 1.2f, 0)))) << "above it";
  }
  // The first place is empty now.
  const DVector3 was = DVector3(3, 0.6f, -2) + torso;
  Paint(was + DVector3(12, 0, 0), was);
  EXPECT_FALSE(blue(Pixel(was)));
}

} // namespace
