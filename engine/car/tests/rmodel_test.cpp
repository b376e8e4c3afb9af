// A car's models: the model sets the camera picks, a shared model file
// changed only by its first user, and placement between two points.
#include "looks.h"
#include "messages.h"

#include "engine/car/rbody.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsteer.h"
#include "engine/car/rmodel.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "kzm/math/dbox.h"
#include "kzm/model/dgeode.h"
#include "vendax/core/qinfo.h"
#include "world/scene/worldtransformationnode.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

bool Shown(const RModel *m) { return m && m->transformNode && m->transformNode->IsVisible(); }

const char *const PARTS = R"(body
{
  model
  {
    file=../coupe/body.dof
  }
  model_incar
  {
    file=../coupe/driver.dof
  }
  model_light_l
  {
    file=../coupe/light_l.dof
  }
  model_braking_l
  {
    file=../coupe/braking_l.dof
  }
}
pilot
{
  body
  {
    model
    {
      file=../coupe/wheel.dof
    }
  }
}
)";

using ModelTest = LooksTest;

TEST_F(ModelTest, TheFocusCarsCarCameraPicksTheModelSet) {
  RCar *car = LoadCar("sets", PARTS);
  RCar *other = LoadCar("sets", PARTS);
  RBody *b = car->body;
  ASSERT_TRUE(b->modelIncar->IsLoaded() && car->pilotBody->IsLoaded());
  struct Case {
    const char *what;
    int mode, flags;
    RCar *car;
    bool body, incar, lights, pilot, wheels;
  } cases[] = {
      {"exterior camera", 0, 0, car, true, false, true, true, true},
      {"interior camera", 0, RCAM_MODEL_INCAR, car, false, true, false, false, true},
      {"interior without wheels", 0, RCAM_MODEL_INCAR | RCAM_NO_WHEELS, car, false, true, false,
       false, false},
      {"no models", 0, RCAM_MODEL_NONE, car, false, false, false, false, true},
      {"no camera of the car", 0, -1, car, true, false, true, true, true},
      {"a track camera", 1, RCAM_MODEL_INCAR, car, true, false, true, true, true},
      {"another car seen from inside the focus car", 0, RCAM_MODEL_INCAR, other, true, false, true,
       true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    camMode = c.mode;
    cameraFlags = c.flags;
    RBody *cb = c.car->body;
    // From the opposite state, so that every switch shows.
    c.car->HideAllModels();
    cb->modelIncar->Show();
    c.car->SetWheelsVisible(!c.wheels);
    cb->PostStep();
    EXPECT_EQ(Shown(cb->modelBody), c.body);
    EXPECT_EQ(Shown(cb->modelIncar), c.incar);
    EXPECT_EQ(Shown(c.car->pilotBody), c.pilot);
    if (!c.body) {
      EXPECT_EQ(Shown(cb->modelLight[0]) || Shown(cb->modelBraking[0]), c.lights);
    }
    EXPECT_EQ(c.car->TestFlags(RCAR_WHEELS_VISIBLE), c.wheels);
  }
  // A model without a file has no node: showing and hiding it does nothing.
  EXPECT_FALSE(b->modelReverse[0]->IsLoaded());
  b->modelReverse[0]->Show();
  EXPECT_EQ(b->modelReverse[0]->transformNode, nullptr);
}

TEST_F(ModelTest, ASharedModelKeepsTheFirstUsersOffset) {
  RCar *first = BareCar("sharer"), *second = BareCar("sharer");
  QInfo *a = Ini("a.ini", "part.model.file=../coupe/wheel.dof\npart.model.offset.x=1\n");
  QInfo *b = Ini(
      "b.ini", "part.model.file=../coupe/wheel.dof\npart.model.offset.x=5\npart.model.scale.y=3\n");
  RModel m1("one", first, 0), m2("two", second, 0);
  ASSERT_TRUE(m1.Load(a, "part"));
  DBox box1;
  m1.geode->GetBoundingBox(box1);
  EXPECT_NEAR(box1.min.x, -0.1f + 1, 1e-5f);
  EXPECT_NEAR(box1.max.x, 0.1f + 1, 1e-5f);
  EXPECT_NEAR(m1.transformNode->local.m[12], 1, 1e-6f);

  ASSERT_TRUE(m2.Load(b, "part"));
  ASSERT_EQ(m2.geode, m1.geode); // loaded once
  DBox box2;
  m2.geode->GetBoundingBox(box2);
  EXPECT_NEAR(box2.min.x, -0.1f + 1, 1e-5f); // the first car's offset, not its own
  EXPECT_NEAR(box2.max.y, 0.31f, 1e-5f);     // nor its scale
  EXPECT_NEAR(m2.transformNode->local.m[12], 0, 1e-6f);
}

TEST_F(ModelTest, AFittedModelSpansFromTheMountToTheWheel) {
  RCar *car = BareCar("rods");
  car->wheel[0]->centre = DVector3(0.8f, -0.1f, 1.2f);
  car->susp[0]->position = DVector3(0.3f, 0.3f, 1.2f);
  struct Case {
    const char *what, *from, *to;
    bool fit;
    float scale;
    DVector3 origin;
    float yLength;
  } cases[] = {
      {"fit spans the points",
       "wheelpos0",
       "susppos0",
       true,
       1,
       {0.8f, -0.1f, 1.2f},
       sqrtf(0.25f + 0.16f)},
      {"scale without fit", "wheelpos0", "susppos0", false, 2, {0.8f, -0.1f, 1.2f}, 2},
      {"fixed points", "0 0 0", "0 2 0", true, 1, {0, 2, 0}, 0}, // both share the one fixed point
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QInfo *info =
        Ini(std::string(c.what) + ".ini",
            std::string("rod.model.file=../coupe/wiper.dof\n") + "rod.model.from=" + c.from +
                "\nrod.model.to=" + c.to + "\nrod.model.fit=" + (c.fit ? "1" : "0") +
                "\nrod.model.scale=" + (c.scale == 1 ? "1" : "2") + "\n");
    RModel m("rod", car, 0);
    ASSERT_TRUE(m.Load(info, "rod"));
    m.UpdatePlacement();
    const float *p = m.placement.m;
    EXPECT_NEAR(p[12], c.origin.x, 1e-5f);
    EXPECT_NEAR(p[13], c.origin.y, 1e-5f);
    EXPECT_NEAR(p[14], c.origin.z, 1e-5f);
    const DVector3 y(p[4], p[5], p[6]);
    EXPECT_NEAR(y.Length(), c.yLength, 1e-5f);
    if (c.yLength > 0) {
      // From the mount towards the wheel.
      EXPECT_GT(y.x, 0);
      EXPECT_LT(y.y, 0);
    }
  }

  Messages messages;
  QInfo *bad = Ini("bad.ini", "rod.model.file=../coupe/wiper.dof\nrod.model.from=wheelpos9\n");
  RModel m("rod", car, 0);
  ASSERT_TRUE(m.Load(bad, "rod"));
  EXPECT_TRUE(messages.Has("RModel: from or to 'wheelpos9' out of range 0..8"));
  EXPECT_EQ(m.fromPoint, &car->wheel[0]->centre);
}

// Generic parts sit in fixed slots (scripts name them by number), any of
// them loaded: each frame places the loaded ones from their points, keeps a
// script's placement, and leaves the empty slots untouched.
TEST_F(ModelTest, TheFramePlacesTheLoadedGenericPartsInAnySlot) {
  const char *const GENERIC = R"(graphics
{
  generic
  {
    model0
    {
      file=../coupe/wiper.dof
      from=wheelpos0
      to=susppos0
      fit=1
    }
    model20
    {
      file=../coupe/wiper.dof
    }
    model49
    {
      file=../coupe/wiper.dof
      from=wheelpos1
      to=susppos1
      fit=1
    }
  }
}
)";
  RCar *car = LoadCar("generic", GENERIC);
  RBody *b = car->body;
  RGenericModel *first = b->genericModel[0], *scripted = b->genericModel[20],
                *last = b->genericModel[RBody::MAX_GENERIC - 1], *empty = b->genericModel[7];
  ASSERT_TRUE(first->IsLoaded() && scripted->IsLoaded() && last->IsLoaded());
  ASSERT_FALSE(empty->IsLoaded());
  scripted->genericFlags |= RGenericModel::SCRIPT_PLACED;
  scripted->placement.m[12] = 5;
  empty->placement.m[12] = 6;
  car->wheel[0]->centre = DVector3(0.8f, -0.1f, 1.2f);
  car->wheel[1]->centre = DVector3(-0.8f, -0.2f, 1.3f);
  for (RGenericModel *m : {first, last}) m->placement.m[12] = 9;

  car->PostStep();
  EXPECT_NEAR(first->placement.m[12], 0.8f, 1e-5f);
  EXPECT_NEAR(first->placement.m[13], -0.1f, 1e-5f);
  EXPECT_NEAR(last->placement.m[12], -0.8f, 1e-5f);
  EXPECT_NEAR(last->placement.m[14], 1.3f, 1e-5f);
  EXPECT_EQ(scripted->placement.m[12], 5) << "a script's placement stays";
  EXPECT_EQ(empty->placement.m[12], 6) << "an empty slot is not worked on";
  // The nodes follow: the last slot's node was placed with the wheel.
  EXPECT_NE(last->transformNode->local.m[12], first->transformNode->local.m[12]);
}

// The shipped coupe with every model the frame shows, hides or places: the
// interior, all four lamp pairs, the helmet, and a brake disc on the first
// wheel beside its two spin models.
std::string EveryModelCoupe(const std::string &shippedIni) {
  std::string ini = shippedIni;
  auto insertAfter = [&ini](const std::string &at, const std::string &text) {
    const size_t p = ini.find(at);
    EXPECT_NE(p, std::string::npos) << at;
    if (p != std::string::npos) ini.insert(p + at.size(), text);
  };
  auto model = [](const char *key, const char *file) {
    return std::string("  ") + key + "\n  {\n    file=" + file + "\n  }\n";
  };
  insertAfter("\nbody\n{\n", model("model_incar", "wiper.dof") +
                                 model("model_reverse_l", "light_l.dof") +
                                 model("model_reverse_r", "light_r.dof") +
                                 model("model_lightroad_l", "light_l.dof") +
                                 model("model_lightroad_r", "light_r.dof"));
  insertAfter("\nwheel0\n{\n", model("model_brake", "steer.dof"));
  insertAfter("\npilot\n{\n",
              "  helmet\n  {\n    model\n    {\n      file=wheel.dof\n    }\n  }\n");
  return ini;
}

// Each frame the car shows the model set of the camera, its lamps by their
// switches and each wheel's spin model by its speed, and places every one of
// them with the body; loading the car again gives it new models, which the
// frames then follow (the first load's are gone).
TEST_F(ModelTest, TheFrameShowsHidesAndPlacesEveryModelAfterEachLoad) {
  // The shipped coupe's files beside its car.ini with the added models.
  const std::string folder = host_->Path("data/cars/every");
  std::filesystem::create_directories(folder);
  for (const auto &e : std::filesystem::directory_iterator(host_->Path("data/cars/coupe")))
    std::filesystem::copy_file(e.path(), folder + "/" + e.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  std::ifstream in(folder + "/car.ini");
  std::stringstream shipped;
  shipped << in.rdbuf();
  RCar *car = LoadCar("every", EveryModelCoupe(shipped.str()));
  for (int load = 0; load < 2; load++) {
    SCOPED_TRACE(load == 0 ? "first load" : "loaded again");
    if (load == 1) {
      ASSERT_TRUE(car->Load());
    }
    RBody *b = car->body;
    RWheel *w = car->wheel[0];
    RModel *lamps[] = {b->modelBraking[0],   b->modelBraking[1],  b->modelLight[0],
                       b->modelLight[1],     b->modelReverse[0],  b->modelReverse[1],
                       b->modelLightRoad[0], b->modelLightRoad[1]};
    for (RModel *m : lamps) ASSERT_TRUE(m->IsLoaded()) << m->GetName();
    ASSERT_TRUE(b->modelIncar->IsLoaded() && car->helmet->IsLoaded() &&
                car->pilotBody->IsLoaded() && w->model[1] && w->modelBrake->IsLoaded() &&
                car->steer->model->IsLoaded());

    camMode = 0;
    struct Case {
      const char *what;
      int cameraFlags;
      bool lights, brakes, reverse;
      float spin;
      DVector3 at;
    } cases[] = {
        {"outside, all lamps on, slow wheels", 0, true, true, true, 1, {2, 0.6f, -3}},
        {"outside, all off, fast wheels", 0, false, false, false, 60, {-4, 0.7f, 5}},
        {"inside, lights on", RCAM_MODEL_INCAR, true, false, false, 1, {1, 0.6f, 1}},
        {"no models, lights on", RCAM_MODEL_NONE, true, false, false, 1, {3, 0.6f, 2}},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      cameraFlags = c.cameraFlags;
      car->SetPosition(c.at);
      car->lightsOn = c.lights ? 1 : 0;
      car->brakeLightHold = c.brakes ? 1 : 0;
      car->gearbox->curGear = c.reverse ? 1 : 2;
      w->rotV = c.spin;
      car->PostStep();

      const bool outside = c.cameraFlags == 0;
      EXPECT_EQ(Shown(b->modelBody), outside);
      EXPECT_EQ(Shown(b->modelIncar), c.cameraFlags == RCAM_MODEL_INCAR);
      EXPECT_EQ(Shown(car->steer->model), c.cameraFlags != RCAM_MODEL_NONE);
      EXPECT_EQ(Shown(car->helmet), outside);
      EXPECT_EQ(Shown(car->pilotBody), outside);
      EXPECT_EQ(Shown(b->modelLightRoad[0]) && Shown(b->modelLightRoad[1]), c.lights);
      EXPECT_EQ(Shown(b->modelReverse[0]) && Shown(b->modelReverse[1]), c.reverse);
      if (outside) {
        EXPECT_EQ(Shown(b->modelBraking[0]) && Shown(b->modelBraking[1]), c.brakes);
      }
      EXPECT_EQ(Shown(w->model[0]), c.spin < 30);
      EXPECT_EQ(Shown(w->model[1]), c.spin >= 30);
      EXPECT_TRUE(Shown(w->modelBrake));

      // Everything on the body sits where the body is; the spinning wheel
      // and its disc where the wheel is.
      const DMatrix4 &M = b->modelBody->transformNode->local;
      EXPECT_NEAR(M.m[12], c.at.x, 1e-4f);
      EXPECT_NEAR(M.m[14], c.at.z, 1e-4f);
      RModel *onBody[] = {b->modelIncar, car->pilotBody};
      for (RModel *m : lamps)
        for (int i = 0; i < 16; i++)
          EXPECT_EQ(m->transformNode->local.m[i], M.m[i]) << m->GetName();
      for (RModel *m : onBody)
        for (int i = 12; i < 15; i++)
          EXPECT_EQ(m->transformNode->local.m[i], M.m[i]) << m->GetName();
      // The helmet leans over the seat: above or below the body's origin.
      EXPECT_NEAR(car->helmet->transformNode->local.m[12], c.at.x, 1e-4f);
      EXPECT_NEAR(car->helmet->transformNode->local.m[14], c.at.z, 1e-4f);
      DVector3 steerAt;
      b->rotation.Transform(car->steer->position, steerAt);
      for (int i = 0; i < 3; i++)
        EXPECT_NEAR(car->steer->model->transformNode->local.m[12 + i],
                    (&c.at.x)[i] + (&steerAt.x)[i], 1e-4f)
            << "steering wheel " << i;
      const DMatrix4 &disc = w->modelBrake->transformNode->local;
      const DMatrix4 &spun = w->model[c.spin < 30 ? 0 : 1]->transformNode->local;
      const DVector3 centre = b->ConvertBodyToWorldPos(w->centre);
      for (int i = 0; i < 3; i++) {
        EXPECT_EQ(spun.m[12 + i], disc.m[12 + i]);
        EXPECT_NEAR(disc.m[12 + i], (&centre.x)[i], 0.5f) << i;
      }
    }
  }
}

} // namespace
