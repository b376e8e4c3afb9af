// Reliable server over ENet: up to 100 clients, each message one packet,
// time-stamped in the receiving client's clock.
//
// Ids: the server is 70; a client is its peer index on the server host plus
// 71, which the client learns from its own peer without an exchange.
// Connections and disconnections reach the user as QNEventQueue events.
#pragma once

#include "ulmo/qnaddress.h"
#include "ulmo/qneventqueue.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class QNMessage;
struct _ENetHost;
struct _ENetPeer;

struct QNServerClient {
  _ENetPeer *peer;
  int clientID; // -1 when reset
  QNAddress address;
  int clockOffset;   // client clock minus server clock in ms; 0 = none yet
  int roundTripTime; // kept for GetClientRoundTripTimeByID; nothing here writes it
  // What the steps moved below a whole millisecond, in twentieths of one, and
  // whether a sample was taken: an offset that settled on 0 is not "none yet".
  int clockRemainder;
  bool clockSampled;

  void Reset();
  // Takes in the stamp t of a message just received: the first sample
  // whole, then steps of a tenth for errors above 200 ms, else a twentieth;
  // the fractions of the steps add up, so small errors are corrected too.
  void UpdateClockOffset(int t, uint32_t rtt, int now);
};

class QNServer {
public:
  enum { SERVER_ID = 70, FIRST_CLIENT_ID = 71, MAX_CLIENTS = 100, FIRST_OBJECT_ID = 500 };

  QNServer();
  ~QNServer();
  QNServer(const QNServer &) = delete;
  QNServer &operator=(const QNServer &) = delete;

  // Listens on the port of any local address, or of the one address given
  // (host order), and admits at most maxClients (cut to 100); further peers
  // are disconnected. Port 0: the system chooses (GetPort).
  bool Create(int port, int maxClients, uint32_t bindAddress = 0);
  // One ENet event per call, never blocking. A received message is returned
  // (valid until the next call) with its sender id and its stamp read.
  QNMessage *Receive();
  bool Send(QNMessage *msg, int clientID = -1); // -1: every client
  bool SendToAllBut(QNMessage *msg, int clientID);
  void ForwardToAllBut(QNMessage *msg, int id1, int id2); // keeps the message's stamp
  bool Send(const void *bytes, int len, int clientID);    // not available
  void Flush();

  bool DisconnectClient(int clientID); // after its queued packets
  void Disconnect();                   // every client, up to 1000 ms each
  void Shutdown();

  bool AddClient(const QNAddress *address);
  bool RemoveClient(int clientID);
  int FindClient(int clientID) const;
  int FindClientByAddress(const QNAddress *address) const; // IPv4 address only
  int GetClientRoundTripTimeByID_Enet(int clientID);
  int GetClientRoundTripTimeByID(int clientID);
  int NewObjectID() { return nextObjectID_++; }
  void DbgPrint();

  QNEventQueue *GetEventQueue() { return events_; }
  int GetClientCount() const { return count_; }
  QNServerClient *GetClient(int index); // null out of range
  int GetMaxClients() const { return maxClients_; }
  int GetPort() const; // the bound port; 0 without a host

private:
  void sendTo(QNServerClient &c, QNMessage *msg, bool stamp);
  void handleConnect(_ENetPeer *peer);

  qstring name_;
  QNServerClient clients_[MAX_CLIENTS];
  int count_;
  int nextObjectID_;
  _ENetHost *host_;
  QNMessage *receiveMessage_;
  QNEventQueue *events_;
  int maxClients_; // admitted at once
};
