/*
 * Turns the multiplayer settings into a role, builds the server and client ends, and keeps the
 * state they share: role flags, client table, clock offset and one outgoing message. The
 * constructor only reads settings and makes the message; until Create runs, server_ and client_
 * are null. A sender takes the shared message with GrabGlobalMessage and must give it back with
 * ReleaseGlobalMessage, or other threads stay blocked. The client table is packed: the first
 * clientCount_ entries are in use and the rest hold id -1.
 */
#include "engine/network/rnetwork.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/network/rmessage.h"
#include "engine/track/race/revent.h"
#include "ulmo/qnclient.h"
#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vendax/core/log.h"

#include <cstdint>
#include "vendax/core/qinfo.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// A local host name makes this machine the server; the comparison is
// exact, as the settings have always been read.
bool NamesLocalHost(const qstring &host) {
  // The null test comes first because strcmp must not be given a null pointer.
  return host.GetCString() && (strcmp(host.GetCString(), "localhost") == 0 ||
                               strcmp(host.GetCString(), "127.0.0.1") == 0);
}

} // namespace

RNetwork::RNetwork(QInfo *mainSettings) : settings_(mainSettings) {
  for (RNetClientInfo &c : clients_) c = {-1, 0, false};
  message_ = new QNMessage;
  globalMessage_ = new RMessage(this);
  globalMessage_->message = message_;
  internetSimulator_.Load(settings_, "dev.internet_simulator");
  LoadSettings();
  // Read here and not in LoadSettings, so reloading the settings leaves the connect timeout as it
  // was.
  connectTimeout_ = settings_ ? settings_->GetInt("multiplayer.timeout_connect", 0) : 0;
  // Needs port_, so it has to follow LoadSettings.
  message_->GetAddress()->Set(AF_INET, INADDR_LOOPBACK, port_);
}

RNetwork::~RNetwork() {
  // Ends that Create did not make are null, which delete accepts. The RMessage goes before the
  // QNMessage it points to.
  delete server_;
  delete client_;
  delete globalMessage_;
  delete message_;
}

void RNetwork::LoadSettings() {
  // Without settings every key takes its default from an empty tree.
  QInfo empty("", 0x4);
  QInfo *s = settings_ ? settings_ : &empty;
  enable_ = s->GetBool("multiplayer.enable", false);
  if (!enable_) {
    qerr("multiplayer.enable is 0; must ALWAYS be 1");
    enable_ = true;
  }
  port_ = s->GetInt("multiplayer.port", 25000);
  s->GetString("multiplayer.server", serverHost_, "");
  // The role bits come from Create, not from the settings, so a reload keeps them and builds the
  // other bits anew. With flags 0x7 and allow_remote now off, keep is 0x3 and ALLOW_REMOTE is
  // gone.
  uint32_t keep = flags_ & (SERVER | CLIENT);
  flags_ = keep;
  if (s->GetBool("multiplayer.allow_remote", false)) flags_ |= ALLOW_REMOTE;
  qstring cars;
  s->GetString("multiplayer.cars", cars, "");
  // Trimmed, then one blank at each end, so that a name is found whole.
  const char *text = cars.GetCString() ? cars.GetCString() : "";
  while (*text && isspace(uint8_t(*text))) text++;
  int n = int(strlen(text));
  while (n > 0 && isspace(uint8_t(text[n - 1]))) n--;
  if (n == 0) {
    allowedCars_ = "";
  } else {
    // The three extra bytes hold two blanks and the closing zero: "kart gt" has n = 7 and becomes
    // " kart gt " in a buffer of 10.
    std::vector<char> wrapped(size_t(n) + 3);
    snprintf(wrapped.data(), wrapped.size(), " %.*s ", n, text);
    allowedCars_ = wrapped.data();
  }
  expectedClients_ = s->GetInt("multiplayer.expected_clients", 0);
  expectedClientsTimeout_ = s->GetInt("multiplayer.expected_clients_timeout", 120);
  if (s->GetBool("multiplayer.linear_interpolation", false)) flags_ |= LINEAR_INTERPOLATION;
  RCTX->rules.multiplayerLinearInterpolation = flags_ & LINEAR_INTERPOLATION;
  if (s->GetBool("multiplayer.internet.public", false)) {
    flags_ |= PUBLIC;
    s->GetString("multiplayer.internet.listserver", listServer_, "0.0.0.0");
  } else {
    listServer_ = "0.0.0.0";
  }
}

bool RNetwork::Create() {
  if (NamesLocalHost(serverHost_)) {
    server_ = new QNServer;
    // Remote machines reach the server only when the settings allow them.
    uint32_t bind = (flags_ & ALLOW_REMOTE) ? INADDR_ANY : INADDR_LOOPBACK;
    if (!server_->Create(port_, SERVER_PEERS, bind))
      qfatal("RNetwork:Create(); can't create server on UDP port %d. Check firewall settings, or "
             "are you running Velkor twice?",
             port_);
    // Port 0 lets the system choose; this machine's client follows it.
    if (port_ == 0) port_ = server_->GetPort();
    flags_ |= SERVER;
  }
  flags_ |= CLIENT;
  client_ = new QNClient(1, "RNetwork");
  if (internetSimulator_.IsEnabled()) client_->SetInternetSimulator(&internetSimulator_);
  // Set after the port 0 case above, so the address carries the port the system chose.
  serverAddress_.Set(AF_INET, 0, port_);
  if (!serverHost_.IsEmpty()) serverAddress_.GetByName(serverHost_.GetCString());
  return true;
}

RMessage *RNetwork::GrabGlobalMessage() {
  // The message is only ever handed to its holder: a sender that got it
  // while another still filled it would send and release the other's.
  if (!globalMessageMutex_.Lock(LOCK_TIMEOUT_MS)) {
    qerr("RNetwork:GrabGlobalMessage() failed to lock - race condition or multiple calls to Grab? "
         "Waiting on");
    globalMessageMutex_.Lock(-1);
  }
  return globalMessage_;
}

void RNetwork::ReleaseGlobalMessage() { globalMessageMutex_.Unlock(); }

// A client subtracts the offset from its own clock: at local time 5000 with offset 1200 the
// server's time is 3800. The unsigned subtraction wraps where a signed one could overflow.
int RNetwork::GetServerTime() const {
  if (IsServer()) return qnGetTime();
  return int(uint32_t(qnGetTime()) - uint32_t(clockOffset_)); // the offset is a peer's word
}

// The offset is replaced at once, while the round trip moves halfway to each new value: 100
// followed by 60 gives 60 + 40 / 2 = 80. It starts from 0, so a first answer of 60 gives 30.
void RNetwork::SetClockSync(int offset, int rtt) {
  clockOffset_ = offset;
  // Halfway between two ints is an int; the difference may not be.
  roundTrip_ = int(rtt + (int64_t(roundTrip_) - rtt) / 2);
}

void RNetwork::Send(REvent *event) {
  if (!IsServer()) {
    qwarn("RNetwork:Send() called from client");
    return;
  }
  // A local message instead of the shared one, so no lock is needed here.
  QNMessage m;
  m.Clear(true);
  m.SetReliable();
  m.AddChar(char(RMessage::EVENT));
  event->Pack(&m);
  // SetFlags can give the server role without a server object, so the pointer is tested as well as
  // the role.
  if (server_) server_->Send(&m, -1);
}

// Wraps the name in blanks, as LoadSettings wraps the list, so that it matches whole words: in "
// kart gt " the name "kart" is found and "kar" is not. Case counts, and an empty list allows every
// car.
bool RNetwork::IsCarAllowed(const char *carName) const {
  if (allowedCars_.IsEmpty()) return true;
  const char *name = carName ? carName : "";
  std::vector<char> wanted(strlen(name) + 3);
  snprintf(wanted.data(), wanted.size(), " %s ", name);
  return strstr(allowedCars_.GetCString(), wanted.data()) != nullptr;
}

// Adding an id that is already in the table returns its entry unchanged, so a repeated call is
// harmless to its counts.
RNetClientInfo *RNetwork::AddClientInfo(int clientID) {
  if (RNetClientInfo *c = FindClientInfo(clientID)) return c;
  // The last entry stays unused: 49 of the 50 can be filled.
  if (clientCount_ >= MAX_CLIENTS - 1) {
    qwarn("RNetwork:AddClientInfo(); out of clients");
    return nullptr;
  }
  RNetClientInfo &c = clients_[clientCount_++];
  c = {clientID, 0, false};
  return &c;
}

// Closes the gap by moving later entries down: ids 3, 7, 9 without 7 become 3, 9. A pointer from
// AddClientInfo or FindClientInfo may therefore show another client after a removal.
bool RNetwork::RemoveClientInfo(int clientID) {
  for (int i = 0; i < clientCount_; i++) {
    if (clients_[i].clientID != clientID) continue;
    for (int j = i + 1; j < clientCount_; j++) clients_[j - 1] = clients_[j];
    clients_[--clientCount_] = {-1, 0, false};
    return true;
  }
  return false;
}

RNetClientInfo *RNetwork::FindClientInfo(int clientID) {
  for (int i = 0; i < clientCount_; i++)
    if (clients_[i].clientID == clientID) return &clients_[i];
  return nullptr;
}

void RNetwork::ResetClients() {
  for (RNetClientInfo &c : clients_) c = {-1, 0, false};
  clientCount_ = 0;
  // ConnectToServer waits for a batch other than 0, so clearing it makes the next handshake wait
  // for a new one.
  objectIDBatch_ = 0;
}

bool RNetwork::Disconnect() {
  if (client_) client_->Disconnect();
  return true;
}

bool RNetwork::NotifyRace() {
  qerr("RNetwork:NotifyRace() is obsolete");
  return false;
}

int RNetwork::GetClientID() const { return client_ ? client_->GetClientID() : 0; }

int RNetwork::GetServerPort() const { return server_ ? server_->GetPort() : 0; }

void RNetwork::DebugPrintClients() {
  if (!server_) return;
  RCTX->ConsolePrint("%d clients:\n", server_->GetClientCount());
  for (int i = 0; i < server_->GetClientCount(); i++) {
    QNServerClient *c = server_->GetClient(i);
    RCTX->ConsolePrint("Client %d: ID %d, addr %s\n", i, c->clientID, c->address.ToString());
  }
  int n = RCTX->GetCarCount();
  RCTX->ConsolePrint("%d cars:\n", n);
  for (int i = 0; i < n; i++)
    if (RCar *car = RCTX->GetCar(i)) RCTX->ConsolePrint("Car %d: client %d\n", i, car->ownerClient);
}
