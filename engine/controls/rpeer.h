// Datagrams that steer hardware are taken only from the peer they are meant
// to come from: its address, and its port unless that is 0.
#pragma once

#include "ulmo/qnaddress.h"

inline bool RIsFromPeer(const QNAddress &sender, const QNAddress &peer, int peerPort) {
  return sender.GetAddress() == peer.GetAddress() &&
         (peerPort == 0 || sender.GetPort() == peerPort);
}
