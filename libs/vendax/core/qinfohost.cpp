// Host addresses relative to the local machine, for setups of several
// machines in one address range ('+3' is machine 3 of the local group of ten).
#include "vendax/core/qinfo.h"

#include "vendax/core/log.h"
#include "vendax/core/stream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QLocalAddressFunc localAddress;

// Octet i moves to member k of its group of g.
void Renumber(unsigned char ip[4], int g, int k, int i) {
  if (g == 0) {
    qwarn("QNAddress:Renumber(); groupSize=0; must be >=1");
    return;
  }
  ip[i] = (unsigned char)((ip[i] / g) * g + k);
}

} // namespace

void QInfoSetLocalAddressFunc(QLocalAddressFunc f) { localAddress = f; }

bool QInfo::GetHost(const char *path, char *buf, const char *def) {
  char v[1024];
  if (!GetString(path, v, nullptr)) {
    qstrncpy(buf, 1024, def ? def : "");
    return false;
  }
  if (v[0] != '+' && v[0] != '/') {
    qstrncpy(buf, 1024, v);
    return true;
  }
  const char *plus = strchr(v, '+');
  if (v[0] == '/' && !plus) {
    qwarn("QInfo:GetHost(); bad format of host IP (%s) for key '%s'", v, path);
    qstrncpy(buf, 1024, "127.0.0.1");
    return false;
  }
  unsigned char ip[4] = {127, 0, 0, 1};
  if (!localAddress || !localAddress(ip)) {
    qwarn("QInfo:GetHost(); local address unknown; '%s' taken relative to 127.0.0.1", path);
    ip[0] = 127, ip[1] = 0, ip[2] = 0, ip[3] = 1;
  }
  if (v[0] == '/') {
    Renumber(ip, atoi(v + 1), atoi(plus + 1), 3);
  } else if (v[1] && v[2] == '+') {
    Renumber(ip, 10, v[1] >= '0' && v[1] <= '9' ? v[1] - '0' : 0, 3);
    Renumber(ip, 10, atoi(v + 3), 2);
  } else {
    Renumber(ip, 10, atoi(v + 1), 3);
  }
  snprintf(buf, 1024, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
  return true;
}

bool QInfo::GetHost(const char *path, qstring &s, const char *def) {
  char buf[1024];
  bool found = GetHost(path, buf, def);
  s = buf;
  return found;
}

const char *QInfo::GetHost(const char *path) {
  GetHost(path, tempBuf, nullptr);
  return tempBuf;
}
