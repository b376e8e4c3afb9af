// Typed stacks of script values over one fixed 64000-byte buffer:
// QScriptStackBase (the buffer) and QScriptStack (a machine's value stack).
// Every typed access names the type index it expects and is refused with a
// warning when the entry holds another type: compiled code is untrusted.
#pragma once

#include "vendax/script/script_code.h"
#include "vendax/script/script_slot.h"

#include <cstring>

class QScriptStackBase {
public:
  static constexpr int MAX_BYTES = 64000;

  QScriptStackBase();
  virtual ~QScriptStackBase();
  QScriptStackBase(const QScriptStackBase &) = delete;
  QScriptStackBase &operator=(const QScriptStackBase &) = delete;

  int GetUsed() const { return used; }

protected:
  // "QScriptStackBase::CheckStackSize ..." when size more bytes do not fit.
  bool CheckStackSize(int size) const;

  int used = 0;
  uint8_t *buffer_;
};

// One value on the value stack; offset is its place in the buffer.
struct QScriptStackEntry {
  int size;
  int offset;
  int type;
  // 1 when the value is an int or a float stored in place (4 bytes,
  // nothing to release), 0 otherwise: the machine's one test before it
  // reads the four bytes as a number. Changing the type between int and
  // float in place keeps it right; anything else writes a new entry.
  int number;
  QScriptSlotRelease release;
};

// Whether a value of this type and slot is a number stored in place.
inline int QScriptIsNumberSlot(int type, int size, QScriptSlotRelease release) {
  return (type == QSCRIPT_TYPE_INT || type == QSCRIPT_TYPE_FLOAT) && size == 4 &&
         release == nullptr;
}

// The entries of a stack in one block, as many as the byte limit lets
// values take (every slot is at least 4 bytes and live slots never
// overlap), so an entry whose bytes fit always has its room and entries
// never move. Below the first entry lie Guards copies of a guard entry, so
// that a look a few entries deep needs no count check.
template <class Entry, int Guards> class QScriptEntryBlock {
public:
  static constexpr int CAPACITY = QScriptStackBase::MAX_BYTES / 4;
  static constexpr int GUARDS = Guards;

  explicit QScriptEntryBlock(const Entry &guard = {})
      : first_(new Entry[Guards + CAPACITY] + Guards), last_(first_) {
    for (int i = 1; i <= Guards; i++) first_[-i] = guard;
  }
  ~QScriptEntryBlock() { delete[](first_ - Guards); }
  QScriptEntryBlock(const QScriptEntryBlock &) = delete;
  QScriptEntryBlock &operator=(const QScriptEntryBlock &) = delete;

  size_t size() const { return (size_t)(last_ - first_); }
  bool empty() const { return last_ == first_; }
  bool full() const { return last_ - first_ == CAPACITY; }
  Entry &operator[](size_t i) { return first_[i]; }
  const Entry &operator[](size_t i) const { return first_[i]; }
  Entry &back() { return last_[-1]; }
  Entry *data() { return first_; }
  Entry *begin() { return first_; }
  Entry *end() { return last_; }
  const Entry *begin() const { return first_; }
  const Entry *end() const { return last_; }
  void push_back(const Entry &e) { *last_++ = e; } // room checked by the caller
  void pop_back() { --last_; }
  void erase(Entry *at) {
    memmove((void *)at, at + 1, (size_t)(last_ - at - 1) * sizeof *at);
    --last_;
  }

private:
  Entry *const first_; // the guards lie below it
  Entry *last_;
};

// A value stack's entries, with two guards that are no numbers under them.
using QScriptStackEntries = QScriptEntryBlock<QScriptStackEntry, 3>;

class QScriptStack : public QScriptStackBase {
public:
  QScriptStack();
  ~QScriptStack() override; // frees what the remaining values own

  // "Maximum stack size reached (%d bytes)." when the value does not fit.
  template <class T> bool Push(int type, const T &value);
  template <class T> bool Pop(int type, T &out);
  // Removes the value at depth (0 = top); the values above move down.
  template <class T> bool PopAt(int type, T &out, int depth);
  // Copies the value at depth out and pushes a copy of it.
  template <class T> bool CopyAt(int type, T &out, int depth);
  template <class T> bool CopyTop(int type, T &out) { return CopyAt(type, out, 0); }
  bool Drop(); // discards the top value whatever its type

  int GetTopType() const { return GetTypeAt(0); }
  int GetSecondType() const { return GetTypeAt(1); }
  int GetTypeAt(int depth) const { // -1 when there is no such value
    if (depth < 0 || depth >= (int)entries_.size()) return -1;
    return entries_[entries_.size() - 1 - depth].type;
  }
  int GetCount() const { return (int)entries_.size(); }
  const QScriptStackEntry &GetEntry(int index) const { return entries_[index]; } // bottom first
  const uint8_t *GetValue(int index) const { return buffer_ + entries_[index].offset; }

  // Numbers stored in place, for the machine's inline paths.
  // The value at depth 0, 1 or 2 when it is a number (the guards under the
  // stack are none); null otherwise.
  QScriptStackEntry *NumberAt(int depth);
  uint32_t NumberBits(const QScriptStackEntry *e) const;
  void PushNumber(int type, uint32_t bits); // room checked by the caller
  void DropNumber();                        // the top value, a number

  void Dump() const; // through qmsg, bottom first

private:
  friend class QScriptVirtualMachine; // its inline paths for numbers

  bool Fits(int size) const;
  // Index of the entry at depth when it holds type (stored as T); else a warning and -1.
  int Locate(const char *who, int type, int depth, int size, QScriptSlotRelease release) const {
    int i = (int)entries_.size() - 1 - depth;
    if (depth >= 0 && i >= 0) {
      const QScriptStackEntry &e = entries_[i];
      if (e.type == type && e.size == size && e.release == release) return i;
    }
    return Refuse(who, type, depth);
  }
  int Refuse(const char *who, int type, int depth) const; // the warning; -1
  void Remove(int index); // cuts the entry's bytes out of the buffer

  QScriptStackEntries entries_{QScriptStackEntry{0, 0, -1, 0, nullptr}};
};

template <class T> bool QScriptStack::Push(int type, const T &value) {
  using S = QScriptSlot<T>;
  if (!Fits(S::SIZE) || entries_.full()) return false;
  S::Store(buffer_ + used, value);
  entries_.push_back(
      {S::SIZE, used, type, QScriptIsNumberSlot(type, S::SIZE, S::RELEASE), S::RELEASE});
  used += S::SIZE;
  return true;
}

template <class T> bool QScriptStack::Pop(int type, T &out) { return PopAt(type, out, 0); }

template <class T> bool QScriptStack::PopAt(int type, T &out, int depth) {
  using S = QScriptSlot<T>;
  if (depth < 0) depth = 0;
  int i = Locate("QScriptStack::PopAt", type, depth, S::SIZE, S::RELEASE);
  if (i < 0) return false;
  S::Take(buffer_ + entries_[i].offset, out);
  S::Release(buffer_ + entries_[i].offset);
  Remove(i);
  return true;
}

template <class T> bool QScriptStack::CopyAt(int type, T &out, int depth) {
  using S = QScriptSlot<T>;
  int i = Locate("QScriptStack::CopyAt", type, depth, S::SIZE, S::RELEASE);
  if (i < 0) return false;
  S::Load(buffer_ + entries_[i].offset, out);
  return Push(type, out);
}

inline QScriptStackEntry *QScriptStack::NumberAt(int depth) {
  static_assert(QScriptStackEntries::GUARDS >= 3);
  QScriptStackEntry *e = entries_.end() - 1 - depth;
  return e->number ? e : nullptr;
}

inline uint32_t QScriptStack::NumberBits(const QScriptStackEntry *e) const {
  uint32_t v;
  memcpy(&v, buffer_ + e->offset, 4);
  return v;
}

[[gnu::flatten]] inline void QScriptStack::PushNumber(int type, uint32_t bits) {
  // The bytes last: a store through bytes may change anything as far as
  // the compiler knows, and the entry's fields would be read again.
  int at = used;
  entries_.push_back({4, at, type, 1, nullptr});
  used = at + 4;
  memcpy(buffer_ + at, &bits, 4);
}

inline void QScriptStack::DropNumber() {
  used -= 4;
  entries_.pop_back();
}
