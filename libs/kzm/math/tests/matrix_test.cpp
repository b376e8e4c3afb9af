// Matrices, quaternions and their Euler conventions, checked against GLM
// over random rotations.
#include "kzm/math/dmatrix3.h"
#include "kzm/math/dmatrix4.h"
#include "kzm/math/dplane3.h"
#include "kzm/math/dquaternion.h"
#include "vendax/core/tests/support.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using vtest::MessageCapture;

constexpr float PI = 3.14159265f;

// Tolerances: exact formulas agree with GLM to float rounding; the paths
// through the approximate inverse square root to its 0.2 %.
constexpr float EXACT = 2e-5f;
constexpr float APPROX = 3e-3f;

// Both sides store columns one after another, so the sixteen floats pass over without a transpose.
glm::mat4 ToGlm(const DMatrix4 &m) { return glm::make_mat4(m.m); }
glm::quat ToGlm(const DQuaternion &q) { return glm::quat(q.w, q.x, q.y, q.z); }

// Compares raw storage: element i is row i % 4 of column i / 4, so a failure at element 13 points
// at the y translation.
void ExpectMat(const DMatrix4 &a, const glm::mat4 &b, float tol = EXACT) {
  const float *p = glm::value_ptr(b);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(a.m[i], p[i], tol) << "element " << i;
}

void ExpectMat(const DMatrix4 &a, const DMatrix4 &b, float tol = EXACT) {
  for (int i = 0; i < 16; i++) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// q and -q are the same rotation.
void ExpectSameRotation(const DQuaternion &a, const glm::quat &b, float tol) {
  // A negative dot product means the two lie on opposite signs of the same rotation, so b is
  // flipped first. For a = (1, 0, 0, 0) and b = (-1, 0, 0, 0) the dot is -1 and b is compared as
  // (1, 0, 0, 0).
  float s = (a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z) < 0 ? -1.f : 1.f;
  EXPECT_NEAR(a.w, s * b.w, tol);
  EXPECT_NEAR(a.x, s * b.x, tol);
  EXPECT_NEAR(a.y, s * b.y, tol);
  EXPECT_NEAR(a.z, s * b.z, tol);
}

// Supplies random rotations from a fixed seed. Each test gets a newly built fixture and so starts
// the sequence afresh; inserting a draw into a test shifts the values after it in that test alone.
class RandomRotations : public ::testing::Test {
protected:
  std::mt19937 rng_{1234};
  std::normal_distribution<float> normal_{0, 1};
  std::uniform_real_distribution<float> unit_{0, 1};

  // Four normal draws scaled to unit length are spread evenly over all rotations, which random
  // Euler angles would not be.
  DQuaternion NextQuat() {
    glm::quat q =
        glm::normalize(glm::quat(normal_(rng_), normal_(rng_), normal_(rng_), normal_(rng_)));
    return DQuaternion(q.w, q.x, q.y, q.z);
  }
  // Maps 0..1 onto -PI..PI.
  float NextAngle() { return (unit_(rng_) * 2 - 1) * PI; }
};

TEST(DMatrix4, FromEulerSingleAxesMatchTheRotationSetters) {
  for (float t : {0.3f, -1.2f, 2.9f}) {
    DMatrix4 e, r;
    // The arguments turn about y, x and z in that order, not x, y, z.
    e.FromEuler(t, 0, 0);
    r.SetRotationY(t);
    ExpectMat(e, r);
    e.FromEuler(0, t, 0);
    r.SetRotationX(t);
    ExpectMat(e, r);
    e.FromEuler(0, 0, t);
    r.SetRotationZ(t);
    ExpectMat(e, r);
  }
  DMatrix4 z;
  z.SetRotationZ(PI / 2);
  DVector3 v;
  z.TransformVector({1, 0, 0}, v);
  EXPECT_NEAR(v.y, 1, EXACT); // counter-clockwise, right-handed
}

TEST_F(RandomRotations, MatrixBuildersAgreeWithGlm) {
  const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
  for (int i = 0; i < 200; i++) {
    float a = NextAngle(), b = NextAngle(), c = NextAngle();
    DMatrix4 m;
    m.FromEuler(a, b, c);
    glm::mat4 id(1);
    // The rightmost factor acts first on a vector: the turn a about y, then b about x, then c
    // about z.
    ExpectMat(m, glm::rotate(id, c, Z) * glm::rotate(id, b, X) * glm::rotate(id, a, Y));

    glm::vec3 axis = glm::normalize(glm::vec3(normal_(rng_), normal_(rng_), normal_(rng_)));
    m.SetRotation(a, axis.x, axis.y, axis.z);
    ExpectMat(m, glm::rotate(id, a, axis));

    DQuaternion q = NextQuat();
    m.FromQuaternion(q);
    ExpectMat(m, glm::mat4_cast(ToGlm(q)));
    m.FromQuaternionTransposed(q);
    ExpectMat(m, glm::transpose(glm::mat4_cast(ToGlm(q))));
    DMatrix3 m3;
    m3.FromQuaternion(q);
    glm::mat3 g3 = glm::mat3_cast(ToGlm(q));
    // DMatrix3 stores row by row, at 3 * r + col, while GLM indexes the column first, hence the
    // swapped subscripts.
    for (int r = 0; r < 3; r++)
      for (int col = 0; col < 3; col++) EXPECT_NEAR(m3.m[3 * r + col], g3[col][r], EXACT);
    // Any length gives the same pure rotation when told its squared norm.
    DQuaternion big(q.w * 3, q.x * 3, q.y * 3, q.z * 3);
    DMatrix3 n3;
    n3.FromQuaternionSquaredNorm(big, 9);
    for (int k = 0; k < 9; k++) EXPECT_NEAR(n3.m[k], m3.m[k], 1e-5f);
  }
}

TEST_F(RandomRotations, ProductsTransformsAndAliasing) {
  for (int i = 0; i < 100; i++) {
    DMatrix4 a, b;
    // Kept to rotation plus translation, because the rigid inverse further down is only an inverse
    // for such a matrix.
    a.FromQuaternion(NextQuat());
    a.AddTranslation({normal_(rng_), normal_(rng_), normal_(rng_)});
    b.FromEuler(NextAngle(), NextAngle(), NextAngle());
    b.m[3] = normal_(rng_); // a projective row exercises all sixteen terms
    b.AddTranslation({1, 2, 3});
    glm::mat4 want = ToGlm(a) * ToGlm(b);

    DMatrix4 out;
    // Multiply writes a * b into its first argument and returns that argument; SetProduct below
    // writes into the object it is called on.
    EXPECT_EQ(&a.Multiply(out, b), &out);
    ExpectMat(out, want, 1e-4f);
    DMatrix4 t = a;
    t.SetProduct(t, b); // target is the first operand
    ExpectMat(t, want, 1e-4f);
    t = b;
    t.SetProduct(a, t); // target is the second operand
    ExpectMat(t, want, 1e-4f);
    t = a;
    t.SetProduct(t, t); // both
    ExpectMat(t, ToGlm(a) * ToGlm(a), 1e-4f);
    t = a;
    // PostMultiply puts its argument on the right (t * b) and PreMultiply on the left (a * t), so
    // both must reach the same product.
    t.PostMultiply(b);
    ExpectMat(t, want, 1e-4f);
    t = b;
    t.PreMultiply(a);
    ExpectMat(t, want, 1e-4f);

    DVector3 p(normal_(rng_), normal_(rng_), normal_(rng_)), o;
    // A point takes w = 1 and picks up the translation; the vector below takes w = 0 and is only
    // rotated.
    glm::vec4 gp = ToGlm(a) * glm::vec4(p.x, p.y, p.z, 1);
    a.TransformPoint(p, o);
    EXPECT_NEAR(o.x, gp.x / gp.w, 1e-4f);
    EXPECT_NEAR(o.z, gp.z / gp.w, 1e-4f);
    glm::vec4 gv = ToGlm(a) * glm::vec4(p.x, p.y, p.z, 0);
    a.TransformVector(p, o);
    EXPECT_NEAR(o.y, gv.y, 1e-4f);

    // A rigid inverse undoes its matrix.
    DMatrix4 inv, prod;
    a.GetRigidInverse(inv);
    inv.Multiply(prod, a);
    ExpectMat(prod, DMatrix4(), 1e-5f);
    ExpectMat(inv, glm::inverse(ToGlm(a)), 1e-4f);
  }
}

TEST(DMatrix4, ProjectionAndViewMatchGlm) {
  DMatrix4 p;
  // The field of view is given in degrees here, while GLM wants radians.
  p.SetPerspective(60, 1.6f, 0.5f, 2000);
  ExpectMat(p, glm::perspective(glm::radians(60.0f), 1.6f, 0.5f, 2000.0f), 1e-4f);

  DMatrix4 v;
  DVector3 eye(3, 4, 5), target(-1, 0.5f, 2), up(0, 1, 0);
  v.LookAt(eye, target, up);
  ExpectMat(v, glm::lookAt(glm::vec3(3, 4, 5), glm::vec3(-1, 0.5f, 2), glm::vec3(0, 1, 0)), 1e-5f);

  DMatrix4 s;
  s.SetRotationY(0.5f);
  s.AddTranslation({1, 2, 3});
  // Keeps the matrix from before the scaling. Scale multiplies on the right, so it stretches the
  // first three columns by 2, 3 and 4 and leaves the translation alone.
  DMatrix4 expect = s;
  s.Scale(2, 3, 4);
  ExpectMat(s, glm::scale(ToGlm(expect), glm::vec3(2, 3, 4)));
}

TEST(DMatrix4, TransposesAndMatrix3RoundTrip) {
  DMatrix4 a;
  // Each element holds its own index, so a value found after a transpose tells where it came from.
  for (int i = 0; i < 16; i++) a.m[i] = float(i);
  DMatrix4 t;
  a.GetTranspose(t);
  ExpectMat(t, glm::transpose(ToGlm(a)));
  t = a;
  // The bottom row 3, 7, 11 moves to elements 12, 13, 14 and changes sign; the old translation
  // moves to the bottom row with its sign kept, so element 3 becomes 12.
  t.TransposeNegateTranslation();
  EXPECT_EQ(t.m[12], -3);
  EXPECT_EQ(t.m[13], -7);
  EXPECT_EQ(t.m[14], -11);
  EXPECT_EQ(t.m[3], 12);
  t = a;
  t.Transpose3x3();
  EXPECT_EQ(t.m[1], 4);
  EXPECT_EQ(t.m[4], 1);
  EXPECT_EQ(t.m[12], 12); // translation kept

  DMatrix3 m3;
  m3.FromMatrix4(a);
  EXPECT_EQ(m3.m[1], 4); // (0, 1) is element 4 of the column-major storage
  // Filled with 7 so that elements the conversion leaves alone can be told from those it writes.
  DMatrix4 back(7.0f);
  back.FromMatrix3(m3, false);
  EXPECT_EQ(back.m[12], 7); // untouched without full
  EXPECT_EQ(back.m[4], 4);
  back.FromMatrix3(m3, true);
  EXPECT_EQ(back.m[12], 0);
  EXPECT_EQ(back.m[15], 1);
  EXPECT_EQ(back.m[3], 0);

  DMatrix3 r;
  for (int i = 0; i < 9; i++) r.m[i] = float(i + 1);
  DMatrix3 c = r;
  // The checked elements fit new (i, j) = old (j + 1, i + 1), taken modulo 3. Doing that twice
  // gives old (i + 2, j + 2) and not the start, which is why the way back is a separate method.
  c.TransposeCycleAxes();
  EXPECT_EQ(c.m[0], r.m[4]); // new (0, 0) = old (1, 1)
  EXPECT_EQ(c.m[1], r.m[7]); // new (0, 1) = old (2, 1)
  EXPECT_EQ(c.m[3], r.m[5]); // new (1, 0) = old (1, 2)
  c.TransposeCycleAxesBack();
  for (int i = 0; i < 9; i++) EXPECT_EQ(c.m[i], r.m[i]);
}

TEST(DMatrix3, ProductAndTransform) {
  DMatrix4 a4, b4, p4;
  a4.FromEuler(0.2f, 0.4f, 0.6f);
  b4.FromEuler(-0.5f, 1.0f, 0.1f);
  a4.Multiply(p4, b4);
  DMatrix3 a, b, p;
  a.FromMatrix4(a4);
  b.FromMatrix4(b4);
  p.FromMatrix4(p4);
  // Without a translation or projective part, the upper 3x3 of a 4x4 product equals the product of
  // the upper 3x3 parts, so p serves as the reference.
  a.PostMultiply(b);
  for (int i = 0; i < 9; i++) EXPECT_NEAR(a.m[i], p.m[i], EXACT);
  DVector3 v(1, 2, 3), o3, o4;
  p.Transform(v, o3);
  p4.TransformVector(v, o4);
  EXPECT_NEAR(o3.x, o4.x, EXACT);
  EXPECT_NEAR(o3.z, o4.z, EXACT);
}

TEST(Euler, MatrixGimbalBranches) {
  // Looks at ToEuler on both sides of its switch near the poles. At 0.999 and -0.999 it reports a
  // quarter turn as bank with attitude 0; at 0.997 the ordinary formulas still apply and attitude
  // is asin(0.997), about 1.493.
  struct Case {
    float m10;
    float bank, attitude;
  };
  const Case cases[] = {
      {0.999f, 1.5707964f, 0},
      {-0.999f, -1.5707964f, 0},
      {0.997f, 0, std::asin(0.997f)},
  };
  for (const Case &c : cases) {
    DMatrix4 m;
    m.SetRotationZ(std::asin(c.m10)); // R(1, 0) = sin of the attitude
    DMatrix4 y;
    y.SetRotationY(0.4f);
    // A heading applied from the left mixes only the x and z rows, so element 1, in the y row,
    // keeps the sine of the attitude.
    m.PreMultiply(y);
    ASSERT_NEAR(m.m[1], c.m10, 1e-6f);
    float h, b, a;
    m.ToEuler(h, b, a);
    EXPECT_NEAR(b, c.bank, 1e-6f) << c.m10;
    EXPECT_NEAR(a, c.attitude, 1e-4f) << c.m10;
    if (c.attitude == 0) {
      // In the pole branch the heading comes from elements (0, 2) and (2, 2). These hold sin 0.4
      // and cos 0.4 here, so h gives back the heading of 0.4.
      EXPECT_NEAR(h, std::atan2(m.m[8], m.m[10]), 1e-6f);
    }
    DMatrix3 m3;
    m3.FromMatrix4(m);
    float h3, b3, a3;
    m3.ToEuler(h3, b3, a3);
    // Compared without a tolerance, so the two ToEuler versions must keep the same arithmetic.
    EXPECT_EQ(h3, h);
    EXPECT_EQ(b3, b);
    EXPECT_EQ(a3, a);
    EXPECT_NEAR(m3.GetAttitude(), c.attitude, 1e-4f);
  }
}

TEST_F(RandomRotations, EulerRoundTripsAwayFromTheGimbal) {
  const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
  glm::mat4 id(1);
  int tested = 0;
  for (int i = 0; i < 300; i++) {
    DQuaternion q = NextQuat();
    DMatrix4 m;
    m.FromQuaternion(q);
    // Close to the poles heading and bank turn about nearly the same axis and cannot be told apart
    // reliably.
    if (std::fabs(m.m[1]) > 0.99f) continue;
    tested++;
    float h, b, a;
    m.ToEuler(h, b, a);
    // Bank about x acts first, then attitude about z, then heading about y; this is not the order
    // that FromEuler composes.
    ExpectMat(m, glm::rotate(id, h, Y) * glm::rotate(id, a, Z) * glm::rotate(id, b, X), 1e-4f);
    DVector3 e;
    q.ToEuler(e); // bank in x, heading in y, attitude in z
    EXPECT_NEAR(e.y, h, 1e-3f);
    EXPECT_NEAR(e.z, a, 1e-3f);
    EXPECT_NEAR(e.x, b, 1e-3f);
  }
  // The skipped band covers about 1 % of random rotations, roughly 3 of 300, so a much lower count
  // means the samples have gone wrong.
  EXPECT_GT(tested, 250);
}

TEST(Euler, QuaternionGimbalBranches) {
  // Attitude +-90 degrees about z, then a heading about y.
  for (float sign : {1.f, -1.f}) {
    // Quaternions hold half angles: PI / 4 stands for 90 degrees, and the 0.3 below for a heading
    // of 0.6.
    DQuaternion z(std::cos(sign * PI / 4), 0, 0, std::sin(sign * PI / 4));
    DQuaternion y(std::cos(0.3f), 0, std::sin(0.3f), 0), q;
    q.SetProduct(y, z);
    DVector3 e;
    q.ToEuler(e);
    EXPECT_NEAR(e.z, sign * 1.5707964f, 1e-6f);
    EXPECT_EQ(e.x, 0);
    // At the pole bank is set to 0 and the heading takes up the whole remaining turn. Here
    // atan2(x, w) is sign * 0.3, so both signs give 0.6.
    EXPECT_NEAR(e.y, sign * 2 * std::atan2(q.x, q.w), 1e-6f);
  }
}

TEST(DQuaternion, FromEulerDegreesAndItsMatrix) {
  DQuaternion q;
  // Takes degrees about x, y, z, unlike the matrix FromEuler, which takes radians with y first.
  q.FromEuler(90, 0, 0);
  EXPECT_NEAR(q.w, 0.7071068f, 1e-6f);
  EXPECT_NEAR(q.x, 0.7071068f, 1e-6f);
  EXPECT_NEAR(q.y, 0, 1e-6f);
  DMatrix3 m;
  m.FromQuaternion(q);
  DVector3 v;
  m.Transform({0, 1, 0}, v);
  EXPECT_NEAR(v.x, 0, 1e-6f);
  EXPECT_NEAR(v.y, 0, 1e-6f);
  EXPECT_NEAR(v.z, 1, 1e-6f);
}

TEST_F(RandomRotations, QuaternionConversionsAgreeWithGlm) {
  const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
  for (int i = 0; i < 300; i++) {
    float ax = NextAngle() * 180 / PI, ay = NextAngle() * 180 / PI, az = NextAngle() * 180 / PI;
    DQuaternion q;
    q.FromEuler(ax, ay, az);
    // As a product X * Y * Z this turns about z first and x last.
    glm::quat g = glm::angleAxis(glm::radians(ax), X) * glm::angleAxis(glm::radians(ay), Y) *
                  glm::angleAxis(glm::radians(az), Z);
    ExpectSameRotation(q, g, EXACT);

    DQuaternion r = NextQuat();
    DMatrix4 m;
    m.FromQuaternion(r);
    DQuaternion exact;
    // ToQuaternion is held to 1e-5, while FromMatrix below gets the loose tolerance and may miss
    // unit length by as much.
    m.ToQuaternion(exact);
    ExpectSameRotation(exact, ToGlm(r), 1e-5f);
    DMatrix3 m3;
    m3.FromMatrix4(m);
    DQuaternion approx;
    approx.FromMatrix(m3);
    ExpectSameRotation(approx, glm::quat_cast(ToGlm(m)), APPROX);
    EXPECT_NEAR(approx.Length(), 1, APPROX);

    glm::vec3 axis = glm::normalize(glm::vec3(normal_(rng_), normal_(rng_), normal_(rng_)));
    // Runs from 0.01 to about 3.12, keeping clear of a zero turn, where no axis could be
    // recovered.
    float angle = unit_(rng_) * PI * 0.99f + 0.01f;
    DQuaternion aa;
    aa.FromAxisAngle({axis.x * 5, axis.y * 5, axis.z * 5}, angle); // axis need not be unit
    ExpectSameRotation(aa, glm::angleAxis(angle, axis), EXACT);
    DVector3 axisOut;
    float deg;
    // The angle comes back in degrees although FromAxisAngle took radians.
    aa.ToAxisAngle(axisOut, deg);
    EXPECT_NEAR(deg, angle * 180 / PI, 1e-2f);
    // acos near w = 1 loses digits that the division by sin brings back.
    EXPECT_NEAR(axisOut.x, axis.x, 1e-3f);
    EXPECT_NEAR(axisOut.y, axis.y, 1e-3f);

    DQuaternion a = NextQuat(), b = NextQuat(), p;
    p.SetProduct(a, b);
    ExpectSameRotation(p, ToGlm(a) * ToGlm(b), EXACT);
    DQuaternion alias = a;
    // The target is also an operand, so the product must read all of its inputs before it stores a
    // component. The exact comparisons catch a half-overwritten operand.
    alias.SetProduct(alias, b);
    EXPECT_EQ(alias.w, p.w);
    EXPECT_EQ(alias.z, p.z);
    alias = b;
    alias.SetProduct(a, alias);
    EXPECT_EQ(alias.x, p.x);
    alias = a;
    alias *= b;
    EXPECT_EQ(alias.y, p.y);

    DQuaternion inv, unitProd;
    a.GetInverse(inv);
    unitProd.SetProduct(a, inv);
    ExpectSameRotation(unitProd, glm::quat(1, 0, 0, 0), 1e-5f);
  }
}

TEST_F(RandomRotations, InterpolationAgreesWithGlm) {
  for (int i = 0; i < 300; i++) {
    DQuaternion a = NextQuat(), b = NextQuat(), out;
    float t = unit_(rng_);
    a.Slerp(b, t, out);
    ExpectSameRotation(out, glm::slerp(ToGlm(a), ToGlm(b), t), 1e-4f);
    a.NLerp(b, t, out);
    glm::quat gb = ToGlm(b);
    // NLerp takes the shorter way round, so the reference flips b when the dot product is
    // negative, before blending and normalizing.
    if (glm::dot(ToGlm(a), gb) < 0) gb = -gb;
    ExpectSameRotation(out, glm::normalize(glm::quat(ToGlm(a) * (1 - t) + gb * t)), APPROX);
  }
}

TEST(DQuaternion, SlerpAndAxisAngleDegenerateInput) {
  DQuaternion q(0.5f, 0.5f, 0.5f, 0.5f), neg(-0.5f, -0.5f, -0.5f, -0.5f), out;
  q.Slerp(neg, 0.7f, out); // |c| = 1: this comes back
  EXPECT_EQ(out.w, q.w);
  EXPECT_EQ(out.x, q.x);
  // The half angle 0.0007 leaves w within about 2.5e-7 of 1. With t = 0.9 a true blend would give
  // x near 0.00063, but the average gives 0.00035.
  DQuaternion one(1, 0, 0, 0), near(std::cos(0.0007f), std::sin(0.0007f), 0, 0);
  one.Slerp(near, 0.9f, out); // too close for sin: plain average, whatever t
  EXPECT_FLOAT_EQ(out.w, 0.5f + 0.5f * near.w);
  EXPECT_FLOAT_EQ(out.x, 0.5f * near.x);

  // No rotation, and w rounded just past 1: a unit axis, never NaN.
  for (float w : {1.0f, 1.0000001f, -1.0f, -1.0000001f}) {
    DQuaternion id(w, 0, 0, 0);
    DVector3 axis;
    float angle = -1;
    id.ToAxisAngle(axis, angle);
    EXPECT_FALSE(axis.IsNaN()) << w;
    EXPECT_NEAR(axis.Length(), 1, 1e-6f) << w;
    // The angle is twice the arc cosine of w, so w = -1 gives a full 360 degrees and not 0.
    EXPECT_NEAR(angle, w > 0 ? 0 : 360, 1e-3f) << w;
  }
  DQuaternion tiny(1, 1e-4f, 0, 0); // no angle, but a vector part to follow
  DVector3 axis;
  float angle;
  tiny.ToAxisAngle(axis, angle);
  EXPECT_NEAR(axis.x, 1, 1e-6f);

  DQuaternion zeroAxis;
  zeroAxis.FromAxisAngle({0, 0, 0}, 1);
  // The angle still sets w to cos(0.5), about 0.878, while the vector part is zero, so the result
  // is not a unit quaternion.
  EXPECT_FLOAT_EQ(zeroAxis.w, std::cos(0.5f));
  EXPECT_EQ(zeroAxis.x, 0);
}

TEST(DMatrix4, MakeBasis) {
  MessageCapture cap;
  // Filled with 3 to show that a refused call leaves the matrix untouched.
  DMatrix4 m(3.0f);
  EXPECT_FALSE(m.MakeBasis({0, 1, 0}, {0, 1, 0}));
  EXPECT_TRUE(cap.contains(
      "DMatrix4:MakeBasis(); forward and up are too close to eachother; need more difference"));
  for (float e : m.m) EXPECT_EQ(e, 3);

  // Opposite vectors are parallel too, yet they are accepted; their cross product is zero, hence
  // the fallback side.
  EXPECT_TRUE(m.MakeBasis({0, 1, 0}, {0, -1, 0}));
  EXPECT_EQ(m.m[0], 0); // side falls back to (0, 1, 0)
  EXPECT_EQ(m.m[1], 1);

  // Forward is normalized from length 2. Side is forward x up = (0, 0, 1) x (0, 1, 0) = (-1, 0,
  // 0), and side, up and forward fill columns 0, 1 and 2.
  EXPECT_TRUE(m.MakeBasis({0, 0, 2}, {0, 1, 0}));
  float want[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; i++) EXPECT_NEAR(m.m[i], want[i], 1e-6f) << i;
}

TEST(DMatrix4, ShadowMatricesFlattenOntoThePlane) {
  DPlane3 plane({0, 1, 0}, -1); // y = 1
  DVector3 light(2, 10, -3), p(0.5f, 4, 1), out;
  DMatrix4 m;
  m.MakeShadowPoint(plane, light);
  m.TransformPoint(p, out);
  EXPECT_NEAR(out.y, 1, 1e-5f);
  // On the line from the light through the point.
  float t = (light.y - 1) / (light.y - p.y);
  EXPECT_NEAR(out.x, light.x + (p.x - light.x) * t, 1e-4f);
  EXPECT_NEAR(out.z, light.z + (p.z - light.z) * t, 1e-4f);

  DVector3 dir(1, 2, 0.5f);
  m.MakeShadowDirectional(plane, dir);
  EXPECT_EQ(m.m[3], 0);
  EXPECT_EQ(m.m[7], 0);
  EXPECT_EQ(m.m[11], 0);
  // Element 15 is the plane normal dotted with dir, here 2. With zeros in the rest of the bottom
  // row every point gets w = 2, and TransformPoint has to divide by it.
  EXPECT_FLOAT_EQ(m.m[15], 2);
  m.TransformPoint(p, out);
  EXPECT_NEAR(out.y, 1, 1e-5f);
  EXPECT_NEAR(out.x, p.x - dir.x * 1.5f, 1e-5f); // moved back along dir by 3/2
}

TEST(DMatrix4, DbgPrintLayout) {
  MessageCapture cap;
  DMatrix4 m;
  m.AddTranslation({1, 2, 3});
  m.DbgPrint("t");
  DMatrix3().DbgPrint("r");
  // Each printed line is one message: a title, a heading and four rows for the 4x4, then a title,
  // a heading and three rows for the 3x3.
  ASSERT_EQ(cap.count(), 11u);
  EXPECT_EQ(cap.texts()[0], "| Matrix4x4 't'\n");
  EXPECT_EQ(cap.texts()[1], "|       X         Y          Z        T   |\n");
  EXPECT_EQ(cap.texts()[2], "|     1.000     0.000     0.000     1.000 |\n");
  EXPECT_EQ(cap.texts()[5], "|_    0.000     0.000     0.000     1.000_|\n");
  EXPECT_EQ(cap.texts()[6], "| DMatrix3 'r'\n");
  EXPECT_EQ(cap.texts()[10], "|_    0.000     0.000     1.000_|\n");
  cap.clear();
  // The constructor takes w first, but the printout puts it last.
  DQuaternion(1, 0.5f, 0, -0.25f).DbgPrint("q");
  EXPECT_EQ(cap.all(), "q: (0.500, 0.000, -0.250, w=1.000)\n");
}

TEST(DMatrix4, DumpPrintsTheMatrixRowByRow) {
  // Every element its own value: a column-major matrix printed by rows puts
  // element 4c + r at row r, column c, the translation in the last column.
  DMatrix4 m;
  for (int i = 0; i < 16; i++) m.m[i] = float(i) + 0.25f;
  MessageCapture cap;
  kzmDumpMatrix4(m, "rows");
  kzmDumpMatrix4(m, nullptr);
  const std::vector<std::string> table = {"| Matrix4x4 'rows'\n",
                                          "|       X         Y          Z        T   |\n",
                                          "|     0.250     4.250     8.250    12.250 |\n",
                                          "|     1.250     5.250     9.250    13.250 |\n",
                                          "|     2.250     6.250    10.250    14.250 |\n",
                                          "|_    3.250     7.250    11.250    15.250_|\n"};
  ASSERT_EQ(cap.count(), 12u);
  EXPECT_EQ(std::vector<std::string>(cap.texts().begin(), cap.texts().begin() + 6), table);
  EXPECT_EQ(cap.texts()[6], "| Matrix4x4 ''\n") << "no label: an empty one";
}

} // namespace
