// The live-timing datagram of a running race, written by the engine's chair
// output and read by the GPS display (RTrackPos). One message of at most
// QNMessage::MAX_SIZE bytes, host order, strings with an int16 length:
//
//   int32 time      always 0
//   int32 id        123 car positions, 124 race start
//   id 123:  string track, int32 n, n x { string car directory, float32 x3
//            position, string driver, int32 best lap ms, int32 current lap,
//            int32 last lap ms, int32 gap ms (-99999 none, -n n laps down),
//            int32 highlight (bit 0) }
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>

class QNMessage;

struct RTrackPosPacket {
  enum { POSITIONS = 123, RACE_START = 124 };
  enum { MAX_CARS = 50 };
  enum { NO_GAP = -99999 };

  struct Car {
    qstring carName, driverName;
    int32_t currentLap = 0, highlight = 0, gap = 0, lastLap = 0, bestLap = 0;
    float position[3] = {0, 0, 0};
  };

  qstring trackName;
  int32_t carCount = 0;
  Car car[MAX_CARS];

  static void WriteRaceStart(QNMessage *message);
  // The cars that fit in the datagram, in order; fewer than the packet
  // holds are said with a warning. The number written.
  static int Write(const RTrackPosPacket &packet, QNMessage *message);
  // How many of the packet's first cars (at most MAX_CARS) Write puts in
  // one datagram; says nothing, so a writer in the step can cut first.
  static int CarsThatFit(const RTrackPosPacket &packet);
  // The cars of a 123 message after its id: at most MAX_CARS (more: an
  // error), and none past the message's end.
  bool ReadPositions(QNMessage *message);
};
