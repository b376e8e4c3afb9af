// A car's models: the model sets the camera picks, a shared model file
// changed only by its first user, and placement between two points.
#include "looks.h"
#include "messages.h"

#include "engine/car/rbody.h"
#include "engine/car/rmodel.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "kzm/math/dbox.h"
#include "kzm/model/dgeode.h"
#include "vendax/core/qinfo.h"
#include "world/scene/worldtransformationnode.h"

#include <cmath>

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

} // namespace
