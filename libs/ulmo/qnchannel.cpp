#include "ulmo/qnchannel.h"

#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnsocket.h"

QNChannel::QNChannel() : inQueue(new QNQueue(100)), outQueue(new QNQueue(100)), socket(nullptr) {}

QNChannel::~QNChannel() {
  delete inQueue;
  delete outQueue;
}

bool QNChannel::SetDestination(const char *host, int port) {
  dest.SetPort(port);
  dest.GetByName(host);
  return true;
}

bool QNChannel::Read(QNMessage *msg) {
  if (!socket || !msg) return false;
  return socket->ReadMessage(msg) > 0;
}

bool QNChannel::AddMessage(QNMessage *msg) {
  if (!socket) {
    qnReportError("QNChannel:AddMessage(); no socket");
    return false;
  }
  if (!msg || !msg->GetAddress()->GetHostName()[0]) {
    qnReportError("QNChannel:AddMessage(); no destination host set in message");
    return false;
  }
  if (socket->Write(msg->GetData(), msg->GetLength(), msg->GetAddress()) < 0) {
    qnReportSocketError("QNChannel:AddMessage(); write failed");
    return false;
  }
  return true;
}
