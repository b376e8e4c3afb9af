// Variables shared by the scripts of one host and by the host's network
// exchange. Each entry counts the variable stacks that declared it.
#pragma once

#include "vendax/script/script_stack.h"

#include <vector>

struct QScriptSharedEntry {
  int size;
  int offset;
  int type;
  int id;
  bool changed;
  int users; // variable stacks that declared it
  QScriptSlotRelease release;
};

class QScriptSharedVariableStack : public QScriptStackBase {
public:
  QScriptSharedVariableStack();
  ~QScriptSharedVariableStack() override;

  bool FindVariable(int id); // remembers the entry found
  // An existing id of the same type gains a user; a new one starts changed.
  template <class T> bool Add(int type, int id, const T &value);
  template <class T> bool Get(int type, int id, T &out);
  // Stores into an existing variable; needs no free space.
  template <class T> bool Set(int type, int id, const T &value, bool markChanged);
  bool Remove(int type, int id); // one user less; gone at zero users
  void ClearChanged();

  bool IsAnyChanged() const { return anyChanged_; }
  const std::vector<QScriptSharedEntry> &GetEntries() const { return entries_; }
  const uint8_t *GetValue(const QScriptSharedEntry &e) const { return buffer_ + e.offset; }

  // Network record: per entry (every one, or only changed ones) an i32 type,
  // an i32 id and the value (i32 int, 4-byte float, u16 length + bytes of a
  // string), then the i32 -1. Only int, float and string entries travel.
  // With changedOnly and nothing changed, nothing is written and false returned.
  bool WriteRecord(std::vector<uint8_t> &out, bool changedOnly) const;
  // Applies each record with Set without marking changes. False on a
  // truncated record or an unknown type tag; *consumed gets the bytes read.
  bool ReadRecord(const uint8_t *data, int size, int *consumed = nullptr);

private:
  static void ReportMissing(int id);
  bool Matches(const char *what, int type, int size, QScriptSlotRelease release) const;

  bool anyChanged_ = false;
  int current_ = -1;
  std::vector<QScriptSharedEntry> entries_;
};

template <class T> bool QScriptSharedVariableStack::Add(int type, int id, const T &value) {
  using S = QScriptSlot<T>;
  if (FindVariable(id)) {
    if (!Matches("Add", type, S::SIZE, S::RELEASE)) return false;
    entries_[current_].users++;
    return true;
  }
  if (!CheckStackSize(S::SIZE)) return false;
  S::Store(buffer_ + used, value);
  entries_.push_back({S::SIZE, used, type, id, true, 1, S::RELEASE});
  used += S::SIZE;
  return true;
}

template <class T> bool QScriptSharedVariableStack::Get(int type, int id, T &out) {
  using S = QScriptSlot<T>;
  if (!FindVariable(id)) return false;
  if (!Matches("stackpush", type, S::SIZE, S::RELEASE)) return false;
  S::Load(buffer_ + entries_[current_].offset, out);
  return true;
}

template <class T>
bool QScriptSharedVariableStack::Set(int type, int id, const T &value, bool markChanged) {
  using S = QScriptSlot<T>;
  if (!FindVariable(id)) {
    if (!markChanged) ReportMissing(id);
    return false;
  }
  if (!Matches("set", type, S::SIZE, S::RELEASE)) return false;
  QScriptSharedEntry &e = entries_[current_];
  S::Set(buffer_ + e.offset, value);
  if (markChanged) {
    e.changed = true;
    anyChanged_ = true;
  }
  return true;
}
