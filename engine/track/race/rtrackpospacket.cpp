#include "engine/track/race/rtrackpospacket.h"

#include "ulmo/qnmessage.h"
#include "vendax/core/log.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int NAME_BUFFER = 256;

// Bytes of a string field as AddString writes it: its int16 length and the
// characters (a 16-bit string goes out as its stand-in text).
int StringBytes(const qstring &s) { return 2 + int(strlen(s.GetCString())); }
int CarBytes(const RTrackPosPacket::Car &c) {
  return StringBytes(c.carName) + 12 + StringBytes(c.driverName) + 20;
}
// The cars the packet asks to send: its count within 0..MAX_CARS.
int Wanted(const RTrackPosPacket &p) {
  return std::clamp(int(p.carCount), 0, int(RTrackPosPacket::MAX_CARS));
}

} // namespace

void RTrackPosPacket::WriteRaceStart(QNMessage *message) {
  message->Clear(true);
  message->AddInt(RACE_START);
}

int RTrackPosPacket::CarsThatFit(const RTrackPosPacket &packet) {
  const int wanted = Wanted(packet);
  // A message never grows to MAX_SIZE: the last int of a record must end
  // below it, or it is refused and the record comes out short.
  int used = 4 + 4 + StringBytes(packet.trackName) + 4, n = 0;
  while (n < wanted && used + CarBytes(packet.car[n]) < QNMessage::MAX_SIZE)
    used += CarBytes(packet.car[n++]);
  return n;
}

int RTrackPosPacket::Write(const RTrackPosPacket &packet, QNMessage *message) {
  message->Clear(true);
  message->AddInt(POSITIONS);
  message->AddString(packet.trackName);
  const int wanted = Wanted(packet);
  const int n = CarsThatFit(packet);
  if (n < wanted)
    qwarn("RTrackPosPacket:Write(); %d of %d cars fit in one packet; the rest are left out", n,
          wanted);
  message->AddInt(n);
  for (int i = 0; i < n; i++) {
    const Car &c = packet.car[i];
    message->AddString(c.carName);
    float position[3] = {c.position[0], c.position[1], c.position[2]};
    message->AddFloats(position, 3);
    message->AddString(c.driverName);
    message->AddInt(c.bestLap);
    message->AddInt(c.currentLap);
    message->AddInt(c.lastLap);
    message->AddInt(c.gap);
    message->AddInt(c.highlight);
  }
  return n;
}

bool RTrackPosPacket::ReadPositions(QNMessage *message) {
  char text[NAME_BUFFER];
  message->GetString(text, sizeof text);
  trackName = text;
  int n = message->GetInt();
  if (n > MAX_CARS) {
    qerr("RTrackPos:Message2Packet() too many cars in packet (%d, max=%d)", n, int(MAX_CARS));
    n = MAX_CARS;
  }
  if (n < 0) n = 0;
  carCount = 0;
  for (int i = 0; i < n; i++) {
    // A count larger than what the datagram holds reads no further.
    if (message->GetReadIndex() >= message->GetLength()) break;
    Car &c = car[i];
    message->GetString(text, sizeof text);
    c.carName = text;
    message->GetFloats(c.position, 3);
    message->GetString(text, sizeof text);
    c.driverName = text;
    c.bestLap = message->GetInt();
    c.currentLap = message->GetInt();
    c.lastLap = message->GetInt();
    c.gap = message->GetInt();
    c.highlight = message->GetInt();
    carCount = i + 1;
    qdbg("  car %d (%s) at %.3f, %.3f %.3f\n", i, c.carName.GetCString(), double(c.position[0]),
         double(c.position[1]), double(c.position[2]));
  }
  return true;
}
