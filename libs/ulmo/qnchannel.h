// Sends and receives whole messages over a socket its owner supplies; each
// message goes to the address stored in it.
#pragma once

#include "ulmo/qnaddress.h"
#include "ulmo/qnqueue.h"

class QNSocket;
class QNMessage;

class QNChannel {
public:
  QNChannel();  // two queues of 100, no socket
  ~QNChannel(); // the socket is not deleted
  QNChannel(const QNChannel &) = delete;
  QNChannel &operator=(const QNChannel &) = delete;

  void SetSocket(QNSocket *s) { socket_ = s; }
  bool SetDestination(const char *host, int port);
  bool Read(QNMessage *msg); // false when nothing waits
  // The message's address must have been resolved by name (GetByName).
  bool AddMessage(QNMessage *msg);

  QNQueue *GetInQueue() { return inQueue_; }
  QNQueue *GetOutQueue() { return outQueue_; }
  QNAddress *GetDestination() { return &dest_; }

private:
  QNQueue *inQueue_;
  QNQueue *outQueue_;
  QNSocket *socket_;
  QNAddress dest_;
};
