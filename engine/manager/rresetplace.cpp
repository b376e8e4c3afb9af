/*
 * Works on plain distances round a closed lap: Find settles a first spot, then backs it off behind
 * whichever car is too near and rescans from the start.
 */
#include "engine/manager/rresetplace.h"

#include "engine/core/rcontext.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <cmath>

float RResetPlace::Separation() {
  static float separation = -1;
  if (separation < 0) separation = std::fabs(RCTX->info->GetFloat("assist.reset_distance", 10));
  return separation;
}

float RResetPlace::Find(float carDistance, float segmentLength, float distance, bool keepPlace,
                        float trackLength, const float *others, int otherCount, float separation) {
  float d = distance;
  if (d < 0) {
    d = carDistance;
    if (!keepPlace) {
      d += std::max(20.0f, segmentLength + 1);
      if (d > trackLength) d -= trackLength;
    }
  }
  // Each move may land on another car; the count bounds the search.
  int n = otherCount + 1;
  for (int i = 0; i < otherCount;) {
    float e = others[i];
    if (e > trackLength) e -= trackLength;
    if (std::fabs(d - e) < separation || std::fabs(d + trackLength - e) < separation ||
        std::fabs(d - (e + trackLength)) < separation) {
      // On a 1000 m track with separation 10 and a car at 5, d becomes -5.1 and wraps to 994.9,
      // which is 10.1 m away across the line.
      d = e - (separation + 0.1f);
      if (d < 0) d += trackLength;
      if (--n < 0) break;
      i = 0;
      continue;
    }
    i++;
  }
  return d;
}
