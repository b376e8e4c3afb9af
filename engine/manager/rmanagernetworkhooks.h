// What the manager answers the network: its track, scene, race, script
// manager, multiview and statistics, each while it exists.
#pragma once

#include "engine/network/rnetworkhooks.h"

// Carries the network layer's questions and orders to the manager through one reference and keeps
// no state of its own, so an object made or deleted later is noticed at the next call. When the
// multiview object is missing, the slaves count as ready, so nothing waits for them.
class RManager;

class RManagerNetworkHooks final : public RNetworkHooks {
public:
  explicit RManagerNetworkHooks(RManager &manager) : m_(manager) {}
  bool HasTrack() override;
  void BreakGame() override;
  void Profile(bool push) override;
  void PaintFrame() override;
  void ExecRemoteCommand(const char *line) override;
  void RaceEvent(const REvent *event) override;
  void NextGrid(const int *objectIDs, int count) override;
  bool PackSharedVariables(QNMessage *message, bool onlyChanged) override;
  void UnpackSharedVariables(QNMessage *message, bool isServer) override;
  bool MultiviewSlavesReady() override;
  int TrackLineCount() override;
  bool TrackLineEnds(int index, DVector3 *left, DVector3 *right) override;
  void BindDriver(int slot, RCar *car, const char *driverName, const char *customerID) override;
  void SetInitialCamera() override;
  bool LoadState() override;
  void MultiviewSendNewCar(RCar *car) override;
  void PrintGrid(const char *title) override;
  void StatsJoin(RCar *car, const char *driverName) override;
  RCar *MakeGhostCar(RCar *car) override;

private:
  // Held by reference and not owned, so the manager must outlive this object.
  RManager &m_;
};
