// What the race needs of the parts above it (the manager, the controllers,
// the network, multiview, the splash screen, the picture's fades and the
// sound), in five seams by the part of the race that asks: the track and the
// drivers its neighbours share, the session's flow, the network's link, the
// fades and the logs. The manager installs its own when it makes the race
// (RRace::SetWorld and the others) and takes them back at teardown. While
// none is installed the "none" ones answer: a single machine that is its own
// server, no clients, no slaves, no fades, no sound.
#pragma once

class RCar;
class RTrack;
class WorldForegroundNode;

// The race's world, which the robots, the routes, the chair and the scripts
// read too.
class RRaceWorld {
public:
  virtual ~RRaceWorld() = default;
  virtual RTrack *Track() = 0;                   // the loaded track (null: none)
  virtual const char *DriverName(RCar *car) = 0; // the car's driver (null: the car has none)
  // Put a car back on the track (RManager::ResetCar).
  virtual void ResetCar(RCar *car, float distance, bool keepPlace) = 0;
};

// The session's flow: the manager's timeline, controllers, splash and game.
class RRaceSession {
public:
  virtual ~RRaceSession() = default;
  // A crossing stored by the race status, to the scene's timeline handler
  // (RScene::OnTimeLineCrossed), which runs the race's lap logic.
  virtual void TimeLineCrossed(RCar *car, int time) = 0;
  virtual bool ControllersEngaged() = 0; // the controllers engaged yet
  virtual void EngageControllers() = 0;  // engage them now (safe without any)
  virtual void RestControllers() = 0;    // rest each and update its outputs (the session is over)
  virtual bool SplashShowing() = 0;      // the splash screen showing now
  virtual int SplashTime() = 0;          // its display plus fade time (ms)
  virtual bool IsGameBroken() = 0;       // the game broken off
  virtual void BreakGameHard() = 0;      // end the game now
  // Reset scene and cars for a new session (RManager::ResetRace, which
  // calls back RRace::StartSession; false: nothing reset, the race starts
  // the session itself).
  virtual bool ResetRace() = 0;
};

// The network's link: the race server, its clients and its messages.
class RRaceLink {
public:
  virtual ~RRaceLink() = default;
  virtual bool IsRaceServer() = 0; // this machine is the race server
  // The race server's messages reach this machine through the network
  // (false: the race takes its own commands and events).
  virtual bool HasServerLink() = 0;
  // The network's client table: count, and client i's id, loaded cars and
  // multiview readiness (false: no such client).
  virtual int ClientCount() = 0;
  virtual bool Client(int i, int *clientID, int *carsLoaded, bool *multiviewReady) = 0;
  // The multiview master's slaves all ready (without multiview: the scene
  // holds race.expected_cars cars).
  virtual bool MultiviewSlavesReady() = 0;
  // A console command to every client (the server's own included).
  virtual void SendCommand(const char *line, bool reliable) = 0;
  virtual void SendText(const void *bytes) = 0; // the live standings' 600 bytes to every client
  virtual void SendNextGrid(const int *objectIDs, int count) = 0; // 50 objectIDs to every client
  // The network's object-ID batch (0: not connected yet; a machine racing
  // alone takes its own server's first IDs), and a car asked of the race
  // server under the network's message lock (racing alone, granted and
  // loaded at once).
  virtual int ObjectIDBase() = 0;
  virtual void RequestNewCar(const char *carName, int carFlags, int gridPosition,
                             const char *driverName, const char *customerID, int objectID,
                             const char *setup) = 0;
  virtual void SendRemoveCar(RCar *car) = 0; // a car's removal to the slaves and the clients
};

// The picture's and the sound's fades.
class RRaceFades {
public:
  virtual ~RRaceFades() = default;
  virtual WorldForegroundNode *Foreground() = 0;  // the manager's fade node (null: none)
  virtual void SetMasterVolume(float volume) = 0; // the master volume now
  virtual float AudioVolume() = 0;                // the audio manager's volume
  virtual void PaintBlack(float alpha) = 0;       // black over the whole window at alpha
  virtual void PaintLastImage(float alpha) = 0;   // the last full-screen image (black: none)
};

// The lap log, the telemetry log's markers and the statistics log.
class RRaceLogs {
public:
  virtual ~RRaceLogs() = default;
  virtual void LapLog(const char *line) = 0; // a line of the lap log
  virtual void LapLine(RCar *car) = 0;       // a car's lap line to it
  // A marker into the telemetry log at the crossing's simulated time (ms).
  virtual void LapMarker(RCar *car, int time) = 0;
  // At the session's end: a car's race-end line to the lap log, then the
  // last race's cars once.
  virtual void RaceEndLine(RCar *car) = 0;
  virtual void LastRace() = 0;
  // The statistics log's records: an event and a session starting and
  // ending, a driver's lap (the last lap's time, ms).
  virtual void StatsEventStart(const char *trackName) = 0;
  virtual void StatsSessionStart(const char *session) = 0;
  virtual void StatsLap(const char *driverName, int lapTime, int lap) = 0;
  virtual void StatsSessionEnd() = 0;
  virtual void StatsEventEnd() = 0;
};

class RNoRaceWorld : public RRaceWorld {
public:
  RTrack *Track() override { return nullptr; }
  const char *DriverName(RCar *) override { return nullptr; }
  void ResetCar(RCar *, float, bool) override {}
};

class RNoRaceSession : public RRaceSession {
public:
  void TimeLineCrossed(RCar *, int) override {}
  bool ControllersEngaged() override { return true; } // none to wait for
  void EngageControllers() override {}
  void RestControllers() override {}
  bool SplashShowing() override { return false; }
  int SplashTime() override { return 0; }
  bool IsGameBroken() override { return false; }
  void BreakGameHard() override {}
  bool ResetRace() override { return false; }
};

class RNoRaceLink : public RRaceLink {
public:
  bool IsRaceServer() override { return true; }
  bool HasServerLink() override { return false; }
  int ClientCount() override { return 0; }
  bool Client(int, int *, int *, bool *) override { return false; }
  bool MultiviewSlavesReady() override; // the scene holds race.expected_cars cars
  void SendCommand(const char *, bool) override {}
  void SendText(const void *) override {}
  void SendNextGrid(const int *, int) override {}
  int ObjectIDBase() override { return 0; }
  void RequestNewCar(const char *, int, int, const char *, const char *, int,
                     const char *) override {}
  void SendRemoveCar(RCar *) override {}
};

class RNoRaceFades : public RRaceFades {
public:
  WorldForegroundNode *Foreground() override { return nullptr; }
  void SetMasterVolume(float) override {}
  float AudioVolume() override { return 1.0f; }
  void PaintBlack(float) override {}
  void PaintLastImage(float) override {}
};

class RNoRaceLogs : public RRaceLogs {
public:
  void LapLog(const char *) override {}
  void LapLine(RCar *) override {}
  void LapMarker(RCar *, int) override {}
  void RaceEndLine(RCar *) override {}
  void LastRace() override {}
  void StatsEventStart(const char *) override {}
  void StatsSessionStart(const char *) override {}
  void StatsLap(const char *, int, int) override {}
  void StatsSessionEnd() override {}
  void StatsEventEnd() override {}
};
