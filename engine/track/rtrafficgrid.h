// The traffic grid: a directed graph of waypoints over the track's roads,
// each with a target speed and up to three outgoing links (forward, left,
// right), and the traffic cars the track wants with the waypoint each starts
// on. Traffic cars plan their routes over it (RRoute) and the AI's traffic
// mode drives along it. Loaded from and saved to the track folder's
// traffic.ini; separate from the track's own waypoints of special.ini.
//
// Indices are table positions: removing a waypoint renumbers the later ones
// and every link to them.
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>

class QInfo;
class RCar;

struct RTrafficWayPoint {
  enum : int32_t {
    CLOSED = 0x1, // never part of a random route
    STOP = 0x2,   // traffic slows to a halt here
  };
  float pos[3] = {0, 0, 0};
  float velocity = 0; // m/s
  int32_t forward = -1, left = -1, right = -1;
  int32_t reserved = 0; // neither loaded nor saved
  int32_t flags = 0;
};

struct RTrafficCar {
  qstring car; // the car's folder name
  int32_t waypoint = 0;
};

class RTrafficGrid {
public:
  enum { MAX_WAYPOINT = 5000, MAX_CAR = 20 };
  static constexpr float DEFAULT_VELOCITY = 20; // m/s, for a velocity of 0 in the file

  RTrafficGrid() = default;
  ~RTrafficGrid() = default;
  RTrafficGrid(const RTrafficGrid &) = delete;
  RTrafficGrid &operator=(const RTrafficGrid &) = delete;

  // The next free waypoint, counted in; null once MAX_WAYPOINT - 1 are used.
  RTrafficWayPoint *AddWayPoint();
  bool RemoveWayPoint(int32_t i);  // false outside 0..count-1
  bool Load(const char *fileName); // false (nothing changed) without the file
  bool Save(const char *fileName); // the waypoints only; always true
  void Save(QInfo *info) const;    // the same into a tree
  // Where the last Load's reading of its file went wrong; 0: it did not.
  int32_t GetProblemLine() const { return problemLine_; }

  // Puts scene car n one metre from waypoint w towards waypoint t (-1: w's
  // first link), facing t; an offset moves the point it faces from, so it
  // turns the car. False, with a console alert, for a bad car or waypoint.
  bool PlaceCarAtWayPoint(int32_t car, int32_t w, const float *offset, int32_t towards);
  bool PlaceCarAtWayPoint(int32_t car, int32_t w, int32_t towards) {
    return PlaceCarAtWayPoint(car, w, nullptr, towards);
  }
  bool WarpCarToWayPoint(int32_t car, int32_t w);
  // Every traffic car of the scene back on the start waypoint of its entry.
  void ResetCars();
  void AddCar(RCar *) {} // the network tells of a car it adds; nothing to do

  const RTrafficWayPoint *GetForwardWayPoint(const RTrafficWayPoint *wp) const;
  RTrafficWayPoint *GetWayPoint(int32_t i) { return &waypoints_[i]; }
  const RTrafficWayPoint *GetWayPoint(int32_t i) const { return &waypoints_[i]; }
  int32_t GetWayPointCount() const { return waypointCount_; }
  const RTrafficCar &GetCar(int32_t j) const { return cars_[j]; }
  int32_t GetCarCount() const { return carCount_; }
  int32_t GetSelected() const { return selected_; }
  void SetSelected(int32_t i) { selected_ = i; }
  // Debug: the waypoints with their numbers and speeds, their links, and
  // which link of the selected one is which.
  void Paint();

private:
  void PaintLabels() const;
  bool CheckWayPoint(int32_t w) const; // alerts when out of range

  RTrafficWayPoint waypoints_[MAX_WAYPOINT];
  int32_t waypointCount_ = 0;
  RTrafficCar cars_[MAX_CAR];
  int32_t carCount_ = 0;
  int32_t selected_ = -1;
  int32_t problemLine_ = 0;
};
