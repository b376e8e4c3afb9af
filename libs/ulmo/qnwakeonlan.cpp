/*
 * Wakes machines by broadcasting magic packets. A list of IP texts is first turned into MACs
 * through the settings and qnParseMAC(), then handed to the MAC overload, which sends to one after
 * another through qnSendWakeOnLan(). An address without a usable MAC is warned about and skipped,
 * so it does not hold up the rest.
 */
#include "ulmo/qnwakeonlan.h"

#include "ulmo/qnet.h"
#include "ulmo/qnsocket.h"
#include "vendax/core/chars.h"
#include "vendax/core/qinfo.h"

#include <cstdio>
#include <cstring>
#include <thread>

void qnSendWakeOnLan(const unsigned char mac[6], int port) {
  QNSocket *s = new QNSocket;
  if (!s->Open(port, QNSocket::UDP, QNSocket::NO_BIND, nullptr)) {
    qwarn("Can't open socket");
    delete s;
    return;
  }
  // The system refuses to send to a broadcast address until SO_BROADCAST is set, so this must
  // precede the writes.
  s->SetBroadcast(true);
  QNAddress to;
  to.Set(AF_INET, qnGetBroadcastAddress(), port);
  unsigned char packet[102];
  memset(packet, 0xFF, 6);
  // The copies start behind the 6 bytes of 0xFF and end at 6 + 16 * 6 = 102, the packet's size.
  for (int i = 0; i < 16; i++) memcpy(packet + 6 + 6 * i, mac, 6);
  s->WriteRepeated(packet, sizeof packet, &to, 50);
  s->Close();
  delete s;
}

void qnWakeUp(const unsigned char (*macs)[6], int count, int delayMs) {
  qdbg("qnWakeUp(count=%d,delay %d) by MAC", count, delayMs);
  for (int i = 0; i < count; i++) {
    qstring text;
    qnMACToString(macs[i], text);
    qdbg("Wake-on-LAN %s\n", text.GetCString());
    qnSendWakeOnLan(macs[i], 9);
    if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  }
}

void qnWakeUp(const char *const *ips, int count, QInfo *info, const char *prefix, int delayMs) {
  unsigned char macs[QN_MAX_WAKEUP][6];
  int found = 0;
  for (int i = 0; i < count && ips && info; i++) {
    qstring ip(ips[i]);
    ip.ReplaceAll('.', '_');
    qstring key(prefix ? prefix : "");
    key += ".ip";
    key += ip;
    qstring mac;
    if (!info->GetString(key, mac) || mac.IsEmpty()) {
      qwarn("qnWakeUp; no map from IP '%s' to MAC (%s)", ip.GetCString(), key.GetCString());
      continue;
    }
    // found is both the number of MACs accepted and the next free row, so at 100 there is no row
    // left to parse into.
    if (found == QN_MAX_WAKEUP) {
      qwarn("qnWakeUp(ip); too many IP addresses in list; max=%d, %d provided", int(QN_MAX_WAKEUP),
            count);
      break;
    }
    if (!qnParseMAC(mac.GetCString(), macs[found])) {
      qwarn("qnWakeUp; bad MAC '%s' for IP '%s' (%s)", mac.GetCString(), ips[i], key.GetCString());
      continue;
    }
    // Counted after parsing, so a bad MAC leaves its row to the next address.
    found++;
  }
  qnWakeUp(macs, found, delayMs);
}

// The separators are not looked at, and characters after the 17th are ignored.
bool qnParseMAC(const char *text, unsigned char mac[6]) {
  // Pairs at 0, 3, ... 15: a shorter text would be read past its end.
  if (!text || strnlen(text, 100) < 17) return false;
  unsigned char out[6];
  for (int i = 0; i < 6; i++) {
    // "1a" gives 1 and 10, hence 1 * 16 + 10 = 26.
    int hi = QHexDigit(text[3 * i]), lo = QHexDigit(text[3 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = (unsigned char)(hi * 16 + lo);
  }
  memcpy(mac, out, 6);
  return true;
}

void qnMACToString(const unsigned char mac[6], qstring &out) {
  // Six pairs and five dashes make 17 characters, plus the terminator.
  char text[18];
  snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3],
           mac[4], mac[5]);
  out = text;
}
