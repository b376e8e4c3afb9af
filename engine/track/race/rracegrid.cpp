// The grid (which car starts where, and whose it is), the places by race
// distance recomputed every frame, and the live standings placed at each
// finish crossing.
#include "engine/track/race/rrace.h"

#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rsteplock.h"
#include "engine/core/vkreport.h"
#include "engine/track/race/rracestatus.h"
#include "vendax/core/log.h"

#include <cstdio>
#include <cstring>

namespace {

// Object IDs are looked up by a scan because a car's scene index changes when cars are removed.
// Gives nullptr when no car in the scene has the ID.
RCar *SceneCarByObjectID(int objectID) {
  const int n = RCTX->GetCarCount();
  for (int i = 0; i < n; i++) {
    RCar *car = RCTX->GetCar(i);
    if (car && car->objectID == objectID) return car;
  }
  return nullptr;
}

bool IsGridPosition(int i) { return i >= 0 && i < RRace::MAX_CARS; }

} // namespace

// The wanted position wins if it exists and is free; otherwise the lowest free one is taken. An
// out-of-range wish, such as -1, simply means any position. A full grid gives -1, which
// SetGridPosition refuses.
int RRace::FindEmptyGridPosition(int wanted) {
  if (IsGridPosition(wanted) && entries_[wanted].carIndex == -1) return wanted;
  for (int i = 0; i < MAX_CARS; i++)
    if (entries_[i].carIndex == -1) return i;
  vkWarning("RRace:FindEmptyGridPosition(); can't find empty spot!");
  return -1;
}

// Overwrites whatever the position held, so a caller that must not displace a car asks
// FindEmptyGridPosition first.
void RRace::SetGridPosition(int i, int carIndex, int objectID) {
  // A position from the network is checked here: the table has 50.
  if (!IsGridPosition(i)) {
    vkWarning("RRace:SetGridPosition(%d); no such grid position", i);
    return;
  }
  entries_[i].carIndex = carIndex;
  entries_[i].objectID = objectID;
}

// A carIndex of -1 alone marks a position as free.
void RRace::FreeGridPosition(int i) {
  if (IsGridPosition(i)) entries_[i].carIndex = -1;
}

// Matches on the scene index, not on the object ID, so the result holds only while carIndex
// follows the scene's numbering.
int RRace::FindGridPosition(RCar *car) const {
  if (!car) return -1;
  for (int i = 0; i < MAX_CARS; i++)
    if (entries_[i].carIndex == car->index) return i;
  return -1;
}

int RRace::FindGridPositionByObjectID(int objectID) const {
  for (int i = 0; i < MAX_CARS; i++)
    if (entries_[i].objectID == objectID) return i;
  return -1;
}

// Gives the client's lowest position; a client with several cars has more of them, which
// NoofPositionsUsedForClient counts.
int RRace::FindGridPositionOfClient(int clientID) const {
  for (int i = 0; i < MAX_CARS; i++) {
    RCar *car = GetCarAtGridPosition(i);
    if (car && car->ownerClient == clientID) return i;
  }
  return -1;
}

// The index is also checked against the current car count, so an entry that points past the end of
// the scene gives nullptr.
RCar *RRace::GetCarAtGridPosition(int i) const {
  if (!IsGridPosition(i) || entries_[i].carIndex < 0) return nullptr;
  const int index = entries_[i].carIndex;
  return index < RCTX->GetCarCount() ? RCTX->GetCar(index) : nullptr;
}

// Counts cars that are in the scene and on the grid; a position whose car can't be found is not
// counted.
int RRace::NoofPositionsUsedForClient(int clientID, bool countResults) const {
  if (countResults) {
    vkError("NoofPositionsUsedForClient (countRes=true) NYI!");
    return 0;
  }
  int n = 0;
  for (int i = 0; i < MAX_CARS; i++) {
    RCar *car = GetCarAtGridPosition(i);
    if (car && car->ownerClient == clientID) n++;
  }
  return n;
}

void RRace::OnCarRemoved(RCar *car) {
  if (!car) return;
  for (Entry &e : entries_)
    if (e.carIndex >= car->index) e.carIndex--;
  // A removed car may have been the first in the order: recompute it now.
  SortPositions();
}

void RRace::SendRemoveCar(RCar *car) { Link().SendRemoveCar(car); }

void RRace::DbgPrintGrid(const char *text) const {
  RCTX->ConsolePrint("Race grid (%s)\n", text);
  for (int i = 0; i < 3; i++)
    RCTX->ConsolePrint("  %d: carIndex %d, objectID %d\n", i, entries_[i].carIndex,
                       entries_[i].objectID);
}

// Rebuilds the grid from nextGrid_, where slot i names the object ID that is to start at position
// i. The new order is built in a separate table because entries_ is still being read: when two
// cars swap places, writing in place would overwrite the second car's entry before it was copied.
void RRace::ShuffleGrid() {
  Entry fresh[MAX_CARS];
  ClearEntries(fresh);
  for (Entry &e : fresh) e.objectID = 0;
  const int n = RCTX->GetCarCount() < MAX_CARS ? RCTX->GetCarCount() : MAX_CARS;
  // Each ID needs at most 12 characters (a blank, a sign and ten digits), so 50 of them and the 12
  // of the heading make 612, which fits the 616 with the final zero.
  char line[16 + MAX_CARS * 12] = "ShuffleGrid:";
  size_t used = strlen(line);
  for (int i = 0; i < n; i++)
    used += size_t(snprintf(line + used, sizeof line - used, " %d", nextGrid_[i]));
  RCTX->ConsolePrint("%s\n", line);
  for (int i = 0; i < n; i++) {
    RCar *car = SceneCarByObjectID(nextGrid_[i]);
    if (!car) {
      vkError("Bad shuffle car=0\n");
      RCTX->ConsolePrint("** Bad shuffle car=0\n");
      continue;
    }
    const int j = FindGridPosition(car);
    RCTX->ConsolePrint("Car obj %d previously on gridpos %d, now on %d\n", car->objectID, j, i);
    if (j >= 0) {
      fresh[i] = entries_[j];
    } else {
      // A car without a grid position takes the new one as its own.
      fresh[i].carIndex = car->index;
      fresh[i].objectID = car->objectID;
    }
  }
  for (int i = 0; i < n; i++) entries_[i] = fresh[i];
}

// The flag is set even when no usable list comes with the call; nextGrid_ then keeps its former
// content. Lists longer than the grid are cut to MAX_CARS.
void RRace::SetNextGrid(const int *objectIDs, int count) {
  flags_ |= NEXT_GRID_KNOWN;
  if (!objectIDs || count < 0) return;
  if (count > MAX_CARS) count = MAX_CARS;
  for (int i = 0; i < count; i++) nextGrid_[i] = objectIDs[i];
}

// Orders the scene's cars by longDistance, farthest first, swapping distances and indices
// together. Distances 50, 80, 60 for cars 0, 1, 2 give the order 1, 2, 0. A car without telemetry
// counts as distance 0.
void RRace::SortPositions() {
  int n = RCTX->GetCarCount();
  if (n > MAX_CARS) n = MAX_CARS;
  float d[MAX_CARS];
  for (int i = 0; i < n; i++) {
    distanceOrder_[i] = i;
    RCar *car = RCTX->GetCar(i);
    d[i] = car && car->telemetry ? car->telemetry->longDistance : 0;
  }
  // Equal distances keep the lower scene index first.
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++)
      if (d[i] < d[j]) {
        const float td = d[i];
        d[i] = d[j];
        d[j] = td;
        const int to = distanceOrder_[i];
        distanceOrder_[i] = distanceOrder_[j];
        distanceOrder_[j] = to;
      }
  for (int k = 0; k < n; k++) {
    // place and distance are stored under the car's scene index, while carIndex and objectID in
    // the same table go by grid position. The two halves of an entry can therefore belong to
    // different cars.
    entries_[distanceOrder_[k]].place = k;
    entries_[distanceOrder_[k]].distance = d[k];
  }
  // The order ends after the last car.
  for (int k = n; k < MAX_CARS; k++) distanceOrder_[k] = -1;
}

// The search starts at 1 because the leader has no car ahead; the leader and a car not in the
// order both give nullptr. The answer is as fresh as the last SortPositions.
RCar *RRace::GetCarAhead(RCar *car) const {
  if (!car) return nullptr;
  for (int k = 1; k < MAX_CARS && distanceOrder_[k] != -1; k++)
    if (distanceOrder_[k] == car->index) return RCTX->GetCar(distanceOrder_[k - 1]);
  return nullptr;
}

// The -1 after the last car is what tells that nobody follows.
RCar *RRace::GetCarFollowing(RCar *car) const {
  if (!car) return nullptr;
  for (int k = 0; k + 1 < MAX_CARS && distanceOrder_[k] != -1; k++)
    if (distanceOrder_[k] == car->index)
      return distanceOrder_[k + 1] == -1 ? nullptr : RCTX->GetCar(distanceOrder_[k + 1]);
  return nullptr;
}

// The standings change on the frame's side and are read by the step (the
// live timing): every change is made under the step lock, so a step never
// sees half of one.
void RRace::ResetStandings() {
  // UpdateResultsOnSF calls this with the lock already held, so the lock has to allow nesting on
  // one thread.
  RStepLock lock;
  standings_ = {};
  const int n = RCTX->GetCarCount() < MAX_CARS ? RCTX->GetCarCount() : MAX_CARS;
  for (int i = 0; i < n; i++)
    if (RCar *car = RCTX->GetCar(i)) standings_.ids[i] = car->objectID;
}

// Moves one car to its new place in the standings. It finds the car's old slot e, works out the
// new slot h and gap g, shifts the entries between them and writes the car at h. The leader is
// taken from distanceOrder_, so SortPositions must have run before.
void RRace::UpdateResultsOnSF(RCar *car, int time) {
  if (!car) return;
  qmsg("\n");
  qmsg("UpdateLapResultsOnFinish car %d t %d\n", car->objectID, time);
  const int n = RCTX->GetCarCount() < MAX_CARS ? RCTX->GetCarCount() : MAX_CARS;
  RStepLock lock;
  // A car missing from the table makes the next attempt refill it: clearing ids[0] below is the
  // mark for that. A car that isn't among the scene's first MAX_CARS is still missing then, and
  // the loop ends in the error.
  for (int attempt = 0; attempt < 3; attempt++) {
    if (standings_.ids[0] == 0) {
      ResetStandings();
      DumpStandings("First S/F crossing - filled struct");
    }
    int e = -1;
    for (int i = 0; i < n; i++)
      if (standings_.ids[i] == car->objectID) {
        e = i;
        break;
      }
    if (e < 0) {
      qmsg("UpdateResultsOnSF; car not found?!\n");
      standings_.ids[0] = 0;
      continue;
    }
    qmsg("Standings (first 3): %d, %d, %d\n", distanceOrder_[0], distanceOrder_[1],
         distanceOrder_[2]);
    qmsg("  car index %d\n", car->index);
    int h, g;
    // The leader by race distance opens a new round: the other entries lose their crossed mark,
    // and its own gap is 0 by definition.
    if (car->index == distanceOrder_[0]) {
      qmsg("POLE car crosses SF\n");
      for (int i = 1; i < n; i++) standings_.crossed[i] = 0;
      h = 0;
      g = 0;
    } else {
      RCar *leader = SceneCarByObjectID(standings_.ids[0]);
      g = leader ? raceStatus_->GetGapByLap(leader, car, true) : 0;
      qmsg("Non-pole car crosses SF, gap %d\n", g);
      // Last place is the default, kept when no entry has to come after this car.
      h = n - 1;
      for (int i = 1; i < n; i++) {
        const int there = standings_.gaps[i];
        // The car's own old entry is no place to compare with.
        if (there == 0 || i == e) continue;
        // Positive gaps come first in rising order, then negative ones falling from -1. A car with
        // gap 1500 goes before 2000 and before -1; one with gap -1 goes before -2 but not before
        // 2000.
        const bool before = g > 0 ? (there < 0 || there > g) : (g < 0 && there < 0 && there < g);
        if (before) {
          // The car goes before that entry; coming from above it, the
          // entries in between move up one and that entry with them.
          h = i > e ? i - 1 : i;
          break;
        }
      }
    }
    qmsg("Shift from %d to %d\n", e, h);
    // Moving up: with IDs 10, 20, 30, 40 and car 40 going from 3 to 1, entries 1 and 2 slide down
    // and the result is 10, 40, 20, 30. The ranges overlap, hence memmove, and the three arrays
    // must shift alike or gaps and marks end up with the wrong car.
    if (h < e) {
      memmove(&standings_.ids[h + 1], &standings_.ids[h], sizeof(int32_t) * size_t(e - h));
      memmove(&standings_.crossed[h + 1], &standings_.crossed[h], sizeof(int32_t) * size_t(e - h));
      memmove(&standings_.gaps[h + 1], &standings_.gaps[h], sizeof(int32_t) * size_t(e - h));
    } else if (h > e) {
      // Moving down: from 1 to 2 in the same list, only 30 slides up, giving 10, 30, 20, 40.
      memmove(&standings_.ids[e], &standings_.ids[e + 1], sizeof(int32_t) * size_t(h - e));
      memmove(&standings_.crossed[e], &standings_.crossed[e + 1], sizeof(int32_t) * size_t(h - e));
      memmove(&standings_.gaps[e], &standings_.gaps[e + 1], sizeof(int32_t) * size_t(h - e));
    }
    standings_.crossed[h] |= 1;
    standings_.ids[h] = car->objectID;
    standings_.gaps[h] = g;
    DumpStandings("SF line crossed");
    return;
  }
  vkError("UpdateResultsOnSF; car not found after 3 retries?!");
}

// A star marks an entry whose car has not crossed since its mark was last cleared, and -1 laps a
// car the race status doesn't know.
void RRace::DumpStandings(const char *text) const {
  qmsg("LapResults [%s]\n", text);
  for (int i = 0; i < MAX_CARS; i++) {
    RCar *car = standings_.ids[i] ? SceneCarByObjectID(standings_.ids[i]) : nullptr;
    if (!car) continue;
    const RRaceStatusCar *slot = raceStatus_->FindCar(car);
    const char *driver = car->nameText.IsEmpty() ? "<no_driver>" : car->nameText.GetCString();
    qmsg("  %cP%d: carID %d, gap %d => drv %s, %d laps\n", (standings_.crossed[i] & 1) ? ' ' : '*',
         i + 1, standings_.ids[i], standings_.gaps[i], driver, slot ? int(slot->lap) : -1);
  }
}
