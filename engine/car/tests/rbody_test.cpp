// The car body: drag by the body's speed along its axis with the
// neighbours' slipstream, the collision box from the model or from the
// settings, the hull from a collision model, gravity through the world's
// update, a body that takes no force when gravity is switched off, the
// wings in the wake of the car ahead, and the debug box drawn in a window.
#include "cartest.h"

#include "engine/car/rbody.h"
#include "engine/car/rwing.h"
#include "engine/core/rflags.h"
#include "platform/gl/pgl.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vaska/toolkit/pdraftzone.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

class BodyTest : public CarTest {
protected:
  void SetUp() override {
    CarTest::SetUp();
    RCTX->env.gravity = 9.81f;
    RCTX->env.airDensity = 1.2f;
  }
  // A car of our own whose settings end with the given keys.
  RCar *Car(const char *name, const std::string &keys, const std::string &carKeys = "") {
    host_->WriteFile(std::string("data/cars/") + name + "/car.ini", std::string("car\n{\n  id=") +
                                                                        name + "\n  version=100\n" +
                                                                        carKeys + "}\n" + keys);
    RCar *car = new RCar(name, 0);
    cars.push_back(car);
    EXPECT_TRUE(car->Load());
    return car;
  }
  void WithCoupeModel(const char *name) {
    std::filesystem::create_directories(std::string("data/cars/") + name);
    std::filesystem::copy_file("data/cars/coupe/body.dof",
                               std::string("data/cars/") + name + "/body.dof",
                               std::filesystem::copy_options::overwrite_existing);
  }
};

TEST_F(BodyTest, DragFollowsTheSpeedAlongTheBodyAndItsSign) {
  RCar *plain = Car("plain", "");
  plain->body->velocityBody.Set(0, 0, 50);
  plain->body->CalcForces();
  EXPECT_EQ(plain->body->aeroForce.Length(), 0); // no aero keys: no force at any speed

  RCar *car =
      Car("aero", "aero\n{\n  body\n  {\n    cx=0.3\n    cz=0.5\n    cy=0.1\n    area=2\n  }\n}\n");
  const struct {
    float v, x, y, z;
  } cases[] = {
      {50, -300, -1500, -900}, // -0.5 * 1.2 * 2 * 50 * 50 = -3000 times each coefficient
      {-50, 300, 1500, 900},   // backwards: every component turns
      {0, 0, 0, 0},
  };
  for (const auto &c : cases) {
    car->body->velocityBody.Set(0, 0, c.v);
    car->body->CalcForces();
    EXPECT_NEAR(car->body->aeroForce.x, c.x, 0.01f) << c.v;
    EXPECT_NEAR(car->body->aeroForce.y, c.y, 0.01f) << c.v;
    EXPECT_NEAR(car->body->aeroForce.z, c.z, 0.01f) << c.v;
  }
  // Gravity of body and engine; the wheels carry their own.
  EXPECT_NEAR(car->body->gravityForce.y, -(1000 + 150) * 9.81f, 0.1f);
}

TEST_F(BodyTest, TheSlipstreamOfTheCarsAroundCutsTheDrag) {
  RCar *car = Car("aero", "aero\n{\n  body\n  {\n    cx=0.3\n    area=2\n  }\n}\n");
  RCar *ahead = Car("lead", "");
  RCar *behind = Car("tail", "");
  car->body->position.Set(0, 0, 0);
  car->body->velocityBody.Set(0, 0, 50);
  // The leader 5 m ahead at the same speed: its wake reaches back over us.
  ahead->body->draftZone->Set({0, 0, 5}, {0, 0, 50});
  behind->body->draftZone->Set({0, 0, -2}, {0, 0, 50});
  const float fAhead = ahead->body->draftZone->GetFactor(car->body->position);
  const float fBehind = behind->body->draftZone->GetFactor(car->body->position);
  ASSERT_GT(fAhead, 0);
  ASSERT_GT(fBehind, 0);
  car->carAhead = ahead;
  car->body->CalcForces();
  EXPECT_NEAR(car->body->aeroForce.z, -900 * (1 - fAhead), 0.01f);
  car->carFollowing = behind; // the factors add
  car->body->CalcForces();
  EXPECT_NEAR(car->body->aeroForce.z, -900 * (1 - fAhead - fBehind), 0.01f);
}

TEST_F(BodyTest, TheWingsLoseTheirForceInTheWakeOfTheCarAheadOnly) {
  // Span 1, cord 0.5, coeff_down 2, 10 degrees: -261.8 N at 50 m/s.
  RCar *car = Car("winged", "aero\n{\n  wings=1\n  wing0\n  {\n    span=1\n    cord=0.5\n"
                            "    coeff_down=2\n    angle=10\n    center=0 0.5 -2\n  }\n}\n");
  RCar *ahead = Car("lead", "");
  RCar *behind = Car("tail", "");
  RWing *w = car->wing[0];
  car->body->position.Set(0, 0, 0);
  car->body->velocity.Set(0, 0, 50);
  const DVector3 centre = car->body->ConvertBodyToWorldPos(w->centre);
  ASSERT_GT((centre - car->body->position).Length(), 1);

  w->CalcForces();
  EXPECT_NEAR(w->force.y, -261.8f, 0.1f); // clean air

  // The leader 4 m ahead: its wake reaches the wing, less deep than the body.
  ahead->body->draftZone->Set({0, 0, 4}, {0, 0, 50});
  const float f = ahead->body->draftZone->GetFactor(centre);
  ASSERT_GT(f, 0);
  ASSERT_LT(f, ahead->body->draftZone->GetFactor(car->body->position));
  car->carAhead = ahead;
  w->CalcForces();
  EXPECT_NEAR(w->force.y, -261.8f * (1 - f), 0.1f);

  // Right in its wake at the wing: no force at all.
  ahead->body->draftZone->Set(centre, {0, 0, 50});
  w->CalcForces();
  EXPECT_NEAR(w->force.y, 0, 1e-3);

  // The car behind, whose bow the body feels, leaves the wing alone.
  car->carAhead = nullptr;
  behind->body->draftZone->Set(centre - DVector3(0, 0, 0.5f), {0, 0, 50});
  ASSERT_GT(behind->body->draftZone->GetFactor(centre), 0);
  car->carFollowing = behind;
  w->CalcForces();
  EXPECT_NEAR(w->force.y, -261.8f, 0.1f);
}

TEST_F(BodyTest, TheCollisionBoxComesFromTheModelOrFromTheSettings) {
  WithCoupeModel("auto");
  WithCoupeModel("manual");
  // The model's bounds are (-0.88, -0.15, -2.15) .. (0.88, 1.0, 2.15), moved
  // down with the default car's centre of gravity, 0.2 above the origin.
  RCar *fromModel =
      Car("auto", "body\n{\n  model\n  {\n    file=body.dof\n  }\n  box_offset=0 0.1 0\n}\n");
  const DBox *b = fromModel->body->box;
  EXPECT_NEAR(b->min.y, -0.25f, 1e-5f);
  EXPECT_NEAR(b->max.y, 0.9f, 1e-5f);
  EXPECT_NEAR(b->max.z, 2.15f, 1e-5f);
  EXPECT_NEAR(fromModel->body->boxSize[1], 1.15f, 1e-5f);
  EXPECT_EQ(fromModel->body->shapeType, PRigidBody::SHAPE_BOX);

  RCar *manual = Car("manual", "body\n{\n  model\n  {\n    file=body.dof\n  }\n  manual_box=1\n"
                               "  width=2\n  height=1\n  length=4\n}\n");
  b = manual->body->box;
  EXPECT_NEAR(b->min.x, -1, 1e-5f);
  EXPECT_NEAR(b->min.y, 0.225f - 0.5f, 1e-5f); // the model's centre kept
  EXPECT_NEAR(b->max.z, 2, 1e-5f);
  EXPECT_FLOAT_EQ(manual->body->boxSize[2], 4);

  // Without a model the body has no shape of its own and keeps the written size.
  RCar *bare = Car("bare", "body\n{\n  length=5\n}\n");
  EXPECT_EQ(bare->body->shapeType, PRigidBody::SHAPE_NONE);
  EXPECT_FLOAT_EQ(bare->body->boxSize[2], 5);
}

TEST_F(BodyTest, ACollisionModelGivesTheBodyAHull) {
  WithCoupeModel("hull");
  RCar *car = Car("hull", "body\n{\n  model\n  {\n    file=body.dof\n  }\n"
                          "  model_collide\n  {\n    file=body.dof\n  }\n}\n");
  EXPECT_EQ(car->body->shapeType, PRigidBody::SHAPE_HULL);
  EXPECT_NE(car->body->modelCollide, nullptr);
}

TEST_F(BodyTest, GravityPullsTheBodyThroughTheWorldsUpdate) {
  RCar *car = Car("plain", "", "  wheels=0\n");
  car->SetPosition({0, 100, 0});
  for (int i = 0; i < 200; i++) {
    car->Step();
    RCTX->newtonWorld->Update(0.001f);
    car->PostIntegrate();
  }
  // All of the car's mass is the body's here: it falls at g.
  EXPECT_NEAR(car->body->velocity.y, -9.81f * 0.2f, 0.02f);
  EXPECT_LT(car->body->position.y, 100 - 0.15f);

  // Gravity off: the body takes no force at all.
  RCTX->debugSwitches |= RDBG_NO_BODY_GRAVITY;
  car->body->PreStep();
  car->body->CalcForces();
  car->body->ApplyForces();
  EXPECT_EQ(car->body->forceSum.Length(), 0);
  EXPECT_EQ(car->body->torqueSum.Length(), 0);
  RCTX->debugSwitches &= ~RDBG_NO_BODY_GRAVITY;
}

// The debug box in a window of its own, seen along -z through a 4 x 4
// square (25 pixels a unit, the origin at pixel 100, 100), lit from the
// viewer: a face whose normal points back at the viewer is white, one
// facing away black, the background blue.
class PaintBoxTest : public ::testing::Test {
protected:
  enum { SIZE = 200 };
  void SetUp() override {
    if (!host_.OpenWindow()) GTEST_SKIP() << "no display";
    glViewport(0, 0, SIZE, SIZE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -4, 4, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (GLenum cap : {GL_CULL_FACE, GL_TEXTURE_2D, GL_BLEND, GL_FOG, GL_ALPHA_TEST,
                       GL_SCISSOR_TEST, GL_COLOR_MATERIAL})
      glDisable(cap);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    const float towardsViewer[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, towardsViewer);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glClearColor(0, 0, 1, 1);
  }
  // A box 2 wide, 1 high and 3 long turned by the angles (degrees) first
  // about y, then about x.
  void Paint(float aboutY, float aboutX, bool wire) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glRotatef(aboutX, 1, 0, 0);
    glRotatef(aboutY, 0, 1, 0);
    vkPaintBox(2, 1, 3, wire);
    glFinish();
  }
  // The pixel where a point of the view plane lands.
  static std::vector<uint8_t> Pixel(float x, float y) {
    std::vector<uint8_t> rgba(4);
    glReadPixels(int((x + 4) * 25), int((y + 4) * 25), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
    return rgba;
  }
  static bool White(const std::vector<uint8_t> &p) {
    return p[0] > 240 && p[1] > 240 && p[2] > 240;
  }
  static bool Background(const std::vector<uint8_t> &p) {
    return p[0] < 10 && p[1] < 10 && p[2] > 240;
  }

  static RTestHost::Options WindowOnly() {
    RTestHost::Options o;
    o.shippedData = false;
    return o;
  }
  RTestHost host_{WindowOnly()};
};

TEST_F(PaintBoxTest, TheBoxStandsOnZeroAndEveryFaceCarriesItsOwnNormal) {
  // Straight on: the end at z = 3, x -1..1 and y -0.5..0.5 around the axis.
  Paint(0, 0, false);
  EXPECT_TRUE(White(Pixel(0, 0)));
  EXPECT_TRUE(White(Pixel(0.9f, 0.4f)));
  EXPECT_TRUE(Background(Pixel(1.1f, 0)));
  EXPECT_TRUE(Background(Pixel(0, 0.6f)));
  // Each turn brings one face round to the viewer; the length shows from
  // the sides: 0..3 along the old z.
  const struct {
    const char *face;
    float aboutY, aboutX, x, y; // where the face's middle lands
    float outsideX, outsideY;   // just past the far end of the box
  } cases[] = {
      {"z = 0", 180, 0, 0, 0, 1.1f, 0},       {"x = -1", 90, 0, 1.5f, 0, 3.1f, 0},
      {"x = 1", -90, 0, -1.5f, 0, -3.1f, 0},  {"y = 0.5", 0, 90, 0, -1.5f, 0, -3.1f},
      {"y = -0.5", 0, -90, 0, 1.5f, 0, 3.1f},
  };
  for (const auto &c : cases) {
    Paint(c.aboutY, c.aboutX, false);
    EXPECT_TRUE(White(Pixel(c.x, c.y))) << c.face;
    EXPECT_TRUE(White(Pixel(c.x * 1.9f, c.y * 1.9f))) << c.face << ": near the far end";
    EXPECT_TRUE(Background(Pixel(c.outsideX, c.outsideY))) << c.face;
  }
}

TEST_F(PaintBoxTest, AWireBoxIsItsEdgesAndLeavesPolygonsFilled) {
  Paint(0, 0, true);
  EXPECT_TRUE(Background(Pixel(0, 0))) << "nothing inside the outline";
  int edge = 0;
  for (int x = 65; x < 86; x++) {
    std::vector<uint8_t> p(4);
    glReadPixels(x, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    edge += !Background(p);
  }
  EXPECT_GT(edge, 0) << "the left edge at x = -1";
  GLint mode[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_FILL);
  EXPECT_EQ(mode[1], GL_FILL);
  Paint(0, 0, false);
  EXPECT_TRUE(White(Pixel(0, 0)));
}

} // namespace
