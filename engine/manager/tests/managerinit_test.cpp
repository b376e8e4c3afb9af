// Init from tiny velkor.ini fixtures: each key read into its field, flag or
// switch, corrected with its message where the value would break a run.
#include "engine/core/rtime.h"
#include "engine/core/raudio.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rscopedvalue.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/drawhelpers.h"
#include "vaska/toolkit/pdebugpainter.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

#include <cmath>
#include <functional>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

// One row of a settings table: the text written as the settings, the problem it must raise, and
// what must hold of the manager that Init leaves.
struct Fixture {
  const char *settings;
  const char *message; // a problem Init reports, or null
  // Runs after Init and before the manager is deleted, so it may read both the manager and what
  // Init put into RCTX. It may be left empty.
  std::function<void(RManager &)> check;
};

// Gives each row a manager of its own, constructed, initialised, checked and deleted before the
// next. The ASSERT inside returns from this helper only: a failed Init skips the remaining rows,
// while the calling test carries on after the call.
void RunFixtures(RTestHost &host, const std::vector<Fixture> &fixtures, uint32_t hostFlags = 0) {
  for (const Fixture &f : fixtures) {
    SCOPED_TRACE(f.settings);
    host.WriteSettings(f.settings);
    // Made anew for each row and ahead of Construct, so a message from an earlier row cannot
    // satisfy this one, and one reported as early as construction still counts.
    Problems problems;
    RManager *m = host.Construct(1, hostFlags);
    ASSERT_TRUE(host.Init());
    // A null message means only that none is looked for. It does not assert that Init was silent,
    // so an unexpected warning in such a row passes unnoticed.
    if (f.message) {
      EXPECT_TRUE(problems.contains(f.message)) << problems.all();
    }
    // Calling an empty std::function throws, hence the test first.
    if (f.check) f.check(*m);
    // Must come after the check: teardown clears the context the checks read, and the next row
    // constructs its own manager.
    host.DeleteManager();
  }
}

// Each row sets only the keys it is about. Where a value is corrected, the row checks the
// corrected field as well as the message, so neither can be dropped without a failure. The last
// row pins the values that apply when the settings are empty.
TEST_F(EngineManagerTest, SettingsReachTheirFields) {
  RunFixtures(
      *host_,
      {
          {"resolution.width=0\n", nullptr, [](RManager &m) { EXPECT_EQ(m.windowWidth, 1); }},
          {"resolution.monitors=0\n", "resolution.monitors must be >0. Using 1",
           [](RManager &m) { EXPECT_EQ(m.GetMonitors(), 1); }},
          {"resolution.width=3840\nresolution.height=1024\nresolution.monitors=3\n", nullptr,
           [](RManager &m) {
             // The aspect is that of one monitor, not of the whole window: 3840 / 3 = 1280, and
             // 1280 / 1024 = 1.25.
             EXPECT_FLOAT_EQ(m.renderAspect, 1.25f);
             EXPECT_EQ(m.GetMonitors(), 3);
           }},
          {"resolution.width=800\nresolution.height=600\nresolution.render_aspect=1.6\n", nullptr,
           [](RManager &m) { EXPECT_FLOAT_EQ(m.renderAspect, 1.6f); }},
          {"resolution.aspect=0\n", "resolution.aspect (pixel aspect ratio) is too small; using 1",
           [](RManager &m) { EXPECT_EQ(m.pixelAspect, 1.0f); }},
          {"ai.line_adjust_distance=0\n", nullptr,
           [](RManager &) { EXPECT_EQ(RCTX->rules.aiLineAdjustDistance, -5000.0f); }},
          {"ai.line_adjust_distance=7\nai.line_adjust=3\n", nullptr,
           [](RManager &) {
             // A distance other than zero is kept as given, whereas the 0 of the row above turns
             // into -5000.
             EXPECT_EQ(RCTX->rules.aiLineAdjustDistance, 7.0f);
             EXPECT_EQ(RCTX->rules.aiLineAdjust, 3.0f);
           }},
          {"minimap.wid=200\nminimap.hgt=150\n",
           "Minimap width & height should be the same. Forcing anyway.",
           [](RManager &m) {
             // The width wins: 200 by 150 becomes 200 by 200.
             EXPECT_EQ(m.minimap.width, 200);
             EXPECT_EQ(m.minimap.height, 200);
           }},
          {"envmap.live_track.render_once=1\n",
           "envmap.live_track.render_once=1 but sides_per_frame<6, so update won't be complete; "
           "correcting sides_per_frame to 6",
           [](RManager &m) {
             // A map rendered only once has no later frame in which to finish, so all six sides
             // must be drawn in the one it gets.
             EXPECT_EQ(m.liveMapSidesPerFrame, 6);
             EXPECT_EQ(m.liveMapFlags, 1u);
           }},
          {"envmap.live_track=1\nenvmap.live_track.fbo=1\nenvmap.live_track.bits=12\n",
           "envmap.live_track.bits=12; unsupported (only 8 or 16 allowed)",
           [](RManager &m) {
             // The unsupported depth is reported but does not turn the feature off: the flag stays
             // set and the map is still made.
             EXPECT_TRUE(m.GetFlags() & RMF_LIVE_ENVMAP);
             EXPECT_NE(m.liveEnvMap, nullptr);
           }},
          {"assist.time_allowed_nowheel=1\n",
           "assist.time_allowed_nowheel=1, but need at least 2. Bumped to 2.",
           [](RManager &) { EXPECT_EQ(RCTX->rules.resetAssist[1], 2); }},
          {"assist.time_allowed_nowheel=3\nassist.time_allowed_offroad=5\n", nullptr,
           [](RManager &) {
             // Slot 1 holds the no-wheel time and slot 0 the off-road time. 3 is above the minimum
             // of 2 that the row above runs into, so it passes unchanged.
             EXPECT_EQ(RCTX->rules.resetAssist[1], 3);
             EXPECT_EQ(RCTX->rules.resetAssist[0], 5);
           }},
          {"physics.async=1\nmultiview.slave=1\n",
           "physics.async is set to 1, but this should be 0 for multiview slaves. Forcing to 0.",
           [](RManager &m) { EXPECT_EQ(m.physics->GetFlags(), 0u); }},
          {"physics.async=1\n", nullptr,
           [](RManager &m) {
             // The thread marks itself idle between batches.
             EXPECT_EQ(m.physics->GetFlags() & ~uint32_t(RPhysics::IDLE),
                       uint32_t(RPhysics::ASYNC));
           }},
          {"shadow.project_shadows=1\nrenderer.stencil_shadows=1\n",
           "Stencil shadow take preference, project_shadows is turned OFF",
           [](RManager &m) { EXPECT_FALSE(m.GetFlags() & RMF_PROJECTED_SHADOWS); }},
          {"renderer.shadowmapping.enable=1\n",
           "That would give double shadows; ignoring shadow.project_shadows (set it to 0)",
           [](RManager &m) { EXPECT_FALSE(m.GetFlags() & RMF_PROJECTED_SHADOWS); }},
          {"shadow.project_shadows=0\n", nullptr,
           [](RManager &m) { EXPECT_FALSE(m.GetFlags() & RMF_PROJECTED_SHADOWS); }},
          {"mirrors.simple.enable=1\n",
           "mirrors.simple.enable=1 -> you MUST enable mirrors.texture.enable (set to 1)",
           [](RManager &m) {
             // Only the simple mirror was asked for. Both bits are expected because Init turns on
             // the texture mirror it depends on.
             EXPECT_EQ(m.GetFlags() & (RMF_SIMPLE_MIRROR | RMF_TEXTURE_MIRROR),
                       uint32_t(RMF_SIMPLE_MIRROR | RMF_TEXTURE_MIRROR));
             EXPECT_EQ(m.simpleMirror[0], 350.0f); // centred on the virtual screen
           }},
          {"mirrors.texture.enable=1\nmirrors.texture.wid=64\nmirrors.texture.hgt=32\n", nullptr,
           [](RManager &m) {
             EXPECT_TRUE(m.GetFlags() & RMF_TEXTURE_MIRROR);
             EXPECT_NE(m.mirrorBitmapTexture, nullptr);
           }},
          {"mirrors.texture.enable=1\nmirrors.texture.fbo=1\n", nullptr,
           [](RManager &m) {
             // With the fbo key the mirror draws on a framebuffer object and its texture, where
             // the row above expects a bitmap texture.
             EXPECT_NE(m.mirrorFBO, nullptr);
             EXPECT_NE(m.mirrorFBOTexture, nullptr);
           }},
          {"dbg_car.move_cg=0\n",
           "dbg_car.move_cg=0; this is buggy when cg.xyz!=0, but left in here for optional "
           "compatibility "
           "with older cars",
           [](RManager &) { EXPECT_FALSE(RCTX->debugSwitches2 & RDBG2_MOVE_CG); }},
          {"timing.integration_time=0\n",
           "RTime:SetSpan(); Velkor is compiled using VK_FIXED_1000HZ, can only use 1 ms/step",
           [](RManager &m) { EXPECT_EQ(m.time->GetSpan(), 1); }},
          {"dbg_car.max_camber=57.29578\ndbg_car.max_force=9000\ncollision.mu=0.7\n", nullptr,
           [](RManager &) {
             // The setting is in degrees and the field in radians: 57.29578 degrees is 1 radian,
             // within the rounding the tolerance allows.
             EXPECT_NEAR(RCTX->car.maxCamber, 1.0f, 1e-6);
             EXPECT_EQ(RCTX->car.maxForce, 9000.0f);
             EXPECT_FLOAT_EQ(RCTX->car.contact[2], 0.7f);
           }},
          {"ini.ff_damping_threshold=3\ncar.low_speed=2.5\n", nullptr,
           [](RManager &) {
             // 3 comes out as 9, as a squared threshold would, so code comparing against this
             // field must not treat it as the plain setting. The low speed next to it is stored as
             // given.
             EXPECT_EQ(RCTX->car.ffDampingThreshold, 9.0f);
             EXPECT_EQ(RCTX->car.lowSpeed, 2.5f);
           }},
          {"controls.pov_follow.enable=1\ncontrols.pov_follow.min.speed=5\ncontrols.pov_follow.max."
           "angle=30\n",
           nullptr,
           [](RManager &) {
             // Slot 0 takes the minimum speed and slot 3 the maximum angle. Slot 1 is 0 in this
             // row but 1 with empty settings, which the next row checks.
             EXPECT_EQ(RCTX->rules.povFollow[0], 5.0f);
             EXPECT_EQ(RCTX->rules.povFollow[1], 0.0f);
             EXPECT_EQ(RCTX->rules.povFollow[3], 30.0f);
           }},
          {"", nullptr,
           [](RManager &m) {
             // Defaults, with nothing set. The width of 1 is the same one that an explicit
             // resolution.width=0 ends up with in the first row.
             EXPECT_EQ(RCTX->rules.povFollow[1], 1.0f);
             EXPECT_EQ(m.windowWidth, 1);
             EXPECT_EQ(m.GetMonitors(), 1);
             EXPECT_EQ(m.maxFrameTime, 0);
             EXPECT_EQ(m.shaderPath, "data/renderer/shaders");
             EXPECT_EQ(m.fullscreenShaderPath, "data/renderer/fullscreen_shaders_hdr");
             EXPECT_EQ(RCTX->rules.minTrackLength, 500);
           }},
      });
}

// The flag words are compared whole rather than bit by bit, so a bit that is set without being
// expected fails as surely as a missing one. A new default flag therefore has to be added here
// too.
TEST_F(EngineManagerTest, FlagsAndSwitches) {
  // The baseline the second row builds on. The lambdas capture it by reference, which holds
  // because RunFixtures calls them before it returns.
  const uint32_t DEFAULT_FLAGS = RMF_STARTED | RMF_MINIMAP | RMF_INCAR_SOUND_ON_CAMERA |
                                 RMF_DIRECTOR_TRACK_CAMS | RMF_NO_ENVMAP | RMF_PROJECTED_SHADOWS;
  RunFixtures(
      *host_,
      {
          {"", nullptr,
           [&](RManager &m) {
             EXPECT_EQ(m.GetFlags(), DEFAULT_FLAGS);
             // RDBG_NO_CAMBER is a negative switch that is on by default; the last row clears it
             // with dbg_car.enable_camber=1.
             EXPECT_EQ(RCTX->debugSwitches, uint32_t(RDBG_NO_CAMBER | RDBG_CONSERVE_MOMENTUM));
             EXPECT_EQ(RCTX->debugSwitches2,
                       uint32_t(RDBG2_SUSP_IMPLICIT | RDBG2_LIVE_RATE_SLOPE | RDBG2_MOVE_CG));
           }},
          {"assist.abs=1\nassist.auto_shift=2\nassist.asl=0\nmultiplayer.audience=1\nghost.enable="
           "1\n"
           "graphics.show_names=1\napp.keyboard=0\nminimap.enable=0\nenvmap.enable=1\n"
           "controls.thread_engage=1\n",
           nullptr,
           [&](RManager &m) {
             // Some keys work in reverse: envmap.enable=1 clears RMF_NO_ENVMAP and app.keyboard=0
             // sets RMF_NO_KEYBOARD. assist.asl=0 adds no bit, and auto_shift=2 sets its flag
             // although the value is not 1.
             EXPECT_EQ(m.GetFlags(), (DEFAULT_FLAGS & ~uint32_t(RMF_MINIMAP | RMF_NO_ENVMAP)) |
                                         RMF_ABS | RMF_AUTO_SHIFT | RMF_AUDIENCE | RMF_GHOSTS |
                                         RMF_SHOW_NAMES | RMF_NO_KEYBOARD | RMF_THREAD_ENGAGE);
           }},
          {"dbg_car.suspension=0\ngfx.show_triggerlines=1\ngfx.show_meshspline=1\ndbg_car.enable_"
           "camber=1\n"
           "timing.draw_every_step=1\ntiming.pause_every_step=1\ndbg_controls.update=0\n"
           "dev.flash_network=1\ncontrols.ignore_safety=1\ngfx.wire_physics=1\n",
           nullptr,
           [](RManager &) {
             EXPECT_EQ(RCTX->debugSwitches,
                       uint32_t(RDBG_NO_SUSPENSION | RDBG_SHOW_MOVABLES | RDBG_CONSERVE_MOMENTUM |
                                RDBG_DRAW_EVERY_STEP | RDBG_NO_CONTROLS_UPDATE |
                                RDBG_FLASH_NETWORK | RDBG_WIRE_PHYSICS));
             // The three default switches stay on; the settings of this row only add to them.
             EXPECT_EQ(RCTX->debugSwitches2,
                       uint32_t(RDBG2_SUSP_IMPLICIT | RDBG2_LIVE_RATE_SLOPE | RDBG2_MOVE_CG |
                                RDBG2_GL_CHECKS | RDBG2_PAUSE_EVERY_STEP | RDBG2_IGNORE_SAFETY));
           }},
      });
}

// The first run, without host flags, shows that audio and controller scratch are both normally
// made. Each later run passes one flag and so proves that it is the flag that removes the object.
TEST_F(EngineManagerTest, TheHostsFlagsSkipControllersAndAudio) {
  host_->WriteSettings("audio.frequency=44100\n");
  RunFixtures(*host_, {{"audio.frequency=44100\n", nullptr, [](RManager &m) {
                          ASSERT_NE(m.audio, nullptr);
                          EXPECT_EQ(m.audio->GetFrequency(), 44100);
                          EXPECT_NE(m.controllerScratch, nullptr);
                        }}});
  RunFixtures(*host_, {{"", nullptr, [](RManager &m) { EXPECT_EQ(m.audio, nullptr); }}},
              RMF_NO_AUDIO);
  RunFixtures(*host_,
              {{"", nullptr,
                [](RManager &m) {
                  // Leaving out the controllers must not take the audio with it.
                  EXPECT_EQ(m.controllerScratch, nullptr);
                  EXPECT_NE(m.audio, nullptr);
                }}},
              RMF_NO_CONTROLLERS);
}

TEST_F(EngineManagerTest, ScaledRealTimeIsNotedOnlyAboveOne) {
  // Added to the flags already set, since the note is looked for in the debug log and not among
  // the reported problems.
  qdbg_set_flags(qdbg_get_flags() | QDBG_ON);
  // 1 goes first: were the log carried over from one run to the next, a note written for 2 could
  // not be mistaken for one written for 1.
  for (const char *scale : {"1", "2"}) {
    host_->WriteSettings(std::string("timing.realtime_scale=") + scale + "\n");
    host_->Construct();
    ASSERT_TRUE(host_->Init());
    std::string log = vtest::ReadFileBytes(host_->Path("QLOG.txt"));
    bool noted =
        log.find("Realtime is scaled (2.0); hope your CPU is up to it.") != std::string::npos;
    // The note is expected for 2 and must be absent for 1, which is the boundary and not above it.
    EXPECT_EQ(noted, scale[0] == '2') << log;
    EXPECT_FLOAT_EQ(host_->GetManager()->time->GetRealTimeScale(), float(atof(scale)));
    host_->DeleteManager();
  }
}

// The context holds the manager's own pointers, not copies, so teardown has to clear them or code
// below the manager would follow them to deleted objects.
TEST_F(EngineManagerTest, TheContextCarriesTheManagersObjectsAndGoesBackAtTeardown) {
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  EXPECT_EQ(RMGR, m);
  EXPECT_EQ(RCTX->info, m->info);
  EXPECT_EQ(RCTX->time, m->time);
  EXPECT_EQ(RCTX->parameterRoot, m->parameterRoot);
  EXPECT_EQ(RCTX->newtonWorld, m->newtonWorld);
  EXPECT_EQ(RCTX->language, m->language);
  EXPECT_EQ(RCTX->applicationKind, 1);
  EXPECT_TRUE(RCTX->HasSceneView());
  EXPECT_EQ(RCTX->GetCarCount(), 0);
  // The hooks below the engine: the scene's renderer is the 3D library's
  // active one, and the physics' debug drawing paints through the 3D library.
  DRendererLink *active = static_cast<WorldRenderer *>(m->worldScene->GetRenderer());
  // Compared as DRendererLink pointers, because a base class may sit at a different address from
  // the WorldRenderer that contains it.
  EXPECT_EQ(kzmGetDGlobal()->renderer, active);
  {
    // Setting a painter returns the one before it, which is how the installed one is read here.
    // The scope exit then puts it back.
    const PDebugPainter painter = PSetDebugPainter(nullptr);
    RScopeExit painterBack([painter] { PSetDebugPainter(painter); });
    EXPECT_EQ(painter, &kzmPaintDebugPrimitives);
  }
  // From here on m dangles, so only the globals and the context are read.
  host_->DeleteManager();
  EXPECT_EQ(kzmGetDGlobal()->renderer, nullptr);
  EXPECT_EQ(RMGR, nullptr);
  EXPECT_EQ(RCTX->info, nullptr);
  EXPECT_EQ(RCTX->time, nullptr);
  EXPECT_FALSE(RCTX->HasSceneView());
  EXPECT_EQ(RCTX->flags, 0u);
}

} // namespace
