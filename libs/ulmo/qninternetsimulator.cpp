#include "ulmo/qninternetsimulator.h"

#include "ulmo/qnclient.h"
#include "ulmo/qnmessage.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"

#include <string>

QNInternetSimulator::QNInternetSimulator() : flags(0), slots(nullptr) {
  slots = static_cast<Record **>(qcalloc(sizeof(Record *) * MAX_SLOTS));
  timer.Restart();
}

QNInternetSimulator::~QNInternetSimulator() {
  int n = GetStoredCount();
  if (n > 0) qwarn("QNInternetSimulator; still %d packets stored in cache", n);
  for (int i = 0; slots && i < MAX_SLOTS; i++)
    if (slots[i]) release(i);
  qfree(slots);
}

void QNInternetSimulator::Load(QInfo *info, const char *prefix) {
  if (!info || !prefix) return;
  std::string key = std::string(prefix) + ".enable";
  if (info->GetBool(key.c_str(), false)) flags |= ENABLED;
}

void QNInternetSimulator::SetEnabled(bool on) {
  if (on) flags |= ENABLED;
  else flags &= ~ENABLED;
}

void QNInternetSimulator::release(int i) {
  delete slots[i]->copy;
  delete slots[i];
  slots[i] = nullptr;
}

void QNInternetSimulator::Store(QNMessage *msg, QNClient *client) {
  if (!msg || !client) return;
  int now = timer.GetMilliSeconds();
  for (int i = 0; slots && i < MAX_SLOTS; i++) {
    if (slots[i]) continue;
    slots[i] = new Record{msg->Clone(), client, now, now + 300 + QRandom() % 100};
    return;
  }
  qwarn("QNInternetSimulator:Store(); no room, sending now");
  client->SendNow(msg);
}

void QNInternetSimulator::SendDue() {
  if (!slots) return;
  int now = timer.GetMilliSeconds();
  for (int i = 0; i < MAX_SLOTS; i++) {
    if (!slots[i] || slots[i]->dueTime >= now) continue;
    qmsg("Send packet from t %d\n", slots[i]->storedTime);
    slots[i]->client->SendNow(slots[i]->copy);
    release(i);
  }
}

void QNInternetSimulator::Flush() {
  qmsg("QNIS:Flush()\n");
  for (int i = 0; slots && i < MAX_SLOTS; i++) {
    if (!slots[i]) continue;
    slots[i]->client->SendNow(slots[i]->copy);
    release(i);
  }
}

int QNInternetSimulator::GetStoredCount() const {
  int n = 0;
  for (int i = 0; slots && i < MAX_SLOTS; i++)
    if (slots[i]) n++;
  return n;
}
