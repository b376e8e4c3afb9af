/*
 * Translates between slot numbers and the names used as keys in a controls file, and gives key
 * codes their names. Both directions of the slot lookup share one table, so a name that is written
 * can be found again. The returned strings are constants and must not be freed.
 */
#include "engine/controls/devices/rcontrolnames.h"

#include "engine/core/rcontext.h"

#include <cstring>

namespace {

// The position is the slot number, so the order must follow the RCTL_ values. A slot added without
// a name would leave a null pointer here, which strcmp in vkFindControl would read.
const char *const CONTROL_NAMES[RControlValues::SLOTS] = {
    "steerleft",       "steerright",    "throttle",  "brakes",       "shiftup",
    "shiftdown",       "clutch",        "handbrake", "starter",      "horn",
    "shift_r",         "shift_1",       "shift_2",   "shift_3",      "shift_4",
    "shift_5",         "shift_6",       "shift_7",   "shift_8",      "shift_9",
    "automatic",       "change_camera", "reset_car", "speedlimiter", "pov_yaw",
    "pov_pitch",       "lights",        "sideload",  "generic1",     "generic2",
    "generic3",        "generic4",      "generic5",  "generic6",     "indicator_left",
    "indicator_right", "hazard_lights", "highbeam",  "prev_camera",  "wipers",
    "brake_rear",
};

} // namespace

const char *vkGetControlName(int slot) {
  if (slot < 0 || slot >= RControlValues::SLOTS) return "T_???";
  return CONTROL_NAMES[slot];
}

// The match is exact and case-sensitive: "Throttle" gives -1.
int vkFindControl(const char *name) {
  for (int i = 0; i < RControlValues::SLOTS; i++)
    if (!strcmp(CONTROL_NAMES[i], name)) return i;
  return -1;
}

const char *vkGetKeyName(int key) {
  static const char *const LETTERS[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                          "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                          "s", "t", "u", "v", "w", "x", "y", "z"};
  switch (key) {
    case VK_KEY_SPACE:
      return "space";
    case VK_KEY_LEFT:
      return "left";
    case VK_KEY_UP:
      return "up";
    case VK_KEY_RIGHT:
      return "right";
    case VK_KEY_DOWN:
      return "down";
    default:
      break;
  }
  // Only capital codes count: 'C' has index 2 and gives "c", while the code of 'c' itself gives
  // "".
  if (key >= 'A' && key <= 'Z') return LETTERS[key - 'A'];
  return "";
}
