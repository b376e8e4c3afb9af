/*
 * Supplies the log with functions that open, write and close a UDP copy of its output. They share
 * one socket and one target, so opening a new copy closes the previous one.
 */
#include "ulmo/qnlogudp.h"

#include "ulmo/qnet.h"
#include "ulmo/qnsocket.h"
#include "vendax/core/log.h"

namespace {

QNSocket *socket_;
QNAddress target;

void closeCopy() {
  delete socket_;
  socket_ = nullptr;
}

bool openCopy(const char *host, int port) {
  closeCopy();
  socket_ = new QNSocket;
  if (!socket_->Open(port, QNSocket::UDP, 0, host)) {
    closeCopy();
    return false;
  }
  socket_->SetNonBlocking(true);
  target.Set(AF_INET, 0, port);
  target.GetByName(host);
  return true;
}

void sendCopy(const char *text, int len) {
  // Without an open socket the text is dropped.
  if (socket_) socket_->Write(text, len, &target);
}

const QLogUDPOps ops = {openCopy, sendCopy, closeCopy, qnIsStarted};

} // namespace

void qnInstallLogUDP() { qlog_set_udp_ops(&ops); }

void qnRemoveLogUDP() { closeCopy(); }
