// The builders: each fills the message with the time stamp's room, the type
// and the fields, and sends it.
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "engine/network/rmessage.h"
#include "engine/network/rnetwork.h"
#include "engine/network/rnetworkhooks.h"
#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vendax/core/log.h"

#include <cstring>

// Fills the message without sending it; OutRequestNewCar adds the send. Null strings are replaced
// here, the driver's by "ADriver" and the others by empty ones, so the number and order of fields
// stay the same.
void RMessage::BuildRequestNewCar(const char *carName, int carFlags, int gridPosition,
                                  const char *driverName, const char *customerID, int objectID,
                                  const char *setup) {
  Begin(REQUEST_NEW_CAR, true);
  message->AddString(carName ? carName : "");
  message->AddInt(carFlags);
  // The grid position travels as one byte, so only its low eight bits arrive: 300 would be sent as
  // 44.
  message->AddChar(char(gridPosition));
  message->AddString(driverName ? driverName : "ADriver");
  message->AddString(customerID ? customerID : "");
  message->AddInt(objectID);
  message->AddString(setup ? setup : "");
}

void RMessage::OutRequestNewCar(const char *carName, int carFlags, int gridPosition,
                                const char *driverName, const char *customerID, int objectID,
                                const char *setup) {
  BuildRequestNewCar(carName, carFlags, gridPosition, driverName, customerID, objectID, setup);
  SendToServer();
}

void RMessage::OutCloseConnection() {
  Begin(CLOSE_CONNECTION, true);
  SendToServer();
}

void RMessage::OutRequestCars() {
  qmsg("OutRequestCars\n");
  Begin(REQUEST_CARS, true);
  SendToServer();
}

// Sent unreliably: a lost probe is not repeated and simply gets no answer.
void RMessage::OutTimeProbe() {
  Begin(TIME_PROBE, false);
  message->AddInt(RealTime());
  SendToServer();
}

// InClientStatus reads the same two fields in this order, the car count and then the readiness of
// this machine's multiview slaves.
void RMessage::OutClientStatus() {
  RNetworkHooks &h = vkNetworkHooks();
  Begin(CLIENT_STATUS, true);
  message->AddInt(RCTX->GetCarCount());
  message->AddBool(h.MultiviewSlavesReady());
  SendToServer();
}

// The count is sent as given; the limit is applied by InNextGrid, which cuts it to MAX_GRID and
// turns a negative one into 0. The log shows at most the first six IDs.
void RMessage::OutNextGrid(const int *objectIDs, int count) {
  qmsg("OutNextGrid()\n");
  for (int i = 0; i < count && i < 6; i++) qmsg("  ong: %d=obj %d\n", i, objectIDs[i]);
  Begin(NEXT_GRID, true);
  message->AddInt(count);
  for (int i = 0; i < count; i++) message->AddInt(objectIDs[i]);
  SendToAll();
}

void RMessage::OutCommand(const char *line, bool reliable) {
  Begin(COMMAND, reliable);
  message->AddString(line ? line : "");
  SendToAll();
}

void RMessage::OutBatchID(int clientID) {
  QNServer *server = network_->GetServer();
  if (!server) {
    qerr("RMessage:OutBatchID() called without a server");
    return;
  }
  // Reserves a whole run of IDs by drawing them one at a time and keeping only the first. The
  // client is told just the start and the size, so this relies on NewObjectID counting up by one:
  // with a batch of 4 starting at 100, the loop would draw 101, 102 and 103.
  int first = server->NewObjectID();
  for (int i = 1; i < BATCH_SIZE; i++) server->NewObjectID();
  qmsg("OutBatchID for client %d [%d objID's from %d]\n", clientID, int(BATCH_SIZE), first);
  Begin(BATCH_ID, true);
  message->AddInt(BATCH_SIZE);
  message->AddInt(first);
  message->AddInt(RCTX->race.state);
  SendToClient(clientID);
}

void RMessage::OutText(const char *text) {
  // The text travels in a fixed 600-byte block; what follows its end is
  // zeros rather than whatever lay beyond a shorter buffer.
  char block[TEXT_SIZE] = {};
  // Copying at most TEXT_SIZE - 1 bytes leaves the last zero of the block in place, so a text of
  // 700 characters arrives as its first 599, still terminated.
  if (text) strncpy(block, text, TEXT_SIZE - 1);
  Begin(TEXT, true);
  message->AddObject(block, TEXT_SIZE);
  SendToAll();
}

// Each client echoes the two stamps, and InRoundTripReply subtracts the first from the simulation
// time it then finds.
void RMessage::OutRoundTrip() {
  Begin(ROUND_TRIP, false);
  message->AddInt(SimTime());
  message->AddInt(RealTime());
  SendToAll();
}

// The author's ID goes first, as InChat expects. A client sends to the server, which compares that
// ID with the sender and forwards the line; the server sends straight to everybody but its own
// client.
void RMessage::OutChat(const char *line) {
  Begin(CHAT, true);
  message->AddInt(network_->GetClientID());
  message->AddString(line ? line : "");
  if (OnServer()) {
    if (QNServer *server = network_->GetServer())
      server->SendToAllBut(message, network_->GetClientID());
  } else {
    SendToServer();
  }
}

// The stamp comes back unchanged in the reply, where InClockSyncReply takes it from the same clock
// to get the round trip.
void RMessage::OutClockSync() {
  Begin(CLOCK_SYNC, false);
  message->AddInt(qnGetTime());
  SendToServer();
}

void RMessage::OutSharedVariables(bool onlyChanged) {
  RNetworkHooks &h = vkNetworkHooks();
  Begin(SHARED_VARIABLES, true);
  // When the hook reports nothing to send, the begun message is abandoned; the next Begin starts
  // it afresh.
  if (!h.PackSharedVariables(message, onlyChanged)) return;
  if (OnServer())
    SendToAll();
  else
    SendToServer();
}
