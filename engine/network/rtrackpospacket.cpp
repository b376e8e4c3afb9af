/*
 * Turns race positions into a network message and back, and makes the bare message that announces
 * a race start. Each message opens with an int telling its kind, and Write and ReadPositions must
 * agree on the order of the fields after it. Write fills the message up to its size limit and
 * returns how many cars went in, while ReadPositions bounds the count it is given before filling
 * the car array.
 */
#include "engine/network/rtrackpospacket.h"

#include "ulmo/qnmessage.h"
#include "vendax/core/log.h"

namespace {

constexpr int NAME_BUFFER = 256;

// Bytes of a string field: its int16 length and its characters.
int StringBytes(const qstring &s) { return 2 + s.GetLength(); }
// The 12 is the three position floats and the 20 the five ints after the driver's name, so "coupe"
// driven by "Jan" takes 7 + 12 + 5 + 20 = 44 bytes. A field added to Write must be added here too.
int CarBytes(const RTrackPosPacket::Car &c) {
  return StringBytes(c.carName) + 12 + StringBytes(c.driverName) + 20;
}

// The message keeps below MAX_SIZE bytes and drops a field that would
// reach it: a record ending on the last byte would lose its last field.
bool CarFits(int used, const RTrackPosPacket::Car &c) {
  return used + CarBytes(c) < QNMessage::MAX_SIZE;
}

} // namespace

void RTrackPosPacket::WriteRaceStart(QNMessage *message) {
  message->Clear(true);
  message->AddInt(RACE_START);
}

int RTrackPosPacket::Write(const RTrackPosPacket &packet, QNMessage *message) {
  message->Clear(true);
  message->AddInt(POSITIONS);
  message->AddString(packet.trackName);
  int wanted = packet.carCount < 0 ? 0 : packet.carCount > MAX_CARS ? MAX_CARS : packet.carCount;
  // The count goes out ahead of the cars, so the fit is settled before any car is written. Cars
  // are dropped from the end, which keeps the places of the others.
  int used = 4 + 4 + StringBytes(packet.trackName) + 4, n = 0;
  while (n < wanted && CarFits(used, packet.car[n])) used += CarBytes(packet.car[n++]);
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

// Starts at the track name: the caller must already have read the leading kind.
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
    // Counted only after its fields are read, so an early break leaves carCount at the cars filled
    // in.
    carCount = i + 1;
    qdbg("  car %d (%s) at %.3f, %.3f %.3f\n", i, c.carName.GetCString(), double(c.position[0]),
         double(c.position[1]), double(c.position[2]));
  }
  return true;
}
