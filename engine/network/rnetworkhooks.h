// What the multiplayer code needs of the parts above it (the manager, the
// race, the script manager, multiview): the manager hands this table over
// when it makes the network (vkSetNetworkHooks) and takes it back at
// teardown. Each entry may be null: the network then does without.
#pragma once

class QNMessage;
class REvent;

struct RNetworkHooks {
  bool (*hasTrack)() = nullptr;                 // the dispatcher runs only with a track
  void (*breakGame)() = nullptr;                // the server was lost; the game stops
  void (*profile)(bool push) = nullptr;         // the profiler's network section
  void (*paintFrame)() = nullptr;               // one frame while the connect waits
  void (*execRemoteCommand)(const char *line) = nullptr; // only the remote-safe commands run
  void (*raceEvent)(const REvent *event) = nullptr;      // to the race status
  void (*nextGrid)(const int *objectIDs, int count) = nullptr; // count -1: only the flag
  // The shared script variables into a message (false: nothing to send) and
  // out of one.
  bool (*packSharedVariables)(QNMessage *message, bool onlyChanged) = nullptr;
  void (*unpackSharedVariables)(QNMessage *message, bool isServer) = nullptr;
  bool (*multiviewSlavesReady)() = nullptr; // true without multiview
};

void vkSetNetworkHooks(const RNetworkHooks *hooks); // not copied; null: none
const RNetworkHooks &vkNetworkHooks();
