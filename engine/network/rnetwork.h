// The multiplayer transport: this machine's connection to a session over
// reliable UDP. Every machine runs a client; the machine whose
// multiplayer.server names the local host also runs the server, and its own
// client connects to it like any other. One shared outgoing message (an
// RMessage over a QNMessage) serves every sender, under a mutex.
//
//   RNetwork net;          // settings read, no sockets
//   net.Create();          // the server listens (on the server machine)
//   net.ConnectToServer(); // the handshake: connected with an object-ID batch
//   net.Handle();          // once a frame: receive, dispatch, connects
//
// Index: settings, client table, clock (rnetwork.cpp); the frame step and
// the handshake (rnetworkhandle.cpp).
#pragma once

#include "ulmo/qnaddress.h"
#include "ulmo/qninternetsimulator.h"
#include "vendax/core/qmutex.h"
#include "vendax/core/qtimer.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class QInfo;
class QNClient;
class QNMessage;
class QNServer;
class REvent;
class RMessage;

struct RNetClientInfo {
  int32_t clientID; // -1 free
  int32_t cars;     // from its status message
  bool multiviewReady;
};

class RNetwork {
public:
  enum {
    SERVER = 0x1,
    CLIENT = 0x2,
    ALLOW_REMOTE = 0x4,
    PUBLIC = 0x8,
    LINEAR_INTERPOLATION = 0x10,
  };
  enum { MAX_CLIENTS = 50, SERVER_ID = 70, SERVER_PEERS = 50 };
  enum { LOCK_TIMEOUT_MS = 5000, TIME_PROBE_MS = 10 };
  // A frame's Handle takes at most this many messages from the server and
  // as many from the client; a flood waits in the link for the next frames.
  enum { MAX_MESSAGES_PER_FRAME = 256 };

  explicit RNetwork(QInfo *settings); // the main settings; null reads defaults
  ~RNetwork();
  RNetwork(const RNetwork &) = delete;
  RNetwork &operator=(const RNetwork &) = delete;

  void LoadSettings();
  bool Create();
  void Handle();
  bool ConnectToServer();
  void DevWaitForRemoteClient();
  RMessage *GrabGlobalMessage();
  void ReleaseGlobalMessage();
  int GetServerTime() const;
  void Send(REvent *event);
  bool IsCarAllowed(const char *carName) const;
  RNetClientInfo *AddClientInfo(int clientID);
  bool RemoveClientInfo(int clientID);
  RNetClientInfo *FindClientInfo(int clientID);
  void ResetClients();
  bool Disconnect();
  bool NotifyRace();
  void DebugPrintClients();

  bool IsServer() const { return flags_ & SERVER; }
  bool IsClient() const { return flags_ & CLIENT; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t f) { flags_ = f; } // tests and fuzzing: a role without sockets
  QNServer *GetServer() const { return server_; }
  QNClient *GetClient() const { return client_; }
  int GetClientID() const;   // this machine's client id; 0 before it connects
  int GetServerPort() const; // the port the server listens on; 0 without one
  int GetPort() const { return port_; }
  int GetObjectIDBatch() const { return objectIDBatch_; }
  void SetObjectIDBatch(int id) { objectIDBatch_ = id; }
  int GetClockOffset() const { return clockOffset_; }
  int GetRoundTrip() const { return roundTrip_; }
  void SetClockSync(int offset, int rtt); // the clock-sync answer
  int GetClientCount() const { return clientCount_; }
  const RNetClientInfo &GetClientInfo(int i) const { return clients_[i]; }
  int GetExpectedClients() const { return expectedClients_; }
  int GetExpectedClientsTimeout() const { return expectedClientsTimeout_; }
  const char *GetServerHost() const { return serverHost_.GetCString(); }
  const char *GetAllowedCars() const { return allowedCars_.GetCString(); }
  const char *GetListServer() const { return listServer_.GetCString(); }
  QNMessage *GetMessage() const { return message_; }
  RMessage *GetMessageObject() const { return globalMessage_; } // without the lock: tests
  QNInternetSimulator *GetInternetSimulator() { return &internetSimulator_; }
  // How many times a lost server stopped the game.
  int GetBreakCount() const { return breakCount_; }

private:
  void HandleServerEvents();
  void Dispatch(QNMessage *received);
  void SendTimeProbe();

  QInfo *settings_;
  QNServer *server_ = nullptr;
  QNClient *client_ = nullptr;
  QNAddress serverAddress_;
  QNMessage *message_ = nullptr;
  RMessage *globalMessage_ = nullptr;
  QMutex globalMessageMutex_;
  QNInternetSimulator internetSimulator_;
  int32_t objectIDBatch_ = 0;
  qstring listServer_;
  bool enable_ = false;
  int32_t port_ = 25000;
  qstring serverHost_;
  uint32_t flags_ = 0;
  int32_t connectTimeout_ = 0;
  int32_t expectedClients_ = 0;
  int32_t expectedClientsTimeout_ = 120;
  RNetClientInfo clients_[MAX_CLIENTS];
  int32_t clientCount_ = 0;
  int32_t clockOffset_ = 0;
  int32_t roundTrip_ = 0;
  qstring allowedCars_;
  int32_t breakCount_ = 0;
  QTimer probeTimer_; // the audience probe's stopwatch, started on first use
};
