// The handlers of the session's own traffic: time, chat, commands, grid,
// status, batches, race events, clock sync, round trips, shared variables.
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "engine/network/rmessage.h"
#include "engine/network/rnetwork.h"
#include "engine/network/rnetworkhooks.h"
#include "engine/track/race/revent.h"
#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vendax/core/log.h"

#include <cstdint>

namespace {

// The driver's name of the first car of a client.
const char *AuthorName(int clientID) {
  int n = RCTX->GetCarCount();
  for (int i = 0; i < n; i++) {
    RCar *car = RCTX->GetCar(i);
    // A car whose name is still empty is passed over, so a client with an unnamed first car and a
    // named second one gets the second's name. The pointer belongs to that car's nameText; callers
    // print it at once and do not keep it.
    if (car && car->ownerClient == clientID && !car->nameText.IsEmpty())
      return car->nameText.GetCString();
  }
  return "<unknown_driver>";
}

} // namespace

void RMessage::InCloseConnection() {
  RCTX->ConsolePrint("RMessage:InCloseConnection() NYI");
  qwarn("RMessage:InCloseConnection() NYI");
}

// The value is read before Begin because the reply is built in the same message object the probe
// arrived in. It goes back unchanged, so the two clocks need not agree.
void RMessage::InTimeProbe() {
  Start();
  int value = message->GetInt();
  Begin(TIME_PROBE_REPLY, false);
  message->AddInt(value);
  SendToClient(sender);
}

void RMessage::InTimeProbeReply() {
  Start();
  int value = message->GetInt();
  int now = RealTime();
  (void)value;
  (void)now;
}

// On the server a line is checked, printed and passed on to the other clients; on a client it is
// only printed. The author travels inside the message because a forwarded line reaches a client
// from the server, not from the one who wrote it.
void RMessage::InChat() {
  if (sender < 0) return;
  Start();
  int author = message->GetInt();
  char line[STRING_BUFFER];
  message->GetString(line, sizeof line);
  if (OnServer()) {
    // OutChat on the server already leaves out the server's own client, and a line of its own
    // arriving here is neither printed nor forwarded.
    if (sender == SERVER_ID || sender == network_->GetClientID()) return;
    // A client speaks only for itself.
    if (author != sender) {
      RCTX->ConsolePrint("Chat from client %d in the name of %d ignored\n", sender, author);
      return;
    }
    RCTX->ConsolePrint("%s says: %s\n", AuthorName(author), line);
    // The received message itself is forwarded, so it is marked reliable again, as OutChat does
    // for the first leg. The sender is left out and does not get its own line back.
    message->SetReliable();
    if (QNServer *server = network_->GetServer()) server->ForwardToAllBut(message, sender, sender);
  } else {
    RCTX->ConsolePrint("%s says: %s\n", AuthorName(author), line);
  }
}

void RMessage::InCommand() {
  Start();
  char line[STRING_BUFFER];
  message->GetString(line, sizeof line);
  RNetworkHooks &h = vkNetworkHooks();
  h.ExecRemoteCommand(line);
}

// The server takes the message as a bare request and reads no fields: null and -1 tell the hook
// that no grid came with it. A client reads the object IDs in grid order.
void RMessage::InNextGrid() {
  RNetworkHooks &h = vkNetworkHooks();
  qmsg("InNextGrid()\n");
  if (OnServer()) {
    h.NextGrid(nullptr, -1);
    return;
  }
  qmsg("clt, so store grid\n");
  Start();
  int count = message->GetInt();
  // The count comes off the wire and ids has MAX_GRID places, so a larger count would write past
  // the array. A count of -3 becomes 0 and gives an empty grid.
  if (count > MAX_GRID) count = MAX_GRID;
  if (count < 0) count = 0;
  int ids[MAX_GRID];
  for (int i = 0; i < count; i++) {
    ids[i] = message->GetInt();
    if (count < 6) qmsg("InNextGrid: %d=obj %d\n", i, ids[i]);
  }
  h.NextGrid(ids, count);
}

void RMessage::InClientStatus() {
  Start();
  int cars = message->GetInt();
  bool ready = message->GetBool();
  RCTX->ConsolePrint("RMsg:InClientStatus id %d: cars=%d, mvReady=%s\n", sender, cars,
                     ready ? "yes" : "no");
  // A sender without a client record leaves no trace but the printed line.
  if (RNetClientInfo *c = network_->FindClientInfo(sender)) {
    c->cars = cars;
    c->multiviewReady = ready;
  }
}

void RMessage::InBatchID() {
  Start();
  // OutBatchID writes the batch size first; it is read here only to reach the two fields behind
  // it.
  message->GetInt();
  int first = message->GetInt();
  int state = message->GetInt();
  // A state outside the enum's range is dropped and the race keeps the one it has; the ID batch is
  // taken either way.
  if (state >= RRACE_WAIT_FOR_CARS && state <= RRACE_INACTIVE) RCTX->race.state = state;
  RCTX->ConsolePrint("InBatchID(); base ID=%d\n", first);
  network_->SetObjectIDBatch(first);
}

void RMessage::InEvent() {
  Start();
  REvent event;
  event.Unpack(message);
  qmsg("RMsg:InEvent (type %d, serNr %d)\n", event.kind, event.serial);
  RNetworkHooks &h = vkNetworkHooks();
  // The event lives on this stack frame, so the pointer given to the hook is good only until the
  // call returns.
  h.RaceEvent(&event);
}

// Answers with the asker's own stamp, this machine's clock and the offset kept for that client, in
// the order InClockSyncReply reads them. The offset stays 0 when there is no server or the sender
// is not among its clients.
void RMessage::InClockSync() {
  Start();
  int t0 = message->GetInt();
  int offset = 0;
  if (QNServer *server = network_->GetServer()) {
    int i = server->FindClient(sender);
    if (i >= 0) offset = server->GetClient(i)->clockOffset;
  }
  Begin(CLOCK_SYNC_REPLY, false);
  message->AddInt(t0);
  message->AddInt(qnGetTime());
  message->AddInt(offset);
  SendToClient(sender);
}

// The round trip is this machine's clock now minus the stamp it sent, taken unsigned: a stamp of
// -6 and a clock of 10 give 16 ms across the wrap. The peer's own clock value is skipped.
void RMessage::InClockSyncReply() {
  Start();
  int t0 = message->GetInt();
  message->GetInt();
  int offset = message->GetInt();
  // The clock wraps; so does a peer's echo of it.
  network_->SetClockSync(offset, int(uint32_t(qnGetTime()) - uint32_t(t0)));
}

// Both stamps are read before Begin starts the reply in the same message, and are echoed
// untouched.
void RMessage::InRoundTrip() {
  Start();
  int sim = message->GetInt();
  int real = message->GetInt();
  Begin(ROUND_TRIP_REPLY, false);
  message->AddInt(sim);
  message->AddInt(real);
  SendToServer();
}

void RMessage::InRoundTripReply() {
  Start();
  int sim = message->GetInt();
  RCTX->ConsolePrint("InRoundTripReply: client %d, roundtrip %d ms\n", sender,
                     int(uint32_t(SimTime()) - uint32_t(sim)));
}

void RMessage::InSharedVariables() {
  // The server drops shared variables that carry its own ID, so it does not unpack its own values
  // over themselves.
  if (OnServer() && sender == SERVER_ID) return;
  RNetworkHooks &h = vkNetworkHooks();
  Start();
  h.UnpackSharedVariables(message, OnServer());
}
