// A machine's variables in three sections (local, global, shared) over one
// fixed buffer, with scope marks that hide older locals.
#pragma once

#include "vendax/script/script_shared_stack.h"

#include <algorithm>
#include <vector>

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

// Where an instruction's variable was found, valid while the variable
// stack's layout stays.
struct QScriptVarCache {
  uint64_t layout = 0;
  int32_t offset = 0; // of its value in the buffer
  // A local last found this many entries after the innermost scope mark
  // (-1: not a local): checked there first when the layout changed.
  int32_t local = -1;
};

// Where a run of number variables of consecutive ids sits (an array's
// elements, their values side by side), for a read or write whose id is
// computed as the code runs: the ids lo..hi at offset + 4 * (id - lo),
// valid while no global comes or goes and no local that may share an id
// appears or is seen again.
struct QScriptArrayCache {
  uint64_t layout = 0;  // 0: nothing yet
  uint64_t globals = 0; // the globals' changes when it was filled
  int32_t lo = 0, hi = -1;
  int32_t offset = 0; // lo's value in the buffer
};

class QScriptVariableStack : public QScriptStackBase {
public:
  QScriptVariableStack();
  ~QScriptVariableStack() override; // frees what the remaining variables own

  void SetSharedStack(QScriptSharedVariableStack *s) { shared_ = s; } // not owned
  QScriptSharedVariableStack *GetSharedStack() const { return shared_; }

  // Appends a variable to a section; a shared one is also declared in the
  // attached shared stack. An existing id gives a second, hidden entry.
  template <class T> bool Add(int id, int type, const T &value, int section);
  // Locals from the last scope mark on, then globals, then shared; the
  // first match wins and is remembered.
  bool FindVariable(int id);
  int GetFoundSection() const { return foundSection_; }
  int GetFoundIndex() const { return foundIndex_; }
  int GetFoundType() const; // -1 when the last find failed
  // Takes entry index of section as what a look-up of id finds, for a
  // caller that knows it is the first match (by counting ids) and would
  // otherwise search.
  void SetFound(int id, int section, int index);
  // Both are false for a missing variable (silently) and for a variable of
  // another type (with a warning).
  template <class T> bool Get(int id, int type, T &out);
  template <class T> bool Set(int id, int type, const T &value);
  bool RemoveStackSection(int id);
  bool RemoveEntry(int section, int index); // the entry itself, even when its id is shadowed

  void Lock() {
    if (lockTop_ + 1 == lockEnd_) GrowLocks();
    *++lockTop_ = scope_ = sections_[QSCRIPT_SECTION_LOCAL].end();
    layout_++;
  }
  void Unlock() {
    QScriptVariableEntry *inner = scope_;
    if (lockTop_ != lockBlock_) lockTop_--;
    scope_ = *lockTop_;
    layout_++;
    if (globalIds_) Revealed(inner);
  }
  void ClearLocks() {
    lockTop_ = lockBlock_;
    scope_ = sections_[QSCRIPT_SECTION_LOCAL].begin();
    globals_ = ++layout_;
  }
  // Changes whenever the look-up of some id could find another entry.
  uint64_t GetLayout() const { return layout_; }
  // After an entry of id was added to or removed from a section. (A local
  // removed never makes a look-up find a global it did not find before.)
  void Changed(int section, int id, bool added) {
    layout_++;
    if (section == QSCRIPT_SECTION_GLOBAL) {
      globalIds_ = sections_[section].empty() ? 0 : globalIds_ | IdBit(id);
      globals_ = layout_;
      globalChanges_++;
    } else if (added && section == QSCRIPT_SECTION_LOCAL && MayBeGlobal(id)) {
      globals_ = layout_;
    }
  }
  // Whether a local of this id, appended now, leaves what every look-up
  // since the last change of the layout found (so that the layout may
  // stay): no global may have its id and no look-up of it is remembered.
  bool HidesNothing(int id) const {
    const Found &f = recent_[(unsigned)id % 8];
    return !MayBeGlobal(id) && !(f.layout == layout_ && f.id == id);
  }
  const QScriptVariableEntries &GetSection(int section) const { return sections_[section]; }
  bool IsEmpty() const;

  // Number variables (an int or a float stored in place) outside the
  // shared section, for the machine's inline paths; each instruction
  // remembers in c where its variable was.
  // The entry a look-up of id finds outside the shared section (locals
  // after the innermost scope mark, then globals), with its section; null
  // when none.
  QScriptVariableEntry *Search(int id, int &section);
  // The value of the number variable of this type that a look-up of id
  // finds; null for anything else.
  uint8_t *NumberValue(QScriptVarCache &c, int id, int type);
  // Its entry and section, checked first where c last found a local.
  QScriptVariableEntry *FindNumber(QScriptVarCache &c, int id, int type, int &section);
  // The value of the first global of id when it is a number variable of
  // this type (what a look-up finds when no local can hide it); null for
  // anything else. c keeps it while no global comes or goes.
  uint8_t *GlobalNumber(QScriptVarCache &c, int id, int type);
  // The value c keeps for a global found before, while it is still the one a
  // look-up finds; null otherwise.
  uint8_t *KeptGlobal(const QScriptVarCache &c) const {
    return c.local == GLOBAL_CACHE && c.layout >= globals_ ? buffer_ + c.offset : nullptr;
  }
  // The value of the number variable of this type that a look-up of an id
  // computed as the code runs finds (an array's element): a local after
  // the innermost scope mark (unless globalsOnly), else a global; null for
  // anything else.
  uint8_t *NumberOf(int id, int type, bool globalsOnly = false);
  // The same through c, which keeps the globals found around the id.
  uint8_t *NumberOf(QScriptArrayCache &c, int id, int type, bool globalsOnly);
  // Removes a number variable whose value is the last in the buffer.
  void RemoveLastNumber(int section, QScriptVariableEntry *e);

  void Dump() const; // through qmsg

private:
  friend class QScriptVirtualMachine; // its inline paths for numbers

  bool Typed(const char *who, int type, int size, QScriptSlotRelease release) const;
  QScriptVariableEntry *SearchNumber(int id, int type, int &section);
  QScriptVariableEntry *CachedLocal(const QScriptVarCache &c, int id, int type);
  uint8_t *LookUpNumber(QScriptVarCache &c, int id, int type);
  // RemoveLastNumber of anything but the last local.
  void RemoveNumberAt(int section, QScriptVariableEntry *e);
  // NumberOf, c filled again when it found a global.
  uint8_t *CacheNumbers(QScriptArrayCache &c, int id, int type, bool globalsOnly);
  void FindVariableNow(int id); // the search itself
  void GrowLocks();
  // After an unlock: the locals seen again (up to the inner scope's
  // first) may hide globals.
  void Revealed(QScriptVariableEntry *inner) {
    QScriptVariableEntry *end = std::min(inner, sections_[QSCRIPT_SECTION_LOCAL].end());
    for (QScriptVariableEntry *e = scope_; e < end; e++)
      if (MayBeGlobal(e->id)) {
        globals_ = layout_;
        return;
      }
  }
  static uint64_t IdBit(int id) { return uint64_t(1) << (id & 63); }
  // QScriptVarCache::local of a cache GlobalNumber filled.
  static constexpr int32_t GLOBAL_CACHE = -2;
  // False when no global has that id.
  bool MayBeGlobal(int id) const { return globalIds_ & IdBit(id); }

  QScriptSharedVariableStack *shared_ = nullptr;
  QScriptVariableEntries sections_[QSCRIPT_SECTIONS];
  // The end of the locals at each scope mark, innermost last, above their
  // start for no mark at all. Marks need no variables, so the block grows.
  QScriptVariableEntry **lockBlock_, **lockTop_, **lockEnd_;
  QScriptVariableEntry
      *scope_; // the first local after the innermost mark: where local look-ups start
  int foundSection_ = -1;
  int foundIndex_ = -1;
  uint64_t layout_ = 1;
  // The layout when the look-up of an id that finds a global could last
  // have changed: a global added or removed, or a local of a global's id
  // added or seen again. Never above the layout.
  uint64_t globals_ = 1;
  uint64_t globalIds_ = 0; // a bit per id modulo 64 of each global (and maybe more)
  // The first global of each id below FIRST_GLOBALS (-1: none), made again
  // after a global came or went.
  static constexpr int FIRST_GLOBALS = 1 << 16;
  std::vector<int32_t> firstGlobal_;
  uint64_t globalChanges_ = 1, firstGlobalOf_ = 0;
  void FirstGlobals();
  // Recent look-ups by id, trusted while the layout stays.
  struct Found {
    uint64_t layout = 0;
    int id, section, index;
  };
  Found recent_[8];
};

template <class T> bool QScriptVariableStack::Add(int id, int type, const T &value, int section) {
  using S = QScriptSlot<T>;
  if (!CheckStackSize(S::SIZE)) return false;
  if (section < 0 || section >= QSCRIPT_SECTIONS || sections_[section].full()) return false;
  if (section == QSCRIPT_SECTION_SHARED && shared_) shared_->Add(type, id, value);
  S::Store(buffer_ + used, value);
  sections_[section].push_back(QScriptVariableEntry::Make(id, type, S::SIZE, used, S::RELEASE));
  used += S::SIZE;
  Changed(section, id, true);
  return true;
}

template <class T> bool QScriptVariableStack::Get(int id, int type, T &out) {
  using S = QScriptSlot<T>;
  if (!FindVariable(id)) return false;
  if (!Typed("QScriptVariableStack::Get", type, S::SIZE, S::RELEASE)) return false;
  if (foundSection_ == QSCRIPT_SECTION_SHARED && shared_) return shared_->Get(type, id, out);
  S::Load(buffer_ + sections_[foundSection_][foundIndex_].offset, out);
  return true;
}

template <class T> bool QScriptVariableStack::Set(int id, int type, const T &value) {
  using S = QScriptSlot<T>;
  if (!FindVariable(id)) return false;
  if (!Typed("QScriptVariableStack::Set", type, S::SIZE, S::RELEASE)) return false;
  if (foundSection_ == QSCRIPT_SECTION_SHARED && shared_)
    return shared_->Set(type, id, value, true);
  S::Set(buffer_ + sections_[foundSection_][foundIndex_].offset, value);
  return true;
}

inline QScriptVariableEntry *QScriptVariableStack::Search(int id, int &section) {
  for (QScriptVariableEntry *j = scope_; j < sections_[QSCRIPT_SECTION_LOCAL].end(); j++)
    if (j->id == id) {
      section = QSCRIPT_SECTION_LOCAL;
      return j;
    }
  if (!MayBeGlobal(id)) return nullptr;
  for (QScriptVariableEntry &e : sections_[QSCRIPT_SECTION_GLOBAL])
    if (e.id == id) {
      section = QSCRIPT_SECTION_GLOBAL;
      return &e;
    }
  return nullptr;
}

inline QScriptVariableEntry *QScriptVariableStack::SearchNumber(int id, int type, int &section) {
  QScriptVariableEntry *e = Search(id, section);
  return e && e->numberType == type ? e : nullptr;
}

// The local that a look-up finds, when it is the number variable c last
// found at the same place after the innermost scope mark; null otherwise.
[[gnu::always_inline]] inline QScriptVariableEntry *
QScriptVariableStack::CachedLocal(const QScriptVarCache &c, int id, int type) {
  QScriptVariableEntry *base = scope_;
  if (c.local < 0 || c.local >= sections_[QSCRIPT_SECTION_LOCAL].end() - base) return nullptr;
  QScriptVariableEntry *e = base + c.local;
  for (QScriptVariableEntry *j = base; j < e; j++)
    if (j->id == id) return nullptr; // found before it
  return e->id == id && e->numberType == type ? e : nullptr;
}

// Out of the callers' way, rarely taken; defined here so that the compiler
// sees what it leaves unchanged.
[[gnu::noinline]] inline uint8_t *QScriptVariableStack::LookUpNumber(QScriptVarCache &c, int id,
                                                                     int type) {
  if (QScriptVariableEntry *e = CachedLocal(c, id, type)) {
    c.layout = layout_;
    c.offset = e->offset;
    return buffer_ + e->offset;
  }
  int section;
  QScriptVariableEntry *e = SearchNumber(id, type, section);
  if (!e) return nullptr;
  c = {layout_, e->offset, section == QSCRIPT_SECTION_LOCAL ? (int)(e - scope_) : -1};
  return buffer_ + e->offset;
}

[[gnu::always_inline]] inline uint8_t *QScriptVariableStack::NumberValue(QScriptVarCache &c, int id,
                                                                         int type) {
  if (c.layout == layout_) [[likely]] {
    uint8_t *v = buffer_ + c.offset;
    if (!v) __builtin_unreachable(); // the callers' test of what they got goes
    return v;
  }
  // A global found since the last change that could hide or remove it:
  // every call changes the layout, and its locals mostly can't.
  if (c.local < 0) {
    if (c.layout >= globals_) {
      uint8_t *v = buffer_ + c.offset;
      if (!v) __builtin_unreachable();
      return v;
    }
  } else if (QScriptVariableEntry *e = CachedLocal(c, id, type)) {
    // A local of the scope found where it was, as each call's are (the
    // cache left as it is: a store to it could be to anything).
    uint8_t *v = buffer_ + e->offset;
    if (!v) __builtin_unreachable();
    return v;
  }
  return LookUpNumber(c, id, type);
}

inline QScriptVariableEntry *QScriptVariableStack::FindNumber(QScriptVarCache &c, int id, int type,
                                                              int &section) {
  // The first local after the scope mark, when it has the id, is what a
  // search finds (as a function's first parameter at its exit).
  QScriptVariableEntry *first = scope_;
  if (first < sections_[QSCRIPT_SECTION_LOCAL].end() && first->id == id &&
      first->numberType == type) {
    section = QSCRIPT_SECTION_LOCAL;
    return first;
  }
  if (QScriptVariableEntry *e = CachedLocal(c, id, type)) {
    section = QSCRIPT_SECTION_LOCAL;
    return e;
  }
  QScriptVariableEntry *e = SearchNumber(id, type, section);
  if (e) c = {layout_, e->offset, section == QSCRIPT_SECTION_LOCAL ? (int)(e - scope_) : -1};
  return e;
}

inline uint8_t *QScriptVariableStack::GlobalNumber(QScriptVarCache &c, int id, int type) {
  if (uint8_t *v = KeptGlobal(c)) return v;
  if (!MayBeGlobal(id)) return nullptr;
  for (const QScriptVariableEntry &e : sections_[QSCRIPT_SECTION_GLOBAL])
    if (e.id == id) {
      if (e.numberType != type) return nullptr;
      c = {layout_, e.offset, GLOBAL_CACHE};
      return buffer_ + e.offset;
    }
  return nullptr;
}

inline uint8_t *QScriptVariableStack::NumberOf(int id, int type, bool globalsOnly) {
  const QScriptVariableEntry *e = nullptr;
  if (!globalsOnly)
    for (const QScriptVariableEntry *j = scope_; j < sections_[QSCRIPT_SECTION_LOCAL].end() && !e;
         j++)
      if (j->id == id) e = j;
  if (!e && MayBeGlobal(id)) {
    if ((uint32_t)id < (uint32_t)FIRST_GLOBALS) {
      if (firstGlobalOf_ != globalChanges_) FirstGlobals();
      int i = id < (int)firstGlobal_.size() ? firstGlobal_[id] : -1;
      e = i >= 0 ? &sections_[QSCRIPT_SECTION_GLOBAL][i] : nullptr;
    } else {
      for (const QScriptVariableEntry &g : sections_[QSCRIPT_SECTION_GLOBAL])
        if (g.id == id) {
          e = &g;
          break;
        }
    }
  }
  return e && e->numberType == type ? buffer_ + e->offset : nullptr;
}

[[gnu::always_inline]] inline uint8_t *QScriptVariableStack::NumberOf(QScriptArrayCache &c, int id,
                                                                      int type, bool globalsOnly) {
  if (c.layout >= globals_ && (uint32_t)id - (uint32_t)c.lo <= (uint32_t)(c.hi - c.lo)) [[likely]]
    return buffer_ + c.offset + 4 * (id - c.lo);
  return CacheNumbers(c, id, type, globalsOnly);
}

[[gnu::noinline]] inline void QScriptVariableStack::RemoveNumberAt(int section,
                                                                   QScriptVariableEntry *e) {
  int id = e->id;
  used -= 4;
  auto &list = sections_[section];
  if (e + 1 == list.end())
    list.pop_back();
  else
    list.erase(e);
  foundSection_ = foundIndex_ = -1;
  Changed(section, id, false);
}

[[gnu::always_inline]] inline void QScriptVariableStack::RemoveLastNumber(int section,
                                                                          QScriptVariableEntry *e) {
  auto &list = sections_[section];
  if (section != QSCRIPT_SECTION_LOCAL || e + 1 != list.end()) [[unlikely]] {
    RemoveNumberAt(section, e);
    return;
  }
  // The last local: as Changed makes of its removal.
  used -= 4;
  list.pop_back();
  foundSection_ = foundIndex_ = -1;
  layout_++;
}
