// The console's remote channels: the console socket, the console server and
// the query socket with its thread "ConsoleSocketMT".
//
// Who may talk to the console: both sockets listen on 127.0.0.1 unless
// console.host names a host beyond this machine; only datagrams from the
// remote host count (console.host, or else the first sender); answers go to
// the port the remote host's last datagram came from. The console server
// admits clients of the configured host, or of this machine when none is
// named. Received text is only ever an argument ("%s"), never a format, and
// is cut to 255 characters.
#include "engine/scripting/rconsole.h"

#include "engine/scripting/vkexeccommand.h"
#include "ulmo/qneventqueue.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "ulmo/qnsocket.h"
#include "vendax/core/qsleep.h"
#include "vendax/core/qthread.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>

// What the query thread is given at its start; the main thread leaves it
// alone until the thread has stopped.
struct QueryLink {
  QNSocket *socket = nullptr;
  QNAddress host;         // the querying host that is answered
  bool hostKnown = false; // else the first one to ask
};

namespace {

constexpr int QUERY_IDLE_MS = 100;

// Set by the console's destructor, cleared once the query thread has ended.
std::atomic<uint8_t> queryStop{0};

bool IsLoopback(const QNAddress &a) { return (ntohl(a.GetAddress()) >> 24) == 127; }

} // namespace

void RConsole::OpenRemote(int portMTArg) {
  QNAddress configured;
  hostConfigured_ = host_.IsNotEmpty();
  bool resolved = hostConfigured_ && configured.GetByName(host_.GetCString());
  if (resolved) configuredHost_ = configured;
  // A host name that does not resolve lets nobody in; listening on this
  // machine alone costs nothing then.
  listenAddress_ = resolved && !IsLoopback(configured) ? htonl(INADDR_ANY) : htonl(INADDR_LOOPBACK);
  socket_ = OpenUDP(port_);
  if (!socket_) qerr("RConsole: can't open UDP network socket at port %d", port_);
  remoteAddress_.Set(AF_INET, 0, port_);
  if (resolved) {
    remoteAddress_ = configured;
    remoteAddress_.SetPort(port_);
  }
  if (!portMTArg) return;
  socketMT_ = OpenUDP(portMTArg);
  if (!socketMT_) qfatal("RConsole: can't open UDP network socket (MT) at port %d", portMTArg);
  qmsg("RConsole: create threadMT\n");
  queryLink_ = new QueryLink;
  queryLink_->socket = socketMT_;
  if (resolved) {
    queryLink_->host = configured;
    queryLink_->hostKnown = true;
  }
  threadMT_ = new QThread(&NetThread, queryLink_, "ConsoleSocketMT");
  if (!threadMT_->Create()) { // said why itself
    delete threadMT_;
    threadMT_ = nullptr;
    delete queryLink_;
    queryLink_ = nullptr;
  }
}

QNSocket *RConsole::OpenUDP(int udpPort) {
  auto *s = new QNSocket();
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = listenAddress_;
  a.sin_port = htons(uint16_t(udpPort));
  if (!s->Open(udpPort, QNSocket::UDP, QNSocket::NO_BIND, nullptr) || s->Bind(&a) < 0) {
    delete s;
    return nullptr;
  }
  s->SetNonBlocking(true);
  return s;
}

void RConsole::StopQueryThread() {
  if (!threadMT_) return;
  queryStop = 1;
  if (!threadMT_->Join(QUERY_STOP_WAIT_MS)) {
    qerr("RConsole; socketMT thread wouldn't die - timeout (2s)");
    // Its socket goes next: the thread must not be left reading it.
    threadMT_->Kill();
  }
  queryStop = 0;
  delete threadMT_;
  threadMT_ = nullptr;
  delete queryLink_;
  queryLink_ = nullptr;
}

void RConsole::NetThread(void *arg) {
  QueryLink *link = static_cast<QueryLink *>(arg);
  QNAddress sender;
  char text[MAX_DATAGRAM + 1];
  char reply[128];
  while (!queryStop) {
    int n = link->socket->Read(text, MAX_DATAGRAM, &sender);
    if (n <= 0) {
      QSleep(QUERY_IDLE_MS);
      continue;
    }
    text[n] = 0;
    if (!link->hostKnown) {
      link->host = sender;
      link->hostKnown = true;
    }
    if (!(sender == link->host)) continue;
    if (AnswerQuery(text, reply, sizeof reply))
      link->socket->Write(reply, int(strlen(reply)), &sender);
  }
}

bool RConsole::AnswerQuery(const char *text, char *reply, int size) {
  if (strcmp(text, "ping") == 0) {
    snprintf(reply, size_t(size), "ping ok");
    return true;
  }
  if (strcmp(text, "info") == 0) {
    snprintf(reply, size_t(size), "info velkor version %s %s %s", VK_ENGINE_VERSION, __DATE__,
             __TIME__);
    return true;
  }
  return false;
}

// Who may use the console server: the configured host, else this machine.
bool RConsole::IsAllowedPeer(const QNAddress &a) const {
  if (!hostConfigured_) return IsLoopback(a);
  return configuredHost_.GetAddress() != 0 && a == configuredHost_;
}

bool RConsole::IsAllowedClient(int clientID) {
  int i = server_->FindClient(clientID);
  QNServerClient *c = i >= 0 ? server_->GetClient(i) : nullptr;
  return c && IsAllowedPeer(c->address);
}

bool RConsole::AddNetworkServer(int newPort) {
  if (server_) {
    qerr("RConsole:AddNetworkServer(%d); server already exists", newPort);
    return false;
  }
  serverPort_ = newPort;
  server_ = new QNServer();
  if (!server_->Create(newPort, MAX_SERVER_CLIENTS)) {
    qwarn("RConsole:AddNetworkServer(); can't create server");
    delete server_;
    server_ = nullptr;
    return false;
  }
  return true;
}

void RConsole::SendRemote(const char *text) {
  // A host named but never found has no address to send to.
  if (socket_ && host_.IsNotEmpty() && remoteAddress_.GetAddress() != 0 &&
      remoteAddress_.GetPort() != 0) {
    // A loopback host at our own port would feed every line back in as a
    // command; the remote port is known once the host has sent something.
    QNAddress self;
    socket_->GetLocalAddress(&self);
    bool toSelf = IsLoopback(remoteAddress_) && remoteAddress_.GetPort() == self.GetPort();
    if (!toSelf) socket_->Write(text, int(strlen(text)), &remoteAddress_);
  }
  if (server_) {
    QNMessage msg;
    msg.Clear(true);
    msg.SetReliable();
    // One line the message can carry: the rest of an over-long one goes.
    char cut[QNMessage::MAX_SIZE - 16];
    snprintf(cut, sizeof cut, "%s", text);
    msg.AddString(cut);
    for (int i = 0; i < server_->GetClientCount(); i++) {
      QNServerClient *c = server_->GetClient(i);
      if (c && IsAllowedPeer(c->address)) server_->Send(&msg, c->clientID);
    }
  }
}

bool RConsole::Poll(qstring *out) {
  TakeHandedLines();
  return ReadSocket(out) || ReadServer(nullptr);
}

bool RConsole::ReadSocket(qstring *out) {
  if (!socket_) return false;
  char text[MAX_DATAGRAM + 1];
  QNAddress sender;
  int n = socket_->Read(text, MAX_DATAGRAM, &sender);
  if (n <= 0) return false;
  text[n] = 0;
  if (host_.IsEmpty()) {
    host_ = sender.ToString();
    remoteAddress_ = sender;
  }
  if (!(sender == remoteAddress_)) return false;
  remoteAddress_.SetPort(sender.GetPort());
  vkExecRemoteCommand(text);
  if (out) *out = text;
  return true;
}

bool RConsole::ReadServer(qstring *) {
  if (!server_) return false;
  if (QNMessage *msg = server_->Receive()) {
    if (!IsAllowedClient(msg->GetSender())) return false; // dropped unread
    msg->Rewind(true);
    char text[MAX_DATAGRAM + 1];
    msg->GetString(text, sizeof text);
    qmsg("RConsole incoming msg '%s'\n", text);
    vkExecRemoteCommand(text);
    return true;
  }
  if (QNNetEvent *event = server_->GetEventQueue()->Get()) {
    // One already gone again needs no refusal.
    bool present = server_->FindClient(event->clientID) >= 0;
    if (event->type == QNNetEvent::CONNECT && present && !IsAllowedClient(event->clientID)) {
      qwarn("RConsole: client %d refused; only the console host may connect", event->clientID);
      server_->DisconnectClient(event->clientID);
    } else if (event->type == QNNetEvent::CONNECT) {
      qmsg("RConsole: client %d connected\n", event->clientID);
    }
    if (event->type == QNNetEvent::DISCONNECT)
      qmsg("RConsole: client %d disconnected\n", event->clientID);
  }
  return false;
}

int RConsole::GetSocketPort() const {
  if (!socket_) return 0;
  QNAddress a;
  socket_->GetLocalAddress(&a);
  return a.GetPort();
}

int RConsole::GetQueryPort() const {
  if (!socketMT_) return 0;
  QNAddress a;
  socketMT_->GetLocalAddress(&a);
  return a.GetPort();
}

int RConsole::GetServerPort() const { return server_ ? server_->GetPort() : 0; }
