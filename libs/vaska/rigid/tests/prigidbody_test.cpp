// Rigid bodies: the registry, shapes, forces, the cached state, joints.
#include "platform/newton/newton.h"
#include "vaska/rigid/pnewtonbody.h"
#include "vaska/rigid/pnewtongeom.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vaska/rigid/prigidbody.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Exercises rigid bodies in a real physics world and checks them through their cached fields, the
// Newton body underneath and the messages they report. A test sets state or force sums, lets the
// fixture's Step update the world and copy the results back, then compares them with values worked
// out by hand. Setters called outside a step are followed by a Sync where the test goes on to read
// the cache. The registry of ids is shared by the whole process, unlike the world, which is new
// for each test.
constexpr float DT = 0.001f;

// Bodies are locals of the test, so they are gone before the fixture destroys world_, which they
// point to.
class Bodies : public testing::Test {
protected:
  PNewtonWorld world_{2};

  // One step with the bodies' sums as they stand.
  void Step(std::initializer_list<PRigidBody *> bodies) {
    // The update has to come first: Sync copies back what it produced, and the reverse order would
    // leave the cache a step behind.
    world_.Update(DT);
    for (PRigidBody *b : bodies) b->Sync(DT);
  }
};

TEST_F(Bodies, RegistryIds) {
  // -2 stands for no body. This holds only while no other body is alive in the process, so a test
  // that leaked one would fail here.
  ASSERT_EQ(PRigidBody::GetFirstID(), -2);
  auto a = std::make_unique<PRigidBody>(&world_, "a");
  auto b = std::make_unique<PRigidBody>(&world_, "b");
  auto c = std::make_unique<PRigidBody>(&world_, "c");
  // Only a lower bound, since bodies made by earlier tests may have moved the process-wide counter
  // on; the next two ids are then checked relative to this one.
  EXPECT_GE(a->GetID(), 100000);
  EXPECT_EQ(b->GetID(), a->GetID() + 1);
  EXPECT_EQ(c->GetID(), a->GetID() + 2);
  EXPECT_EQ(PRigidBody::GetFirstID(), a->GetID());
  EXPECT_EQ(PRigidBody::GetNextID(a->GetID()), b->GetID());
  EXPECT_EQ(PRigidBody::GetNextID(c->GetID()), -2);
  // An id nobody holds gives the same -2 as the end of the walk.
  EXPECT_EQ(PRigidBody::GetNextID(12345), -2);
  EXPECT_EQ(PRigidBody::FindByID(b->GetID()), b.get());
  EXPECT_EQ(PRigidBody::FindByID(-1), nullptr);
  EXPECT_EQ(PRigidBody::FindByID(-2), nullptr);
  EXPECT_FALSE(PRigidBody::IsIDFree(-1));
  EXPECT_FALSE(PRigidBody::IsIDFree(a->GetID()));

  EXPECT_EQ(PRigidBody::GetFreeID(), 0);
  EXPECT_EQ(PRigidBody::GetFreeID(), 0); // nothing took it yet
  EXPECT_TRUE(a->SetID(0));
  EXPECT_EQ(PRigidBody::GetFreeID(), 1);
  EXPECT_FALSE(b->SetID(0)); // held by a
  EXPECT_FALSE(a->SetID(0)); // its own
  EXPECT_FALSE(a->SetID(-1));
  EXPECT_EQ(a->GetID(), 0);
  EXPECT_EQ(PRigidBody::GetFirstID(), 0);
  int freed = c->GetID();
  c.reset();
  EXPECT_EQ(PRigidBody::FindByID(freed), nullptr);
  // A freed id is taken again when the counter stands on it.
  auto d = std::make_unique<PRigidBody>(&world_, "d");
  EXPECT_EQ(d->GetID(), freed);
  EXPECT_STREQ(d->GetName(), "d");
}

TEST_F(Bodies, ForceSumsAreHandedOverUntilCleared) {
  PRigidBody body(&world_, "b");
  body.SetMass(1, 1, 1, 1);
  // Damping would take a little off the speed each step and spoil the exact sums below.
  NewtonBodySetLinearDamping(body.GetNewtonBodyHandle(), 0);
  body.AddWorldForce(DVector3(0, 0, 10));
  Step({&body});
  Step({&body}); // not cleared: the same force again
  // Force 10 on mass 1 adds 10 * 0.001 = 0.01 a step, so 0.02 after two. The step after
  // ClearForces must leave it there.
  EXPECT_NEAR(body.velocity.z, 2 * 10 * DT, 1e-5);
  body.ClearForces();
  Step({&body});
  EXPECT_NEAR(body.velocity.z, 2 * 10 * DT, 1e-5);

  // The arm is p - centreOfMass, exactly zero here, so the torque is exactly zero too.
  body.AddWorldForceAtBodyPos(DVector3(3, 4, 5), body.centreOfMass);
  EXPECT_TRUE(body.torqueSum.IsZero());
  body.ClearForces();
  body.AddBodyForceAtBodyPos(DVector3(0, 0, 1), DVector3(1, 0, 0));
  // The body is unrotated and its centre of mass is at the origin: (1, 0, 0) x (0, 0, 1) = (0, -1,
  // 0).
  EXPECT_EQ(body.torqueSum, DVector3(0, -1, 0));
  vtest::MessageCapture capture;
  body.AddWorldTorque(DVector3(1, 1, 1));
  body.DampenLinVel();
  EXPECT_EQ(body.torqueSum, DVector3(0, -1, 0));
  EXPECT_TRUE(capture.contains("PRigidBody::AddWorldTorque(); may contain bug (add torqueBody?)"));
  EXPECT_TRUE(capture.contains("RRigid:DampenLinVel nyi"));
}

TEST_F(Bodies, SyncScalesSlowAngularAcceleration) {
  PRigidBody body(&world_, "b");
  body.SetMass(1, 1, 1, 1);
  struct Case {
    float omega2, scale;
  } cases[] = {{0.05f, 0.5f}, {0.1f, 1}, {4, 1}};
  for (const Case &c : cases) {
    // Starting from a cached spin of 0 makes the change seen by the second Sync equal to the whole
    // new spin.
    body.SetOmega(DVector3(0, 0, 0));
    body.Sync(DT);
    body.SetOmega(DVector3(std::sqrt(c.omega2), 0, 0));
    body.Sync(DT);
    EXPECT_NEAR(body.angularAcceleration.x, std::sqrt(c.omega2) * c.scale / DT, 1e-2) << c.omega2;
  }
}

TEST_F(Bodies, VelocityOfABodyPointOnAYawedSpinningBody) {
  PRigidBody body(&world_, "b");
  body.SetMass(1, 1, 1, 1);
  NewtonBodySetLinearDamping(body.GetNewtonBodyHandle(), 0);
  const float none[3] = {0, 0, 0};
  NewtonBodySetAngularDamping(body.GetNewtonBodyHandle(), none);
  // The yaw makes world and body axes differ, so mixing them up shows. In body axes the spin is
  // (0, 0, 1) and the velocity (-1, 0, 0); for the point below, (0, 0, 1) x (1, 0.5, 0) = (-0.5,
  // 1, 0), and the sum is (-1.5, 1, 0).
  DQuaternion yaw(std::cos(float(M_PI / 4)), 0, std::sin(float(M_PI / 4)), 0); // 90 degrees about y
  body.SetRotation(yaw);
  body.SetPosition(DVector3(1, 2, 3));
  body.SetVelocity(DVector3(0, 0, 1));
  body.SetOmega(DVector3(1, 0, 0)); // about world x, which is the body's z
  body.Sync(DT);
  const DVector3 point(1, 0.5f, 0); // body axes
  DVector3 before = body.ConvertBodyToWorldPos(point);
  // A copy, because the Sync inside Step overwrites the cached rotation.
  DMatrix3 rotationBefore = body.rotation;
  DVector3 computed = body.CalcVelForBodyPos(point);
  Step({&body});
  DVector3 after = body.ConvertBodyToWorldPos(point);
  DVector3 moved = (after - before) / DT;
  // The finite difference in the body's axes at the start of the step.
  DVector3 expected(
      rotationBefore.m[0] * moved.x + rotationBefore.m[3] * moved.y + rotationBefore.m[6] * moved.z,
      rotationBefore.m[1] * moved.x + rotationBefore.m[4] * moved.y + rotationBefore.m[7] * moved.z,
      rotationBefore.m[2] * moved.x + rotationBefore.m[5] * moved.y +
          rotationBefore.m[8] * moved.z);
  EXPECT_NEAR(computed.x, expected.x, 0.01f);
  EXPECT_NEAR(computed.y, expected.y, 0.01f);
  EXPECT_NEAR(computed.z, expected.z, 0.01f);
  // Keeps the comparison from passing with both velocities near zero.
  EXPECT_GT(expected.Length(), 0.5f);
}

TEST_F(Bodies, ConversionsAndRotation) {
  PRigidBody body(&world_, "b");
  body.SetPosition(DVector3(1, 2, 3));
  body.SetRotation(DQuaternion(std::cos(float(M_PI / 4)), 0, std::sin(float(M_PI / 4)), 0));
  body.Sync(DT);
  // The yaw turns body x to world -z, so the point lands at (1, 2, 3 - 1).
  DVector3 w = body.ConvertBodyToWorldPos(DVector3(1, 0, 0));
  EXPECT_NEAR(w.x, 1, 1e-5);
  EXPECT_NEAR(w.z, 2, 1e-5);
  DVector3 back = body.ConvertWorldToBodyPos(w);
  EXPECT_NEAR(back.x, 1, 1e-5);
  EXPECT_NEAR(back.z, 0, 1e-5);
  EXPECT_NEAR(body.ConvertBodyToWorldDir(DVector3(0, 0, 1)).x, 1, 1e-5);
  EXPECT_NEAR(body.ConvertWorldToBodyDir(DVector3(1, 0, 0)).z, 1, 1e-5);
  EXPECT_NEAR(body.orientation.y, std::sin(float(M_PI / 4)), 0.005f);
  // Still no rotation, only of length 2, so the diagonal must come out as 1 and not scaled.
  body.orientation = DQuaternion(2, 0, 0, 0); // not of unit length
  body.CalcRotationMatrix();
  EXPECT_NEAR(body.rotation.m[0], 1, 1e-6);
  EXPECT_NEAR(body.rotation.m[8], 1, 1e-6);
}

TEST_F(Bodies, NaNPositionIsRepairedAndReportedOnce) {
  PRigidBody body(&world_, "b");
  vtest::MessageCapture capture;
  // Two rounds: the repair must happen both times, the report only once.
  for (int i = 0; i < 2; i++) {
    body.position.x = NAN;
    body.Sync(DT);
    EXPECT_TRUE(body.position.IsZero());
  }
  int reports = 0;
  for (const std::string &t : capture.texts())
    reports +=
        t.find("PRigidBody:Sync NaN in position - repairing (this error only reported once)") !=
        std::string::npos;
  EXPECT_EQ(reports, 1);
  float m[16];
  body.newtonBody->GetMatrix(m);
  // Elements 12 to 14 hold the translation. The comparison would also fail on NaN, which equals
  // nothing.
  EXPECT_EQ(m[12], 0);
}

TEST_F(Bodies, ShapesAndSleep) {
  PRigidBody body(&world_, "b");
  // Turned off first to show the difference between shapes: the sphere leaves it at 0, the box
  // turns it on.
  body.newtonBody->SetAutoSleep(0);
  EXPECT_TRUE(body.CreateSphere(DVector3(0.5f, 0.5f, 0.5f), nullptr));
  EXPECT_EQ(body.shapeType, PRigidBody::SHAPE_SPHERE);
  EXPECT_EQ(body.newtonBody->GetAutoSleep(), 0);
  float offset[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0.25f, 0, 1};
  EXPECT_TRUE(body.CreateBox(DVector3(1, 2, 3), offset));
  EXPECT_EQ(body.shapeType, PRigidBody::SHAPE_BOX);
  EXPECT_EQ(body.shapeSize, DVector3(1, 2, 3));
  EXPECT_EQ(body.shapeOffsetPosition, DVector3(0.5f, 0.25f, 0));
  EXPECT_EQ(body.newtonBody->GetAutoSleep(), 1);
  EXPECT_EQ(body.geom, nullptr);

  vtest::MessageCapture capture;
  // The first four corners all have z = 0, which lets the flat model below reuse this array with a
  // vertexCount of 4.
  const float cube[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
  PHullSource two;
  two.name = "crate.dof";
  two.geobCount = 2;
  two.vertexCount = 8;
  two.vertices = cube;
  EXPECT_TRUE(body.CreateConvexHull(two, nullptr));
  EXPECT_TRUE(capture.contains("PRigidBody:CreateConvexHull(); model (crate.dof) has more than 1 "
                               "geob - only the first used for convex hull"));
  EXPECT_EQ(body.shapeType, PRigidBody::SHAPE_HULL);
  NewtonCollision *hull = NewtonBodyGetCollision(body.GetNewtonBodyHandle());
  // A flat model makes no hull: the body keeps the one it had.
  PHullSource flat;
  flat.vertexCount = 4;
  flat.vertices = cube;
  // The result is true even though no hull was made; the message and the unchanged collision
  // pointer tell the failure.
  EXPECT_TRUE(body.CreateConvexHull(flat, nullptr));
  EXPECT_TRUE(capture.contains("PNewtonGeom:CreateConvexHull() failed to create geom"));
  EXPECT_EQ(NewtonBodyGetCollision(body.GetNewtonBodyHandle()), hull);
  EXPECT_FALSE(body.CreateCylinder(1.0f));
  EXPECT_TRUE(capture.contains("PRigidBody:CreateCylinder NYI"));
  body.newtonBody->SetSleepState(1);
  EXPECT_TRUE(capture.contains("PNewtonBody:SetSleepState not possible"));
}

// A body left alone falls asleep and then gets no forces; summed forces that
// would move it wake it, noise does not.
TEST_F(Bodies, ASleepingBodyWakesWhenItsForcesWouldMoveIt) {
  PRigidBody body(&world_, "b");
  ASSERT_TRUE(body.CreateBox(DVector3(1, 1, 1), nullptr));
  body.SetMass(100, 10, 20, 40);
  auto stepWith = [&](const DVector3 &force, const DVector3 &torque, int steps) {
    for (int i = 0; i < steps; i++) {
      body.ClearForces();
      body.AddWorldForce(force);
      // Written directly, as AddWorldTorque adds nothing.
      body.torqueSum = torque;
      // Has to sit between summing and stepping: a sleeping body gets no force callback, so the
      // update alone would not notice the new sums.
      body.WakeIfForcesChanged();
      Step({&body});
    }
  };
  stepWith(DVector3(0, 0, 0), DVector3(0, 0, 0), 3000);
  ASSERT_EQ(body.newtonBody->GetSleepState(), 1);

  struct Case {
    DVector3 force, torque;
    bool wakes;
  } cases[] = {
      {{0, 0, 4}, {0, 0, 0}, false},    // 0.04 m/s^2
      {{0, 0, 6}, {0, 0, 0}, true},     // 0.06 m/s^2
      {{0, 0, 0}, {0.4f, 0, 0}, false}, // 0.04 rad/s^2 about the lightest axis
      {{0, 0, 0}, {0.6f, 0, 0}, true},
  };
  for (const Case &c : cases) {
    // Puts the body back to sleep, since the case before may have woken it.
    body.newtonBody->SetFreezeState(1);
    const DVector3 before = body.position;
    stepWith(c.force, c.torque, 100);
    EXPECT_EQ(body.newtonBody->GetSleepState(), c.wakes ? 0 : 1) << c.force.z << " " << c.torque.x;
    EXPECT_EQ(body.position.z != before.z || body.omega.x != 0, c.wakes);
    // Back to rest for the next case.
    body.newtonBody->SetVelocity(DVector3(0, 0, 0));
    body.newtonBody->SetOmega(DVector3(0, 0, 0));
    // One step with empty sums, so that the next case is measured against zero and not against
    // this case's forces.
    stepWith(DVector3(0, 0, 0), DVector3(0, 0, 0), 1);
  }
}

TEST_F(Bodies, ZeroInertiaIsReplacedWithAWarning) {
  PRigidBody body(&world_, "b");
  vtest::MessageCapture capture;
  body.SetMass(100, 0, 0, 0); // the body default
  // The replacement is 0.01 * 100 = 1 for each axis. The torque of 1 below, never cleared, then
  // gives 1 * 100 * 0.001 = 0.1 after 100 steps.
  EXPECT_TRUE(capture.contains("using 1 ")) << capture.all();
  EXPECT_EQ(body.inertia, DVector3(0, 0, 0)); // the cache keeps what was given
  // Turns as with 0.01 * mass about each axis.
  NewtonBodySetLinearDamping(body.GetNewtonBodyHandle(), 0);
  const float none[3] = {0, 0, 0};
  NewtonBodySetAngularDamping(body.GetNewtonBodyHandle(), none);
  body.AddBodyTorque(DVector3(0, 1, 0));
  for (int i = 0; i < 100; i++) Step({&body});
  EXPECT_NEAR(body.omega.y, 0.1f, 0.002f);
}

TEST_F(Bodies, JointsToWorldAndParents) {
  auto parent = std::make_unique<PRigidBody>(&world_, "parent");
  PRigidBody child(&world_, "child");
  child.SetMass(1, 0.1f, 0.1f, 0.1f);
  // parentId is still PARENT_NONE, its default.
  EXPECT_FALSE(child.CreateJoint()); // no joint wanted
  child.homePosition = DVector3(0, -1, 0);
  child.SetPosition(child.homePosition);
  child.jointPivot = DVector3(0, 1, 0); // the world origin
  child.parentId = PRigidBody::PARENT_WORLD;
  EXPECT_TRUE(child.CreateJoint());
  ASSERT_NE(child.joint, nullptr);
  child.SetVelocity(DVector3(2, 0, 0));
  for (int i = 0; i < 500; i++) Step({&child});
  // The pivot is 1 from the body, so it must stay on a circle of radius 1. Flying free at speed 2
  // for 0.5 it would end near (1, -1, 0), about 1.41 away.
  EXPECT_NEAR(child.position.Length(), 1, 0.01f);
  EXPECT_GT(child.position.x, 0.3f);

  vtest::MessageCapture capture;
  // An id nobody holds. The failed call also removes the joint to the world made before.
  child.parentId = 424242;
  EXPECT_FALSE(child.CreateJoint());
  EXPECT_EQ(child.joint, nullptr);
  EXPECT_TRUE(capture.contains("PRigidBody::CreateJoint() failed to create joint for rigidbody " +
                               std::to_string(child.GetID()) +
                               " parent joint 424242 does not exist"));

  child.parentId = parent->GetID();
  EXPECT_TRUE(child.CreateJoint());
  ASSERT_EQ(parent->children.size(), 1u);
  // Destroying a parent takes its children's joints with it. The child's parentId must not turn
  // into PARENT_WORLD, or CreateAllJoints would pin it to the world.
  parent.reset();
  EXPECT_EQ(child.joint, nullptr);
  EXPECT_NE(child.parentId, PRigidBody::PARENT_WORLD);
  // CreateAllJoints leaves a body whose parent is gone without one, and
  // joins the ones that can be joined.
  PRigidBody loose(&world_, "loose");
  loose.parentId = PRigidBody::PARENT_WORLD;
  PRigidBody::CreateAllJoints();
  EXPECT_NE(loose.joint, nullptr);
  EXPECT_EQ(child.joint, nullptr);
  EXPECT_TRUE(loose.DestroyJoint());
  EXPECT_EQ(loose.joint, nullptr);
}

TEST_F(Bodies, CalcWorldVelForBodyPosEndsTheProgram) {
  PRigidBody body(&world_, "b");
  // The statement runs in a child process, so the exit does not end the test program. The text is
  // a regular expression matched against the child's stderr, hence the escaped brackets and
  // question marks.
  EXPECT_EXIT(body.CalcWorldVelForBodyPos(DVector3()), testing::ExitedWithCode(1),
              "PRigidBody:CalcWorldVelForBodyPos\\(\\) not verified; for NP or CG\\? Probably NP");
}

} // namespace
