// Frameports (a screen rectangle and the director that picks its camera) and
// the rails and directors of a scene.
#pragma once

#include "vendax/image/qrect.h"

#include <vector>

class DDirector;
class DRail;

class DViewport {
public:
  void SetDirector(DDirector *d) { director = d; }

  DDirector *director = nullptr; // not owned
  QRect rect;
};

class DCameraManager {
public:
  DCameraManager() = default;
  ~DCameraManager();
  DCameraManager(const DCameraManager &) = delete;
  DCameraManager &operator=(const DCameraManager &) = delete;

  DViewport *AddViewport(const QRect &rect);
  // The manager lists the rails and directors it makes; their users delete them.
  DRail *AddRail();
  DDirector *AddDirector();

  std::vector<DRail *> rails;
  std::vector<DDirector *> directors;
  std::vector<DViewport *> viewports; // owned
};
