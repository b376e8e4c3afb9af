/*
 * Implements the parts of the value stack that do not depend on a value's C++ type. Values lie
 * packed in the buffer in entry order, with used as the end of the last one, and each entry
 * records where its value lies and what releases it. Releasing a value and cutting out its entry
 * are separate steps: the release comes first, while the slot's bytes are still in place, then
 * Remove closes the gap.
 */
#include "vendax/script/script_stack.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qstring.h"
#include "vendax/script/script_code.h"

QScriptStackBase::QScriptStackBase() : buffer_((uint8_t *)qmalloc(MAX_BYTES)) {
  if (!buffer_) qfatal("QScriptStackBase: out of memory");
}

QScriptStackBase::~QScriptStackBase() { qfree(buffer_); }

bool QScriptStackBase::CheckStackSize(int size) const {
  if (used + size > MAX_BYTES) {
    qwarn("QScriptStackBase::CheckStackSize Maximum stack size reached (size: %d MAX: %d bytes).",
          used + size, MAX_BYTES);
    return false;
  }
  return true;
}

QScriptStack::QScriptStack() = default;

// The base class frees the buffer only after this has run, so the release functions still find
// their slots in it.
QScriptStack::~QScriptStack() {
  while (!entries_.empty()) Drop();
}

bool QScriptStack::Fits(int size) const {
  if (used + size > MAX_BYTES) {
    qwarn("Maximum stack size reached (%d bytes).", MAX_BYTES);
    return false;
  }
  return true;
}

// Locate also ends here when only the slot's size or release function differs, so the two types in
// the message can be equal.
int QScriptStack::Refuse(const char *who, int type, int depth) const {
  if (depth < 0 || depth >= (int)entries_.size()) {
    qwarn("%s: depth %d beyond the stack (%d values).", who, depth, (int)entries_.size());
    return -1;
  }
  qwarn("%s: value of type %d where type %d was expected.", who,
        entries_[entries_.size() - 1 - depth].type, type);
  return -1;
}

void QScriptStack::Remove(int index) {
  if (index == (int)entries_.size() - 1) { // the top, nearly always
    used -= entries_.back().size;
    entries_.pop_back();
    return;
  }
  QScriptStackEntry e = entries_[index];
  int end = e.offset + e.size;
  if (end < used) {
    // With three 4-byte values at 0, 4 and 8, removing index 1 moves bytes 8 to 11 down to 4, and
    // the last entry's offset becomes 4 to match.
    memmove(buffer_ + e.offset, buffer_ + end, used - end);
    for (size_t k = index + 1; k < entries_.size(); k++) entries_[k].offset -= e.size;
  }
  used -= e.size;
  entries_.erase(entries_.begin() + index);
}

bool QScriptStack::Drop() {
  if (entries_.empty()) return false;
  QScriptStackEntry &e = entries_.back();
  if (e.release) e.release(buffer_ + e.offset);
  Remove((int)entries_.size() - 1);
  return true;
}

void QScriptStack::Dump() const {
  qmsg("--- STACKS ---\n");
  for (size_t i = 0; i < entries_.size(); i++) {
    const QScriptStackEntry &e = entries_[i];
    const uint8_t *p = buffer_ + e.offset;
    if (e.type == QSCRIPT_TYPE_INT && e.size == 4) {
      int32_t v;
      QScriptSlot<int32_t>::Load(p, v);
      qmsg("%p: %d\n", (const void *)p, v);
    } else if (e.type == QSCRIPT_TYPE_FLOAT && e.size == 4) {
      float v;
      QScriptSlot<float>::Load(p, v);
      qmsg("%p: %f\n", (const void *)p, v);
    } else if (e.type == QSCRIPT_TYPE_STRING && e.release == QScriptSlot<qstring>::RELEASE) {
      qmsg("%p: %s\n", (const void *)p, QScriptSlot<qstring>::Box(p)->GetCString());
    } else {
      qmsg("%p\n", (const void *)p);
    }
  }
  qmsg("--- STACKS END ---\n");
}
