// The car's lights and other looks read back from a real window: the
// projected headlight on the shipped strip's ground, the flares by their
// rules, the 3-D steering wheel, the car's shader file and the debug boxes.
#include "frame.h"

#include "messages.h"

#include "engine/car/rcarlight.h"
#include "engine/car/rsteer.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexturemanager.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "kzm/render/dworld.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dshader.h"
#include "world/nodes/worldflarenode.h"
#include "world/nodes/worldgeodenode.h"
#include "world/nodes/worldlightnode.h"
#include "world/scene/worldtransformationnode.h"

#include <algorithm>
#include <memory>

namespace {

constexpr float PI = 3.14159265f;

class CarLooksTest : public FrameFixture {
protected:
  // The coupe turned by yaw about y, standing at p.
  RCar *TurnedCoupe(const DVector3 &p, float yaw) {
    RCar *car = Coupe(p);
    car->SetRotation(DQuaternion(std::cos(yaw / 2), 0, std::sin(yaw / 2), 0));
    Place(car, p);
    return car;
  }
  static int Brightness(const std::vector<uint8_t> &p) { return p[0] + p[1] + p[2]; }
  static DVector3 Column(const DMatrix4 &m, int c) {
    return DVector3(m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2]);
  }
  static void ExpectNear(const DVector3 &a, const DVector3 &b, const char *what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
  }
  // The camera's matrices as GL's, for what paints itself in GL.
  static void LoadCamera() {
    DCamera *c = RCTX->scene->GetCamera();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(c->projection.m);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(c->view.m);
  }
};

TEST_F(CarLooksTest, TheHeadlightLightsTheRoadAheadWhileTheLightsAreOn) {
  // The strip's ground: static geometry, which a projected light reaches.
  auto ground = std::make_unique<WorldGeodeNode>(RCTX->scene, "ground");
  ASSERT_TRUE(ground->Load("data/tracks/strip/ground.dof", nullptr, false));
  RCTX->scene->AddNode(ground.get(), nullptr);
  const DVector3 at(50, 0.6f, 0);
  RCar *car = Coupe(at);
  ASSERT_NE(car->carLights, nullptr);
  ASSERT_NE(car->carLights->node->texture, nullptr) << "headlight.tga along the car's path";
  EXPECT_FLOAT_EQ(car->carLights->fov, 40);
  EXPECT_FLOAT_EQ(car->carLights->node->colour[0], 2);

  // The beam's middle meets the ground 0.6 / tan 7 degrees ahead of the lamp.
  const float lamp = car->carLights->z;
  const DVector3 spot(at.x, 0, at.z + lamp + 0.6f / std::tan(7 * PI / 180));
  const DVector3 aside(at.x + 9, 0, spot.z);
  auto look = [&] {
    car->PostStep();
    Paint(DVector3(at.x, 14, at.z - 4), DVector3(at.x, 0, at.z + 8));
    return std::make_pair(Pixel(spot), Pixel(aside));
  };
  car->lightsOn = 0;
  const auto off = look();
  EXPECT_FALSE(car->carLights->node->IsVisible());
  car->lightsOn = 1;
  const auto on = look();
  EXPECT_TRUE(car->carLights->node->IsVisible());
  EXPECT_GT(Brightness(on.first), Brightness(off.first) + 90) << "the road ahead is lit";
  EXPECT_NEAR(Brightness(on.second), Brightness(off.second), 6) << "beside the beam it is not";
  // Hidden, the car's light goes out with it.
  car->Hide();
  const auto hidden = look();
  EXPECT_FALSE(car->carLights->node->IsVisible());
  EXPECT_NEAR(Brightness(hidden.first), Brightness(off.first), 6);
  car->Show();
}

TEST_F(CarLooksTest, TheLightSitsAheadOfTheBodyAndLooksDownTheRoad) {
  // Turned a quarter to the left, the car's forward is world +x.
  const DVector3 at(3, 0.6f, -2);
  RCar *car = TurnedCoupe(at, PI / 2);
  car->PostStep();
  const DMatrix4 &m = car->carLights->node->lightMatrix;
  // The key's z less the centre of gravity's, ahead of the origin.
  EXPECT_NEAR(car->carLights->z, 2.2f - car->cgShift.z, 1e-5f);
  ExpectNear(Column(m, 3), at + DVector3(car->carLights->z, 0, 0), "the lamp's place");
  // The projector looks down its -z: forward, 7 degrees down.
  const float p = 7 * PI / 180;
  ExpectNear(Column(m, 2) * -1.0f, DVector3(std::cos(p), -std::sin(p), 0), "where it shines");
  // Pitch 0 shines straight along the body's z axis.
  car->carLights->pitch = 0;
  car->UpdateGraphics();
  ExpectNear(Column(car->carLights->node->lightMatrix, 2) * -1.0f, DVector3(1, 0, 0), "level");
}

TEST_F(CarLooksTest, FlaresLightByTheirRules) {
  RCar *car = Coupe(DVector3(0, 0.6f, 0));
  int count = 0;
  while (count < RCar::MAX_FLARES && car->flare[count]) count++;
  ASSERT_EQ(count, 4);
  EXPECT_EQ(car->flare[0]->texture, car->flareTexture);
  ASSERT_NE(car->flareTexture, nullptr);
  EXPECT_NE(car->flare[0]->GetShader()->vertexShader, 0) << "flare_v.cg";
  const int rules[4] = {RCar::FLARE_PLAIN, RCar::FLARE_PLAIN, RCar::FLARE_BRAKE, RCar::FLARE_BRAKE};
  for (int i = 0; i < 4; i++) EXPECT_EQ(car->flareRule[i], rules[i]) << i;

  struct Case {
    const char *what;
    int lights, brakes;
    bool hidden;
    bool front, rear;
  } cases[] = {{"dark", 0, 0, false, false, false},
               {"lights on", 1, 0, false, true, false},
               {"braking", 0, 1, false, false, true},
               {"both", 1, 1, false, true, true},
               {"hidden car", 1, 1, true, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    car->lightsOn = uint8_t(c.lights);
    car->brakeLightHold = uint8_t(c.brakes);
    if (c.hidden) car->Hide();
    car->UpdateLights();
    EXPECT_EQ(car->flare[0]->IsVisible(), c.front);
    EXPECT_EQ(car->flare[1]->IsVisible(), c.front);
    EXPECT_EQ(car->flare[2]->IsVisible(), c.rear);
    EXPECT_EQ(car->flare[3]->IsVisible(), c.rear);
    if (c.hidden) car->Show();
  }
}

// Loading the car again replaces its flares: the programs, texture and nodes
// of the first load are let go, not left behind with nothing pointing at them.
TEST_F(CarLooksTest, LoadingAgainKeepsOneSetOfFlares) {
  RCar *car = Coupe(DVector3(0, 0.6f, 0));
  DGPUShaderManager *programs = kzmGetGPUShaderManager();
  ASSERT_NE(programs, nullptr);
  const int vertex = car->flare[0]->GetShader()->vertexShader;
  const int fragment = car->flare[0]->GetShader()->fragmentShader;
  ASSERT_NE(vertex, 0);
  const int vertexUses = programs->GetRefCount(vertex),
            fragmentUses = programs->GetRefCount(fragment);
  const int textureUses = kzmGetDGlobal()->textureManager->GetRefCount(car->flareTextureRef);
  const int nodes = RCTX->scene->CountNodes();

  ASSERT_TRUE(car->Load());
  ASSERT_NE(car->flare[0], nullptr);
  EXPECT_EQ(car->flare[0]->GetShader()->vertexShader, vertex);
  EXPECT_EQ(programs->GetRefCount(vertex), vertexUses);
  EXPECT_EQ(programs->GetRefCount(fragment), fragmentUses);
  EXPECT_EQ(kzmGetDGlobal()->textureManager->GetRefCount(car->flareTextureRef), textureUses);
  EXPECT_EQ(RCTX->scene->CountNodes(), nodes);
  // Still lit by their rules.
  car->lightsOn = 1;
  car->PostStep();
  EXPECT_TRUE(car->flare[0]->IsVisible());
}

int nightAnswer = -1;

TEST_F(CarLooksTest, ACarStartsWithItsLightsOnAtNightOrInTheRain) {
  class NightTrack : public Track {
  public:
    int Night() override { return nightAnswer; }
  } track;
  RScopedView<RTrackView> atNight(&track);
  struct Case {
    const char *what;
    int night;
    float rain;
    int lights;
  } cases[] = {{"day", 0, 0, 0},
               {"day in the rain", 0, 0.3f, 1},
               {"night", 1, 0, 1},
               {"no track", -1, 0.3f, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    nightAnswer = c.night;
    RCTX->env.rain = c.rain;
    RCar *car = Coupe(DVector3(0, 0.6f, 0));
    EXPECT_EQ(car->lightsOn, c.lights);
    car->PostStep();
    EXPECT_EQ(car->carLights->node->IsVisible(), c.lights == 1);
  }
  RCTX->env.rain = 0;
}

TEST_F(CarLooksTest, FlaresStopAtTheFirstGapAndReportUnknownRules) {
  Messages messages;
  RCar *car = LoadCar("lamps", RInfoText("flares.flare0.pos=0.5 0.3 2\nflares.flare0.rule= rear \n"
                                         "flares.flare1.pos=-0.5 0.3 2\nflares.flare1.rule=front\n"
                                         "flares.flare3.pos=0 1 0\n"));
  ASSERT_NE(car->flare[0], nullptr);
  ASSERT_NE(car->flare[1], nullptr);
  EXPECT_EQ(car->flare[2], nullptr);
  EXPECT_EQ(car->flare[3], nullptr) << "after the gap";
  EXPECT_EQ(car->flareRule[0], RCar::FLARE_REAR) << "blanks around the rule";
  EXPECT_EQ(car->flareRule[1], RCar::FLARE_PLAIN);
  EXPECT_TRUE(
      messages.Has("Car lamps: flare 1 rule 'front' is unrecognized; must be 'brake' or 'rear'"));
  // The origin moved to the centre of gravity (the default car's y 0.2) moves
  // the lamp with it.
  ExpectNear(car->flare[0]->GetPosition(), DVector3(0.5f, 0.3f, 2) - car->cgShift, "flare 0");
  // A rear lamp lights with the lights while the flasher is on (always,
  // without flash times).
  car->lightsOn = 1;
  car->UpdateLights();
  EXPECT_TRUE(car->flare[0]->IsVisible());
  EXPECT_EQ(car->carLights->node->texture, nullptr) << "no light set: nothing projected";
}

TEST_F(CarLooksTest, TheSteeringWheelTurnsAboutItsColumnInFrontOfTheSeat) {
  const DVector3 at(3, 0.6f, -2);
  RCar *car = TurnedCoupe(at, PI / 2);
  RModel *wheel = car->steer->model;
  ASSERT_TRUE(wheel->IsLoaded());
  EXPECT_FALSE(car->steer->modelLow->IsLoaded());
  const DVector3 seat = DVector3(0.37f, 0.45f, 0.3f) - car->cgShift;
  ExpectNear(car->steer->position, seat, "the wheel's centre in the body");
  car->steer->angle = 0;
  car->PostStep();
  const DMatrix4 straight = wheel->transformNode->local;
  // Body x is world -z for a car facing +x.
  ExpectNear(Column(straight, 3), at + DVector3(seat.z, seat.y, -seat.x), "in front of the seat");
  ExpectNear(Column(straight, 0), DVector3(0, 0, -1), "level rim");
  // The column leans back by xa (20 degrees) from the body's forward.
  const float xa = 20 * PI / 180;
  ExpectNear(Column(straight, 2), DVector3(std::cos(xa), -std::sin(xa), 0), "the column");
  // Turned, the rim turns about the column, which stays.
  car->steer->angle = 0.5f;
  car->UpdateGraphics();
  const DMatrix4 &turned = wheel->transformNode->local;
  ExpectNear(Column(turned, 2), Column(straight, 2), "the column stays");
  EXPECT_NEAR(Column(turned, 0).Dot(Column(straight, 0)), std::cos(0.5f), 1e-4f);
  EXPECT_NEAR(Column(turned, 0).Dot(Column(straight, 1)), -std::sin(0.5f), 1e-4f)
      << "left turns the top left";
  ExpectNear(Column(turned, 3), Column(straight, 3), "the hub stays");

  // The model sets: inside and outside the wheel shows; hidden, it goes.
  car->HideAllModels();
  EXPECT_FALSE(wheel->transformNode->IsVisible());
  car->ShowInteriorModels();
  EXPECT_TRUE(wheel->transformNode->IsVisible());
  car->HideAllModels();
  car->ShowExteriorModels();
  EXPECT_TRUE(wheel->transformNode->IsVisible());
}

TEST_F(CarLooksTest, TheShaderFilePaintsTheBodyFromTheCarsFolder) {
  RCar *car = Coupe(DVector3(0, 0.6f, 0));
  const DMaterial *paint =
      static_cast<const DMaterial *>(car->body->modelBody->geode->GetMaterial(0));
  ASSERT_NE(paint->GetShader(), nullptr);
  DTexture *t = paint->GetShader()->layers[0].texture;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetWidth(), 64) << "paint.tga from the car's folder";
  EXPECT_EQ(kzmGetDGlobal()->texturePath.GetPath(0), nullptr) << "the load leaves no path behind";
  // The wheels' material is theirs; the shader file has none for them.
  const DMaterial *tyre =
      static_cast<const DMaterial *>(car->wheel[0]->model[0]->geode->GetMaterial(0));
  EXPECT_EQ(tyre->GetShader(), nullptr);

  // Switched off, no shader file is read, and still the skin folder and the
  // car's folder are the path.
  RCTX->info->SetString("shaders.enable", "0");
  RCar *plain = new RCar("lamps", 0);
  cars.push_back(plain);
  host_->WriteFile("data/cars/lamps/car.ini", "car\n{\n  id=lamps\n  version=100\n}\n");
  host_->WriteFile("data/cars/lamps/car.shd",
                   "shader_paint\n{\n  layer0\n  {\n    map=paint.tga\n  }\n}\n");
  plain->carDir = "data/cars/lamps";
  plain->skin = 2;
  const int before = RCTX->scene->GetWorld()->GetShaderCount();
  EXPECT_TRUE(plain->LoadShaders());
  EXPECT_EQ(RCTX->scene->GetWorld()->GetShaderCount(), before);
  QPath &path = kzmGetDGlobal()->texturePath;
  ASSERT_NE(path.GetPath(1), nullptr);
  EXPECT_STREQ(path.GetPath(0), "data/cars/lamps/skin2");
  EXPECT_STREQ(path.GetPath(1), "data/cars/lamps");
  path.Clear();
}

TEST_F(CarLooksTest, TheDebugBoxShowsTheCollisionBoxAroundTheBody) {
  const DVector3 at(0, 0.6f, 0);
  RCar *car = Coupe(at);
  car->PostStep();
  Paint(at + DVector3(6, 8, 10), at);
  glClearColor(0.8f, 0.8f, 0.8f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  LoadCamera();
  ASSERT_EQ(car->body->modelCollide, nullptr) << "the coupe collides by its box";
  EXPECT_EQ(car->PaintDebugBoxes(), 0);
  glFinish();
  const DBox &box = *car->body->box;
  // A corner of the box: a green point.
  const std::vector<uint8_t> corner = Pixel(car->body->ConvertBodyToWorldPos(box.max));
  EXPECT_GT(corner[1], 200);
  EXPECT_LT(corner[0], 120);
  // Inside the box: the faint fill over the background, greener than it.
  const DVector3 mid = car->body->ConvertBodyToWorldPos((box.min + box.max) * 0.5f);
  const std::vector<uint8_t> inside = Pixel(mid);
  EXPECT_GT(inside[1], inside[0] + 10);
  // Beyond it: untouched.
  EXPECT_TRUE(Background(Pixel(at + DVector3(0, 0, 4))));

  // A model's debug view: its triangles' edges in green at its corners.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  LoadCamera();
  glMultMatrixf(car->body->modelBody->transformNode->local.m);
  glDisable(GL_DEPTH_TEST);
  car->body->modelBody->PaintDebug();
  glFinish();
  // The model's vertices moved with the origin to the centre of gravity.
  int x, y;
  ToWindow(car->body->ConvertBodyToWorldPos(DVector3(0.88f, 0.5f, 2.15f) - car->cgShift), x, y);
  std::vector<uint8_t> near(9 * 4);
  glReadPixels(x - 1, y - 1, 3, 3, GL_RGBA, GL_UNSIGNED_BYTE, near.data());
  int green = 0;
  for (size_t i = 0; i < near.size(); i += 4) green += near[i + 1] > 200 && near[i] < 120;
  EXPECT_GT(green, 0) << "edges meet at the body's front corner";
}

} // namespace
