/*
 * Blanks a race result and merges another into it; Add leaves laps and the texts untouched.
 */
#include "engine/car/rresultrecord.h"

void RResultRecord::Clear() {
  cid = car = track = competition_id = racedate = racetime = extra = ghostfile = "";
  distance = bestlap = time_driven = laps = penalty = heat = level = 0;
  rank_type = RANK_DISTANCE;
}

void RResultRecord::Add(const RResultRecord &other) {
  distance += other.distance;
  time_driven += other.time_driven;
  penalty += other.penalty;
  // Zero means unset: 0 merged with 92000 becomes 92000, and a later 91000 replaces it.
  if (other.bestlap > 0 && (bestlap == 0 || other.bestlap < bestlap)) bestlap = other.bestlap;
}
