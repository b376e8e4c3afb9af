// What a car gets from the parts above it as it is made, loaded, stepped and
// deleted: its AI driver and its route over the traffic waypoints (the car
// owns both), its dashboards (made from its views.ini tree, stepped in its
// step, deleted with it), the movable parts of its body (the track's loader;
// body ids counted from idBase) and the scripts of its folder (loaded at the
// end of its load; when its parts go, with carDeleted the car itself, what
// scripts hold of them reads as null). The manager installs its own at Init
// (RContext::Install); without it RNoCarMakers gives a car none of them.
#pragma once

class QInfo;
class RCar;
class RMovablePart;
class RRobotBase;
class RRouteBase;
class RViews;

class RCarMakers {
public:
  virtual ~RCarMakers() = default;
  virtual RRobotBase *MakeRobot(RCar *car) = 0;
  virtual RRouteBase *MakeRoute(RCar *car) = 0;
  virtual RViews *LoadViews(RCar *car, QInfo *views) = 0;
  virtual void StepViews(RViews *views, float dt) = 0;
  virtual void DeleteViews(RViews *views) = 0;
  virtual RMovablePart *LoadMovablePart(const char *path, QInfo *info, int idBase, RCar *car) = 0;
  virtual void LoadScripts(RCar *car) = 0;
  virtual void PartsGone(RCar *car, bool carDeleted) = 0;
};

class RNoCarMakers : public RCarMakers {
public:
  RRobotBase *MakeRobot(RCar *) override { return nullptr; }
  RRouteBase *MakeRoute(RCar *) override { return nullptr; }
  RViews *LoadViews(RCar *, QInfo *) override { return nullptr; }
  void StepViews(RViews *, float) override {}
  void DeleteViews(RViews *) override {}
  RMovablePart *LoadMovablePart(const char *, QInfo *, int, RCar *) override { return nullptr; }
  void LoadScripts(RCar *) override {}
  void PartsGone(RCar *, bool) override {}
};
