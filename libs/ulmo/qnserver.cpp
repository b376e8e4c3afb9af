/*
 * Runs an ENet host and a dense table of admitted clients. Receive turns ENet events into table
 * changes, queued connect and disconnect events, or a message whose stamp refines the sender's
 * clock offset. The send functions walk the table and use that offset to stamp each copy in the
 * receiver's own time. A peer and its table entry are linked by the client id kept in the peer's
 * data word, so both must change together. Create has to succeed before anything is received or
 * sent.
 */
#include "ulmo/qnserver.h"

#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "vendax/core/log.h"
#include "vendax/core/qtimer.h"

#include <arpa/inet.h>
#include <cstdint>
#include <cstring>
#include <enet/enet.h>

namespace {

constexpr int EVENT_QUEUE_SIZE = 100;
constexpr int CHANNELS = 2;
constexpr int DISCONNECT_WAIT_MS = 1000;

// The client id rides in the peer's user data word; 0 marks a peer that
// was never admitted.
int peerID(const ENetPeer *peer) { return int(reinterpret_cast<intptr_t>(peer->data)); }
void setPeerID(ENetPeer *peer, int id) { peer->data = reinterpret_cast<void *>(intptr_t(id)); }

} // namespace

void QNServerClient::Reset() {
  peer = nullptr;
  clientID = -1;
  address = QNAddress();
  clockOffset = 0;
  roundTripTime = 0;
  clockRemainder = 0;
  clockSampled = false;
}

// clockOffset is the client's clock minus ours. The stamp plus half the round trip estimates the
// client's time now, and e is how far the current offset misses it. With t 5000, rtt 40 and now
// 3000, the first sample sets the offset to 2020 outright; later samples only nudge it, so one
// delayed packet can't throw it off.
void QNServerClient::UpdateClockOffset(int t, uint32_t rtt, int now) {
  // Wrapping 32-bit arithmetic: the clocks may be far apart.
  int32_t e = int32_t(uint32_t(t) + (rtt / 2) - (uint32_t(now) + uint32_t(clockOffset)));
  if (clockOffset == 0 && !clockSampled) {
    clockOffset = e;
    clockRemainder = 0;
  } else {
    // A tenth or a twentieth of the error, counted in twentieths: cut to whole
    // milliseconds each time, errors below 20 ms would never move it.
    const int64_t twentieths = int64_t(clockRemainder) + (e > 200 ? 2 * int64_t(e) : int64_t(e));
    // An error of 30 moves the offset by 1 and leaves 10; the next 30 makes 40 and moves it by 2.
    // An error of 300 counts double, giving 600 and a step of 30. Division cuts toward zero, so
    // the remainder keeps its sign and stays below 20 in size.
    const int64_t whole = twentieths / 20;
    clockRemainder = int(twentieths - whole * 20);
    clockOffset = int32_t(uint32_t(clockOffset) + uint32_t(whole));
  }
  clockSampled = true;
}

QNServer::QNServer()
    : name_("qnServer"), count_(0), nextObjectID_(FIRST_OBJECT_ID), host_(nullptr),
      receiveMessage_(new QNMessage), events_(new QNEventQueue(EVENT_QUEUE_SIZE)),
      maxClients_(MAX_CLIENTS) {
  // Does nothing when networking is already started.
  qnInit();
  for (QNServerClient &c : clients_) c.Reset();
}

QNServer::~QNServer() {
  // Must come before the host is destroyed, since the peers live inside it.
  Disconnect();
  if (host_) enet_host_destroy(host_);
  delete receiveMessage_;
  delete events_;
}

bool QNServer::Create(int port, int wantedClients, uint32_t bindAddress) {
  // Creating again first disconnects all clients and frees the old host, which can block as
  // Disconnect does.
  if (host_) Shutdown();
  if (wantedClients > MAX_CLIENTS) {
    qwarn("QNServer:Create(); max. # clients limited to %d", int(MAX_CLIENTS));
    wantedClients = MAX_CLIENTS;
  }
  maxClients_ = wantedClients;
  ENetAddress address;
  // ENet takes the address in network order but the port in host order.
  address.host = bindAddress ? htonl(bindAddress) : ENET_HOST_ANY;
  address.port = enet_uint16(port);
  // Room for every id (71..170); admission is limited in software so that a
  // surplus peer is told it was refused instead of waiting for a time-out.
  host_ = enet_host_create(&address, MAX_CLIENTS, CHANNELS, 0, 0);
  if (!host_) {
    qerr("QNServer:Create(); can't create enet host (port %d, maxClient=%d)", port, maxClients_);
    return false;
  }
  return true;
}

int QNServer::GetPort() const { return host_ ? host_->address.port : 0; }

// AddClient appends, so the new entry is the last one. The id comes from ENet's peer slot: slot 0
// gives 71, slot 5 gives 76. An id is therefore unique among connected clients but is used again
// once its slot is.
void QNServer::handleConnect(ENetPeer *peer) {
  QNAddress a;
  a.Set(AF_INET, ntohl(peer->address.host), peer->address.port);
  if (!AddClient(&a)) {
    // Not in the table: it must not stay connected with its packets unheard.
    setPeerID(peer, 0);
    enet_peer_disconnect(peer, 0);
    return;
  }
  QNServerClient &c = clients_[count_ - 1];
  c.clientID = peer->incomingPeerID + FIRST_CLIENT_ID;
  c.peer = peer;
  setPeerID(peer, c.clientID);
  events_->Put(QNNetEvent::CONNECT, c.clientID, 0);
}

// Handles one ENet event without waiting. Null doesn't mean that nothing is left, as connects,
// disconnects and dropped packets return it too. The returned message belongs to the server and is
// overwritten by the next one received.
QNMessage *QNServer::Receive() {
  if (!host_) return nullptr;
  ENetEvent ev;
  if (enet_host_service(host_, &ev, 0) <= 0) return nullptr;
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
      handleConnect(ev.peer);
      return nullptr;
    case ENET_EVENT_TYPE_DISCONNECT: {
      int id = peerID(ev.peer);
      if (id == 0) return nullptr; // a refused peer leaving
      if (FindClient(id) < 0) {
        qwarn("QNServer: disconnect from client %d; not found in our own admin", id);
        return nullptr;
      }
      events_->Put(QNNetEvent::DISCONNECT, id, 0);
      // The id is cleared along with the entry, so the peer can't be matched to a client that is
      // gone.
      RemoveClient(id);
      setPeerID(ev.peer, 0);
      return nullptr;
    }
    case ENET_EVENT_TYPE_RECEIVE: {
      int id = peerID(ev.peer);
      int i = id ? FindClient(id) : -1;
      if (i < 0) {
        qerr("QNServer::Receive; unknown client");
        enet_packet_destroy(ev.packet);
        return nullptr;
      }
      // MakeFrom copies the bytes, so the packet can be destroyed right after.
      receiveMessage_->MakeFrom(ev.packet->data, int(ev.packet->dataLength));
      enet_packet_destroy(ev.packet);
      receiveMessage_->SetSender(id);
      // Reads the stamp and leaves the read index at 4, on the first field.
      receiveMessage_->Rewind(true);
      // A packet too short for a stamp would throw the clock estimate.
      if (receiveMessage_->GetLength() >= 4)
        clients_[i].UpdateClockOffset(receiveMessage_->GetTime(), ev.peer->roundTripTime,
                                      qnGetTime());
      return receiveMessage_;
    }
    default:
      return nullptr;
  }
}

void QNServer::sendTo(QNServerClient &c, QNMessage *msg, bool stamp) {
  if (!c.peer) return;
  // Converts our time to the client's clock: 3000 with an offset of 2020 is stamped 5020. The
  // caller's message is restamped for each receiver and keeps the last stamp.
  if (stamp) msg->SetTime(qnGetTime() + c.clockOffset);
  ENetPacket *packet = enet_packet_create(msg->GetData(), size_t(msg->GetLength()),
                                          msg->IsReliable() ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!packet) return;
  // ENet takes the packet over only when the send succeeds. After a failure it is freed here,
  // unless something still holds a reference to it.
  if (enet_peer_send(c.peer, 0, packet) < 0 && packet->referenceCount == 0)
    enet_packet_destroy(packet);
}

// A clientID of -1 sends to everyone. The result is true even when no host exists or no client has
// the id, so it says nothing about delivery.
bool QNServer::Send(QNMessage *msg, int clientID) {
  if (!host_ || !msg) return true;
  for (int i = 0; i < count_; i++)
    if (clientID == -1 || clients_[i].clientID == clientID) sendTo(clients_[i], msg, true);
  return true;
}

bool QNServer::SendToAllBut(QNMessage *msg, int clientID) {
  // Negative ids are refused, since -1 stands for all clients in Send and excluding it would
  // exclude nobody.
  if (clientID < 0) {
    qwarn("QNServer:SendToAllBut(msg,clientID) has bad clientID");
    return false;
  }
  if (!host_ || !msg) return true;
  for (int i = 0; i < count_; i++)
    if (clients_[i].clientID != clientID) sendTo(clients_[i], msg, true);
  return true;
}

// Receivers get the stamp as it stands in the message, not converted to their clocks. Rewinding
// also moves the message's read index.
void QNServer::ForwardToAllBut(QNMessage *msg, int id1, int id2) {
  if (!msg) return;
  msg->Rewind(true);
  int t = msg->GetTime();
  if (host_) {
    for (int i = 0; i < count_; i++)
      if (clients_[i].clientID != id1 && clients_[i].clientID != id2)
        sendTo(clients_[i], msg, false);
  }
  msg->SetTime(t);
}

bool QNServer::Send(const void *, int, int) {
  qerr("QNServer:Send(data,len,clientID) NYI");
  return false;
}

void QNServer::Flush() {
  if (host_) enet_host_flush(host_);
}

bool QNServer::DisconnectClient(int clientID) {
  if (!host_) return false;
  int i = FindClient(clientID);
  if (i < 0) {
    qwarn("QNServer:DisconnectClient(%d); client not found", clientID);
    return false;
  }
  QNServerClient &c = clients_[i];
  if (!c.peer) return false;
  qmsg("QNServer: disconnect clientID %d (%s, peer %p)\n", c.clientID, c.address.ToString(),
       (void *)c.peer);
  // ENet first sends what is queued for the peer. The table entry stays until the disconnect event
  // reaches Receive, which removes it and queues the event for the user.
  enet_peer_disconnect_later(c.peer, 0);
  return true;
}

// Takes the first client off the table each round, blocking up to 1000 ms for each one that isn't
// local. Queues no DISCONNECT events, and packets that arrive meanwhile are discarded.
void QNServer::Disconnect() {
  int rounds = count_;
  for (int round = 0; round < rounds && count_ > 0; round++) {
    QNServerClient &c = clients_[0];
    // Copied out because c refers to slot 0, which the shift below overwrites while peer and id
    // are still needed.
    ENetPeer *peer = c.peer;
    int id = c.clientID;
    qmsg("QNServer: disconnect clientID %d (%s, peer %p)\n", id, c.address.ToString(),
         (void *)peer);
    bool done = true;
    if (peer) {
      if (strcmp(c.address.ToString(), "127.0.0.1") == 0) {
        qmsg("  local client! Don't disconnect neatly.\n");
        // No waiting, but the peer still hears that it was dropped.
        enet_peer_disconnect_now(peer, 0);
      } else if (host_) {
        done = false;
        enet_peer_disconnect(peer, 0);
        QTimer timer;
        timer.Restart();
        while (!done && timer.GetMilliSeconds() < DISCONNECT_WAIT_MS) {
          ENetEvent ev;
          // Waits at most 1 ms per call, so the time limit is checked again soon.
          if (enet_host_service(host_, &ev, 1) <= 0) continue;
          if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            if (ev.peer == peer) {
              qmsg("QNServer:Disconnect() for peer succeeded.");
              done = true;
            } else {
              qmsg("QNServer:Disconnect() from peer %p, not the one we disconnected (%p)",
                   (void *)ev.peer, (void *)peer);
            }
          } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(ev.packet);
          } else {
            qmsg("ENet unknown event during QNServer:Disconnect()");
          }
        }
      }
      setPeerID(peer, 0);
    }
    // Entries without a peer go too, or the next round would meet them again.
    for (int j = 1; j < count_; j++) clients_[j - 1] = clients_[j];
    count_--;
    clients_[count_].Reset();
    if (!done) {
      qwarn("QNServer:Disconnect(); timeout in disconnecting clientID %d (peer %p); forceful reset",
            id, (void *)peer);
      // Drops the connection on our side without notifying the peer. done is false only when a
      // peer exists, so the pointer isn't null here.
      enet_peer_reset(peer);
    }
  }
}

void QNServer::Shutdown() {
  Disconnect();
  if (host_) enet_host_destroy(host_);
  // Marks the server as closed: sends become no-ops, Receive returns null and Create may follow.
  host_ = nullptr;
}

// The entry starts without peer or id; handleConnect fills both in, and until then sendTo skips
// it.
bool QNServer::AddClient(const QNAddress *address) {
  if (count_ >= maxClients_ || count_ >= MAX_CLIENTS) {
    qwarn("QNServer:AddClient(); max #clients reached");
    return false;
  }
  QNServerClient &c = clients_[count_];
  c.Reset();
  if (address) c.address = *address;
  count_++;
  return true;
}

bool QNServer::RemoveClient(int clientID) {
  int i = FindClient(clientID);
  if (i < 0) {
    qwarn("QNServer:RemoveClient(); id %d was not found in client list", clientID);
    return false;
  }
  // Closing the gap keeps the entries dense and in order, but later clients move down one index.
  // Indices and GetClient pointers held across a removal then refer to another client.
  for (int j = i + 1; j < count_; j++) clients_[j - 1] = clients_[j];
  count_--;
  clients_[count_].Reset();
  return true;
}

int QNServer::FindClient(int clientID) const {
  for (int i = 0; i < count_; i++)
    if (clients_[i].clientID == clientID) return i;
  return -1;
}

// Compares the IP address without the port, so of several clients on one machine the first in the
// table is found.
int QNServer::FindClientByAddress(const QNAddress *address) const {
  if (!address) return -1;
  for (int i = 0; i < count_; i++)
    if (clients_[i].address.GetAddress() == address->GetAddress()) return i;
  return -1;
}

int QNServer::GetClientRoundTripTimeByID_Enet(int clientID) {
  int i = FindClient(clientID);
  if (i < 0) {
    qwarn("QNServer:GetClientRoundTripTimeByID_Enet(); id %d was not found in client list",
          clientID);
    return 0;
  }
  // ENet's current estimate in milliseconds; 0 can also mean an unknown id or an entry without a
  // peer.
  return clients_[i].peer ? int(clients_[i].peer->roundTripTime) : 0;
}

int QNServer::GetClientRoundTripTimeByID(int clientID) {
  int i = FindClient(clientID);
  if (i < 0) {
    qwarn("QNServer:GetClientRoundTripTimeByID(); id %d was not found in client list", clientID);
    return 0;
  }
  return clients_[i].roundTripTime;
}

void QNServer::DbgPrint() {
  qmsg("QNServer(%p) has %d clients:\n", (void *)this, count_);
  for (int i = 0; i < count_; i++)
    qmsg("#%d: %11s, id %d, peer 0x%p\n", i, clients_[i].address.ToString(), clients_[i].clientID,
         (void *)clients_[i].peer);
}

QNServerClient *QNServer::GetClient(int index) {
  if (index < 0 || index >= count_) return nullptr;
  return &clients_[index];
}
