/*
 * Carries race events over the network: a Make method fills the fields, Pack writes a common
 * header and that kind's payload, and Unpack must read both in the same order and widths.
 */
#include "engine/track/race/revent.h"

#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "ulmo/qnmessage.h"
#include "vendax/core/log.h"

void REvent::Pack(QNMessage *m) {
  // Packing restamps the event; a time set earlier survives only when stepClock is negative and
  // RCTX->time is null.
  if (stepClock >= 0)
    time = stepClock;
  else if (RCTX->time)
    time = RCTX->time->GetSimTime();
  m->AddInt(time);
  m->AddInt(serial);
  m->AddChar(char(kind));
  switch (kind) {
    case CROSS_TIMELINE:
      m->AddFloat(speed);
      m->AddShort(int16_t(objectID));
      // One unsigned byte: 200 comes back as 200, but 256 as 0.
      m->AddChar(char(uint8_t(timeLine)));
      m->AddFloat(raceDistance);
      break;
    case FINISH_FLAG:
      m->AddChar(char(uint8_t(value)));
      break;
    default:
      qerr("REvent:Pack(); unknown type %d", kind);
  }
}

void REvent::Unpack(QNMessage *m) {
  time = m->GetInt();
  serial = m->GetInt();
  kind = int8_t(m->GetChar());
  switch (kind) {
    case CROSS_TIMELINE:
      speed = m->GetFloat();
      objectID = m->GetShort();
      timeLine = uint8_t(m->GetChar());
      raceDistance = m->GetFloat();
      break;
    case FINISH_FLAG:
      value = uint8_t(m->GetChar());
      break;
    default:
      qerr("REvent:Unpack(); unknown type %d", kind);
  }
}

void REvent::MakeTimeLine(int carId, int line, int stamp, float velocity, float distance,
                          int number) {
  kind = CROSS_TIMELINE;
  objectID = carId;
  timeLine = line;
  time = stamp;
  speed = velocity;
  raceDistance = distance;
  serial = number;
}

// Leaves serial alone, so Pack sends whatever number the event already held.
void REvent::MakeFinishFlag(uint8_t flag) {
  kind = FINISH_FLAG;
  value = flag;
}
