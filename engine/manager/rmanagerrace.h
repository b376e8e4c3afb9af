// The race's place in the manager: made at Init with the manager's services
// handed to it (RManagerRaceHost) and its hooks installed, deleted at
// teardown.
#pragma once

#include "engine/track/race/rracehost.h"

#include <memory>

class RLapLogHost;
class RLog;
class RLogStats;
class RManager;
class RNetwork;

// What the race reaches of the manager, one object for its five seams: the
// track, the scene's timeline handler, the controllers, the network's
// server, clients and messages, the foreground fade, the sound's volume, the
// game's end, the resets, the fades' pictures, the lap and statistics logs,
// each while it exists.
class RManagerRaceHost final : public RRaceWorld,
                               public RRaceSession,
                               public RRaceLink,
                               public RRaceFades,
                               public RRaceLogs {
public:
  explicit RManagerRaceHost(RManager &manager) : m_(manager) {}
  RTrack *Track() override;
  void TimeLineCrossed(RCar *car, int time) override;
  bool ControllersEngaged() override;
  void EngageControllers() override;
  void RestControllers() override;
  bool IsRaceServer() override;
  bool HasServerLink() override;
  int ClientCount() override;
  bool Client(int i, int *clientID, int *carsLoaded, bool *multiviewReady) override;
  bool MultiviewSlavesReady() override;
  void SendCommand(const char *line, bool reliable) override;
  void SendText(const void *bytes) override;
  void SendNextGrid(const int *objectIDs, int count) override;
  int ObjectIDBase() override;
  void RequestNewCar(const char *carName, int carFlags, int gridPosition, const char *driverName,
                     const char *customerID, int objectID, const char *setup) override;
  void SendRemoveCar(RCar *car) override;
  bool SplashShowing() override;
  int SplashTime() override;
  WorldForegroundNode *Foreground() override;
  void SetMasterVolume(float volume) override;
  float AudioVolume() override;
  bool IsGameBroken() override;
  void BreakGameHard() override;
  bool ResetRace() override;
  void ResetCar(RCar *car, float distance, bool keepPlace) override;
  void PaintBlack(float alpha) override;
  void PaintLastImage(float alpha) override;
  void LapLog(const char *line) override;
  void LapLine(RCar *car) override;
  void LapMarker(RCar *car, int time) override;
  void RaceEndLine(RCar *car) override;
  void LastRace() override;
  void StatsEventStart(const char *trackName) override;
  void StatsSessionStart(const char *session) override;
  void StatsLap(const char *driverName, int lapTime, int lap) override;
  void StatsSessionEnd() override;
  void StatsEventEnd() override;
  const char *DriverName(RCar *car) override;

private:
  RNetwork *Network();
  bool NamesNoServer();
  RLog *RaceLog();
  RLogStats *StatsLines();

  RManager &m_;
};

// The lap log's reach into the manager: the race, the track, the drivers and
// the statistics client.
std::unique_ptr<RLapLogHost> vkMakeManagerLapLogHost(RManager &manager);
void vkCreateRace(RManager *manager);
void vkDestroyRace(RManager *manager);
