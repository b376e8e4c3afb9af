// The frame step, the connect handshake and the development wait.
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "engine/core/vkreport.h"
#include "engine/network/rmessage.h"
#include "engine/network/rnetwork.h"
#include "engine/network/rnetworkhooks.h"
#include "ulmo/qnclient.h"
#include "ulmo/qneventqueue.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vendax/core/language.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qsleep.h"
#include "vendax/core/qtimer.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

RNoNetworkHooks noHooks;
// Null while nothing is installed; vkNetworkHooks then answers with noHooks, so its callers need
// no null test.
RNetworkHooks *theHooks = nullptr;

constexpr int DEV_WAIT_MS = 10000;
constexpr int DEV_WAIT_SECONDS_SHOWN = 5;
constexpr int DEV_WAIT_SLEEP_MS = 500;

// A language text with the host and the port in place of its first "%s"
// and "%d"; the text comes from a file, so it is never a format itself.
std::string HostPortText(const char *key, const char *def, const char *host, int port) {
  const char *text = RCTX->language ? RCTX->language->GetString(key, def) : def;
  // A null text falls back to the default. "Connecting to %s:%d..." with localhost and 25000
  // becomes "Connecting to localhost:25000...", and a text without a placeholder simply lacks that
  // part.
  std::string out = text ? text : def;
  size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, host ? host : "");
  at = out.find("%d");
  if (at != std::string::npos) out.replace(at, 2, std::to_string(port));
  return out;
}

// The waits end on the engine's clock, or on the wall clock when that is a
// manual one that nobody moves while they wait: the peers answer in real time.
class WallClock {
public:
  int Elapsed() const {
    // The steady clock is used because it does not jump when the system time is changed.
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start_)
                   .count());
  }

private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

} // namespace

RNetworkHooks *vkSetNetworkHooks(RNetworkHooks *hooks) {
  RNetworkHooks *old = theHooks;
  theHooks = hooks;
  return old;
}

RNetworkHooks &vkNetworkHooks() { return theHooks ? *theHooks : noHooks; }

bool vkHasNetworkHooks() { return theHooks != nullptr; }

// Runs one network frame: a client-only machine asks for the clock, received messages are
// dispatched one by one, then the server's connect and disconnect events are handled and both ends
// flushed. The waits in ConnectToServer and DevWaitForRemoteClient call it too, since nothing else
// receives for them.
void RNetwork::Handle() {
  RNetworkHooks &h = vkNetworkHooks();
  h.Profile(true);
  // A machine with its own server skips this, because GetServerTime reads the local clock there.
  if (!server_ && client_ && (RCTX->stepPhase & RPHASE_16MS)) {
    RMessage *m = GrabGlobalMessage();
    m->OutClockSync();
    ReleaseGlobalMessage();
  }
  int fromServer = 0, fromClient = 0;
  for (;;) {
    // The server's messages are taken first and the client is asked only when the server gives
    // none. Each has its own limit of 256, so a flood at the server still leaves the client its
    // turn, and one frame dispatches at most 512.
    QNMessage *received =
        server_ && fromServer < MAX_MESSAGES_PER_FRAME ? server_->Receive() : nullptr;
    if (received) fromServer++;
    if (!received && client_ && fromClient < MAX_MESSAGES_PER_FRAME) {
      // The state is compared around Receive, so a lost connection is seen as a change and stops
      // the game once, not again in each later frame.
      bool wasConnected = client_->IsConnected();
      received = client_->Receive();
      if (received) fromClient++;
      if (wasConnected && !client_->IsConnected()) {
        RCTX->ConsolePrint("MP Server dropped connection.\n");
        qwarn("MP Server dropped connection; stopping game.\n");
        breakCount_++;
        h.BreakGame();
      }
    }
    if (!received) break;
    Dispatch(received);
  }
  if (!server_ && client_ && (RCTX->flags & RMF_AUDIENCE)) SendTimeProbe();
  if (server_) HandleServerEvents();
  // Flushing comes last, after the handlers and the event step have put out their answers.
  if (server_) server_->Flush();
  if (client_) client_->Flush();
  h.Profile(false);
}

// Lends the received message to the shared RMessage while its handler runs, then puts its own
// back. The lock is held throughout, so a sender on another thread cannot fill or send the
// received message by mistake.
void RNetwork::Dispatch(QNMessage *received) {
  RMessage *m = GrabGlobalMessage();
  QNMessage *own = m->message;
  m->message = received;
  m->Handle();
  m->message = own;
  ReleaseGlobalMessage();
}

void RNetwork::SendTimeProbe() {
  // The first call only starts the stopwatch; a probe goes out on a later frame, once more than 10
  // ms have passed.
  if (!probeTimer_.IsRunning()) probeTimer_.Restart();
  if (probeTimer_.GetMilliSeconds() <= TIME_PROBE_MS) return;
  probeTimer_.Restart();
  // Sent without the lock, as it always was: only the frame sends it.
  globalMessage_->OutTimeProbe();
}

void RNetwork::HandleServerEvents() {
  while (QNNetEvent *ev = server_->GetEventQueue()->Get()) {
    int id = ev->clientID;
    if (ev->type == QNNetEvent::DISCONNECT) {
      RCTX->ConsolePrint("Client %d disconnects.\n", id);
      for (int i = 0; i < RCTX->GetCarCount(); i++) {
        RCar *car = RCTX->GetCar(i);
        // Slots can be empty, and one client may own several cars, so the loop goes on after a
        // match.
        if (!car || car->ownerClient != id) continue;
        RCTX->ConsolePrint("Remove car %s [index=%d]\n", car->GetShortName(), i);
        RMessage *m = GrabGlobalMessage();
        m->OutRemoveCar(car);
        ReleaseGlobalMessage();
      }
      if (!RemoveClientInfo(id))
        qwarn("RNetwork:Handle(); couldn't find clientInfo for id %d\n", id);
    } else if (ev->type == QNNetEvent::CONNECT) {
      // The client may no longer be in the server's list when its event is handled; FindClient is
      // then negative and a placeholder is printed.
      int at = server_->FindClient(id);
      const char *address = at >= 0 ? server_->GetClient(at)->address.ToString() : "<no_ip>";
      RCTX->ConsolePrint("Client %d connects [%s].\n", id, address);
      // A full table only gives a warning: the client still gets its batch and the cars.
      if (!AddClientInfo(id)) qwarn("RNetwork:Handle(); couldn't add clientInfo for id %d\n", id);
      RMessage *m = GrabGlobalMessage();
      // The batch is what the new client's ConnectToServer is waiting for besides the connection
      // itself.
      m->OutBatchID(id);
      m->InRequestCars(id);
      ReleaseGlobalMessage();
    }
  }
}

// Needs Create first, and returns true only when the client is connected and has its object-ID
// batch. A request that can't be sent ends it at once with false; a wait that runs out leads to
// another attempt or to vkFatal.
bool RNetwork::ConnectToServer() {
  qmsg("RNetwork:ConnectToServer()\n");
  if (server_ && settings_ && settings_->GetBool("dev.wait_for_remote_client", false))
    DevWaitForRemoteClient();
  if (!client_) return false;
  RNetworkHooks &h = vkNetworkHooks();
  for (int attempt = 0;;) {
    RCTX->SetInfoText(HostPortText("multiplayer.connecting", "Connecting to %s:%d...",
                                   serverHost_.GetCString(), port_)
                          .c_str());
    h.PaintFrame();
    if (!client_->Connect(serverHost_.GetCString(), port_, 1)) {
      qwarn("RNetwork::ConnectToServer(); can't output client connect request");
      return false;
    }
    qmsg("RNetwork: waiting for connecting id response...\n");
    QTimer stopwatch;
    stopwatch.Restart();
    WallClock wall;
    bool connected = false;
    // Whichever clock reaches the timeout first ends the wait, so a stopped engine clock can't
    // hold it open.
    while (stopwatch.GetMilliSeconds() < connectTimeout_ && wall.Elapsed() < connectTimeout_) {
      // On the server machine this one call serves both ends: the server handles the connect event
      // and sends the batch, and the client receives it here or in a later round.
      Handle();
      if (client_->IsConnected() && objectIDBatch_ != 0) {
        RCTX->ConsolePrint("Connected (objectIDbatch=%d)\n", objectIDBatch_);
        connected = true;
        break;
      }
      QSleep(1);
    }
    qmsg("RNetwork: out of loop, client connected: %d, id %d (objectIDbatch=%d)\n",
         client_->IsConnected() ? 1 : 0, client_->GetClientID(), objectIDBatch_);
    if (connected) {
      qmsg("RNetwork: succesfully connected to server.\n");
      RCTX->SetInfoText("");
      return true;
    }
    attempt++;
    int attempts = settings_ ? settings_->GetInt("multiplayer.connect_attempts", 0) : 0;
    // The first attempt is made whatever the setting says: 0 and 1 both give one attempt, and 3
    // gives two retries.
    if (attempt >= attempts) break;
    qmsg("RNetwork: connect attempt failed; be persistent (try %d/%d)\n", attempt, attempts);
  }
  std::string failed =
      HostPortText("multiplayer.could_not_connect", "Could not connect to the server at %s:%d",
                   serverHost_.GetCString(), port_);
  RCTX->ConsolePrint("%s\n", failed.c_str());
  vkFatal("%s", failed.c_str());
  return false;
}

// Holds back this machine's own client until a remote one has connected and a car exists. Running
// out of time is no error: the connect goes on without them. The caller must have checked server_,
// which is used here without a test.
void RNetwork::DevWaitForRemoteClient() {
  RNetworkHooks &h = vkNetworkHooks();
  char text[128];
  qmsg("Dev: Waiting for remote client to connect BEFORE localhost does! (%d seconds)",
       DEV_WAIT_SECONDS_SHOWN);
  QTimer stopwatch;
  stopwatch.Restart();
  WallClock wall;
  while (stopwatch.GetMilliSeconds() < DEV_WAIT_MS && wall.Elapsed() < DEV_WAIT_MS) {
    Handle();
    if (server_->GetClientCount() >= 1 && RCTX->GetCarCount() >= 1) {
      qmsg("Found remote client that connected!\n");
      break;
    }
    snprintf(text, sizeof text, "DevWaitForRemoteClient; clients=%d, cars=%d",
             server_->GetClientCount(), RCTX->GetCarCount());
    RCTX->SetInfoText(text);
    h.PaintFrame();
    QSleep(1);
  }
  snprintf(text, sizeof text, "DevWaitForRemoteClient DONE; clients=%d, cars=%d",
           server_->GetClientCount(), RCTX->GetCarCount());
  RCTX->SetInfoText(text);
  h.PaintFrame();
  // Leaves the final counts up for half a second before ConnectToServer sets its own text.
  QSleep(DEV_WAIT_SLEEP_MS);
  if (server_->GetClientCount() == 0) qmsg("DevWaitForRemote didn't see any clients; giving up\n");
}
