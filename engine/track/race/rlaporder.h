// The field in its order along the lap, made once a step from the cars' lap
// distances: every car's nearest car ahead and following then costs two
// binary searches instead of a look at every other car.
//
// The distance is the race's (RRace::GetTrackDistance): b's lap distance
// minus a's, plus a's lap length when that is below minus half of it. The
// answers are those of asking every other car in table order with that
// distance: the same float arithmetic, and among equally near cars the
// lower index.
#pragma once

#include <array>
#include <cstdint>

class RLapOrder {
public:
  enum { MAX_CARS = 50 };
  static_assert(MAX_CARS <= 64, "a set of cars is a 64-bit mask");

  // The signed distance along the track from a car at `from` to one at `to`.
  static float Distance(float from, float to, float lapLength) {
    const float d = to - from;
    return d < -lapLength / 2 ? d + lapLength : d;
  }
  static bool Wraps(float from, float to, float lapLength) { return to - from < -lapLength / 2; }

  void Clear() {
    count_ = sorted_ = 0;
    unsorted_ = 0;
  }
  // The next car (index = the number added before it). An unmeasured car
  // (no telemetry) is at distance 0 from every car; a car that isn't
  // `seen` (hidden) is never found, though it finds others.
  void Add(bool measured, bool seen, float lapDistance, float lapLength);
  void Sort(); // after the last Add
  int GetCount() const { return count_; }

  // Car i's nearest car ahead (0 < d < range) and following (-range < d < 0);
  // -1 where there is none.
  void FindAround(int i, float range, int *ahead, int *following) const;
  // The cars (bit j for car j) at behind <= d <= ahead from car i, i itself
  // when 0 is in range; with them every car the order doesn't place
  // (unmeasured, unseen, not finite), and every car when i has no place on
  // a lap. A superset of what asking each car finds, never less.
  uint64_t Within(int i, float behind, float ahead) const;

private:
  struct Pick {
    float d;
    int index; // -1: none
  };
  struct Piece {
    int begin, end; // of sorted_: d grows with the lap distance
  };
  float DistanceTo(int k, float from, float lapLength) const {
    return Distance(from, sortedAt_[k], lapLength);
  }
  void FindInPiece(Piece piece, float from, float lapLength, Pick *ahead, Pick *following) const;
  void FindByScan(int i, float range, int *ahead, int *following) const;
  // How many cars at the order's front lie far enough behind `from` to
  // count on the lap ahead.
  int WrappedCount(float from, float lapLength) const;
  uint64_t WithinPiece(Piece piece, float from, float lapLength, float behind, float ahead) const;
  uint64_t All() const { return count_ == 64 ? ~uint64_t(0) : (uint64_t(1) << count_) - 1; }

  std::array<float, MAX_CARS> at_{}, lapLength_{};
  std::array<bool, MAX_CARS> measured_{}, seen_{};
  std::array<int, MAX_CARS> order_{};      // the seen, measured cars at finite places
  std::array<float, MAX_CARS> sortedAt_{}; // their lap distances, ascending
  int count_ = 0, sorted_ = 0;
  uint64_t unsorted_ = 0; // the cars the order can't place
};
