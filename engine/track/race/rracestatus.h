// The race status: for up to 50 cars, when each crossed each timeline of the
// track in each lap, at which speed and race distance, and what follows from
// that: lap and split times, best laps, the fastest lap and gaps.
//
// Crossings are decided on the race server and arrive here as race events
// (REvent, kind 1) on every machine, the server's own client included, so all
// machines hold the same tables, stamped with the server's simulation clock.
// A repeated or older event of a car (by its serial) changes nothing; an
// event that names a timeline the track lacks, or a lap past the tables, is
// dropped with one line before anything is stored.
//
// The object is about 30 MB: make it once (with new) and Reset it at every
// session start. New takes a block the system hands out already zeroed, and
// the tables are written only through StoreCrossing, which notes each slot's
// highest row: neither the construction nor a reset writes over pages no car
// reached, so a status costs memory only for the laps driven. It reads the track's timeline count
// and kind from the track it is given, and tells its owner (the race) of crossings, finishes and
// the finish flag through a listener; without either it still keeps its tables.
//
// Threads: the tables are written on the main thread by the race events. The
// car's step (possibly the physics thread) reads a car's next timeline and
// takes a slot and a serial for a crossing; those words are atomic.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class RCar;
class REvent;
class RRaceStatus;
class RTrack;

// One car's crossings. Row r of the tables is lap r: timeline 0 of row r is
// when the car started lap r, timeline k > 0 when it crossed k in lap r.
struct RRaceStatusCar {
  enum { MAX_LAPS = 1000, MAX_TIMELINES = 50 };

  RRaceStatusCar();
  RRaceStatusCar(const RRaceStatusCar &) = delete;
  RRaceStatusCar &operator=(const RRaceStatusCar &) = delete;

  // Free again: id 0, lap -1, next timeline 0, no best lap, serials and
  // tables 0 (the rows StoreCrossing wrote: the rest are 0 already).
  void Reset();
  // The one writer of the tables: a crossing of a timeline in a lap row;
  // false, and nothing stored, outside the tables.
  bool StoreCrossing(int row, int timeLine, int32_t time, float speed, float distance);
  // ms from the start of lap to its end (circuit: the next start crossing;
  // point-to-point: the last timeline of the same row); 0 while incomplete,
  // for a negative lap or a lap past the tables.
  int GetLapTimeRaw(int lap) const;
  int GetObjectID() const { return objectID; }
  // Message lines of the slot and its current lap row.
  void Dump(const char *text) const;

  std::atomic<int32_t> objectID{0};         // the car's network-wide number; 0 = free
  std::atomic<int32_t> lap{-1};             // -1 before the first start crossing
  std::atomic<int32_t> nextTimeLine{0};     // the one timeline the car is due to cross
  int32_t times[MAX_LAPS][MAX_TIMELINES];   // server simulation ms; 0 = not crossed
  float speeds[MAX_LAPS][MAX_TIMELINES];    // m/s
  float distances[MAX_LAPS][MAX_TIMELINES]; // race distance, m
  int32_t bestLapNumber = 0;
  int32_t bestLapTime = 0;           // ms; 0 = none yet
  std::atomic<int32_t> serialOut{0}; // last serial the server gave this car's events
  int32_t serialIn = 0;              // serial of the last stored event of this car

private:
  friend class RRaceStatus;
  const RRaceStatus *status_ = nullptr; // the track's timeline layout comes through it
  int32_t rowsWritten_ = 0;             // rows 0..rowsWritten_-1 may hold crossings
};

// What the race status tells its owner. The defaults do nothing (and report
// laps still to go), so a test or a tool can override only what it watches.
class RRaceStatusListener {
public:
  // A stored crossing, before the slot's lap and next timeline move on: the
  // race's lap logic (the scene's timeline handler) sees the lap just
  // completed. Time is the event's (server simulation ms).
  virtual void TimeLineCrossed(RCar *car, int time) { (void)car, (void)time; }
  // A finish-flag event arrived (before a time-up marks every car finished).
  virtual void FinishFlag() {}
  // The race's laps to go; a finish crossing below 1 finishes the car.
  virtual int LapsToGo() const { return 1; }
  // A car crossed the finish timeline with no laps to go.
  virtual void CarFinished(RCar *car) { (void)car; }

protected:
  ~RRaceStatusListener() = default;
};

class RRaceStatus {
public:
  enum { MAX_CARS = 50 };

  RRaceStatus();
  RRaceStatus(const RRaceStatus &) = delete;
  // A zeroed block (calloc): its pages stay untouched until a car writes them.
  static void *operator new(std::size_t size);
  static void operator delete(void *p);
  RRaceStatus &operator=(const RRaceStatus &) = delete;

  // The track whose timelines are counted (null: none, every crossing is
  // dropped); the owner told of crossings (null: nobody).
  void SetTrack(const RTrack *track) { track_ = track; }
  const RTrack *GetTrack() const { return track_; }
  void SetListener(RRaceStatusListener *listener) { listener_ = listener; }

  // Every slot free, the fastest-lap record 0, 0 (each session start).
  void Reset();

  // The used slot of an id (never for 0), or null.
  RRaceStatusCar *FindCarById(int id);
  const RRaceStatusCar *FindCarById(int id) const;
  RRaceStatusCar *FindCar(const RCar *car);
  const RRaceStatusCar *FindCar(const RCar *car) const;
  // The slot of an id, else the first free one, which takes it (id 0: the
  // first free slot, left free); null with a warning when all are taken.
  RRaceStatusCar *AddCar(int id);

  // A race event from the server: kind 1 is stored (true); kind 2 waves the
  // finish flag and, when the time is up, marks every scene car finished.
  bool OnEvent(const REvent *event);
  void OnCrossTimeLine(const REvent *event);
  // The fastest lap of all used slots into the record.
  void UpdateFastest();
  // One lap more for the car (the console's "bump lap").
  void BumpLap(RCar *car);

  // Queries by car: 0 when the car has no slot unless said.
  int GetTimeLineIndex(const RCar *car) const;
  int GetLapStartTime(const RCar *car, int lap) const;
  int GetLapTime(const RCar *car, int lap) const;
  float GetVelocity(const RCar *car, int lap, int timeLine) const;
  int GetCurrentLapTime(const RCar *car) const; // against the server's clock now
  int GetLastSplitTime(const RCar *car) const;
  // ms between two cars' start crossings on the same lap, or minus the laps
  // the rear car is down.
  int GetGapByLap(const RCar *front, const RCar *rear, bool rearHasCrossed) const;
  // ms the car is behind the car ahead, and the following car behind the car,
  // at the last timeline the later car crossed; 0 when unknown.
  int GetGapAhead(const RCar *car, const RCar *ahead) const;
  int GetGapFollowing(const RCar *car, const RCar *following) const;
  float GetTimeLineDistance(const RCar *car) const; // race distance at the current lap's start

  // The track's timelines: their count (0 without a track), its kind, and
  // the finish (the last one point-to-point, else 0).
  int GetTimeLineCount() const;
  bool IsPointToPoint() const;
  int GetFinishTimeLine() const;

  RRaceStatusCar cars[MAX_CARS];
  // The fastest lap of all cars: the scene index of the car that drove it
  // (-1 when that car is no longer in the scene) and its lap number.
  int32_t fastestCar = 0;
  int32_t fastestLap = 0;

private:
  const RTrack *track_ = nullptr;
  RRaceStatusListener *listener_ = nullptr;
};
