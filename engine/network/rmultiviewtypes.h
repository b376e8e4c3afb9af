// The message types of the multiview link (and of auto-join, which uses
// Start, Break, Quit and the race settings). Every message starts with the
// sender's 4-byte time stamp, then the type byte.
#pragma once

enum RMultiviewMessageType {
  RMV_START = 0,          // master -> slaves; no fields
  RMV_BREAK = 1,          // master -> slaves; no fields
  RMV_QUIT = 2,           // master -> slaves; no fields
  RMV_SCRIPT = 3,         // master -> slaves; string command line
  RMV_RACE_SETTINGS = 10, // master -> slaves; the 20 race setting texts
  RMV_STATE = 20,         // master -> slaves, unreliable; the state stream
  RMV_NEW_CAR = 21,       // uint8 slot, bool ghost, string car, int32 object ID, string driver
  RMV_REMOVE_CAR = 22,    // int32 object ID, string car
  RMV_CARS_REQUEST = 23,  // slave -> master; uint8 cars the slave has
  RMV_READY = 24,         // slave -> master; no fields
  RMV_SHARED_VARS = 25,   // both ways; the shared script variables that changed
  RMV_PARTICLES = 26,     // master -> slaves; particle events
  RMV_TEX_DAMAGE = 27,    // master -> slaves; car texture damage events
  RMV_CAR_LIST = 28,      // master -> slaves, unreliable; object IDs and drivers
};

// The race settings that a master hands its slaves, in message order.
enum { RMV_RACE_SETTING_COUNT = 20 };
extern const char *const RMV_RACE_SETTING_KEYS[RMV_RACE_SETTING_COUNT];

class QInfo;
class QNMessage;
// A cleared, reliable race-settings message: the raw texts of the keys from
// the settings (empty when absent or without settings).
void RMultiviewPackRaceSettings(QInfo *settings, QNMessage *message);
