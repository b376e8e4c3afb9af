// An ordered list of cameras that belong together (along a track, on a car).
// It points to the cameras; their owners delete them.
#pragma once

#include <cstddef>
#include <vector>

class DCamera;

class DRail {
public:
  bool AddCamera(DCamera *camera);
  // Room for count cameras, added without allocating.
  void Reserve(int count) { cameras_.reserve(size_t(count)); }
  // Null, with an error, outside 0..count-1.
  DCamera *GetCamera(int i) const;
  int GetCount() const { return int(cameras_.size()); }

private:
  std::vector<DCamera *> cameras_;
};
