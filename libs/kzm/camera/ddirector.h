// A director keeps a list of rails and one current selection (rail, camera,
// index); its Step decides when to cut. Others read the selection directly.
#pragma once

#include <vector>

class DCamera;
class DRail;

class DDirector {
public:
  DDirector() = default;
  virtual ~DDirector() = default;
  virtual void Step(float dt) { (void)dt; }

  void AddRail(DRail *rail);
  // Activates the camera at index; an index outside the rail leaves no
  // current camera.
  void SelectCamera(DRail *rail, int index);

  std::vector<DRail *> rails; // not owned
  DRail *curRail = nullptr;
  DCamera *curCamera = nullptr;
  int curIndex = 0;

protected:
  // A random camera index of rail, never the current camera when rail is the
  // current rail and has another one to offer.
  int DrawIndex(const DRail *rail) const;
};

// Cuts to a random camera every interval seconds of accumulated dt.
class DDirectorSimple : public DDirector {
public:
  void SetInterval(float t) { timeLeft = interval = t; }
  void Step(float dt) override;

  float timeLeft = 1.0f;
  float interval = 1.0f;
};

// Keeps the current camera while it has a good shot; otherwise tries the
// cameras of one random rail, each at most once, until one has.
class DDirectorGoodShot : public DDirector {
public:
  void Step(float dt) override;
};
