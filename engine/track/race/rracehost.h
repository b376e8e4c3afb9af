// What the race needs of the parts above it (the manager, the controllers,
// the network, multiview, the splash screen, the picture's fades and the
// sound): the manager installs its own when it makes the race
// (RRace::SetHost) and takes it back at teardown. While none is installed
// RNoRaceHost answers: a single machine that is its own server, no clients,
// no slaves, no fades, no sound.
#pragma once

class RCar;
class RTrack;
class WorldForegroundNode;

class RRaceHost {
public:
  virtual ~RRaceHost() = default;
  // The loaded track (null: none).
  virtual RTrack *Track() = 0;
  // A crossing stored by the race status, to the scene's timeline handler
  // (RScene::OnTimeLineCrossed), which runs the race's lap logic.
  virtual void TimeLineCrossed(RCar *car, int time) = 0;
  // The controllers: engaged yet; engage them now (safe without any).
  virtual bool ControllersEngaged() = 0;
  virtual void EngageControllers() = 0;
  // Rest every controller and update their outputs (the session is over).
  virtual void RestControllers() = 0;
  // This machine is the race server.
  virtual bool IsRaceServer() = 0;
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
  // The live standings' 600 bytes as a text message to every client.
  virtual void SendText(const void *bytes) = 0;
  // The next grid (50 objectIDs) to every client.
  virtual void SendNextGrid(const int *objectIDs, int count) = 0;
  // The network's object-ID batch (0: not connected yet; a machine racing
  // alone takes its own server's first IDs), and a car asked of the race
  // server under the network's message lock (racing alone, granted and
  // loaded at once).
  virtual int ObjectIDBase() = 0;
  virtual void RequestNewCar(const char *carName, int carFlags, int gridPosition,
                             const char *driverName, const char *customerID, int objectID,
                             const char *setup) = 0;
  // A car's removal to the slaves and the clients.
  virtual void SendRemoveCar(RCar *car) = 0;
  // The splash screen: showing now; its display plus fade time (ms).
  virtual bool SplashShowing() = 0;
  virtual int SplashTime() = 0;
  // The manager's foreground fade node (null: none).
  virtual WorldForegroundNode *Foreground() = 0;
  // Sound: the master volume now; the audio manager's volume.
  virtual void SetMasterVolume(float volume) = 0;
  virtual float AudioVolume() = 0;
  // The manager: the game broken off; end the game now; reset scene and
  // cars for a new session (RManager::ResetRace, which calls back
  // RRace::StartSession; false: nothing reset, the race starts the session
  // itself); put a car back on the track.
  virtual bool IsGameBroken() = 0;
  virtual void BreakGameHard() = 0;
  virtual bool ResetRace() = 0;
  virtual void ResetCar(RCar *car, float distance, bool keepPlace) = 0;
  // The manager's black full-window picture at alpha (fades), and the last
  // full-screen image (black when none) at alpha.
  virtual void PaintBlack(float alpha) = 0;
  virtual void PaintLastImage(float alpha) = 0;
  // A line of the lap log; a car's lap line to it, and a marker into the
  // telemetry log at the crossing's simulated time (ms).
  virtual void LapLog(const char *line) = 0;
  virtual void LapLine(RCar *car) = 0;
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
  // The name of the car's driver (null: the car has none).
  virtual const char *DriverName(RCar *car) = 0;
};

class RNoRaceHost : public RRaceHost {
public:
  RTrack *Track() override { return nullptr; }
  void TimeLineCrossed(RCar *, int) override {}
  bool ControllersEngaged() override { return true; } // none to wait for
  void EngageControllers() override {}
  void RestControllers() override {}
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
  bool SplashShowing() override { return false; }
  int SplashTime() override { return 0; }
  WorldForegroundNode *Foreground() override { return nullptr; }
  void SetMasterVolume(float) override {}
  float AudioVolume() override { return 1.0f; }
  bool IsGameBroken() override { return false; }
  void BreakGameHard() override {}
  bool ResetRace() override { return false; }
  void ResetCar(RCar *, float, bool) override {}
  void PaintBlack(float) override {}
  void PaintLastImage(float) override {}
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
  const char *DriverName(RCar *) override { return nullptr; }
};
