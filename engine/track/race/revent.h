// A race event as the race server announces it to every client: a car
// crossing a timeline (kind 1) or the finish flag (kind 2). Pack writes the
// payload after a message's type byte; Unpack reads it back.
//
// On the wire (each item through the message's typed fields):
//   time int32, serial int32, kind int8, then
//   kind 1: speed float32, car int16, timeline uint8, distance float32 (20 bytes)
//   kind 2: value uint8                                                (10 bytes)
// The car travels as 16 bits and comes back sign-extended: 300 survives,
// 40000 does not. The timeline and the flag byte travel as one byte each.
#pragma once

#include <cstdint>

class QNMessage;

class REvent {
public:
  enum { CROSS_TIMELINE = 1, FINISH_FLAG = 2 };
  enum { TIMELINE_SIZE = 20, FINISH_FLAG_SIZE = 10 }; // packed bytes

  ~REvent() = default;

  void Pack(QNMessage *message); // stamps the simulation time (or stepClock) first
  void Unpack(QNMessage *message);
  // A kind-1 event; the time is replaced by the clock when it is packed.
  void MakeTimeLine(int carId, int timeLine, int time, float speed, float distance, int serial);
  // A kind-2 event: 1 when the time limit is over, 0 when the laps are done.
  void MakeFinishFlag(uint8_t value);

  int32_t time = 0;   // simulation ms when sent
  int32_t serial = 0; // the sender's running number for the car (kind 1)
  int8_t kind = 0;
  // Kind 1.
  float speed = 0; // m/s
  int32_t objectID = 0;
  int32_t timeLine = 0;
  float raceDistance = 0; // along the track, completed laps included
  // Kind 2: 1 marks every car finished.
  int32_t value = 0;
  // Not sent: the clock of the step that raised an event sent after it (a
  // crossing found on the physics thread goes out in the next frame); -1
  // stamps the clock at packing.
  int32_t stepClock = -1;
};
