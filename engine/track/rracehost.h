// What the race needs of the parts above it (the manager, the controllers,
// the network, multiview, the splash screen, the picture's fades and the
// sound): the manager hands this table over when it makes the race
// (RRace::SetHost) and takes it back at teardown. Each entry may be null:
// the race then does without (a single machine that is its own server, no
// clients, no slaves, no fades, no sound).
#pragma once

class RCar;
class RTrack;
class WorldForegroundNode;

struct RRaceHost {
  // The loaded track (null: none).
  RTrack *(*track)() = nullptr;
  // A crossing stored by the race status, to the scene's timeline handler
  // (RScene::OnTimeLineCrossed), which runs the race's lap logic.
  void (*timeLineCrossed)(RCar *car, int time) = nullptr;
  // The controllers: engaged yet; engage them now (safe without any).
  bool (*controllersEngaged)() = nullptr;
  void (*engageControllers)() = nullptr;
  // Rest every controller and update their outputs (the session is over).
  void (*restControllers)() = nullptr;
  // This machine is the race server (true when null: a single player).
  bool (*isRaceServer)() = nullptr;
  // The race server's messages reach this machine through the network
  // (false when null: the race takes its own commands and events).
  bool (*hasServerLink)() = nullptr;
  // The network's client table: count, and client i's id, loaded cars and
  // multiview readiness (false: no such client).
  int (*clientCount)() = nullptr;
  bool (*client)(int i, int *clientID, int *carsLoaded, bool *multiviewReady) = nullptr;
  // The multiview master's slaves all ready (null: the scene holds
  // race.expected_cars cars).
  bool (*multiviewSlavesReady)() = nullptr;
  // A console command to every client (the server's own included).
  void (*sendCommand)(const char *line, bool reliable) = nullptr;
  // The live standings' 600 bytes as a text message to every client.
  void (*sendText)(const void *bytes) = nullptr;
  // The next grid (50 objectIDs) to every client.
  void (*sendNextGrid)(const int *objectIDs, int count) = nullptr;
  // The network's object-ID batch (0: not connected yet; a machine racing
  // alone takes its own server's first IDs), and a car asked of the race
  // server under the network's message lock (racing alone, granted and
  // loaded at once).
  int (*objectIDBase)() = nullptr;
  void (*requestNewCar)(const char *carName, int carFlags, int gridPosition, const char *driverName,
                        const char *customerID, int objectID, const char *setup) = nullptr;
  // A car's removal to the slaves and the clients.
  void (*sendRemoveCar)(RCar *car) = nullptr;
  // The splash screen: showing now; its display plus fade time (ms).
  bool (*splashShowing)() = nullptr;
  int (*splashTime)() = nullptr;
  // The manager's foreground fade node (null: none).
  WorldForegroundNode *(*foreground)() = nullptr;
  // Sound: the master volume now; the audio manager's volume (1 when null).
  void (*setMasterVolume)(float volume) = nullptr;
  float (*audioVolume)() = nullptr;
  // The manager: the game broken off; end the game now; reset scene and
  // cars for a new session (RManager::ResetRace, which calls back
  // RRace::StartSession); put a car back on the track.
  bool (*isGameBroken)() = nullptr;
  void (*breakGameHard)() = nullptr;
  void (*resetRace)() = nullptr;
  void (*resetCar)(RCar *car, float distance, bool keepPlace) = nullptr;
  // The manager's black full-window picture at alpha (fades), and the last
  // full-screen image (black when none) at alpha.
  void (*paintBlack)(float alpha) = nullptr;
  void (*paintLastImage)(float alpha) = nullptr;
  // A line of the lap log; a car's lap line to it, and a marker into the
  // telemetry log at the crossing's simulated time (ms).
  void (*lapLog)(const char *line) = nullptr;
  void (*lapLine)(RCar *car) = nullptr;
  void (*lapMarker)(RCar *car, int time) = nullptr;
  // At the session's end: a car's race-end line to the lap log, then the
  // last race's cars once.
  void (*raceEndLine)(RCar *car) = nullptr;
  void (*lastRace)() = nullptr;
  // The statistics log's records: an event and a session starting and
  // ending, a driver's lap (the last lap's time, ms).
  void (*statsEventStart)(const char *trackName) = nullptr;
  void (*statsSessionStart)(const char *session) = nullptr;
  void (*statsLap)(const char *driverName, int lapTime, int lap) = nullptr;
  void (*statsSessionEnd)() = nullptr;
  void (*statsEventEnd)() = nullptr;
  // The name of the car's driver (null: the car has none).
  const char *(*driverName)(RCar *car) = nullptr;
};
