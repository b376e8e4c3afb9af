/*
 * Keeps a table per car of the time, speed and distance at which it crossed each timeline of each
 * lap, and works out lap times, splits, gaps and best laps from it. Crossings come in through
 * OnEvent; OnCrossTimeLine checks and stores them, updates the best lap at a finish and tells the
 * listener before the slot moves to the next lap. The queries look a car up by objectID and read
 * the same tables, where a time of 0 means not crossed. A track must be set first: without one
 * there are no timelines and crossings are dropped.
 */
#include "engine/track/race/rracestatus.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "engine/track/race/revent.h"
#include "engine/track/rtrack.h"
#include "vendax/core/log.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The scene's car of an objectID (null: not in the scene).
RCar *SceneCarOf(int id) {
  const int n = RCTX->GetCarCount();
  for (int i = 0; i < n; i++) {
    RCar *car = RCTX->GetCar(i);
    if (car && car->objectID == id) return car;
  }
  return nullptr;
}

// Lap -1, the state before the first start crossing, is no row, and neither is MAX_LAPS itself.
bool IsRow(int lap) { return lap >= 0 && lap < RRaceStatusCar::MAX_LAPS; }

// Times come from the server's clock, or from a peer: differences wrap like
// the clock instead of overflowing.
int Elapsed(int32_t from, int32_t to) { return int32_t(uint32_t(to) - uint32_t(from)); }

// The race server's simulation clock as seen here.
int ServerTime() { return Elapsed(RCTX->GetServerClockOffset(), RSimNow()); }

// The zeroed block a status is being constructed in, between its operator
// new and the end of its constructor.
thread_local const char *freshBegin = nullptr;
// Per thread, so a status being built on one thread does not make slots built on another look
// fresh.
thread_local const char *freshEnd = nullptr;

bool InFreshBlock(const void *p) {
  const char *c = static_cast<const char *>(p);
  return freshBegin && c >= freshBegin && c < freshEnd;
}

} // namespace

// --- One car ---------------------------------------------------------------

RRaceStatusCar::RRaceStatusCar() {
  // In a status's fresh block the tables are 0 already; anywhere else they
  // may hold anything.
  if (!InFreshBlock(this)) rowsWritten_ = MAX_LAPS;
  Reset();
}

void RRaceStatusCar::Reset() {
  objectID = 0;
  lap = -1;
  nextTimeLine = 0;
  // Only the rows that were written are cleared, which leaves the untouched pages of a fresh block
  // alone. Anything written to the tables without raising rowsWritten_ would survive a reset.
  const std::size_t rows = std::size_t(rowsWritten_);
  std::memset(times, 0, rows * sizeof(times[0]));
  std::memset(speeds, 0, rows * sizeof(speeds[0]));
  std::memset(distances, 0, rows * sizeof(distances[0]));
  rowsWritten_ = 0;
  bestLapNumber = bestLapTime = 0;
  serialOut = 0;
  serialIn = 0;
}

bool RRaceStatusCar::StoreCrossing(int row, int timeLine, int32_t time, float speed,
                                   float distance) {
  if (!IsRow(row) || timeLine < 0 || timeLine >= MAX_TIMELINES) return false;
  times[row][timeLine] = time;
  speeds[row][timeLine] = speed;
  distances[row][timeLine] = distance;
  // Holds one more than the highest row written: storing row 4 when it is 2 makes it 5, so Reset
  // covers the skipped rows too.
  if (row >= rowsWritten_) rowsWritten_ = row + 1;
  return true;
}

// On a circuit a lap ends where the next one starts: start times of 60000 for lap 2 and 145000 for
// lap 3 give 85000. A point-to-point lap ends at the last timeline of its own row. An end time of
// 0 means the lap is not complete and gives 0; so does the last row of a circuit, which has no row
// after it.
int RRaceStatusCar::GetLapTimeRaw(int lapIndex) const {
  if (!IsRow(lapIndex)) return 0;
  int end;
  if (status_ && status_->IsPointToPoint()) {
    const int count = status_->GetTimeLineCount();
    if (count <= 0) return 0;
    end = times[lapIndex][count - 1];
  } else {
    if (!IsRow(lapIndex + 1)) return 0;
    end = times[lapIndex + 1][0];
  }
  return end ? Elapsed(times[lapIndex][0], end) : 0;
}

void RRaceStatusCar::Dump(const char *text) const {
  const int l = lap;
  qmsg("RRaceStatusCar [%s]\n", text ? text : "");
  qmsg("ObjectID %d, lap %d\n", int(objectID), l);
  if (!IsRow(l)) return;
  for (int tl = 0; tl < MAX_TIMELINES; tl++) {
    qmsg("  This lap timeLine %d: %d\n", tl, times[l][tl]);
    // Timelines are crossed in order, so the first time of 0 ends the list.
    if (!times[l][tl]) break;
  }
}

// --- All cars --------------------------------------------------------------

void *RRaceStatus::operator new(std::size_t size) {
  // calloc takes a block this size straight from the system, whose pages
  // read as zero until written: the slots find their tables clear for free.
  void *p = std::calloc(1, size);
  if (!p) throw std::bad_alloc();
  freshBegin = static_cast<const char *>(p);
  freshEnd = freshBegin + size;
  return p;
}

void RRaceStatus::operator delete(void *p) { std::free(p); }

RRaceStatus::RRaceStatus() {
  // The slots are members and were constructed before this body runs, while the range was still
  // set. Clearing it now makes any slot built later clear its whole tables.
  freshBegin = freshEnd = nullptr;
  for (RRaceStatusCar &c : cars) c.status_ = this;
}

void RRaceStatus::Reset() {
  for (RRaceStatusCar &c : cars) c.Reset();
  fastestCar = fastestLap = 0;
}

int RRaceStatus::GetTimeLineCount() const {
  if (!track_) return 0;
  const int n = track_->GetTimeLineCount();
  // The limit keeps every timeline index taken from this count inside the tables.
  return n < RRaceStatusCar::MAX_TIMELINES ? n : RRaceStatusCar::MAX_TIMELINES;
}

bool RRaceStatus::IsPointToPoint() const {
  return track_ && (track_->flags & RTrack::POINT_TO_POINT);
}

// A circuit finishes on its start line, timeline 0. A point-to-point track with 4 timelines
// finishes on timeline 3.
int RRaceStatus::GetFinishTimeLine() const {
  const int n = GetTimeLineCount();
  return IsPointToPoint() && n > 0 ? n - 1 : 0;
}

RRaceStatusCar *RRaceStatus::FindCarById(int id) {
  return const_cast<RRaceStatusCar *>(static_cast<const RRaceStatus *>(this)->FindCarById(id));
}

const RRaceStatusCar *RRaceStatus::FindCarById(int id) const {
  if (id == 0) return nullptr;
  for (const RRaceStatusCar &c : cars) {
    const int o = c.objectID;
    if (o == 0) break; // used slots are a prefix
    if (o == id) return &c;
  }
  return nullptr;
}

RRaceStatusCar *RRaceStatus::FindCar(const RCar *car) {
  return car ? FindCarById(car->objectID) : nullptr;
}

const RRaceStatusCar *RRaceStatus::FindCar(const RCar *car) const {
  return car ? FindCarById(car->objectID) : nullptr;
}

RRaceStatusCar *RRaceStatus::AddCar(int id) {
  for (RRaceStatusCar &c : cars) {
    int o = c.objectID;
    if (o == 0) {
      // An id of 0 asks for the first free slot without claiming it.
      if (id == 0) return &c;
      // The car's step may take a slot on the physics thread while the
      // main thread stores an event: whoever loses moves on.
      if (c.objectID.compare_exchange_strong(o, id)) return &c;
    }
    // A failed exchange has put the winner's id into o, so this also catches the other thread
    // having just claimed the slot for the same car; moving on would give that car two slots.
    if (o == id) return &c;
  }
  qwarn("RRaceStatus:AddCar(id %d): all cars in use", id);
  return nullptr;
}

bool RRaceStatus::OnEvent(const REvent *event) {
  if (!event) return false;
  switch (event->kind) {
    case REvent::CROSS_TIMELINE:
      OnCrossTimeLine(event);
      return true;
    case REvent::FINISH_FLAG:
      if (listener_) listener_->FinishFlag();
      // Time is up: every car counts as finished where it is. Otherwise each one finishes through
      // its own crossing in OnCrossTimeLine.
      if (event->value == 1) {
        const int n = RCTX->GetCarCount();
        for (int i = 0; i < n; i++)
          if (RCar *car = RCTX->GetCar(i)) car->SetFinished(true);
      }
      return false;
    default:
      return false;
  }
}

void RRaceStatus::OnCrossTimeLine(const REvent *event) {
  if (!event) return;
  const int id = event->objectID, tl = event->timeLine, count = GetTimeLineCount();
  // Outside input indexes the tables: everything is checked before anything
  // is stored, and a bad event costs one line.
  if (id == 0) {
    qwarn("RRaceStatus:OnCrossTimeLine(); event without a car dropped");
    return;
  }
  if (tl < 0 || tl >= count) {
    qwarn("RRaceStatus:OnCrossTimeLine(); car %d: timeline %d not on the track (%d); dropped", id,
          tl, count);
    return;
  }
  {
    // Looks the car up without adding it, so a rejected event takes no slot. An unknown car stands
    // at lap -1: its start crossing goes to row 0, while any other timeline gives row -1 and is
    // dropped.
    const RRaceStatusCar *known = FindCarById(id);
    const int lap = known ? int(known->lap) : -1;
    const int row = tl == 0 ? lap + 1 : lap;
    if (!IsRow(row)) {
      qwarn("RRaceStatus:OnCrossTimeLine(); car %d: lap %d not in the table (0..%d); dropped", id,
            row, RRaceStatusCar::MAX_LAPS - 1);
      return;
    }
  }

  qmsg("OnCrossTimeLine Event: car %d, vel %f, dist %f\n", id, double(event->speed),
       double(event->raceDistance));
  RRaceStatusCar *sc = AddCar(id);
  qmsg("RRaceStatus:OnCrossTimeLine; objectID %d -> sc %p\n", id, static_cast<void *>(sc));
  if (!sc) return;
  RCar *car = SceneCarOf(id);
  qmsg("  sc serialNrIn %d, serialNrOut %d\n", sc->serialIn, int(sc->serialOut));
  // Serials must rise for each car. After serial 7, a repeated 7 or a late 5 is ignored, so a
  // crossing delivered twice does not count a second lap. Reset puts the last seen serial at 0, so
  // the first event needs at least 1.
  if (sc->serialIn >= event->serial) {
    qmsg("  event already seen (%d<=%d)\n", event->serial, sc->serialIn);
    return;
  }
  qmsg("  new event (event sernr %d, last sernr in %d)\n", event->serial, sc->serialIn);
  sc->serialIn = event->serial;

  const int lap = sc->lap;
  const bool crossedStart = tl == 0;
  const int row = crossedStart ? lap + 1 : lap;
  qmsg("Store event in lap %d (sc->lap %d, crossedStart %d), tlIndex %d, distance %f\n", row, lap,
       crossedStart ? 1 : 0, tl, double(event->raceDistance));
  // Must come before the lap time is taken: on a circuit, a start crossing in lap 2 is written to
  // row 3, and that is the end time GetLapTimeRaw(2) reads.
  sc->StoreCrossing(row, tl, event->time, event->speed, event->raceDistance);

  const bool finish = tl == GetFinishTimeLine();
  // The first start crossing comes at lap -1; it opens lap 0 and completes nothing.
  if (finish && lap >= 0) {
    const int t = sc->GetLapTimeRaw(lap);
    qmsg("Laptime for lap %d is %d\n", lap, t);
    // A lap that ends before it starts (a clock gone back) is no best lap.
    if (t > 0 && (sc->bestLapTime == 0 || t < sc->bestLapTime)) {
      sc->bestLapTime = t;
      sc->bestLapNumber = lap;
      qmsg("New best lap: %d (lap %d)\n", t, lap);
      UpdateFastest();
    }
  }
  if (lap >= 0)
    qmsg("Event: timeline for car %d (tl %d); lap %d, t %d, vel %f, dist %f\n", id, tl, lap,
         sc->times[lap][tl], double(sc->speeds[lap][tl]), double(sc->distances[lap][tl]));

  // The race's lap logic sees the lap just completed: the slot moves on after.
  if (car && listener_) {
    listener_->TimeLineCrossed(car, event->time);
    // Asked after TimeLineCrossed, so a lap count lowered by that call already applies to this
    // car.
    if (finish && listener_->LapsToGo() < 1) listener_->CarFinished(car);
  }
  // Wraps at the last timeline: with 3 of them, timeline 2 is followed by 0. The check at the top
  // made sure count is above 0.
  sc->nextTimeLine = (tl + 1) % count;
  if (crossedStart) sc->lap++;
}

void RRaceStatus::UpdateFastest() {
  const RRaceStatusCar *best = nullptr;
  for (const RRaceStatusCar &c : cars) {
    if (c.objectID == 0) break;
    // With equal times the car in the earlier slot stays the fastest.
    if (c.bestLapTime != 0 && (!best || c.bestLapTime < best->bestLapTime)) best = &c;
  }
  if (!best) return;
  fastestLap = best->bestLapNumber;
  const RCar *car = SceneCarOf(best->objectID);
  // Stored as the car's index, not its objectID, and -1 when the car is not in the scene.
  fastestCar = car ? car->index : -1;
}

void RRaceStatus::BumpLap(RCar *car) {
  // No crossing is stored, so the start time of the new lap is 0 unless its row was written
  // before.
  if (RRaceStatusCar *sc = FindCar(car)) sc->lap++;
}

// --- Queries ---------------------------------------------------------------

int RRaceStatus::GetTimeLineIndex(const RCar *car) const {
  const RRaceStatusCar *sc = FindCar(car);
  return sc ? int(sc->nextTimeLine) : 0;
}

int RRaceStatus::GetLapStartTime(const RCar *car, int lap) const {
  if (lap < 0) {
    qerr("RRaceStatus:GetLapStartTime() called with lap<0");
    return 0;
  }
  const RRaceStatusCar *sc = FindCar(car);
  return sc && IsRow(lap) ? sc->times[lap][0] : 0;
}

int RRaceStatus::GetLapTime(const RCar *car, int lap) const {
  const RRaceStatusCar *sc = FindCar(car);
  return sc ? sc->GetLapTimeRaw(lap) : 0;
}

float RRaceStatus::GetVelocity(const RCar *car, int lap, int timeLine) const {
  if (lap < 0) {
    qerr("RRaceStatus:GetVelocity() lap<0");
    return 0;
  }
  const RRaceStatusCar *sc = FindCar(car);
  if (!sc || !IsRow(lap) || timeLine < 0 || timeLine >= RRaceStatusCar::MAX_TIMELINES) return 0;
  return sc->speeds[lap][timeLine];
}

int RRaceStatus::GetCurrentLapTime(const RCar *car) const {
  const RRaceStatusCar *sc = FindCar(car);
  if (!sc) return 0;
  const int lap = sc->lap;
  if (!IsRow(lap)) return 0;
  // Past the finish of a point-to-point run, until the next start: the run
  // just driven stays on show.
  if (IsPointToPoint() && sc->nextTimeLine == 0) return sc->GetLapTimeRaw(lap);
  const int t = Elapsed(sc->times[lap][0], ServerTime());
  // The stored start can lie slightly ahead of the server time as seen here: a start at 50000 read
  // at 49980 gives -20, shown as 0.
  return t < 0 ? 0 : t;
}

int RRaceStatus::GetLastSplitTime(const RCar *car) const {
  const RRaceStatusCar *sc = FindCar(car);
  const int count = GetTimeLineCount();
  if (!sc || count <= 0) return 0;
  const int lap = sc->lap;
  // A negative value turns into a very large one and fails the range test below.
  const unsigned next = unsigned(int(sc->nextTimeLine));
  if (!IsRow(lap) || next > RRaceStatusCar::MAX_TIMELINES) return 0;
  // Next 0 means the last timeline was just crossed. Next 1 means the start was, so the split is
  // the whole previous lap. Next 3 gives the time from the start to timeline 2.
  if (next == 0) return Elapsed(sc->times[lap][0], sc->times[lap][count - 1]);
  if (next == 1) return lap < 1 ? 0 : sc->GetLapTimeRaw(lap - 1);
  return Elapsed(sc->times[lap][0], sc->times[lap][next - 1]);
}

// Returns milliseconds when both cars are in the same lap, otherwise a difference in laps: front
// in lap 5 and rear in lap 3 give -2. 0 also stands for a missing car or one that has not started.
// rearHasCrossed adds the lap that the rear car's slot has not counted yet.
int RRaceStatus::GetGapByLap(const RCar *front, const RCar *rear, bool rearHasCrossed) const {
  if (!front || !rear) return 0;
  qmsg("RRaceStatus:GetGapByLap(n1 %d, n2 %d)\n", front->index, rear->index);
  const RRaceStatusCar *f = FindCar(front), *r = FindCar(rear);
  if (!f || !r) return 0;
  const int frontLap = f->lap, rearLap = r->lap + (rearHasCrossed ? 1 : 0);
  qmsg("front lap %d, rear lap %d\n", frontLap, rearLap);
  if (frontLap == -1 || rearLap == -1) return 0;
  if (frontLap == rearLap) {
    if (!IsRow(frontLap)) return 0;
    const int t = Elapsed(f->times[frontLap][0], r->times[rearLap][0]);
    qmsg("  same lap -> t %d\n", t);
    return t;
  }
  const int diff = rearLap - frontLap;
  qmsg("  not same lap - current lap diff %d\n", diff);
  return diff;
}

namespace {

// ms the later car crossed the last timeline it crossed (in its lap) after
// the earlier car crossed the same timeline in the same lap; 0 when either
// crossing is unknown.
int GapAt(const RRaceStatusCar *later, const RRaceStatusCar *earlier, int count) {
  if (!later || !earlier || count <= 0) return 0;
  const int lap = later->lap;
  const unsigned next = unsigned(int(later->nextTimeLine));
  if (!IsRow(lap) || next > RRaceStatusCar::MAX_TIMELINES) return 0;
  // Steps back to the timeline just crossed; with 4 timelines, next 0 gives 3 and next 2 gives 1.
  const int k = next == 0 ? count - 1 : int(next) - 1;
  if (k >= RRaceStatusCar::MAX_TIMELINES) return 0;
  const int mine = later->times[lap][k], theirs = earlier->times[lap][k];
  return mine && theirs ? Elapsed(theirs, mine) : 0;
}

} // namespace

int RRaceStatus::GetGapAhead(const RCar *car, const RCar *ahead) const {
  return GapAt(FindCar(car), FindCar(ahead), GetTimeLineCount());
}

int RRaceStatus::GetGapFollowing(const RCar *car, const RCar *following) const {
  // The same measure with the roles swapped: the following car is the later one, so its last
  // timeline is the one compared.
  return GapAt(FindCar(following), FindCar(car), GetTimeLineCount());
}

float RRaceStatus::GetTimeLineDistance(const RCar *car) const {
  const RRaceStatusCar *sc = FindCar(car);
  if (!sc) return 0;
  const int lap = sc->lap;
  // Lap 0 has no completed lap before it and gives 0. From lap 1 on, the answer is the distance
  // stored when the current lap began, so the part driven since then does not count.
  if (lap <= 0 || !IsRow(lap)) return 0;
  qmsg("  sc->timeLineDistance %f\n", double(sc->distances[lap][0]));
  qmsg("  sc->timeLineDistance lap0 %f, lap1 %f\n", double(sc->distances[0][0]),
       double(sc->distances[1][0]));
  return sc->distances[lap][0];
}
