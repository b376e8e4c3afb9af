// The scene's global views: loaded without a car from
// data/gui/globalviews.ini when the scene is made, and again on request.
#include "engine/controls/dashboards/rviews.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rproblems.h"

namespace {

using mtest::EngineManagerTest;

TEST_F(EngineManagerTest, GlobalViewsLoadWithoutACar) {
  RProblems problems;
  ASSERT_TRUE(host_->Start());
  RScene *scene = host_->GetManager()->scene;
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->globalViews, nullptr);
  EXPECT_EQ(scene->globalViews->car, nullptr);
  EXPECT_EQ(scene->globalViews->viewCount, 0); // none shipped
  host_->WriteFile("data/gui/globalviews.ini",
                   "views\n{\n  view2\n  {\n    name=tv\n    elt0\n    {\n      type=digital\n"
                   "      image=digits.tga\n      var=lap\n    }\n  }\n}\n");
  scene->LoadGlobalViews();
  ASSERT_EQ(scene->globalViews->viewCount, 1);
  EXPECT_EQ(scene->globalViews->views[0]->name, "tv");
  EXPECT_EQ(scene->globalViews->views[0]->elements[0]->GetRawValue(), 0); // no focus car yet
  EXPECT_FALSE(problems.contains("globalviews")) << problems.all();
}

} // namespace
