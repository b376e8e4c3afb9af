/*
 * Runs the client end of an ENet connection to one server. Connect only starts the attempt;
 * Receive, which the caller must keep calling, drives ENet and turns its events into the connected
 * flag, the server peer and incoming messages. Send goes out directly or through the simulator if
 * there is one. The flag and the peer are cleared together when the connection ends, and sending
 * needs both.
 */
#include "ulmo/qnclient.h"

#include "ulmo/qninternetsimulator.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "ulmo/qnet.h"
#include "vendax/core/log.h"
#include "vendax/core/qtimer.h"

#include <enet/enet.h>

namespace {

constexpr int CHANNELS = 2;
constexpr int DISCONNECT_WAIT_MS = 1000;

} // namespace

QNClient::QNClient(int peerCount, const char *clientName)
    : flags_(0), name_(clientName), clientID_(0), host_(nullptr),
      serverPeer_(nullptr), serverAddress_{0, 0}, receiveMessage_(nullptr), channelCount_(0),
      simulator_(nullptr) {
  qnInit();
  // A null address makes a host that accepts no incoming connections; the last two zeros leave
  // bandwidth unlimited.
  host_ = enet_host_create(nullptr, size_t(peerCount > 0 ? peerCount : 1), CHANNELS, 0, 0);
  if (!host_) qerr("QNClient: failed to create enet_host");
  receiveMessage_ = new QNMessage;
}

QNClient::~QNClient() {
  // The simulator is given this client with each stored message, so it is flushed while the
  // connection and host still exist.
  if (simulator_) simulator_->Flush();
  Disconnect();
  delete receiveMessage_;
  if (host_) enet_host_destroy(host_);
}

bool QNClient::Connect(const char *hostText, int port, int channels) {
  if (IsConnected()) return true;
  // Clears a leftover peer or flag before a new attempt.
  Disconnect();
  channelCount_ = channels;
  if (!host_) return false;
  ENetAddress address;
  address.host = 0;
  address.port = enet_uint16(port);
  if (!hostText || enet_address_set_host(&address, hostText) != 0) {
    qwarn("QNClient:Connect(); can't resolve %s (%s)", hostText ? hostText : "(null)",
          name_.GetCString());
    return false;
  }
  serverAddress_.host = address.host;
  serverAddress_.port = address.port;
  if (!enet_host_connect(host_, &address, size_t(channels > 0 ? channels : 1), 0))
    qwarn("QNClient:Connect(); failed to create enet peer; out of connections (%s)",
          name_.GetCString());
  else
    qdbg("QNClient:Connect() attempt to %s:%d (%s)", hostText, port, name_.GetCString());
  // Sends the connect request now instead of at the next Receive.
  enet_host_flush(host_);
  return true;
}

// Handles at most one event and never waits. Null also follows a connect or disconnect event, so
// it doesn't prove that nothing more is queued.
QNMessage *QNClient::Receive() {
  if (simulator_) simulator_->SendDue();
  if (!host_) return nullptr;
  ENetEvent ev;
  if (enet_host_service(host_, &ev, 0) <= 0) return nullptr;
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
      if (serverPeer_) {
        qdbg("QNClient: connect event but peer already connected, so drop this one");
        enet_peer_disconnect(ev.peer, 0);
        enet_host_flush(host_);
      } else {
        flags_ |= CONNECTED;
        serverPeer_ = ev.peer;
        // ENet's outgoingPeerID is this client's slot on the server, so slot 2 gives
        // FIRST_CLIENT_ID + 2.
        clientID_ = ev.peer->outgoingPeerID + QNServer::FIRST_CLIENT_ID;
        qdbg("QNClient: connected to server (our clientID=%d)", clientID_);
        // With acceleration and deceleration at 0, changing round trip times don't move ENet's
        // throttle for unreliable packets.
        enet_peer_throttle_configure(serverPeer_, 1000, 0, 0);
      }
      return nullptr;
    case ENET_EVENT_TYPE_DISCONNECT:
      qmsg("QNClient: event DISCONNECT\n");
      if (ev.peer == serverPeer_) {
        qdbg("QNClient %d disconnected from server", clientID_);
        flags_ &= ~CONNECTED;
        serverPeer_ = nullptr;
      } else {
        qdbg("QNClient: disconnect event but non-relevant peer (peer giving up connecting?)");
      }
      return nullptr;
    case ENET_EVENT_TYPE_RECEIVE:
      // One message object serves every packet: the client owns it, and its content lasts until
      // the next packet is received.
      receiveMessage_->MakeFrom(ev.packet->data, int(ev.packet->dataLength));
      receiveMessage_->SetSender(QNServer::SERVER_ID);
      enet_packet_destroy(ev.packet);
      return receiveMessage_;
    default:
      return nullptr;
  }
}

bool QNClient::Send(QNMessage *msg) {
  if (!simulator_) return SendNow(msg);
  simulator_->SendDue();
  // True here means stored, not sent.
  simulator_->Store(msg, this);
  return true;
}

bool QNClient::SendNow(QNMessage *msg) {
  if (!IsConnected() || !serverPeer_ || !msg) return false;
  // Stamped before the packet is made, because enet_packet_create copies the data.
  msg->SetTime(qnGetTime());
  ENetPacket *packet = enet_packet_create(msg->GetData(), size_t(msg->GetLength()),
                                          msg->IsReliable() ? ENET_PACKET_FLAG_RELIABLE : 0);
  if (!packet) return false;
  if (enet_peer_send(serverPeer_, 0, packet) < 0) {
    // After a successful send ENet owns the packet; after a failed one, a packet without
    // references is still ours to free.
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
    return false;
  }
  return true;
}

void QNClient::Disconnect() {
  qmsg("QNClient:Disconnect() (%s)\n", name_.GetCString());
  if (serverPeer_ && IsConnected() && host_) {
    // A plain disconnect request drops what is still queued, and the server
    // drops what it has not handed out yet: the request waits for the
    // acknowledgement of what was sent.
    enet_peer_disconnect_later(serverPeer_, 0);
    enet_host_flush(host_);
    QTimer timer;
    timer.Restart();
    bool done = false;
    // Queued data and the disconnect request move only while the host is serviced, so this blocks
    // for up to a second. Messages that arrive meanwhile are discarded.
    while (!done && timer.GetMilliSeconds() < DISCONNECT_WAIT_MS) {
      ENetEvent ev;
      if (enet_host_service(host_, &ev, 1) <= 0) continue;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE)
        enet_packet_destroy(ev.packet);
      else if (ev.type == ENET_EVENT_TYPE_DISCONNECT)
        done = true;
    }
    if (done) {
      qmsg("QNClient:Disconnect() succeeded (%s).", name_.GetCString());
    } else {
      qmsg("QNClient:Disconnect() timeout - no response from server (%s)\n", name_.GetCString());
      // Frees the peer's slot locally, since no disconnect event came to do it.
      enet_peer_reset(serverPeer_);
    }
  }
  flags_ &= ~CONNECTED;
  serverPeer_ = nullptr;
}

void QNClient::DisconnectNow() {
  if (!serverPeer_ || !IsConnected()) return;
  enet_peer_disconnect(serverPeer_, 0);
  // The request must leave before the reset, which drops everything queued for the peer. Unlike
  // Disconnect, this doesn't wait for an answer.
  enet_host_flush(host_);
  enet_peer_reset(serverPeer_);
  flags_ &= ~CONNECTED;
  serverPeer_ = nullptr;
}

// Turning it on sets the flag alone: without a peer from Receive, SendNow still refuses.
void QNClient::SetConnected(bool on) {
  if (on) {
    flags_ |= CONNECTED;
  } else {
    flags_ &= ~CONNECTED;
    serverPeer_ = nullptr;
  }
}

int QNClient::GetRoundTripTime() const { return serverPeer_ ? int(serverPeer_->roundTripTime) : 0; }

void QNClient::Flush() {
  if (host_) enet_host_flush(host_);
}

// True while a reliable message is sent but not acknowledged, or still waits to be sent.
bool QNClient::HasPendingReliable() const {
  if (!serverPeer_) return false;
  if (!enet_list_empty(&serverPeer_->sentReliableCommands)) return true;
  // Reliable and unreliable commands wait in one outgoing list.
  ENetList *list = &serverPeer_->outgoingCommands;
  for (ENetListIterator i = enet_list_begin(list); i != enet_list_end(list);
       i = enet_list_next(i)) {
    // The list node is the first member of ENetOutgoingCommand, which makes this cast valid.
    const ENetOutgoingCommand *c = reinterpret_cast<const ENetOutgoingCommand *>(i);
    if (c->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) return true;
  }
  return false;
}

// Works only after Receive has seen the connect event, and replaces the values set there.
void QNClient::SetThrottle(int interval, int acceleration, int deceleration) {
  if (!serverPeer_) {
    qwarn("QNClient:SetThrottle(); no peer yet");
    return;
  }
  enet_peer_throttle_configure(serverPeer_, enet_uint32(interval), enet_uint32(acceleration),
                               enet_uint32(deceleration));
}

void QNClient::ShareServer() {
  qerr("QNClient:ShareServer() not supported/needed in ENet variant.");
}
