// What the statistics pages read of the manager's objects, each while it
// exists; the network's page is painted here because the overlay stands
// below the network.
#pragma once

#include "engine/controls/debug/rdebugstats.h"

class RManager;

class RManagerStatsHost final : public RDebugStatsHost {
public:
  explicit RManagerStatsHost(RManager &manager) : m_(manager) {}
  RControllerEngine *ControllerEngine() override;
  bool Paused() override;
  bool FpsRange(float *lowest, float *highest) override;
  void ResetFpsRange() override;
  bool PhysicsAsync() override;
  int PhysicsIteration() override;
  int PhysicsTarget() override;
  void ProfileUpdate() override;
  std::optional<float> ProfilePercentage(int section) override;
  const char *TrackName() override;
  bool Sun(RDebugSunInfo *out) override;
  std::optional<int> TrackCamera() override;
  std::optional<int> DirectorCamera() override;
  RReplay *Replay() override;
  void PaintNetwork(float &x, float &y) override;
  RGhost *Ghost(int which) override;
  int CameraIndex() override;
  QPMD *Board() override;
  DNVidia *PerformanceCounters() override;

private:
  RManager &m_;
};
