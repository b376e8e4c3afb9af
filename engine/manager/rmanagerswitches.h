// The switches of the main settings: keys that set or clear one bit of the
// manager's flag word or of its debug switch words. Each group is read at
// its own point of construction, Init or the option reloads; the table is in
// rmanagerswitches.cpp.
#pragma once

class QInfo;

enum RSwitchGroup {
  RSWITCH_CONSTRUCTION, // read by the constructor
  RSWITCH_NAMES,        // Init: graphics.show_names
  RSWITCH_OPTIONS,      // LoadOptions
  RSWITCH_DEBUG,        // Init: the debug switches
  RSWITCH_TIMING,       // Init: timing.*
  RSWITCH_CAR,          // Init: dbg_controls.update and the car's switches
  RSWITCH_ASSISTS,      // LoadAssists
};

// Clears the group's bits, then sets each bit whose key asks for it (keys
// sharing a bit set it when either does).
void RReadSwitches(QInfo *info, RSwitchGroup group);
