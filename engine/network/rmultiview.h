// Several machines showing one simulation on several screens: one master
// runs the race with the driver; up to 8 slaves each render another view of
// the master's world. The master streams camera, cars, ghost and weather
// (the state stream, rmultiviewstate.h), race settings, Start, Break and
// Quit, new and removed cars, shared script variables, particles and car
// damage; a slave asks for the cars it lacks, says when it is ready and
// sends its shared variables back. The link is a reliable-UDP server on the
// master and a client on each slave, on multiview.port.
//
//   RMultiview mv(info);          // constructor values, no sockets
//   mv.CreateSystem(root);        // the "multiview" parameters
//   mv.Create();                  // master: listening; slave: a client
//   mv.Connect();                 // a slave starts connecting
//   mv.Update();                  // once a frame, either role
//
// What it needs of the manager and the scene comes through RMultiviewHost
// (vkSetMultiviewHost). Main thread only; what a slave puts into the cars
// and the world it puts there under RStepLock.
//
// Index: settings, roles, master senders, batches, readiness
// (rmultiview.cpp); the master's receive step and the slave's side
// (rmultiviewlink.cpp); the state stream (rmultiviewstate.cpp); a slave's
// view (rmultiviewview.cpp).
#pragma once

#include "engine/network/rmultiviewstate.h"
#include "engine/network/rmultiviewtypes.h"
#include "kzm/camera/dcamera.h"
#include "kzm/camera/ddirector.h"
#include "vendax/core/qstring.h"

#include <cstdint>
#include <set>

class PSystem;
class QInfo;
class QNClient;
class QNMessage;
class QNServer;
class RCar;

// What multiview needs of the parts above it; the manager installs its own.
class RMultiviewHost {
public:
  virtual ~RMultiviewHost() = default;
  virtual int GameState() = 0; // 0 in the menu
  // Master: a slave said Ready; the session's server hears this machine's
  // status (its slaves' readiness among it).
  virtual void ClientStatus() = 0;
  // Master: what the state stream shows besides the cars (which come from
  // the scene): camera, time of day, exposure, focus, ghost, weather, race.
  virtual void CaptureWorld(RMultiviewState *state) = 0;
  // Slave: the same put into place; called under the step lock.
  virtual void ApplyWorld(const RMultiviewState &state) = 0;
  virtual const char *DriverName(RCar *car) = 0; // null: no driver record
  virtual RCar *GhostCar() = 0;                  // the scene's ghost car or null
  // Slave: the master's cars come and go; Start, Break and Quit (the type),
  // a script line, new race settings (already in the settings).
  virtual RCar *AddCar(int slot, bool ghost, const char *carDir, int objectID,
                       const char *driver) = 0;
  virtual void RemoveCar(RCar *car) = 0;
  virtual void Command(int type) = 0;
  virtual void RunScript(const char *line) = 0;
  virtual void RaceSettings() = 0;
  virtual void Particle(const char *emitter, const float *position, const float *vector1,
                        const float *vector2, int count) = 0;
  virtual void CarTexDamage(RCar *car, float amount, const float *point,
                            const float *direction) = 0;
};

// Not owned; null: none, and multiview then has no game, world, cars or
// commands above it.
void vkSetMultiviewHost(RMultiviewHost *host);
RMultiviewHost &vkMultiviewHost();
bool vkHasMultiviewHost();

class RMultiview {
public:
  enum { TRACK = 0x1, USE_TOD = 0x2, RENDER_MIRROR = 0x4, DOUBLE_MIRROR = 0x8, STEREO_TEST = 0x10 };
  enum { MAX_SLAVES = 8, PORT = 25010, BATCH_LIMIT = 1700, CAR_LIST_EVERY = 100 };
  enum { RACE_SETTINGS_REPEAT = 3, MAX_PARTS = 8 };
  // An Update takes at most this many messages (a master's HandleServer
  // between two Updates as many); a flood waits in the link.
  enum { MAX_MESSAGES_PER_FRAME = 256 };

  explicit RMultiview(QInfo *settings = nullptr); // the main settings; null reads defaults
  ~RMultiview();
  RMultiview(const RMultiview &) = delete;
  RMultiview &operator=(const RMultiview &) = delete;

  void CreateSystem(PSystem *parent);
  void DestroySystem();
  bool Create();
  void Connect();
  bool IsConnected() const;
  QNMessage *Receive();
  bool ReceiveText(char *text, int size);

  // Master.
  void SendStart();
  void SendBreak();
  void SendQuit();
  void SendScript(const char *line);
  void SendRaceSettings();
  void SendNewCar(RCar *car);
  void SendRemoveCar(RCar *car);
  void SendSharedVarStackListServer();
  void SendParticles();
  void SendCarTexDmg();
  void SendState();
  void SendCarList();
  void MakePacket_SendNewCar(RCar *car, QNMessage *message);
  void AddParticle(const char *emitter, const float *position, const float *vector1,
                   const float *vector2, int count);
  void AddCarTexDamage(int objectID, float amount, const float *point, const float *direction);
  QNMessage *HandleServer();
  bool AreAllSlavesReady();

  // Slave.
  void SendCarsRequest();
  void SendReady();
  void SendSharedVarStackListClient();
  // Everything the master sent since the last call, put into place.
  void HandleClient();

  // Once a frame: the master's receive step, state, car list and batches;
  // a slave's messages in. The shared variables go with the manager's.
  void Update();

  void SetSettings(QInfo *settings) { settings_ = settings; } // the manager's, once it has them
  bool IsMaster() const { return server_ != nullptr; }
  bool IsSlave() const { return client_ != nullptr; }
  int GetSlaveCount() const;
  int GetPort() const; // the master's bound port, else the port a slave connects to
  uint32_t GetFlags() const { return flags_; }
  const char *GetMasterHost() const { return masterHost_.GetCString(); }
  PSystem *GetSystem() const { return system_; }
  const std::set<int> &GetReadyClients() const { return readyClients_; }
  // The real-time clock of the batches (ms); the network clock unless a
  // test gives another.
  void SetClock(int (*now)()) { clock_ = now; }
  // What a slave has received: state messages, the last state read, the
  // race settings, the car list.
  int GetStateCount() const { return stateCount_; }
  const RMultiviewState &GetLastState() const { return lastState_; }
  int GetRaceSettingsCount() const { return raceSettingsCount_; }
  int GetCarListCount() const { return carListCount_; }
  int GetCarListID(int i) const { return i >= 0 && i < carListCount_ ? carListIDs_[i] : 0; }
  const char *GetCarListDriver(int i) const;

  // A slave's view: the master's camera as this screen sees it (its view
  // settings below applied), through a director of its own that the frame's
  // first frameport keeps on a slave. UpdateView rebuilds it from the last
  // state; windowAspect is the window's width over height.
  void MakeView(const RMultiviewState &state, float windowAspect, DCamera *view) const;
  void UpdateView(float windowAspect);
  DDirector *GetViewDirector() { return client_ ? &viewDirector_ : nullptr; }
  const DCamera &GetView() const { return view_; }

  // View settings of a slave (the "multiview" parameters).
  int32_t offsetX = 0, offsetY = 0;
  float fovFactor = 1, angleFactor = 1, angleOffset = 0, aspectFactor = 1;
  float projectLeft = 0, projectRight = 1, projectDown = 0, projectUp = 1;
  float eyeOffset = 0.03f, focusDistance = 100;

private:
  bool OnMaster(const char *name);
  void SendToAll(QNMessage *message, bool flush);
  void ReadSettings(QInfo *s);
  void ResetBatch(QNMessage *batch, int type, int32_t *header);
  void SendBatch(QNMessage *batch, int32_t header, int sync, int32_t *lastSend, int type);
  void HandleSlaveMessage(QNMessage *m);
  void ApplyState(QNMessage *m);
  void ApplyNewCar(QNMessage *m);
  void ApplyParticles(QNMessage *m);
  void ApplyTexDamage(QNMessage *m);
  void ApplyCarList(QNMessage *m);
  void ApplyRaceSettings(QNMessage *m);
  void CaptureState();

  QInfo *settings_;
  QNServer *server_ = nullptr;
  QNClient *client_ = nullptr;
  QNMessage *message_ = nullptr;
  QNMessage *particleBatch_ = nullptr;
  int32_t particleHeader_ = 0;
  QNMessage *texDamageBatch_ = nullptr;
  int32_t texDamageHeader_ = 0;
  uint32_t flags_ = 0;
  int32_t port_ = PORT;
  qstring masterHost_;
  std::set<int> readyClients_;
  PSystem *system_ = nullptr;
  int32_t particleSync_ = 0;
  int32_t lastParticleSend_ = 0;
  int32_t texDamageSync_ = 0;
  int32_t lastTexDamageSend_ = 0;
  int32_t carListCounter_ = 0;
  int (*clock_)() = nullptr;
  // The state being sent or read; a frame's parts go out of one.
  RMultiviewState state_;
  RMultiviewState lastState_;
  int stateCount_ = 0;
  int32_t frameMessages_ = 0; // taken since the last Update began
  bool wasConnected_ = false;
  int raceSettingsCount_ = 0;
  enum { CAR_LIST_NAME = 32 };
  int carListCount_ = 0;
  int32_t carListIDs_[RMultiviewState::MAX_CARS] = {};
  char carListDrivers_[RMultiviewState::MAX_CARS][CAR_LIST_NAME] = {};
  DCamera view_;
  DDirector viewDirector_;
};
