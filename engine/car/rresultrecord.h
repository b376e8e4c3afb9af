// One race result: what a car reports at the end of a session and what the
// statistics service answers about a driver's races. A plain value record.
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>

class RResultRecord {
public:
  enum { RANK_DISTANCE = 1 }; // rank_type: 1 ranks by distance, anything else by time

  RResultRecord() { Clear(); }

  void Clear(); // texts empty, numbers 0, rank_type RANK_DISTANCE
  // Sums distance, driving time and penalty; keeps the better positive
  // best lap (0 is none).
  void Add(const RResultRecord &other);

  qstring cid;            // customer id
  qstring car;            // car name
  qstring track;          // track name
  qstring competition_id; // a number as text
  int32_t distance;       // whole metres
  int32_t bestlap;        // ms, 0 when none
  int32_t time_driven;    // ms
  int32_t laps;
  int32_t penalty; // ms, or metres when ranked by distance
  qstring racedate;
  qstring racetime;
  int32_t heat;
  int32_t level;
  int32_t rank_type;
  qstring extra; // neither sent nor filled
  qstring ghostfile;
};
