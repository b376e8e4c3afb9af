// A machine's variables in three sections (local, global, shared) over one
// fixed buffer, with scope marks that hide older locals.
#pragma once

#include "vendax/script/script_shared_stack.h"

enum {
  QSCRIPT_SECTION_LOCAL = 0,
  QSCRIPT_SECTION_GLOBAL = 1,
  QSCRIPT_SECTION_SHARED = 2,
  QSCRIPT_SECTIONS = 3,
};

struct QScriptVariableEntry {
  int id;
  // The type when the value is an int or a float stored in place (4 bytes,
  // nothing to release), -1 otherwise: beside the id, so that the machine
  // finds a number variable with one test per entry. Entries never change
  // type.
  int numberType;
  int size;
  int offset;
  int type;
  QScriptSlotRelease release;

  static QScriptVariableEntry Make(int id, int type, int size, int offset,
                                   QScriptSlotRelease release) {
    return {id, QScriptIsNumberSlot(type, size, release) ? type : -1, size, offset, type, release};
  }
  // An int or a float stored in place.
  static QScriptVariableEntry Number(int id, int type, int offset) {
    return {id, type, 4, offset, type, nullptr};
  }
};

// The entries of one section: an add that fits the bytes always has its
// entry, and entries never move.
using QScriptVariableEntries = QScriptEntryBlock<QScriptVariableEntry, 0>;

class QScriptVariableStack : public QScriptStackBase {
public:
  QScriptVariableStack();
  ~QScriptVariableStack() override; // frees what the remaining variables own

  void SetSharedStack(QScriptSharedVariableStack *s) { shared = s; } // not owned
  QScriptSharedVariableStack *GetSharedStack() const { return shared; }

  // Appends a variable to a section; a shared one is also declared in the
  // attached shared stack. An existing id gives a second, hidden entry.
  template <class T> bool Add(int id, int type, const T &value, int section);
  // Locals from the last scope mark on, then globals, then shared; the
  // first match wins and is remembered.
  bool FindVariable(int id);
  int GetFoundSection() const { return foundSection; }
  int GetFoundIndex() const { return foundIndex; }
  int GetFoundType() const; // -1 when the last find failed
  // Both are false for a missing variable (silently) and for a variable of
  // another type (with a warning).
  template <class T> bool Get(int id, int type, T &out);
  template <class T> bool Set(int id, int type, const T &value);
  bool RemoveStackSection(int id);
  bool RemoveEntry(int section, int index); // the entry itself, even when its id is shadowed

  void Lock() {
    if (lockTop + 1 == lockEnd) GrowLocks();
    *++lockTop = scope = sections[QSCRIPT_SECTION_LOCAL].end();
    layout++;
  }
  void Unlock() {
    if (lockTop != lockBlock) lockTop--;
    scope = *lockTop;
    layout++;
  }
  void ClearLocks() {
    lockTop = lockBlock;
    scope = sections[QSCRIPT_SECTION_LOCAL].begin();
    layout++;
  }
  // Changes whenever the look-up of some id could find another entry.
  uint64_t GetLayout() const { return layout; }
  const QScriptVariableEntries &GetSection(int section) const { return sections[section]; }
  bool IsEmpty() const;

  void Dump() const; // through qmsg

private:
  friend class QScriptVirtualMachine; // its inline paths for numbers

  bool Typed(const char *who, int type, int size, QScriptSlotRelease release) const;
  void FindVariableNow(int id); // the search itself
  void GrowLocks();

  QScriptSharedVariableStack *shared = nullptr;
  QScriptVariableEntries sections[QSCRIPT_SECTIONS];
  // The end of the locals at each scope mark, innermost last, above their
  // start for no mark at all. Marks need no variables, so the block grows.
  QScriptVariableEntry **lockBlock, **lockTop, **lockEnd;
  QScriptVariableEntry *scope; // the first local after the innermost mark: where local look-ups start
  int foundSection = -1;
  int foundIndex = -1;
  uint64_t layout = 1;
  // Recent look-ups by id, trusted while the layout stays.
  struct Found {
    uint64_t layout = 0;
    int id, section, index;
  };
  Found recent[8];
};

template <class T> bool QScriptVariableStack::Add(int id, int type, const T &value, int section) {
  using S = QScriptSlot<T>;
  if (!CheckStackSize(S::kSize)) return false;
  if (section < 0 || section >= QSCRIPT_SECTIONS || sections[section].full()) return false;
  if (section == QSCRIPT_SECTION_SHARED && shared) shared->Add(type, id, value);
  S::Store(buffer + used, value);
  sections[section].push_back(QScriptVariableEntry::Make(id, type, S::kSize, used, S::kRelease));
  used += S::kSize;
  layout++;
  return true;
}

template <class T> bool QScriptVariableStack::Get(int id, int type, T &out) {
  using S = QScriptSlot<T>;
  if (!FindVariable(id)) return false;
  if (!Typed("QScriptVariableStack::Get", type, S::kSize, S::kRelease)) return false;
  if (foundSection == QSCRIPT_SECTION_SHARED && shared) return shared->Get(type, id, out);
  S::Load(buffer + sections[foundSection][foundIndex].offset, out);
  return true;
}

template <class T> bool QScriptVariableStack::Set(int id, int type, const T &value) {
  using S = QScriptSlot<T>;
  if (!FindVariable(id)) return false;
  if (!Typed("QScriptVariableStack::Set", type, S::kSize, S::kRelease)) return false;
  if (foundSection == QSCRIPT_SECTION_SHARED && shared) return shared->Set(type, id, value, true);
  S::Set(buffer + sections[foundSection][foundIndex].offset, value);
  return true;
}
