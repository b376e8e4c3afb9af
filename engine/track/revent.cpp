/*
 * Packs a race event into a message and reads it back: time, serial and kind first, then the
 * fields of that kind, in the same order on both sides.
 */
#include "engine/track/revent.h"

#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "ulmo/qnmessage.h"
#include "vendax/core/log.h"

void REvent::Pack(QNMessage *m) {
  // Without a clock the event goes out with the time it already holds.
  if (RCTX->time) time = RCTX->time->GetSimTime();
  m->AddInt(time);
  m->AddInt(serial);
  m->AddChar(char(kind));
  switch (kind) {
    case CROSS_TIMELINE:
      m->AddFloat(speed);
      m->AddShort(objectID);
      m->AddChar(char(timeLine));
      m->AddFloat(raceDistance);
      break;
    case FINISH_FLAG:
      m->AddChar(char(value));
      break;
    default:
      qerr("REvent:Pack(); unknown type %d", kind);
  }
}

void REvent::Unpack(QNMessage *m) {
  time = m->GetInt();
  serial = m->GetInt();
  kind = uint8_t(m->GetChar());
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
    // The common fields are already read; the others keep their old values.
    default:
      qerr("REvent:Unpack(); unknown type %d", kind);
  }
}
