// What the parts below the network ask of it: a car's state to the peers
// (from the step, perhaps on the "Physics" thread), two colliding cars'
// velocities, a race event to the server, the server clock's offset to this
// machine, and the local car's result to the statistics service. The manager installs its own at Init
// (RContext::Install); without it RNoNetworkView sends nothing and the
// offset is 0, as on the server.
#pragma once

class RCar;
class REvent;
class RResultRecord;

class RNetworkView {
public:
  virtual ~RNetworkView() = default;
  virtual void SendCarState(RCar *car) = 0;
  virtual void SendCollisionVelocities(RCar *a, RCar *b) = 0;
  virtual void SendRaceEvent(const REvent *event) = 0;
  virtual int ServerClockOffset() = 0; // ms; 0 on the server
  // In the background; later requests go in the foreground again.
  virtual void SendRaceResult(const RResultRecord &result) = 0;
};

class RNoNetworkView : public RNetworkView {
public:
  void SendCarState(RCar *) override {}
  void SendCollisionVelocities(RCar *, RCar *) override {}
  void SendRaceEvent(const REvent *) override {}
  int ServerClockOffset() override { return 0; }
  void SendRaceResult(const RResultRecord &) override {}
};
