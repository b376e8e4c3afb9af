// The shared script variables on the wire: per variable an int32 type
// index, an int32 id and the value (int32, float32, or the message's string
// form), then the int32 -1. Multiplayer message 23 and multiview message
// 25 carry the stream right after their type byte.
#include "engine/scripting/rscriptmanager.h"

#include "engine/core/rsteplock.h"
#include "ulmo/qnmessage.h"
#include "vendax/core/log.h"
#include "vendax/script/script_code.h"
#include "vendax/script/script_shared_stack.h"

#include <cstring>

namespace {

constexpr int END = -1;
constexpr int WORD = 4;

// The bytes a variable takes in the stream; 0 for one that doesn't travel.
int RecordSize(const QScriptSharedEntry &e, const uint8_t *value) {
  if (e.type == QSCRIPT_TYPE_INT && e.release == QScriptSlot<int32_t>::RELEASE) return 3 * WORD;
  if (e.type == QSCRIPT_TYPE_FLOAT && e.release == QScriptSlot<float>::RELEASE) return 3 * WORD;
  if (e.type == QSCRIPT_TYPE_STRING && e.release == QScriptSlot<qstring>::RELEASE)
    return 2 * WORD + 2 + int(strlen(QScriptSlot<qstring>::Box(value)->GetCString()));
  return 0;
}

void PutRecord(QNMessage *m, const QScriptSharedEntry &e, const uint8_t *value) {
  m->AddInt(e.type);
  m->AddInt(e.id);
  if (e.type == QSCRIPT_TYPE_INT) {
    int32_t v;
    QScriptSlot<int32_t>::Load(value, v);
    m->AddInt(v);
  } else if (e.type == QSCRIPT_TYPE_FLOAT) {
    float v;
    QScriptSlot<float>::Load(value, v);
    m->AddFloat(v);
  } else {
    m->AddString(*QScriptSlot<qstring>::Box(value));
  }
}

// The string at the read position lies within the message, its length too.
bool StringFits(QNMessage *m) {
  int left = m->GetLength() - m->GetReadIndex();
  if (left < 2) return false;
  const unsigned char *d = m->GetData() + m->GetReadIndex();
  int n = (m->IsByteSwapped() ? (d[0] << 8 | d[1]) : (d[0] | d[1] << 8)) & 0x7FFF;
  return left >= 2 + n;
}

} // namespace

bool RScriptManager::PackSharedVariables(QNMessage *message, bool onlyChanged) {
  int left = 0;
  if (!PackShared(message, onlyChanged, &left)) return false;
  if (left)
    qwarn("Shared script variables: %d did not fit into the message and were left out.", left);
  return true;
}

bool RScriptManager::PackShared(QNMessage *message, bool onlyChanged, int *left) {
  RStepLock lock;
  if (onlyChanged && !shared_->IsAnyChanged()) return false;
  for (const QScriptSharedEntry &e : shared_->GetEntries()) {
    if (onlyChanged && !e.changed) continue;
    const uint8_t *value = shared_->GetValue(e);
    int size = RecordSize(e, value);
    if (size == 0) continue;
    // The end mark must always fit after the records: a stream cut short
    // would be read on into whatever follows.
    if (message->GetLength() + size + WORD >= QNMessage::MAX_SIZE) {
      (*left)++;
      continue;
    }
    PutRecord(message, e, value);
  }
  message->AddInt(END);
  return true;
}

void RScriptManager::UnpackSharedVariables(QNMessage *message, bool markChanged) {
  if (!shared_) return;
  RStepLock lock;
  // Every read is checked first: a refused read leaves the message where it
  // was, and a truncated stream must end the loop.
  auto words = [message](int n) {
    return message->GetLength() - message->GetReadIndex() >= n * WORD;
  };
  while (words(1)) {
    int32_t type = message->GetInt();
    if (type == END || !words(1)) return;
    int32_t id = message->GetInt();
    if (type == QSCRIPT_TYPE_INT) {
      if (!words(1)) return;
      int32_t v = message->GetInt();
      shared_->Set(type, id, v, markChanged);
    } else if (type == QSCRIPT_TYPE_FLOAT) {
      if (!words(1)) return;
      float v = message->GetFloat();
      shared_->Set(type, id, v, markChanged);
    } else if (type == QSCRIPT_TYPE_STRING) {
      if (!StringFits(message)) return;
      qstring v;
      message->GetString(v);
      shared_->Set(type, id, v, markChanged);
    } else {
      // No value to skip by: what follows can't be read as records.
      qwarn("Shared script variables: a record of type %d can't be read; the rest is skipped.",
            type);
      return;
    }
  }
}

RScriptManager::SharedDue RScriptManager::SharedVariablesDue(int nowMs, int periodMs,
                                                             bool everyPeriod) {
  RStepLock lock;
  if (everyPeriod && !shared_->GetEntries().empty() &&
      (nowMs - sentAllSharedMs_ >= periodMs || nowMs < sentAllSharedMs_)) {
    sentAllSharedMs_ = nowMs;
    return SHARED_ALL;
  }
  return shared_->IsAnyChanged() ? SHARED_CHANGED : SHARED_NONE;
}

void RScriptManager::ClearSharedChanges() {
  RStepLock lock;
  shared_->ClearChanged();
}
