// Reliable client over ENet: one connection to a QNServer, each message one
// packet, stamped with the network clock when it leaves.
#pragma once

#include "vendax/core/qstring.h"

#include <enet/types.h>

class QNMessage;
class QNInternetSimulator;
struct _ENetHost;
struct _ENetPeer;

class QNClient {
public:
  enum { CONNECTED = 0x1 }; // flags

  QNClient(int peerCount, const char *name);
  ~QNClient(); // sends what a simulator holds, then disconnects
  QNClient(const QNClient &) = delete;
  QNClient &operator=(const QNClient &) = delete;

  // Starts connecting; the connection completes in a later Receive.
  bool Connect(const char *hostText, int port, int channelCount = 2);
  // One ENet event per call, never blocking. A received message is valid
  // until the next call; its read index is left at 0.
  QNMessage *Receive();
  bool Send(QNMessage *msg);    // through the simulator when one is attached
  bool SendNow(QNMessage *msg); // false while not connected
  void Disconnect();            // waits up to 1000 ms for the server's answer
  void DisconnectNow();

  bool IsConnected() const { return flags_ & CONNECTED; }
  void SetConnected(bool on); // clearing forgets the peer
  int GetRoundTripTime() const;
  void Flush();
  bool HasPendingReliable() const; // reliable packets queued or not yet acknowledged
  void SetThrottle(int interval, int acceleration, int deceleration);
  void ShareServer();
  bool IsServerShared() const { return false; }
  bool IsSharedServerMessage(QNMessage *) const { return false; }

  int GetClientID() const { return clientID_; }
  const char *GetName() const { return name_.GetCString(); }
  void SetInternetSimulator(QNInternetSimulator *sim) { simulator_ = sim; } // not owned
  QNInternetSimulator *GetInternetSimulator() const { return simulator_; }

private:
  int flags_;
  qstring name_;
  int clientID_;
  _ENetHost *host_;
  _ENetPeer *serverPeer_;
  struct {
    enet_uint32 host;
    enet_uint16 port;
  } serverAddress_;
  QNMessage *receiveMessage_;
  int channelCount_;
  QNInternetSimulator *simulator_;
};
