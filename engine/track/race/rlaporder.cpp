#include "engine/track/race/rlaporder.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the one-by-one search starts: nothing farther is ever found.
constexpr float FARTHEST = 9999;

} // namespace

void RLapOrder::Add(bool measured, bool seen, float lapDistance, float lapLength) {
  if (count_ >= MAX_CARS) return;
  measured_[count_] = measured;
  seen_[count_] = seen;
  at_[count_] = lapDistance;
  lapLength_[count_] = lapLength;
  count_++;
}

void RLapOrder::Sort() {
  sorted_ = 0;
  for (int i = 0; i < count_; i++)
    if (measured_[i] && seen_[i] && std::isfinite(at_[i])) order_[sorted_++] = i;
  std::sort(order_.begin(), order_.begin() + sorted_,
            [this](int a, int b) { return at_[a] < at_[b] || (at_[a] == at_[b] && a < b); });
  unsorted_ = All();
  for (int k = 0; k < sorted_; k++) {
    sortedAt_[k] = at_[order_[k]];
    unsorted_ &= ~(uint64_t(1) << order_[k]);
  }
}

// Within a piece the distance never falls as the lap distance grows: the
// nearest car ahead is the first with d > 0, the nearest following the last
// with d < 0, each with the equally near cars next to it.
void RLapOrder::FindInPiece(Piece piece, float from, float lapLength, Pick *ahead,
                            Pick *following) const {
  const auto distance = [&](int k) { return DistanceTo(k, from, lapLength); };
  int lo = piece.begin, hi = piece.end;
  while (lo < hi) { // the first k with d > 0
    const int mid = (lo + hi) / 2;
    if (distance(mid) <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < piece.end) {
    const float d = distance(lo);
    int index = order_[lo];
    for (int k = lo + 1; k < piece.end && distance(k) == d; k++) index = std::min(index, order_[k]);
    if (d < ahead->d || (d == ahead->d && index < ahead->index)) *ahead = {d, index};
  }
  hi = lo;
  lo = piece.begin;
  while (lo < hi) { // the first k with d >= 0
    const int mid = (lo + hi) / 2;
    if (distance(mid) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo > piece.begin) {
    const float d = distance(lo - 1);
    int index = order_[lo - 1];
    for (int k = lo - 2; k >= piece.begin && distance(k) == d; k--)
      index = std::min(index, order_[k]);
    if (d > following->d || (d == following->d && index < following->index))
      *following = {d, index};
  }
}

int RLapOrder::WrappedCount(float from, float lapLength) const {
  int wrapped = 0, hi = sorted_;
  while (wrapped < hi) {
    const int mid = (wrapped + hi) / 2;
    if (Wraps(from, sortedAt_[mid], lapLength))
      wrapped = mid + 1;
    else
      hi = mid;
  }
  return wrapped;
}

void RLapOrder::FindAround(int i, float range, int *ahead, int *following) const {
  *ahead = *following = -1;
  if (i < 0 || i >= count_ || !measured_[i]) return;
  const float from = at_[i], lapLength = lapLength_[i];
  if (!std::isfinite(from) || !std::isfinite(lapLength) || !(lapLength > 0)) {
    FindByScan(i, range, ahead, following);
    return;
  }
  // The cars far enough behind to be wrapped onto the lap ahead come first
  // in the order: two pieces, each in order of distance.
  const int wrapped = WrappedCount(from, lapLength);
  Pick nearestAhead{FARTHEST, -1}, nearestFollowing{-FARTHEST, -1};
  FindInPiece({0, wrapped}, from, lapLength, &nearestAhead, &nearestFollowing);
  FindInPiece({wrapped, sorted_}, from, lapLength, &nearestAhead, &nearestFollowing);
  if (nearestAhead.d < range) *ahead = nearestAhead.index;
  if (nearestFollowing.d > -range) *following = nearestFollowing.index;
}

// Within a piece d never falls: the cars in range are one run of it.
uint64_t RLapOrder::WithinPiece(Piece piece, float from, float lapLength, float behind,
                                float ahead) const {
  int lo = piece.begin, hi = piece.end;
  while (lo < hi) { // the first k with d >= behind
    const int mid = (lo + hi) / 2;
    if (DistanceTo(mid, from, lapLength) < behind)
      lo = mid + 1;
    else
      hi = mid;
  }
  uint64_t cars = 0;
  for (int k = lo; k < piece.end && DistanceTo(k, from, lapLength) <= ahead; k++)
    cars |= uint64_t(1) << order_[k];
  return cars;
}

uint64_t RLapOrder::Within(int i, float behind, float ahead) const {
  if (i < 0 || i >= count_ || !measured_[i]) return All();
  const float from = at_[i], lapLength = lapLength_[i];
  if (!std::isfinite(from) || !std::isfinite(lapLength) || !(lapLength > 0) ||
      !std::isfinite(behind) || !std::isfinite(ahead))
    return All();
  const int wrapped = WrappedCount(from, lapLength);
  return unsorted_ | WithinPiece({0, wrapped}, from, lapLength, behind, ahead) |
         WithinPiece({wrapped, sorted_}, from, lapLength, behind, ahead);
}

// Places the order can't hold (not finite, or no lap to wrap on): every
// other car, one by one.
void RLapOrder::FindByScan(int i, float range, int *ahead, int *following) const {
  float nearestAhead = FARTHEST, nearestFollowing = -FARTHEST;
  for (int j = 0; j < count_; j++) {
    if (j == i || !seen_[j] || !measured_[j]) continue;
    const float d = Distance(at_[i], at_[j], lapLength_[i]);
    if (d > 0 && d < range && d < nearestAhead) {
      nearestAhead = d;
      *ahead = j;
    } else if (d < 0 && d > -range && d > nearestFollowing) {
      nearestFollowing = d;
      *following = j;
    }
  }
}
