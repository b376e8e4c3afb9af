/*
 * Creates viewports, rails and directors and lists them in order of creation; the destructor
 * deletes the viewports alone, so pointers from AddViewport die with the manager.
 */
#include "kzm/camera/dcameramanager.h"

#include "kzm/camera/ddirector.h"
#include "kzm/camera/drail.h"

DCameraManager::~DCameraManager() {
  for (DViewport *v : viewports) delete v;
}

DViewport *DCameraManager::AddViewport(const QRect &rect) {
  auto *v = new DViewport;
  v->rect = rect;
  viewports.push_back(v);
  return v;
}

DRail *DCameraManager::AddRail() {
  auto *r = new DRail;
  rails.push_back(r);
  return r;
}

DDirector *DCameraManager::AddDirector() {
  auto *d = new DDirector;
  directors.push_back(d);
  return d;
}
