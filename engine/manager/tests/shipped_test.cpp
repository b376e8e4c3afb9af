// The shipped data tree and settings: Init finds everything it loads and
// reports no problem, with the last-messages file of strict mode open.
#include "engine/core/rtime.h"
#include "engine/core/raudio.h"
#include "engine/manager/tests/managertest.h"
#include "kzm/gl/dtexfont.h"
#include "vendax/app/qfont.h"
#include "vendax/core/language.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qinfoiterator.h"
#include "world/nodes/worldparticleemitter.h"

namespace {

using mtest::Problems;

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
  EXPECT_STRNE(m->language->GetString("console.activated"), "?console.activated?");
  EXPECT_STRNE(m->language->GetString("racing.safety_error"), "?racing.safety_error?");
  EXPECT_STREQ(m->texts->GetString("menu.quit"), "Quit");
  // The values whose written defaults would stop a run.
  EXPECT_GT(m->maxFrameTime, 0);
  EXPECT_EQ(m->time->GetSpan(), 1);
  EXPECT_GT(RCTX->car.maxForce, 0);
  ASSERT_NE(m->audio, nullptr);
  EXPECT_GT(m->audio->GetFrequency(), 0);
  host_->RunFor(100);
  EXPECT_EQ(m->time->GetSimTime(), 100);
}

TEST_F(ShippedDataTest, EveryParticleSystemLoadsWithoutAProblem) {
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  QInfoIterator sections(m->particleSettings);
  qstring section;
  int count = 0;
  while (sections.GetNext(section)) {
    Problems problems;
    WorldParticleEmitter emitter(m->worldScene, m->particleSettings, section.GetCString(),
                                 m->shaderPath.GetCString());
    EXPECT_EQ(problems.texts().size(), 0u) << section.GetCString() << ": " << problems.all();
    count++;
  }
  EXPECT_GE(count, 6);
}

TEST_F(ShippedDataTest, TheShippedSettingsHoldWorkingEnvironmentValues) {
  ASSERT_TRUE(host_->Start());
  QInfo *info = host_->GetManager()->info;
  EXPECT_FLOAT_EQ(info->GetFloat("environment.gravity", 0), 9.81f);
  EXPECT_FLOAT_EQ(info->GetFloat("environment.air_density", 0), 1.225f);
}

} // namespace
