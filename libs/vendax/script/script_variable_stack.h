// A machine's variables in three sections (local, global, shared) over one
// fixed buffer, with scope marks that hide older locals.
#pragma once

#include "vendax/script/script_shared_stack.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

enum {
  QSCRIPT_SECTION_LOCAL = 0,
  QSCRIPT_SECTION_GLOBAL = 1,
  QSCRIPT_SECTION_SHARED = 2,
  QSCRIPT_SECTIONS = 3,
};

struct QScriptVariableEntry {
  int size;
  int offset;
  int type;
  int id;
  QScriptSlotRelease release;
};

// The entries of one section in one block, as many as the byte limit lets
// variables take (every slot is at least 4 bytes), so an add that fits the
// bytes always has its entry.
class QScriptVariableEntries {
public:
  static constexpr int kCapacity = QScriptStackBase::kMaxBytes / 4;

  QScriptVariableEntries() : first(new QScriptVariableEntry[kCapacity]), last(first) {}
  ~QScriptVariableEntries() { delete[] first; }
  QScriptVariableEntries(const QScriptVariableEntries &) = delete;
  QScriptVariableEntries &operator=(const QScriptVariableEntries &) = delete;

  size_t size() const { return (size_t)(last - first); }
  bool empty() const { return last == first; }
  bool full() const { return last - first == kCapacity; }
  QScriptVariableEntry &operator[](size_t i) { return first[i]; }
  const QScriptVariableEntry &operator[](size_t i) const { return first[i]; }
  QScriptVariableEntry &back() { return last[-1]; }
  QScriptVariableEntry *data() { return first; }
  QScriptVariableEntry *begin() { return first; }
  QScriptVariableEntry *end() { return last; }
  const QScriptVariableEntry *begin() const { return first; }
  const QScriptVariableEntry *end() const { return last; }
  void push_back(const QScriptVariableEntry &e) { *last++ = e; } // room checked by the caller
  void pop_back() { --last; }
  void erase(size_t i) {
    memmove(first + i, first + i + 1, (size_t)(last - (first + i) - 1) * sizeof *first);
    --last;
  }

private:
  QScriptVariableEntry *first, *last;
};

// Where a look-up by id lands depends only on the variables added since the
// innermost scope mark, in their order, and on the global section as it was
// at the mark. Each such history is numbered once (its shape): a place
// found under one shape holds whenever that shape is current again, at the
// same distance from the scope's first byte (locals) or at the same offset
// (globals). Every change of the global section starts a new empty shape for
// the scopes opened after it.
struct QScriptVariableShape {
  uint64_t parent; // none for an empty scope's shape
  int id, type, size, section;
  QScriptSlotRelease release;
  int bytes; // of the scope's variables up to and including this one
};

// Where a variable was found, valid while the variable stack's shape is
// the one it was found under (a function's scope has the same shape on
// every call).
struct QScriptVarCache {
  uint64_t shape = 0;  // 0: none
  int32_t offset = 0;  // of its value
  uint16_t scoped = 0; // 1: a local of the innermost scope, offset from its first byte
  uint16_t last = 0;   // 1: that scope's last variable, on top of the buffer
};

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
    scopes.push_back({scopeStart, base[1], shape});
    scopeStart = sections[QSCRIPT_SECTION_LOCAL].end();
    shape = globals == emptyGlobals ? empty : Empty();
    base[1] = buffer + used;
    layout++;
  }
  void Unlock() {
    if (!scopes.empty()) {
      const Scope &outer = scopes.back();
      if (shape == empty || outer.shape == kNoShape) {
        scopeStart = outer.start;
        base[1] = outer.data;
        shape = outer.shape;
        scopes.pop_back();
      } else {
        LeaveScope();
      }
    }
    layout++;
  }
  void ClearLocks();
  // The place of a variable remembered under the current shape; null when
  // it has to be looked up.
  uint8_t *Cached(const QScriptVarCache &c) const {
    return c.shape == shape ? base[c.scoped] + c.offset : nullptr;
  }
  // Remembers the entry a look-up found in a section (not while the order
  // of the scope's variables is lost).
  void Remember(QScriptVarCache &c, const QScriptVariableEntry &e, int section) const {
    if (shape == kNoShape) return;
    // A local found is one of the innermost scope's; on top of the buffer
    // it is the scope's last variable.
    bool scoped = section == QSCRIPT_SECTION_LOCAL;
    bool last = scoped && e.offset + e.size == used;
    c = {shape, scoped ? e.offset - ScopeBytes() : e.offset, scoped, last};
  }
  // Changes whenever the look-up of some id could find another entry.
  uint64_t GetLayout() const { return layout; }
  const QScriptVariableEntries &GetSection(int section) const { return sections[section]; }
  bool IsEmpty() const;

  void Dump() const; // through qmsg

private:
  friend class QScriptVirtualMachine; // its inline paths for numbers

  // No shape is ever numbered this; look-ups under it are searched.
  static constexpr uint64_t kNoShape = UINT64_MAX;
  static constexpr size_t kMaxShapes = 1 << 16;
  struct ShapeKey {
    uint64_t parent;
    int id, type, size, section;
    QScriptSlotRelease release;
    bool operator==(const ShapeKey &) const = default;
  };
  struct ShapeHash {
    size_t operator()(const ShapeKey &k) const;
  };
  // A lock: the scope around it, as it is when the lock goes.
  struct Scope {
    QScriptVariableEntry *start;
    uint8_t *data;
    uint64_t shape;
  };

  bool Typed(const char *who, int type, int size, QScriptSlotRelease release) const;
  void FindVariableNow(int id); // the search itself
  // The shape after a variable was appended to a section.
  void Added(const QScriptVariableEntry &e, int section) {
    if (section == QSCRIPT_SECTION_GLOBAL) globals++;
    if (shape != kNoShape) shape = Child(shape, {shape, e.id, e.type, e.size, section, e.release});
  }
  uint64_t Child(uint64_t parent, const ShapeKey &key);
  uint64_t Empty(); // an empty scope's shape under the globals as they are
  [[gnu::noinline]] void StartOver();
  const QScriptVariableShape &Shape(uint64_t s) const { return shapes[s - first]; }
  // The entry at index of section goes; called before it is taken out.
  void Removing(int section, int index);
  // After an entry went.
  void Removed() {
    foundSection = foundIndex = -1;
    layout++;
    if (shape == kNoShape && scopes.empty()) Reorder();
  }
  void Reorder(); // the outermost scope's shape again, once it is empty
  void SetScopeBytes(int bytes) { base[1] = buffer + bytes; }
  int ScopeBytes() const { return (int)(base[1] - buffer); }
  void LeaveScope();

  QScriptSharedVariableStack *shared = nullptr;
  QScriptVariableEntries sections[QSCRIPT_SECTIONS];
  // The innermost lock's first local (the first of all without one): where
  // local look-ups start. Entries never move in their block.
  QScriptVariableEntry *scopeStart = sections[QSCRIPT_SECTION_LOCAL].begin();
  int foundSection = -1;
  int foundIndex = -1;
  uint64_t layout = 1;
  // Recent look-ups by id, trusted while the layout stays.
  struct Found {
    uint64_t layout = 0;
    int id, section, index;
  };
  Found recent[8];

  // The innermost scope's shape (kNoShape when its variables no longer
  // follow their order of adding) and where its variables begin.
  uint64_t shape;
  uint8_t *base[2]; // buffer, and the first byte of the innermost scope's variables
  std::vector<Scope> scopes;
  uint64_t globals = 1; // changes with the global section
  // The empty shape for scopes opened under this state of the globals.
  uint64_t empty = 0, emptyGlobals = 0;
  // Numbered shapes: first, first + 1 ...; when there are too many,
  // numbering starts over above all numbers given. 0 is no shape to the
  // caches that compare with it.
  uint64_t first = 1;
  std::vector<QScriptVariableShape> shapes;
  std::unordered_map<ShapeKey, uint64_t, ShapeHash> children;
};

template <class T> bool QScriptVariableStack::Add(int id, int type, const T &value, int section) {
  using S = QScriptSlot<T>;
  if (!CheckStackSize(S::kSize)) return false;
  if (section < 0 || section >= QSCRIPT_SECTIONS) return false;
  if (section == QSCRIPT_SECTION_SHARED && shared) shared->Add(type, id, value);
  S::Store(buffer + used, value);
  sections[section].push_back({S::kSize, used, type, id, S::kRelease});
  Added(sections[section].back(), section);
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
