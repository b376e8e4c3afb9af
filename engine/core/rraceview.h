// What the parts below the race ask of it: a car's lap, place, distances
// and result, the race status's slots, the grid slots of the cars that join
// and leave a session, and the scene's crossings and removals told to it.
// The race installs its own while it exists (RRace::InstallHooks); without
// it RNoRaceView answers: a crossing changes nothing, a removal touches no
// grid, and a car has no lap, slot or place.
#pragma once

#include <cstdint>

class RCar;
struct RRaceStatusCar;

// The race's figures of a car at a session's end (RCar::OutRaceResult).
struct RRaceCarResult {
  int eventType = 2;    // 2: qualifying and racing
  int sessionType = 0;  // 0 race, 1 qualifying
  int bestLap = 0;      // ms, 0 without a status slot
  int currentLap = -1;  // -1 without a status slot
  int sessionTime = 0;  // ms
  int lapStartTime = 0; // when the car began its current lap, ms
  const char *trackName = "";
};

class RRaceView {
public:
  virtual ~RRaceView() = default;
  // A car's current lap (-1 before its first); the smallest track distance
  // to another car (9999999 for none).
  virtual int CurrentLap(RCar *car) = 0;
  virtual float DistanceToOtherCars(RCar *car, int flags) = 0;
  // The fade after a problem; a car leaving the race; a car's slot in the
  // race status (made when missing; null without one).
  virtual void ProblemFade() = 0;
  virtual void RemoveCar(RCar *car) = 0;
  virtual RRaceStatusCar *AddCar(int id) = 0;
  // The grid: a car's slot (-1: none), the car on a slot (null when free or
  // reserved), the slot holding an object ID (-1: none), a free slot (the
  // wanted one when free, else the first; -1: none), a slot set (car index
  // -2 reserves it, -1 frees it), how many slots a client's cars hold, and a
  // removed car's slot freed.
  virtual int GridPosition(RCar *car) = 0;
  virtual RCar *GridCar(int slot) = 0;
  virtual int GridSlotOfObject(int objectID) = 0;
  virtual int FindEmptyGridPosition(int wanted) = 0;
  virtual void SetGridSlot(int slot, int carIndex, int objectID) = 0;
  virtual int GridSlotsOfClient(int clientID) = 0;
  virtual void FreeGridPosition(int position) = 0;
  // A car's track distance to another (m, positive when the other is
  // ahead; false without a race); its lap and next timeline in the race
  // status (false: no slot); a lap's time (ms).
  virtual bool TrackDistance(RCar *car, RCar *other, float *out) = 0;
  // The cars (bit i for car i) whose track distance from a car may lie in
  // [behind, ahead + perWidth x w], w the widest half-diagonal of the
  // field's bound boxes (across and along): never fewer than measuring each
  // finds, found in the field's lap order. False without a lap order:
  // measure every car.
  virtual bool CarsWithin(RCar *car, float behind, float ahead, float perWidth, uint64_t *cars) = 0;
  virtual bool TimeLineState(RCar *car, int *lap, int *nextTimeLine) = 0;
  virtual int LapTime(RCar *car, int lap) = 0;
  // The scene's crossings: the start line (at the crossing's time, ms), the
  // results placed at the finish, a lap completed (laps done), a split
  // (timeline, time).
  virtual void StartLineCrossed(RCar *car, int lap, int time) = 0;
  virtual void ResultsAtFinish(RCar *car, int time) = 0;
  virtual void LapDone(RCar *car, int lap) = 0;
  virtual void TimeLineSplit(RCar *car, int timeLine, int time) = 0;
  // The grid shifted after a car left (its old index still set); the
  // fastest lap recomputed and no car expected.
  virtual void CarRemoved(RCar *car) = 0;
  virtual void CarsChanged() = 0;
  // The race's displays, the last but two of the overlays; a car's 0-based
  // place (-1: no race); a car's figures for its result at the session's end
  // (false: no race).
  virtual void Paint() = 0;
  virtual int CarPlace(RCar *car) = 0;
  virtual bool CarResult(RCar *car, RRaceCarResult *out) = 0;
};

class RNoRaceView : public RRaceView {
public:
  int CurrentLap(RCar *) override { return -1; }
  float DistanceToOtherCars(RCar *, int) override { return 9999999.0f; }
  void ProblemFade() override {}
  void RemoveCar(RCar *) override {}
  RRaceStatusCar *AddCar(int) override { return nullptr; }
  int GridPosition(RCar *) override { return -1; }
  RCar *GridCar(int) override { return nullptr; }
  int GridSlotOfObject(int) override { return -1; }
  int FindEmptyGridPosition(int) override { return -1; }
  void SetGridSlot(int, int, int) override {}
  int GridSlotsOfClient(int) override { return 0; }
  void FreeGridPosition(int) override {}
  bool TrackDistance(RCar *, RCar *, float *) override { return false; }
  bool CarsWithin(RCar *, float, float, float, uint64_t *) override { return false; }
  bool TimeLineState(RCar *, int *, int *) override { return false; }
  int LapTime(RCar *, int) override { return 0; }
  void StartLineCrossed(RCar *, int, int) override {}
  void ResultsAtFinish(RCar *, int) override {}
  void LapDone(RCar *, int) override {}
  void TimeLineSplit(RCar *, int, int) override {}
  void CarRemoved(RCar *) override {}
  void CarsChanged() override {}
  void Paint() override {}
  int CarPlace(RCar *) override { return -1; }
  bool CarResult(RCar *, RRaceCarResult *) override { return false; }
};
