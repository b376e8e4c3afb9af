// What the multiplayer code needs of the parts above it (the manager, the
// race, the script manager, multiview): the manager installs its own when it
// makes the network (vkSetNetworkHooks) and takes it back at teardown. While
// none is installed the network does without: RNoNetworkHooks answers.
#pragma once

class DVector3;
class QNMessage;
class RCar;
class REvent;

class RNetworkHooks {
public:
  virtual ~RNetworkHooks() = default;
  virtual bool HasTrack() = 0;                          // the dispatcher runs only with a track
  virtual void BreakGame() = 0;                         // the server was lost; the game stops
  virtual void Profile(bool push) = 0;                  // the profiler's network section
  virtual void PaintFrame() = 0;                        // one frame while the connect waits
  virtual void ExecRemoteCommand(const char *line) = 0; // only the remote-safe commands run
  virtual void RaceEvent(const REvent *event) = 0;      // to the race status
  virtual void NextGrid(const int *objectIDs, int count) = 0; // count -1: only the flag
  // The shared script variables into a message (false: nothing to send) and
  // out of one.
  virtual bool PackSharedVariables(QNMessage *message, bool onlyChanged) = 0;
  virtual void UnpackSharedVariables(QNMessage *message, bool isServer) = 0;
  virtual bool MultiviewSlavesReady() = 0; // true without multiview

  // What a granted car needs as it joins (RMessage::InNewCar).
  // The track's spline line i as its two edge points (false: no such line);
  // their count.
  virtual int TrackLineCount() = 0;
  virtual bool TrackLineEnds(int index, DVector3 *left, DVector3 *right) = 0;
  // The driver record of a grid slot takes the driver's name, the track,
  // the customer id and the car, and the car its name plate.
  virtual void BindDriver(int slot, RCar *car, const char *driverName, const char *customerID) = 0;
  // The scene's initial camera set again (camera.initial_mode).
  virtual void SetInitialCamera() = 0;
  // The manager loads its state file (false: not loaded).
  virtual bool LoadState() = 0;
  // A new car to the multiview slaves (only on a master); the race's grid
  // printed as a request is handled; the statistics log's join line; the
  // ghost car of a player's car, made and added when ghosts are on (null:
  // none made), which then goes to the slaves too.
  virtual void MultiviewSendNewCar(RCar *car) = 0;
  virtual void PrintGrid(const char *title) = 0;
  virtual void StatsJoin(RCar *car, const char *driverName) = 0;
  virtual RCar *MakeGhostCar(RCar *car) = 0;
};

// A network alone: no track, no multiview, nothing shared, nobody to tell.
class RNoNetworkHooks : public RNetworkHooks {
public:
  bool HasTrack() override { return false; }
  void BreakGame() override {}
  void Profile(bool) override {}
  void PaintFrame() override {}
  void ExecRemoteCommand(const char *) override {}
  void RaceEvent(const REvent *) override {}
  void NextGrid(const int *, int) override {}
  bool PackSharedVariables(QNMessage *, bool) override { return false; }
  void UnpackSharedVariables(QNMessage *, bool) override {}
  bool MultiviewSlavesReady() override { return true; }
  int TrackLineCount() override { return 0; }
  bool TrackLineEnds(int, DVector3 *, DVector3 *) override { return false; }
  void BindDriver(int, RCar *, const char *, const char *) override {}
  void SetInitialCamera() override {}
  bool LoadState() override { return false; }
  void MultiviewSendNewCar(RCar *) override {}
  void PrintGrid(const char *) override {}
  void StatsJoin(RCar *, const char *) override {}
  RCar *MakeGhostCar(RCar *) override { return nullptr; }
};

// Not owned; null: none. Answers what was installed before (null: none).
RNetworkHooks *vkSetNetworkHooks(RNetworkHooks *hooks);
RNetworkHooks &vkNetworkHooks(); // the installed one, or the "none" one
bool vkHasNetworkHooks();
