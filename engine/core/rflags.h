// The bits of the manager's words that the engine's parts test: the flag
// word, the two debug switch words and the step phase. The manager sets each
// bit from one settings key when it starts; the meaning of a switch belongs
// to the part that tests it.
#pragma once

#include <cstdint>

// The manager's flag word (RContext::flags).
enum : uint32_t {
  RMF_NO_CONTROLLERS = 0x1,          // set by the host: no controller engine
  RMF_NO_AUDIO = 0x2,                // set by the host: no audio or music manager
  RMF_THREAD_ENGAGE = 0x4,           // controls.thread_engage
  RMF_NO_ENVMAP = 0x8,               // envmap.enable = 0
  RMF_SHOW_NAMES = 0x10,             // graphics.show_names
  RMF_AUTO_LIGHTS = 0x20,            // ini.auto_lights
  RMF_AUTO_CLUTCH = 0x40,            // assist.auto_clutch
  RMF_AUTO_SHIFT = 0x80,             // assist.auto_shift
  RMF_PROJECTED_SHADOWS = 0x100,     // shadow.project_shadows, when accepted
  RMF_LIVE_ENVMAP = 0x200,           // envmap.live_track
  RMF_INCAR_SOUND_ON_CAMERA = 0x400, // audio.hook_incar_to_camera
  RMF_GHOSTS = 0x800,                // ghost.enable
  RMF_TEXTURE_MIRROR = 0x1000,       // mirrors.texture.enable (and with the simple mirror)
  RMF_NO_KEYBOARD = 0x2000,          // app.keyboard = 0
  RMF_STARTED = 0x4000,              // set from construction on; the scene paint tests it
  RMF_MINIMAP = 0x8000,              // minimap.enable
  RMF_DIRECTOR_TRACK_CAMS = 0x10000, // camera.auto_switch_director_track_cam
  RMF_TRACTION_CONTROL = 0x20000,    // assist.traction_control
  RMF_ABS = 0x40000,                 // assist.abs
  RMF_ASL = 0x80000,                 // assist.asl
  RMF_AUDIENCE = 0x100000,           // multiplayer.audience
  RMF_SIMPLE_MIRROR = 0x200000,      // mirrors.simple.enable (always with RMF_TEXTURE_MIRROR)
  RMF_CONSOLE_SWITCH = 0x400000,     // set by the console
  RMF_FRAME_CUT = 0x800000,          // the last frame was cut by the maximum frame time
};

// The first debug switch word (RContext::debugSwitches): key, default, when set.
enum : uint32_t {
  RDBG_NO_SUSPENSION = 0x1,          // dbg_car.suspension, 1: when 0
  RDBG_NO_BODY_GRAVITY = 0x2,        // dbg_car.gravity_body, 1: when 0
  RDBG_FLASH_NETWORK = 0x4,          // dev.flash_network, 0
  RDBG_FRICTION_CIRCLE = 0x8,        // dbg_car.apply_friction_circle, 0
  RDBG_NO_CONTROLS_UPDATE = 0x10,    // dbg_controls.update, 1: when 0
  RDBG_AI_IGNORE_CARS = 0x20,        // ai.ignore_cars, 0
  RDBG_WHEEL_LOCK_ADJUST = 0x40,     // dbg_car.wheel_lock_adjust, 0
  RDBG_USE_SLIP2FC = 0x80,           // dbg_car.use_slip2fc, 0
  RDBG_CONSERVE_MOMENTUM = 0x100,    // dbg_car.conserve_momentum, 1
  RDBG_SHOW_MOVABLES = 0x200,        // gfx.show_movables_bbox or gfx.show_triggerlines, 0
  RDBG_DRAW_EVERY_STEP = 0x400,      // timing.draw_every_step, 0
  RDBG_SHOW_SPLINE_TRIS = 0x800,     // gfx.show_spline_tris, 0
  RDBG_NO_TRACK_COLLISION = 0x1000,  // dbg_car.track_collision, 1: when 0
  RDBG_SHOW_CAR_BBOX = 0x2000,       // gfx.show_car_bbox, 0
  RDBG_NO_SPLINES = 0x8000,          // dbg_car.no_splines, 0
  RDBG_SUSP_AS_LOAD = 0x10000,       // dbg_car.use_susp_as_load, 0
  RDBG_NO_LATERAL_FORCES = 0x20000,  // dbg_car.lateral_tire_forces, 1: when 0
  RDBG_NO_AABB_TREE = 0x40000,       // dbg_car.use_aabb_tree, 1: when 0
  RDBG_SHOW_CAR_POINTS = 0x80000,    // gfx.show_car_points, 0
  RDBG_NO_CAMBER = 0x100000,         // dbg_car.enable_camber, 0: when 0
  RDBG_REPORT_TRACK_HITS = 0x200000, // collision.report_car_track_collision, 0
  RDBG_NO_SA = 0x400000,             // dbg_car.no_sa, 0
  RDBG_NO_JACK_PITCH = 0x800000,     // dbg_car.no_jack_pitch, 0
  RDBG_NO_JACK_ROLL = 0x1000000,     // dbg_car.no_jack_roll, 0
  RDBG_SHOW_AI_LINES = 0x2000000,    // gfx.show_ai_lines, 0
  RDBG_NO_WHEEL_ROAD = 0x4000000,    // dbg_car.wheel_road, 1: when 0
  RDBG_SHOW_TIMELINES = 0x8000000,   // gfx.show_timelines, 0
  RDBG_AI_COLLIDE_ROCK = 0x10000000, // collision.ai_collide_rock, 0
  RDBG_AI_ALONGSIDE = 0x20000000,    // ai.drive_alongside, 0
  RDBG_SHOW_TRAFFIC = 0x40000000,    // gfx.show_traffic_lines, 0
  RDBG_WIRE_PHYSICS = 0x80000000,    // gfx.wire_physics, 0
};

// The second debug switch word (RContext::debugSwitches2).
enum : uint32_t {
  RDBG2_SUSP_IMPLICIT = 0x1,       // dbg_car.susp_implicit_integration, 1
  RDBG2_IGNORE_SAFETY = 0x2,       // controls.ignore_safety, 0
  RDBG2_NO_LOCAL_CAR_SOUND = 0x4,  // dev.no_local_car_sound, 0
  RDBG2_LIVE_RATE_SLOPE = 0x8,     // dbg_car.simple_susp_live_rate_slope, 1
  RDBG2_DAMP_VV_REVERSAL = 0x10,   // dbg_car.damp_vertical_velocity_reversal, 0
  RDBG2_TUSTIN_TIRE = 0x20,        // dbg_car.tustin_tire, 0
  RDBG2_NOTE_INI_FALLBACK = 0x40,  // dev.note_ini_fallback, 0
  RDBG2_SHOW_AERO = 0x80,          // gfx.show_aero, 0
  RDBG2_IMPLICIT_JACKING = 0x100,  // dbg_car.implicit_add_jacking_forces, 0
  RDBG2_LIMIT_ARB = 0x400,         // dbg_car.limit_arb_forces, 0
  RDBG2_FLIP_TAN = 0x800,          // dbg_car.flip_tan, 0
  RDBG2_MOVE_CG = 0x1000,          // dbg_car.move_cg, 1
  RDBG2_PAUSE_EVERY_STEP = 0x2000, // timing.pause_every_step, 0
  RDBG2_GL_CHECKS = 0x4000,        // gfx.check_opengl_errors or gfx.show_meshspline, 0
  RDBG2_SHOW_LIDAR = 0x8000,       // the track's lidar points (console "show lidar")
};

// The step phase word (RContext::stepPhase), from the simulated time t before the step.
enum : int32_t {
  RPHASE_16MS = 0x1,   // t a multiple of 16
  RPHASE_128MS = 0x2,  // t a multiple of 128
  RPHASE_1024MS = 0x4, // t a multiple of 1024
};
