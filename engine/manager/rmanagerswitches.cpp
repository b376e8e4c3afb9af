/*
 * Turns integer settings into single bits of three words in RCTX: flags, debugSwitches and
 * debugSwitches2. One table row ties a key to its group, its default, the word and bit it drives,
 * and whether a zero or a nonzero value sets that bit. RReadSwitches walks the whole table for one
 * group, gathers a clear mask and a set mask per word, and only then writes the words. Bits that
 * no row of the group names keep their value, so groups can be read at different times and read
 * again without disturbing each other.
 */
#include "engine/manager/rmanagerswitches.h"

#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "vendax/core/qinfo.h"

namespace {

// The values index the clear and set arrays in RReadSwitches, so they must run from 0 without
// gaps, and a further word needs larger arrays and its own write at the end of that function.
enum Word { FLAGS, DEBUG1, DEBUG2 };
// ZERO serves bits that mean "off" for a key that means "on": dbg_car.gravity_body = 0 sets
// RDBG_NO_BODY_GRAVITY, while 1 leaves it clear.
enum When { NONZERO, ZERO };

// One row of the table. The row's position carries no meaning, since the masks are ORed together;
// only the group decides when it is read.
struct Switch {
  RSwitchGroup group;
  const char *key;
  // Passed to GetInt as the fallback, so together with when it fixes the bit's state for a key
  // that is not set. Default 1 with ZERO leaves the bit clear; default 0 with ZERO sets it.
  int def;
  When when;
  Word word;
  // A mask, not a bit number. It must belong to the word named beside it, because nothing checks
  // that an RMF_ bit goes with FLAGS or an RDBG2_ bit with DEBUG2.
  uint32_t bit;
};

// group, key, default, set when, word, bit
const Switch SWITCHES[] = {
    {RSWITCH_CONSTRUCTION, "dev.flash_network", 0, NONZERO, DEBUG1, RDBG_FLASH_NETWORK},
    {RSWITCH_CONSTRUCTION, "minimap.enable", 1, NONZERO, FLAGS, RMF_MINIMAP},
    {RSWITCH_CONSTRUCTION, "app.keyboard", 1, ZERO, FLAGS, RMF_NO_KEYBOARD},
    {RSWITCH_CONSTRUCTION, "dev.no_local_car_sound", 0, NONZERO, DEBUG2, RDBG2_NO_LOCAL_CAR_SOUND},
    {RSWITCH_CONSTRUCTION, "audio.hook_incar_to_camera", 1, NONZERO, FLAGS,
     RMF_INCAR_SOUND_ON_CAMERA},
    {RSWITCH_CONSTRUCTION, "dev.note_ini_fallback", 0, NONZERO, DEBUG2, RDBG2_NOTE_INI_FALLBACK},
    {RSWITCH_CONSTRUCTION, "ini.auto_lights", 0, NONZERO, FLAGS, RMF_AUTO_LIGHTS},
    {RSWITCH_CONSTRUCTION, "controls.ignore_safety", 0, NONZERO, DEBUG2, RDBG2_IGNORE_SAFETY},
    {RSWITCH_CONSTRUCTION, "controls.thread_engage", 0, NONZERO, FLAGS, RMF_THREAD_ENGAGE},

    {RSWITCH_NAMES, "graphics.show_names", 0, NONZERO, FLAGS, RMF_SHOW_NAMES},

    {RSWITCH_OPTIONS, "ghost.enable", 0, NONZERO, FLAGS, RMF_GHOSTS},
    {RSWITCH_OPTIONS, "camera.auto_switch_director_track_cam", 1, NONZERO, FLAGS,
     RMF_DIRECTOR_TRACK_CAMS},

    {RSWITCH_DEBUG, "dbg_car.suspension", 1, ZERO, DEBUG1, RDBG_NO_SUSPENSION},
    {RSWITCH_DEBUG, "dbg_car.gravity_body", 1, ZERO, DEBUG1, RDBG_NO_BODY_GRAVITY},
    {RSWITCH_DEBUG, "ai.ignore_cars", 0, NONZERO, DEBUG1, RDBG_AI_IGNORE_CARS},
    {RSWITCH_DEBUG, "dbg_car.conserve_momentum", 1, NONZERO, DEBUG1, RDBG_CONSERVE_MOMENTUM},
    {RSWITCH_DEBUG, "gfx.show_movables_bbox", 0, NONZERO, DEBUG1, RDBG_SHOW_MOVABLES},
    {RSWITCH_DEBUG, "gfx.show_triggerlines", 0, NONZERO, DEBUG1, RDBG_SHOW_MOVABLES},
    {RSWITCH_DEBUG, "gfx.show_spline_tris", 0, NONZERO, DEBUG1, RDBG_SHOW_SPLINE_TRIS},
    {RSWITCH_DEBUG, "gfx.show_car_bbox", 0, NONZERO, DEBUG1, RDBG_SHOW_CAR_BBOX},
    {RSWITCH_DEBUG, "dbg_car.no_splines", 0, NONZERO, DEBUG1, RDBG_NO_SPLINES},
    {RSWITCH_DEBUG, "dbg_car.use_susp_as_load", 0, NONZERO, DEBUG1, RDBG_SUSP_AS_LOAD},
    {RSWITCH_DEBUG, "dbg_car.lateral_tire_forces", 1, ZERO, DEBUG1, RDBG_NO_LATERAL_FORCES},
    {RSWITCH_DEBUG, "dbg_car.use_aabb_tree", 1, ZERO, DEBUG1, RDBG_NO_AABB_TREE},
    {RSWITCH_DEBUG, "gfx.show_car_points", 0, NONZERO, DEBUG1, RDBG_SHOW_CAR_POINTS},
    {RSWITCH_DEBUG, "dbg_car.enable_camber", 0, ZERO, DEBUG1, RDBG_NO_CAMBER},
    {RSWITCH_DEBUG, "collision.report_car_track_collision", 0, NONZERO, DEBUG1,
     RDBG_REPORT_TRACK_HITS},
    {RSWITCH_DEBUG, "dbg_car.no_sa", 0, NONZERO, DEBUG1, RDBG_NO_SA},
    {RSWITCH_DEBUG, "dbg_car.no_jack_pitch", 0, NONZERO, DEBUG1, RDBG_NO_JACK_PITCH},
    {RSWITCH_DEBUG, "dbg_car.no_jack_roll", 0, NONZERO, DEBUG1, RDBG_NO_JACK_ROLL},
    {RSWITCH_DEBUG, "gfx.show_ai_lines", 0, NONZERO, DEBUG1, RDBG_SHOW_AI_LINES},
    {RSWITCH_DEBUG, "dbg_car.wheel_road", 1, ZERO, DEBUG1, RDBG_NO_WHEEL_ROAD},
    {RSWITCH_DEBUG, "gfx.show_timelines", 0, NONZERO, DEBUG1, RDBG_SHOW_TIMELINES},
    {RSWITCH_DEBUG, "collision.ai_collide_rock", 0, NONZERO, DEBUG1, RDBG_AI_COLLIDE_ROCK},
    {RSWITCH_DEBUG, "ai.drive_alongside", 0, NONZERO, DEBUG1, RDBG_AI_ALONGSIDE},
    {RSWITCH_DEBUG, "gfx.show_traffic_lines", 0, NONZERO, DEBUG1, RDBG_SHOW_TRAFFIC},
    {RSWITCH_DEBUG, "gfx.wire_physics", 0, NONZERO, DEBUG1, RDBG_WIRE_PHYSICS},
    {RSWITCH_DEBUG, "gfx.check_opengl_errors", 0, NONZERO, DEBUG2, RDBG2_GL_CHECKS},
    {RSWITCH_DEBUG, "gfx.show_aero", 0, NONZERO, DEBUG2, RDBG2_SHOW_AERO},
    {RSWITCH_DEBUG, "gfx.show_meshspline", 0, NONZERO, DEBUG2, RDBG2_GL_CHECKS},
    {RSWITCH_DEBUG, "dbg_car.susp_implicit_integration", 1, NONZERO, DEBUG2, RDBG2_SUSP_IMPLICIT},
    {RSWITCH_DEBUG, "dbg_car.simple_susp_live_rate_slope", 1, NONZERO, DEBUG2,
     RDBG2_LIVE_RATE_SLOPE},
    {RSWITCH_DEBUG, "dbg_car.damp_vertical_velocity_reversal", 0, NONZERO, DEBUG2,
     RDBG2_DAMP_VV_REVERSAL},
    {RSWITCH_DEBUG, "dbg_car.tustin_tire", 0, NONZERO, DEBUG2, RDBG2_TUSTIN_TIRE},
    {RSWITCH_DEBUG, "dbg_car.implicit_add_jacking_forces", 0, NONZERO, DEBUG2,
     RDBG2_IMPLICIT_JACKING},
    {RSWITCH_DEBUG, "dbg_car.limit_arb_forces", 0, NONZERO, DEBUG2, RDBG2_LIMIT_ARB},
    {RSWITCH_DEBUG, "dbg_car.flip_tan", 0, NONZERO, DEBUG2, RDBG2_FLIP_TAN},
    {RSWITCH_DEBUG, "dbg_car.move_cg", 1, NONZERO, DEBUG2, RDBG2_MOVE_CG},

    {RSWITCH_TIMING, "timing.draw_every_step", 0, NONZERO, DEBUG1, RDBG_DRAW_EVERY_STEP},
    {RSWITCH_TIMING, "timing.pause_every_step", 0, NONZERO, DEBUG2, RDBG2_PAUSE_EVERY_STEP},

    {RSWITCH_CAR, "dbg_controls.update", 1, ZERO, DEBUG1, RDBG_NO_CONTROLS_UPDATE},
    {RSWITCH_CAR, "dbg_car.apply_friction_circle", 0, NONZERO, DEBUG1, RDBG_FRICTION_CIRCLE},
    {RSWITCH_CAR, "dbg_car.use_slip2fc", 0, NONZERO, DEBUG1, RDBG_USE_SLIP2FC},
    {RSWITCH_CAR, "dbg_car.wheel_lock_adjust", 0, NONZERO, DEBUG1, RDBG_WHEEL_LOCK_ADJUST},
    {RSWITCH_CAR, "dbg_car.track_collision", 1, ZERO, DEBUG1, RDBG_NO_TRACK_COLLISION},

    {RSWITCH_ASSISTS, "assist.auto_clutch", 0, NONZERO, FLAGS, RMF_AUTO_CLUTCH},
    {RSWITCH_ASSISTS, "assist.auto_shift", 0, NONZERO, FLAGS, RMF_AUTO_SHIFT},
    {RSWITCH_ASSISTS, "assist.traction_control", 0, NONZERO, FLAGS, RMF_TRACTION_CONTROL},
    {RSWITCH_ASSISTS, "assist.asl", 0, NONZERO, FLAGS, RMF_ASL},
    {RSWITCH_ASSISTS, "assist.abs", 0, NONZERO, FLAGS, RMF_ABS},
    {RSWITCH_ASSISTS, "multiplayer.audience", 0, NONZERO, FLAGS, RMF_AUDIENCE},
};

} // namespace

// Needs a valid info and an existing RCTX, as both are used unchecked. A word that the group has
// no rows for gets two zero masks and is written back unchanged.
void RReadSwitches(QInfo *info, RSwitchGroup group) {
  uint32_t clear[3] = {}, set[3] = {};
  for (const Switch &s : SWITCHES) {
    if (s.group != group) continue;
    // Marked whatever the value is, so that a key switched off before a reload drops the bit it
    // had set earlier.
    clear[s.word] |= s.bit;
    int value = info->GetInt(s.key, s.def);
    // Both sides are truth values, and the bit is set when they agree. For app.keyboard (ZERO),
    // value 0 gives true == true and sets RMF_NO_KEYBOARD, value 1 gives true == false and does
    // not. For a NONZERO row, 1 and -1 both give false == false and set the bit.
    if ((s.when == ZERO) == (value == 0)) set[s.word] |= s.bit;
  }
  // Clearing before setting lets one of two keys on a shared bit win with a yes, whichever row
  // comes first. With flags 1011, clear 0011 and set 0001 in binary, the result is 1001: the upper
  // bits stay, the second is dropped, the first is kept.
  RCTX->flags = (RCTX->flags & ~clear[FLAGS]) | set[FLAGS];
  RCTX->debugSwitches = (RCTX->debugSwitches & ~clear[DEBUG1]) | set[DEBUG1];
  RCTX->debugSwitches2 = (RCTX->debugSwitches2 & ~clear[DEBUG2]) | set[DEBUG2];
}
