/*
 * Keeps shared values in the base class's byte buffer, with one entry each for id, type, offset
 * and user count. Operations first call FindVariable, which leaves the hit in current_, and then
 * check the type before touching the bytes. WriteRecord turns entries into a byte record, and
 * ReadRecord applies such a record through Set, so it can update variables but not create them.
 */
#include "vendax/script/script_shared_stack.h"

#include "vendax/core/byteorder.h"
#include "vendax/core/log.h"
#include "vendax/core/qstring.h"
#include "vendax/script/script_code.h"

#include <string>

QScriptSharedVariableStack::QScriptSharedVariableStack() { entries_.reserve(100); }

// Runs before the base class is destroyed, so buffer_ still holds the values to release.
QScriptSharedVariableStack::~QScriptSharedVariableStack() {
  for (QScriptSharedEntry &e : entries_)
    if (e.release) e.release(buffer_ + e.offset);
}

bool QScriptSharedVariableStack::FindVariable(int id) {
  for (size_t i = 0; i < entries_.size(); i++) {
    if (entries_[i].id == id) {
      current_ = (int)i;
      return true;
    }
  }
  current_ = -1;
  return false;
}

void QScriptSharedVariableStack::ReportMissing(int id) {
  qwarn("QScriptSharedVariableStack::Set() Variable %d does not exist, skipping set.", id);
}

// Needs a FindVariable that succeeded just before, as it indexes with current_. Size and release
// function are compared too, so one type number can't be used with two storage forms.
bool QScriptSharedVariableStack::Matches(const char *what, int type, int size,
                                         QScriptSlotRelease release) const {
  const QScriptSharedEntry &e = entries_[current_];
  if (e.type != type || e.size != size || e.release != release) {
    qwarn("Value type mismatch in shared variable stack. Aborting %s.", what);
    return false;
  }
  return true;
}

// With 2 users the first call only lowers the count and the second erases the entry; both return
// true.
bool QScriptSharedVariableStack::Remove(int type, int id) {
  if (!FindVariable(id)) return false;
  QScriptSharedEntry &e = entries_[current_];
  if (e.type != type) {
    qwarn("Value type mismatch in shared variable stack. Aborting remove.");
    return false;
  }
  if (--e.users > 0) return true;
  if (e.release) e.release(buffer_ + e.offset);
  // Later entries move down one place, so current_ would point at the wrong one. The freed bytes
  // are not reused until the last entry goes and used returns to 0.
  entries_.erase(entries_.begin() + current_);
  current_ = -1;
  if (entries_.empty()) used = 0;
  return true;
}

void QScriptSharedVariableStack::ClearChanged() {
  for (QScriptSharedEntry &e : entries_) e.changed = false;
  anyChanged_ = false;
}

namespace {

// Lowest byte first, matching QGetLE32: 258 becomes 02 01 00 00.
void PutInt(std::vector<uint8_t> &out, int32_t v) {
  uint32_t u = (uint32_t)v;
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)(u >> (8 * i)));
}

struct RecordReader {
  const uint8_t *data;
  int size;
  int pos = 0;
  bool Int(int32_t &v) {
    if (size - pos < 4) return false;
    v = (int32_t)QGetLE32(data + pos);
    pos += 4;
    return true;
  }
  bool Text(qstring &s) {
    if (size - pos < 2) return false;
    int n = QGetLE16(data + pos);
    pos += 2;
    if (size - pos < n) return false;
    // The bytes carry no terminator, so they are copied into a string that adds one.
    std::string text((const char *)data + pos, n);
    pos += n;
    s = text.c_str();
    return true;
  }
};

} // namespace

bool QScriptSharedVariableStack::WriteRecord(std::vector<uint8_t> &out, bool changedOnly) const {
  if (changedOnly && !anyChanged_) return false;
  for (const QScriptSharedEntry &e : entries_) {
    if (changedOnly && !e.changed) continue;
    const uint8_t *p = buffer_ + e.offset;
    if (e.type == QSCRIPT_TYPE_INT && e.release == QScriptSlot<int32_t>::RELEASE) {
      int32_t v;
      QScriptSlot<int32_t>::Load(p, v);
      PutInt(out, e.type);
      PutInt(out, e.id);
      PutInt(out, v);
    } else if (e.type == QSCRIPT_TYPE_FLOAT && e.release == QScriptSlot<float>::RELEASE) {
      float v;
      QScriptSlot<float>::Load(p, v);
      int32_t bits;
      memcpy(&bits, &v, 4);
      PutInt(out, e.type);
      PutInt(out, e.id);
      PutInt(out, bits);
    } else if (e.type == QSCRIPT_TYPE_STRING && e.release == QScriptSlot<qstring>::RELEASE) {
      const qstring *s = QScriptSlot<qstring>::Box(p);
      const char *text = s->GetCString();
      size_t n = strlen(text);
      // The length travels in 16 bits, so longer text is cut to 65535 bytes. A length of 300 is
      // sent as 2C 01.
      if (n > 0xFFFF) n = 0xFFFF;
      PutInt(out, e.type);
      PutInt(out, e.id);
      out.push_back((uint8_t)(n & 0xFF));
      out.push_back((uint8_t)(n >> 8));
      out.insert(out.end(), text, text + n);
    }
  }
  PutInt(out, -1);
  return true;
}

// Entries are applied as they are read, so those before a failure stay applied. An id that doesn't
// exist here is reported by Set and skipped, and reading goes on.
bool QScriptSharedVariableStack::ReadRecord(const uint8_t *data, int size, int *consumed) {
  RecordReader r{data, size};
  bool ok = false;
  for (;;) {
    int32_t type, id;
    if (!r.Int(type)) break;
    if (type == -1) {
      ok = true;
      break;
    }
    if (!r.Int(id)) break;
    if (type == QSCRIPT_TYPE_INT) {
      int32_t v;
      if (!r.Int(v)) break;
      Set(type, id, v, false);
    } else if (type == QSCRIPT_TYPE_FLOAT) {
      int32_t bits;
      if (!r.Int(bits)) break;
      float v;
      memcpy(&v, &bits, 4);
      Set(type, id, v, false);
    } else if (type == QSCRIPT_TYPE_STRING) {
      qstring v;
      if (!r.Text(v)) break;
      Set(type, id, v, false);
    } else {
      // The length of an unknown type's value can't be told, so the next entry can't be found and
      // reading ends.
      qwarn("QScriptSharedVariableStack::ReadRecord Type %d can not be received.", type);
      break;
    }
  }
  if (consumed) *consumed = r.pos;
  return ok;
}
