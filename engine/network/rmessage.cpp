// The message's plumbing and the dispatcher.
#include "engine/network/rmessage.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "engine/network/rnetwork.h"
#include "engine/network/rnetworkhooks.h"
#include "ulmo/qnclient.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vendax/core/log.h"

#include <cstring>

RMessage::RMessage(RNetwork *network) : network_(network) {}

// False means only that there is no client to send through; true says nothing of delivery. The
// caller must have set message.
bool RMessage::SendToServer() {
  QNClient *client = network_->GetClient();
  if (!client) return false;
  client->Send(message);
  return true;
}

// The result is true with or without a server, so it can't be used to learn whether anything went
// out.
bool RMessage::SendToClient(int clientID) {
  if (QNServer *server = network_->GetServer()) server->Send(message, clientID);
  return true;
}

bool RMessage::SendToAll() { return SendToClient(-1); }

void RMessage::TargetServer() { qerr("RMessage:TargetServer() not used with ENet"); }
void RMessage::TargetClient() { qerr("RMessage:TargetClient() not used with ENet"); }

// Wipes the shared message, so a handler has to copy the fields it needs into locals before it
// calls a builder.
void RMessage::Begin(int type, bool reliable) {
  message->Clear(true);
  if (reliable) message->SetReliable();
  message->AddChar(char(type));
}

// Each call starts again at the first field, so a handler can read the same message twice, as
// InCarState does.
void RMessage::Start() {
  message->Rewind(true);
  message->GetChar();
}

int RMessage::SimTime() { return RCTX->time ? RCTX->time->GetSimTime() : 0; }
int RMessage::RealTime() { return RCTX->time ? RCTX->time->GetRealTime() : 0; }

bool RMessage::OnServer() const { return network_->IsServer(); }

// Object IDs are searched in scene order and the first match wins; null when no car has the ID.
RCar *RMessage::FindCarByID(int objectID) const {
  int n = RCTX->GetCarCount();
  for (int i = 0; i < n; i++) {
    RCar *car = RCTX->GetCar(i);
    if (car && car->objectID == objectID) return car;
  }
  return nullptr;
}

// Runs the message through the server's switch when this machine serves, then through the client's
// when it is a client too. In the first switch a return ends the handling, while a break lets the
// message go on to the checks below.
void RMessage::Handle() {
  if (!message) return;
  RNetworkHooks &h = vkNetworkHooks();
  if (!h.HasTrack()) return;
  // Four bytes of time stamp and one of type: anything shorter has no byte at index 4 to read.
  if (message->GetLength() < 5) return;
  int type = message->GetData()[4];

  if (OnServer()) {
    if (message->GetSender() == -1) {
      RCTX->ConsolePrint("Message %d ignored; client %s is not connected\n", type,
                         message->GetAddress()->ToString());
      return;
    }
    // Handlers and OutNewCar read this member, so it must be set before the switch.
    sender = message->GetSender();
    switch (type) {
      case REQUEST_NEW_CAR:
        InRequestNewCar();
        return;
      case CLOSE_CONNECTION:
        InCloseConnection();
        return;
      case REQUEST_CARS:
        InRequestCars(sender);
        return;
      case TIME_PROBE:
        InTimeProbe();
        return;
      case CLIENT_STATUS:
        InClientStatus();
        break;
      case CLOCK_SYNC:
        InClockSync();
        break;
      case ROUND_TRIP_REPLY:
        InRoundTripReply();
        break;
      case SHARED_VARIABLES:
        InSharedVariables();
        break;
      default:
        break;
    }
  } else {
    // On a machine that doesn't serve, each message counts as the server's.
    sender = SERVER_ID;
  }

  // A machine that only serves is done here; the rest is the client's part.
  if (!network_->IsClient()) return;
  // What only the server may say is not taken from a client that reached
  // the server: it would act on this machine in the server's name.
  if (OnServer() && sender != SERVER_ID) {
    switch (type) {
      case CAR_STATE:
      case CHAT:
      case SHARED_VARIABLES:
        break;
      case NEW_CAR:
      case REMOVE_CAR:
      case BODY_STATE:
      case TIME_PROBE_REPLY:
      case COMMAND:
      case SET_VELOCITY:
      case NEXT_GRID:
      case BATCH_ID:
      case EVENT:
      case CLOCK_SYNC_REPLY:
      case ROUND_TRIP:
        RCTX->ConsolePrint("Message %d from client %d ignored; only the server sends it\n", type,
                           sender);
        return;
      default:
        return;
    }
  }
  // Reached with a message taken as the server's, or with one of the three types a client may send
  // to others.
  switch (type) {
    case NEW_CAR:
      InNewCar();
      break;
    case CAR_STATE:
      InCarState();
      break;
    case REMOVE_CAR:
      InRemoveCar();
      break;
    case BODY_STATE:
      InBodyState();
      break;
    case TIME_PROBE_REPLY:
      InTimeProbeReply();
      break;
    case CHAT:
      InChat();
      break;
    case COMMAND:
      InCommand();
      break;
    case SET_VELOCITY:
      InSetVelocity();
      break;
    case NEXT_GRID:
      InNextGrid();
      break;
    case BATCH_ID:
      InBatchID();
      break;
    case EVENT:
      InEvent();
      break;
    case CLOCK_SYNC_REPLY:
      InClockSyncReply();
      break;
    case ROUND_TRIP:
      InRoundTrip();
      break;
    case SHARED_VARIABLES:
      InSharedVariables();
      break;
    default:
      break;
  }
}
