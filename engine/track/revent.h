// A race event as the race server announces it to every client: a car
// crossing a time line (kind 1) or the finish flag (kind 2). Pack writes the
// payload after a message's type byte; Unpack reads it back.
#pragma once

#include <cstdint>

class QNMessage;

class REvent {
public:
  enum { CROSS_TIMELINE = 1, FINISH_FLAG = 2 };

  void Pack(QNMessage *message); // stamps the simulation time first
  void Unpack(QNMessage *message);

  int32_t time = 0;   // simulation ms when sent
  int32_t serial = 0; // the sender's running number
  uint8_t kind = 0;
  // Kind 1.
  float speed = 0; // m/s
  int16_t objectID = 0;
  uint8_t timeLine = 0;
  float raceDistance = 0; // along the track, completed laps included
  // Kind 2: 1 marks every car finished.
  uint8_t value = 0;
};
