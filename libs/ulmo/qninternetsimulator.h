// Debugging aid: holds a client's outgoing messages back 300 to 399 ms to
// imitate a slow link. Attached to a client by its owner, who deletes it.
#pragma once

#include "vendax/core/qtimer.h"

class QInfo;
class QNClient;
class QNMessage;

class QNInternetSimulator {
public:
  enum { ENABLED = 0x1 }; // flags
  enum { MAX_SLOTS = 10000 };

  QNInternetSimulator();
  ~QNInternetSimulator(); // warns about and frees what is still held
  QNInternetSimulator(const QNInternetSimulator &) = delete;
  QNInternetSimulator &operator=(const QNInternetSimulator &) = delete;

  void Load(QInfo *info, const char *prefix); // prefix + ".enable" only ever sets the flag
  void SetEnabled(bool on);
  bool IsEnabled() const { return flags_ & ENABLED; }

  void Store(QNMessage *msg, QNClient *client); // keeps a copy
  void SendDue();                               // everything due goes out with the client's SendNow
  void Flush();                                 // everything goes out now
  int GetStoredCount() const;

private:
  struct Record {
    QNMessage *copy;
    QNClient *client;
    int storedTime;
    int dueTime;
  };
  void release(int i);

  int flags_;
  Record **slots_;
  QTimer timer_;
};
