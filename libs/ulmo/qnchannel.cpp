/*
 * Hands reads and writes straight to the socket. The two queues are created, lent out and deleted
 * here, but Read and AddMessage don't pass through them.
 */
#include "ulmo/qnchannel.h"

#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnsocket.h"

QNChannel::QNChannel()
    : inQueue_(new QNQueue(100)), outQueue_(new QNQueue(100)), socket_(nullptr) {}

QNChannel::~QNChannel() {
  delete inQueue_;
  delete outQueue_;
}

bool QNChannel::SetDestination(const char *host, int port) {
  dest_.SetPort(port);
  dest_.GetByName(host);
  return true;
}

bool QNChannel::Read(QNMessage *msg) {
  if (!socket_ || !msg) return false;
  return socket_->ReadMessage(msg) > 0;
}

bool QNChannel::AddMessage(QNMessage *msg) {
  if (!socket_) {
    qnReportError("QNChannel:AddMessage(); no socket");
    return false;
  }
  // The host name marks a usable destination: an address filled by Set alone has none and is
  // refused.
  if (!msg || !msg->GetAddress()->GetHostName()[0]) {
    qnReportError("QNChannel:AddMessage(); no destination host set in message");
    return false;
  }
  // Goes to the message's own address; the channel's destination is not consulted.
  if (socket_->Write(msg->GetData(), msg->GetLength(), msg->GetAddress()) < 0) {
    qnReportSocketError("QNChannel:AddMessage(); write failed");
    return false;
  }
  return true;
}
