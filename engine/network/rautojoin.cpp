/*
 * Carries a master's start, break, quit and race settings to other machines over a message link.
 * Create makes a client, a listening server or neither, as the settings say, and Connect points
 * the client at its host. On the master, HandleServer takes in connections and brings a late
 * client up to date, while the send methods pack the shared message_ and hand it to the server. On
 * a slave, HandleInput turns a received message into a command word and keeps it in last_, from
 * where ReadRaceSettings can copy the settings into the tree.
 */
#include "engine/network/rautojoin.h"

#include "engine/core/rcontext.h"
#include "engine/network/rmultiviewtypes.h"
#include "ulmo/qnclient.h"
#include "ulmo/qneventqueue.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <arpa/inet.h>

// The settings are borrowed and must outlive this object, as later calls read and write them;
// message_ is owned and reused for every send.
RAutoJoin::RAutoJoin(QInfo *settings) : settings_(settings) { message_ = new QNMessage; }

RAutoJoin::~RAutoJoin() {
  if (client_ && client_->IsConnected()) client_->DisconnectNow();
  delete server_;
  delete client_;
  delete message_;
}

// True in every case, even when the server could not be made; IsMaster and IsSlave tell what came
// of it. When both roles are set, slave wins.
bool RAutoJoin::Create() {
  QInfo empty("", 0x4);
  QInfo *s = settings_ ? settings_ : &empty;
  const int port = s->GetInt("autojoin.port", PORT);
  if (s->GetInt("autojoin.slave", 0)) {
    // A slave connects to the port the settings name, where its master
    // listens.
    port_ = port;
    client_ = new QNClient(1, "Autojoin");
    return true;
  }
  // Every engine would otherwise hold the port: the master listens only
  // when asked to.
  if (!s->GetInt("autojoin.master", 0)) return true;
  server_ = new QNServer;
  // Unless remote machines are allowed, the server binds to the loopback address and only programs
  // on this machine can reach it.
  uint32_t bind = s->GetBool("multiplayer.allow_remote", false) ? INADDR_ANY : INADDR_LOOPBACK;
  if (!server_->Create(port, MAX_SLAVES, bind)) {
    // A busy port leaves the engine running without the link.
    qerr("Autojoin: can't create server on port %d. Check firewall settings, or are you running "
         "Velkor twice?",
         port);
    delete server_;
    server_ = nullptr;
  }
  return true;
}

void RAutoJoin::Connect() {
  if (!client_) Create();
  // There is still no client when the settings don't make this machine a slave.
  if (!client_) return;
  qstring host;
  if (settings_) settings_->GetString("multiplayer.server", host, "");
  if (client_->Connect(host.GetCString(), port_, 1))
    qdbg("RAutoJoin: attempting connection to %s:%d\n", host.GetCString(), port_);
  else
    qwarn("RAutoJoin: can't connect to server");
}

bool RAutoJoin::IsConnected() const { return client_ && client_->IsConnected(); }

QNMessage *RAutoJoin::Receive() { return client_ ? client_->Receive() : nullptr; }

bool RAutoJoin::HandleInput(qstring &command) {
  if (!client_) return false;
  QNMessage *m = client_->Receive();
  if (!m) return false;
  last_ = m;
  m->Rewind(true);
  // A message of 4 bytes or less has no type to read and gets -1, which no case matches. The cast
  // keeps a type byte of 255 from becoming -1 as well.
  const int type = m->GetLength() > 4 ? uint8_t(m->GetChar()) : -1;
  switch (type) {
    case RMV_START:
      command = "START";
      break;
    case RMV_BREAK:
      command = "BREAK";
      break;
    case RMV_QUIT:
      command = "QUIT";
      break;
    case RMV_RACE_SETTINGS:
      command = "SET_RACE";
      break;
    default:
      // An unknown or too short message still returns true, with an empty command, so a caller's
      // loop goes on to the messages behind it.
      command = "";
      break;
  }
  qdbg("RAutoJoin:HandleInput: cmd='%s'\n", command.GetCString() ? command.GetCString() : "");
  return true;
}

// The values carry no names: they are strings in the order of RMV_RACE_SETTING_KEYS, so both ends
// need the same list. If the message ends early the result is false, but the values read until
// then are already in the settings.
bool RAutoJoin::ReadRaceSettings(QNMessage *m) {
  if (!m || !settings_) return false;
  // HandleInput has already read the type byte of a message taken from GetLastMessage, so reading
  // starts over.
  m->Rewind(true);
  if (m->GetLength() <= 4 || uint8_t(m->GetChar()) != RMV_RACE_SETTINGS) return false;
  char value[256];
  for (const char *key : RMV_RACE_SETTING_KEYS) {
    if (m->GetLength() - m->GetReadIndex() < 2) return false;
    m->GetString(value, sizeof(value));
    settings_->SetString(key, value);
  }
  return true;
}

// Without a host or its gameState entry the game counts as not running.
bool RAutoJoin::GameRuns() const { return host_ && host_->gameState && host_->gameState() != 0; }

int RAutoJoin::HandleServer() {
  if (!server_) return 0;
  server_->Receive();
  // One event is taken per call, so clients that connect together are greeted over several frames.
  if (QNNetEvent *e = server_->GetEventQueue()->Get()) {
    if (e->type == QNNetEvent::CONNECT) {
      RCTX->ConsolePrint("AutoJoin: client %d connected\n", e->clientID);
      qdbg("AutoJoin: client %d connected\n", e->clientID);
      // A client that arrives during a game gets the settings before the start, so it knows the
      // race when told to begin.
      if (GameRuns()) {
        SendRaceSettings();
        SendStart();
      }
    } else if (e->type == QNNetEvent::DISCONNECT) {
      RCTX->ConsolePrint("AutoJoin: Client %d DISCONNECTED\n", e->clientID);
      qdbg("AutoJoin: Client %d DISCONNECTED\n", e->clientID);
    }
  }
  return 0;
}

void RAutoJoin::SendRaceSettings() {
  if (!server_) {
    qwarn("RAutoJoin:SendRaceSettings(); not a server");
    return;
  }
  RMultiviewPackRaceSettings(settings_, message_);
  // The same message is sent five times, so a slave may see "SET_RACE" more than once for one
  // call.
  for (int i = 0; i < RACE_SETTINGS_REPEAT; i++) server_->Send(message_, -1);
  server_->Flush();
}

void RAutoJoin::SendType(int type) {
  if (!server_) return;
  // message_ still holds the previous send, perhaps a whole set of race settings, so it is emptied
  // before the type goes in.
  message_->Clear(true);
  message_->SetReliable();
  message_->AddChar(char(type));
  server_->Send(message_, -1);
  server_->Flush();
}

void RAutoJoin::SendStart() { SendType(RMV_START); }
void RAutoJoin::SendBreak() { SendType(RMV_BREAK); }
void RAutoJoin::SendQuit() { SendType(RMV_QUIT); }

int RAutoJoin::GetClientCount() const { return server_ ? server_->GetClientCount() : 0; }

int RAutoJoin::GetPort() const { return server_ ? server_->GetPort() : port_; }

void RAutoJoin::SwitchHost(const char *host) {
  if (!host) host = "";
  qdbg("RAutoJoin:SwitchHost(%s)\n", host);
  if (client_) qdbg("  client connected: %d\n", client_->IsConnected() ? 1 : 0);
  RCTX->ConsolePrint("RAutoJoin:SwitchHost(%s)\n", host);
  if (!client_) {
    qerr("RAutoJoin:SwitchHost(%s); autojoin is not enabled", host);
    return;
  }
  if (GameRuns()) {
    qdbg("Not in menu; don't switch to avoid loss of connection\n");
    return;
  }
  if (client_->IsConnected()) client_->DisconnectNow();
  delete client_;
  client_ = nullptr;
  // last_ was handed out by the client just deleted, so it is dropped with it.
  last_ = nullptr;
  if (settings_) {
    settings_->SetString("multiplayer.server", host);
    qstring now;
    settings_->GetString("multiplayer.server", now, "");
    qdbg("newHost=%s\n", now.GetCString() ? now.GetCString() : "");
  }
  // Makes a new client but doesn't connect it; the caller follows with Connect, which reads the
  // host stored above.
  Create();
}
