// The console's display, renderer and media commands on the oval with the
// sample coupe: each line, what it changes in the manager's words, the
// renderer, the scene's cameras, the particles or the sound, and the exact
// lines it prints.
#include "engine/car/rcamera.h"
#include "engine/core/raudio.h"
#include "engine/core/rflags.h"
#include "engine/manager/rparticlemanager.h"
#include "engine/manager/tests/commandtest.h"
#include "world/nodes/worldparticleemitter.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

#include <functional>

namespace {

using ctest::Case;
using ctest::CommandTest;
using ctest::Said;

// Runs console lines through the fixture's Run and RunCases and checks both what was said, on the
// console and as warnings, and what changed in the engine. Display switches are compared bit by
// bit, while the long table pairs each line with its expected output and a condition to test
// afterwards. The rows share one engine, car and scene, so each starts from what the earlier ones
// left. The last tests cover pausing around a shader reload and the sharing of sound voices.
class RenderCommandsTest : public CommandTest {
protected:
  // The cast gives null when the scene has another kind of renderer, so callers must check before
  // use.
  WorldRenderer *Renderer() { return dynamic_cast<WorldRenderer *>(m_->worldScene->GetRenderer()); }
  // The message quotes at most the first 40 characters of the line, so longer lines appear cut.
  static std::string NotUnderstood(const std::string &line) {
    return "** Did not understand console command '" + line.substr(0, 40) + "'";
  }
};

TEST_F(RenderCommandsTest, ShowAndHideSwitchTheirDrawings) {
  // Each row fills exactly one of the two pointers: flags for the atomic word, word32 for a plain
  // one. The other stays null, and isSet picks the word by that.
  struct Drawing {
    const char *word;
    const std::atomic<uint32_t> *flags;
    const uint32_t *word32;
    uint32_t bit;
  } drawings[] = {
      {"carpoints", nullptr, &RCTX->debugSwitches, RDBG_SHOW_CAR_POINTS},
      {"carbbox", nullptr, &RCTX->debugSwitches, RDBG_SHOW_CAR_BBOX},
      {"lidar", nullptr, &RCTX->debugSwitches2, RDBG2_SHOW_LIDAR},
      {"aero", nullptr, &RCTX->debugSwitches2, RDBG2_SHOW_AERO},
      {"ailines", nullptr, &RCTX->debugSwitches, RDBG_SHOW_AI_LINES},
      {"splines", nullptr, &RCTX->debugSwitches, RDBG_SHOW_SPLINE_TRIS},
      {"timelines", nullptr, &RCTX->debugSwitches, RDBG_SHOW_TIMELINES},
      {"traffic", nullptr, &RCTX->debugSwitches, RDBG_SHOW_TRAFFIC},
      {"names", &RCTX->flags, nullptr, RMF_SHOW_NAMES},
  };
  auto isSet = [](const Drawing &d) {
    return ((d.flags ? d.flags->load() : *d.word32) & d.bit) != 0;
  };
  for (const Drawing &d : drawings) {
    SCOPED_TRACE(d.word);
    // All three words are saved, not just the one the row names, so that a stray change in either
    // of the others is caught as well.
    const uint32_t before = RCTX->debugSwitches, before2 = RCTX->debugSwitches2,
                   flags = RCTX->flags;
    Said said = Run((std::string("show ") + d.word).c_str());
    EXPECT_TRUE(said.console.empty() && said.warnings.empty());
    EXPECT_TRUE(isSet(d));
    // XOR leaves only the bits that changed: a word going from 1 to 5 gives 4. The bit also has to
    // be off beforehand, since showing something already shown would change nothing and give 0.
    EXPECT_EQ((RCTX->debugSwitches ^ before) | (RCTX->debugSwitches2 ^ before2) |
                  (RCTX->flags ^ flags),
              d.bit)
        << "that bit only";
    said = Run((std::string("hide ") + d.word).c_str());
    EXPECT_TRUE(said.console.empty() && said.warnings.empty());
    EXPECT_FALSE(isSet(d));
  }
  // The word must match in full: a trailing space after traffic is enough to be refused, and so is
  // a missing word. The warning carries a line break that the console line lacks.
  for (const char *line : {"show xyz", "hide xyz", "show traffic ", "hide"}) {
    SCOPED_TRACE(line);
    const Said said = Run(line);
    EXPECT_EQ(said.console, std::vector<std::string>{NotUnderstood(line)});
    EXPECT_EQ(said.warnings, std::vector<std::string>{NotUnderstood(line) + "\n"});
  }
}

TEST_F(RenderCommandsTest, EachLineActsAndSaysWhatItShould) {
  RCar *car = AddCoupe();
  // The camera and fov rows act on the car's cameras only in this mode; the end of the test shows
  // them doing nothing in the track mode.
  m_->scene->SetCamMode(RScene::CAM_CAR, -1, 0);
  WorldRenderer *r = Renderer();
  ASSERT_NE(r, nullptr);
  WorldParticleEmitter *sparks = m_->particleManager->FindSystem("sparks");
  ASSERT_NE(sparks, nullptr);
  // A baseline for the particle rows: the three faulty spawn lines must leave this count alone,
  // and only the complete one, which comes after them, may raise it.
  const int sparksBefore = sparks->GetLiveCount();
  const bool paused = m_->IsPaused();
  // The order is part of the test. Each switch goes off and on in turn, "camera 12" ends at index
  // 9, and "camera 2" then selects the camera whose field of view "fov 60" changes. An entry
  // ending in true holds text that is matched less strictly than the full lines.
  RunCases({
      {"render off", {}, [&] { return !(r->GetOptions() & WorldRenderer::PAINT_TRIANGLES); }},
      {"render on", {}, [&] { return r->GetOptions() & WorldRenderer::PAINT_TRIANGLES; }},
      {"triangles off", {}, [&] { return !(r->GetOptions() & WorldRenderer::PAINT_TRIANGLES); }},
      {"triangles on", {}, [&] { return r->GetOptions() & WorldRenderer::PAINT_TRIANGLES; }},
      {"wireframe on", {}, [&] { return r->GetOptions() & WorldRenderer::PAINT_WIREFRAME; }},
      {"wireframe off", {}, [&] { return !(r->GetOptions() & WorldRenderer::PAINT_WIREFRAME); }},
      {"wireframephys on", {}, [&] { return RCTX->debugSwitches & RDBG_WIRE_PHYSICS; }},
      {"wireframephys off", {}, [&] { return !(RCTX->debugSwitches & RDBG_WIRE_PHYSICS); }},
      {"camera 12", {}, [&] { return m_->scene->GetCameraIndex() == 9; }},
      {"camera 2", {}, [&] { return m_->scene->GetCameraIndex() == 2; }},
      {"fov 60", {"FOV modified to 60.00\n"}, [&] { return car->camera[2]->fov == 60; }},
      {"console disable", {}, [&] { return !m_->console->IsEnabled(); }},
      {"console enable", {"Console enabled.\n"}, [&] { return m_->console->IsEnabled(); }},
      {"envmap render", {"** Envmap render_once is not on!\n"}, [] { return true; }},
      {"trackmap save",
       {"Envmap will be saved in data/dump/track*.tga on next render.\n"},
       [&] { return m_->scene->sceneFlags & 1; }},
      {"particles spawn nosuch 1 2 3", {}, [&] { return sparks->GetLiveCount() == sparksBefore; }},
      {"particles spawn sparks 1 2", {}, [&] { return sparks->GetLiveCount() == sparksBefore; }},
      {"particles spawn sparks", {}, [&] { return sparks->GetLiveCount() == sparksBefore; }},
      {"particles spawn sparks 1 2 3",
       {},
       [&] {
         // The y of 2 is the middle number of "1 2 3", so the coordinates arrive in order. The
         // count is tested first, so particle 0 is read only when there is a live one.
         return sparks->GetLiveCount() > sparksBefore && sparks->GetLiveParticle(0).position.y == 2;
       }},
      {"reload gpushaders",
       {"All gpushaders reloaded.\n"},
       [&] { return m_->IsPaused() == paused; }},
      {"reload shaders",
       {"All shaders/gpushaders reloaded.\n"},
       [&] { return m_->IsPaused() == paused; }},
      {"reload particles",
       {},
       [&] { return m_->particleManager->FindSystem("sparks") != nullptr; }},
      {"reload globalviews", {}, [] { return true; }},
      {"sampleplay",
       {NotUnderstood("sampleplay")},
       [] { return true; },
       true}, // alone it is no keyword
      {"sampleplay ", {"Usage: sampleplay <sample>\n"}, [] { return true; }},
      {"image nosuch.tga",
       {"Can't load image"},
       [] { return true; },
       true}, // the loader names the file
      {"image data/images/fadeout.tga", {}, [] { return true; }},
      {"info hello there", {}, [] { return true; }},
      {"clear", {}, [] { return true; }},
      {"sound reverb 0", {}, [] { return true; }},
  });

  // In the track cameras' mode neither moves the car's camera.
  m_->scene->SetCamMode(RScene::CAM_TRACK, -1, 0);
  // Read after the switch of mode, so the comparison is with the track mode's own index and not
  // the car's.
  const int trackIndex = m_->scene->GetCameraIndex();
  EXPECT_TRUE(Run("camera 5").console.empty());
  EXPECT_EQ(m_->scene->GetCameraIndex(), trackIndex);
  EXPECT_TRUE(Run("fov 30").console.empty());
  // Still the 60 from the table, so "fov 30" did not reach the car.
  EXPECT_EQ(car->camera[2]->fov, 60);

  // 3 has the bits 1 and 2 set. The command clears the 2 and keeps the 1, and answers differently
  // from the table's row, where it found render_once not on.
  m_->liveMapFlags = 3;
  EXPECT_EQ(Run("envmap render").console, std::vector<std::string>{"Rerendering envmap\n"});
  EXPECT_EQ(m_->liveMapFlags, 1u);
}

TEST_F(RenderCommandsTest, ReloadingShadersLeavesThePauseAsItWas) {
  AddCoupe();
  // Both starting states are needed: a reload that always resumed would pass this half, and one
  // that always paused would pass the other.
  m_->Pause(false);
  ASSERT_FALSE(m_->IsPaused());
  Run("reload shaders");
  EXPECT_FALSE(m_->IsPaused());
  m_->Pause(true);
  Run("reload shaders");
  EXPECT_TRUE(m_->IsPaused());
}

TEST_F(RenderCommandsTest, SoundsKeepOneVoiceAName) {
  RAudio *audio = m_->audio;
  if (!audio) GTEST_SKIP() << "no sound";
  // Counts are taken relative to this, so producers that already exist do not matter.
  const int producers = audio->GetProducerCount();
  Run("sampleplay data/audio/horn_hi.wav");
  Run("sampleplay data/audio/horn_hi.wav");
  Run("playwav data/audio/horn_hi.wav");
  // Three plays of one file through two different commands add a single producer, so sampleplay
  // and playwav share voices by name.
  EXPECT_EQ(audio->GetProducerCount(), producers + 1);
  Run("playwav data/audio/horn_lo.wav");
  // Another file name gets a voice of its own, which makes two more than at the start.
  EXPECT_EQ(audio->GetProducerCount(), producers + 2);
  Run("volume 128");
  EXPECT_EQ(audio->GetMasterVolume(), 128);
}

} // namespace
