// The shipped data tree and settings: Init finds everything it loads and
// reports no problem, with the last-messages file of strict mode open; a
// dashboard's time text in the default font.
#include "engine/car/rcar.h"
#include "engine/controls/dashboards/rviews.h"
#include "engine/core/rtime.h"
#include "engine/core/raudio.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rinfotext.h"
#include "engine/testing/rscopedvalue.h"
#include "kzm/gl/dtexfont.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfont.h"
#include "vendax/core/language.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qinfoiterator.h"
#include "world/nodes/worldparticleemitter.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using mtest::Problems;

// The options are filled in before the base SetUp runs, because values set afterwards would come
// too late for anything it does with them.
class ShippedDataTest : public mtest::EngineManagerTest {
protected:
  void SetUp() override {
    options_.shippedSettings = true;
    options_.width = 800;
    options_.height = 600;
    EngineManagerTest::SetUp();
  }
};

TEST_F(ShippedDataTest, InitReportsNothingInStrictMode) {
  // The last-messages file and the problem capture are both opened before Start, so that whatever
  // Init says lands in them. Opened later, they would stay empty and the two checks below would
  // pass without proving anything.
  ASSERT_TRUE(qlog_last_open("QLOG_LAST.txt"));
  Problems problems;
  ASSERT_TRUE(host_->Start());
  EXPECT_EQ(problems.texts().size(), 0u) << problems.all();
  EXPECT_FALSE(qlog_last_written());
  qlog_last_close();

  RManager *m = host_->GetManager();
  EXPECT_TRUE(m->defaultFont->IsLoaded());
  EXPECT_NE(m->largeFont->GetTexFont(), nullptr);
  EXPECT_NE(m->defaultSmallFont->GetTexFont(), nullptr);
  // A lookup that gave back its own key between question marks would fail here, so these lines ask
  // for a real text and not just for a non-empty one.
  EXPECT_STRNE(m->language->GetString("console.activated"), "?console.activated?");
  EXPECT_STRNE(m->language->GetString("racing.safety_error"), "?racing.safety_error?");
  EXPECT_STREQ(m->texts->GetString("menu.quit"), "Quit");
  // The values whose written defaults would stop a run.
  EXPECT_GT(m->maxFrameTime, 0);
  EXPECT_EQ(m->time->GetSpan(), 1);
  EXPECT_GT(RCTX->car.maxForce, 0);
  ASSERT_NE(m->audio, nullptr);
  EXPECT_GT(m->audio->GetFrequency(), 0);
  // Running for 100 must move the simulation clock by exactly 100, which shows that the values
  // above let frames take their steps.
  host_->RunFor(100);
  EXPECT_EQ(m->time->GetSimTime(), 100);
}

// A dashboard's time element writes with the manager's default font (the
// shipped "din14"): pixels off the background where it stands; none while
// there is no font. The font's colour decides dark or light, so the
// background is mid grey.
TEST_F(ShippedDataTest, ADashboardsTimeElementWritesWithTheDefaultFont) {
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  ASSERT_TRUE(m->defaultFont->IsLoaded());
  EXPECT_EQ(RCTX->textFont, m->defaultFont);
  auto car = std::make_unique<RCar>("coupe", 0);
  ASSERT_TRUE(car->Load());
  host_->WriteFile("timeview.ini",
                   RInfoText("views.view0.elt0.type=time\nviews.view0.elt0.var=odometer\n"
                             "views.view0.elt0.x=300\nviews.view0.elt0.y=300\n"));
  QInfo file("timeview.ini");
  RViews views(car.get());
  ASSERT_TRUE(views.Load(&file));
  // Checked before painting, so that a settings text read wrongly fails here and not as a puzzling
  // pixel count.
  ASSERT_EQ(views.views[0]->elements[0]->type, RViewElt::TIME);
  QShell *shell = host_->GetApp()->GetShell();
  const int w = shell->GetWidth(), h = shell->GetHeight();
  shell->GetCanvas()->Select();
  shell->GetCanvas()->Set2D();
  // Paints the view on a fresh grey background and returns how many pixels differ from it, so the
  // two calls below can be compared.
  auto written = [&] {
    // 1 * 60000 + 23 * 1000 + 456 = 83456 milliseconds.
    car->odometer = 83456; // "01:23:456"
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Depth test and lighting are switched off so that neither can hide or shade the text.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    views.views[0]->Paint2D();
    glFinish();
    std::vector<unsigned char> px(size_t(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int n = 0;
    // Grey at 0.5 reads back as 127 or 128 a channel, a sum within 3 of 384, so rounding stays far
    // below the limit of 90. White text gives 765 - 384 = 381 and black 384, and both count.
    for (size_t i = 0; i < px.size(); i += 4)
      n += std::abs(px[i] + px[i + 1] + px[i + 2] - 3 * 128) > 90;
    return n;
  };
  EXPECT_GT(written(), 30);
  // With the context's font pointer null the same painting must leave plain background, which
  // proves that the pixels counted before came from the text.
  RScopedValue noFont(RCTX->textFont, nullptr);
  EXPECT_EQ(written(), 0);
}

TEST_F(ShippedDataTest, EveryParticleSystemLoadsWithoutAProblem) {
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  QInfoIterator sections(m->particleSettings);
  qstring section;
  int count = 0;
  while (sections.GetNext(section)) {
    // A new capture for each section, so a problem is charged to the section that caused it.
    Problems problems;
    WorldParticleEmitter emitter(m->worldScene, m->particleSettings, section.GetCString(),
                                 m->shaderPath.GetCString());
    EXPECT_EQ(problems.texts().size(), 0u) << section.GetCString() << ": " << problems.all();
    count++;
  }
  // Without a lower bound, settings with no sections would skip the loop and pass.
  EXPECT_GE(count, 6);
}

TEST_F(ShippedDataTest, TheShippedSettingsHoldWorkingEnvironmentValues) {
  ASSERT_TRUE(host_->Start());
  QInfo *info = host_->GetManager()->info;
  // The fallback of 0 makes a missing key fail the comparison.
  EXPECT_FLOAT_EQ(info->GetFloat("environment.gravity", 0), 9.81f);
  EXPECT_FLOAT_EQ(info->GetFloat("environment.air_density", 0), 1.225f);
}

} // namespace
