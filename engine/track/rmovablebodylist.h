// The track's movable objects (barrels, cones, doors, animated models with
// bodies): a packed table that owns them, advances them by the simulated
// time since its last update, puts them back (twice, around a zero-length
// physics update, so moved bodies settle) and hands them console commands.
//
//   "reset"            every object reset
//   "<group> reset"    the objects of that group reset
//   "<group> <words>"  the words to every object of that group
#pragma once

#include "engine/track/ranimated.h"

#include <cstdint>

class RMovableBodyList {
public:
  enum { MAX_OBJECTS = 4000 };

  RMovableBodyList(); // its clock starts now
  ~RMovableBodyList();
  RMovableBodyList(const RMovableBodyList &) = delete;
  RMovableBodyList &operator=(const RMovableBodyList &) = delete;

  void Clear();
  bool Add(RAnimated *obj); // false when full: the caller keeps it
  int Find(const RAnimated *obj) const;
  int FindByName(const qstring &name) const;
  bool Replace(int index, RAnimated *obj);
  void RemoveAt(int index);
  void Remove(RAnimated *obj);
  void Update();         // every object by the simulated time since the last update
  void Reset(int group); // -1: all
  void Command(const char *text);
  void PaintDebug();
  int GetCount() const { return count; }
  RAnimated *Get(int index) const { return index >= 0 && index < count ? objects[index] : nullptr; }

  RAnimated *objects[MAX_OBJECTS] = {};
  int32_t count = 0;
  int32_t lastUpdateTime = 0, currentTime = 0, deltaTime = 0;

private:
  void ResetSelected(int group);
};
