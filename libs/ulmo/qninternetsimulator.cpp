/*
 * Delays outgoing messages by keeping copies in a table of slots, each with its client and due
 * time. Store fills the first free slot; SendDue and Flush pass the copies to the client's SendNow
 * and free them. Nothing is sent by a timer, so SendDue has to be called regularly. The client
 * pointers are not owned and must stay valid until their slots are emptied.
 */
#include "ulmo/qninternetsimulator.h"

#include "ulmo/qnclient.h"
#include "ulmo/qnmessage.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"

#include <string>

QNInternetSimulator::QNInternetSimulator() : flags_(0), slots_(nullptr) {
  slots_ = static_cast<Record **>(qcalloc(sizeof(Record *) * MAX_SLOTS));
  timer_.Restart();
}

QNInternetSimulator::~QNInternetSimulator() {
  int n = GetStoredCount();
  if (n > 0) qwarn("QNInternetSimulator; still %d packets stored in cache", n);
  for (int i = 0; slots_ && i < MAX_SLOTS; i++)
    if (slots_[i]) release(i);
  qfree(slots_);
}

void QNInternetSimulator::Load(QInfo *info, const char *prefix) {
  if (!info || !prefix) return;
  std::string key = std::string(prefix) + ".enable";
  if (info->GetBool(key.c_str(), false)) flags_ |= ENABLED;
}

void QNInternetSimulator::SetEnabled(bool on) {
  if (on)
    flags_ |= ENABLED;
  else
    flags_ &= ~ENABLED;
}

void QNInternetSimulator::release(int i) {
  delete slots_[i]->copy;
  delete slots_[i];
  slots_[i] = nullptr;
}

void QNInternetSimulator::Store(QNMessage *msg, QNClient *client) {
  if (!msg || !client) return;
  int now = timer_.GetMilliSeconds();
  for (int i = 0; slots_ && i < MAX_SLOTS; i++) {
    if (slots_[i]) continue;
    // Stored at 1000, a message falls due between 1300 and 1399. The random part lets a later
    // message overtake an earlier one.
    slots_[i] = new Record{msg->Clone(), client, now, now + 300 + QRandom() % 100};
    return;
  }
  // Reached when every slot is taken or the table was never allocated; this message then overtakes
  // those still held.
  qwarn("QNInternetSimulator:Store(); no room, sending now");
  client->SendNow(msg);
}

void QNInternetSimulator::SendDue() {
  if (!slots_) return;
  int now = timer_.GetMilliSeconds();
  for (int i = 0; i < MAX_SLOTS; i++) {
    // Strictly past due: a message due at 1300 leaves at 1301 at the earliest. Sending follows
    // slot order, not due time.
    if (!slots_[i] || slots_[i]->dueTime >= now) continue;
    qmsg("Send packet from t %d\n", slots_[i]->storedTime);
    slots_[i]->client->SendNow(slots_[i]->copy);
    release(i);
  }
}

void QNInternetSimulator::Flush() {
  qmsg("QNIS:Flush()\n");
  for (int i = 0; slots_ && i < MAX_SLOTS; i++) {
    if (!slots_[i]) continue;
    slots_[i]->client->SendNow(slots_[i]->copy);
    release(i);
  }
}

int QNInternetSimulator::GetStoredCount() const {
  int n = 0;
  for (int i = 0; slots_ && i < MAX_SLOTS; i++)
    if (slots_[i]) n++;
  return n;
}
