// Where a car is put back on the track (RManager::ResetCar), in metres of
// track distance along the spline lines: ahead of where it stands, or where
// it stands, and clear of every other car by the separation.
#pragma once

struct RResetPlace {
  // The absolute value of assist.reset_distance (default 10), read once in
  // a run, on the first call.
  static float Separation();

  // distance >= 0 is used as it is. Below 0: with keepPlace the car's own
  // distance; otherwise that plus the larger of 20 and segmentLength + 1,
  // wrapped once past the track length. Then, while another car (others, in
  // the scene's table order) is nearer than separation, also across the
  // start line, the place moves to separation + 0.1 behind it and the scan
  // starts again, at most once for every car of the scene.
  static float Find(float carDistance, float segmentLength, float distance, bool keepPlace,
                    float trackLength, const float *others, int otherCount, float separation);
};
