// What the multiplayer code needs of the parts above it (the manager, the
// race, the script manager, multiview): the manager hands this table over
// when it makes the network (vkSetNetworkHooks) and takes it back at
// teardown. Each entry may be null: the network then does without.
#pragma once

class DVector3;
class QNMessage;
class RCar;
class REvent;

struct RNetworkHooks {
  bool (*hasTrack)() = nullptr;                          // the dispatcher runs only with a track
  void (*breakGame)() = nullptr;                         // the server was lost; the game stops
  void (*profile)(bool push) = nullptr;                  // the profiler's network section
  void (*paintFrame)() = nullptr;                        // one frame while the connect waits
  void (*execRemoteCommand)(const char *line) = nullptr; // only the remote-safe commands run
  void (*raceEvent)(const REvent *event) = nullptr;      // to the race status
  void (*nextGrid)(const int *objectIDs, int count) = nullptr; // count -1: only the flag
  // The shared script variables into a message (false: nothing to send) and
  // out of one.
  bool (*packSharedVariables)(QNMessage *message, bool onlyChanged) = nullptr;
  void (*unpackSharedVariables)(QNMessage *message, bool isServer) = nullptr;
  bool (*multiviewSlavesReady)() = nullptr; // true without multiview

  // What a granted car needs as it joins (RMessage::InNewCar).
  // The track's spline line i as its two edge points (false: no such line);
  // their count.
  int (*trackLineCount)() = nullptr;
  bool (*trackLineEnds)(int index, DVector3 *left, DVector3 *right) = nullptr;
  // The driver record of a grid slot takes the driver's name, the track,
  // the customer id and the car, and the car its name plate.
  void (*bindDriver)(int slot, RCar *car, const char *driverName, const char *customerID) = nullptr;
  // The scene's initial camera set again (camera.initial_mode).
  void (*setInitialCamera)() = nullptr;
  // The manager loads its state file (false: not loaded).
  bool (*loadState)() = nullptr;
  // Installed by the parts that have them (null: none): a new car to the
  // multiview slaves (only on a master); the race's grid printed as a
  // request is handled; the statistics log's join line; the
  // ghost car of a player's car, made and added when ghosts are on (null:
  // none made), which then goes to the slaves too.
  void (*multiviewSendNewCar)(RCar *car) = nullptr;
  void (*printGrid)(const char *title) = nullptr; // the race's grid slots, for a request
  void (*statsJoin)(RCar *car, const char *driverName) = nullptr;
  RCar *(*makeGhostCar)(RCar *car) = nullptr;
};

void vkSetNetworkHooks(const RNetworkHooks *hooks); // not copied; null: none
const RNetworkHooks &vkNetworkHooks();
