/*
 * Looks up, caches and removes a machine's variables, whose values share one buffer while their
 * entries sit in a list per section. A look-up leaves its find in foundSection_ and foundIndex_,
 * which the typed reads and writes then use. Cached finds carry the layout counter's value at the
 * time and stop counting once it has moved on, so a step that changes what a look-up finds must
 * also move the counter. Runs of number globals have a cache of their own, built on a table of
 * each id's first global.
 */
#include "vendax/script/script_variable_stack.h"

#include "vendax/core/log.h"
#include "vendax/core/qstring.h"
#include "vendax/script/script_code.h"

namespace {
constexpr int FIRST_LOCKS = 1024;
}

// Slot 0 of the lock block holds the start of the locals and is no mark, so an Unlock without
// marks still has a scope to return to. The initializers depend on the members' order: sections_,
// lockBlock_, then the pointers made from them.
QScriptVariableStack::QScriptVariableStack()
    : lockBlock_(new QScriptVariableEntry *[FIRST_LOCKS]), lockTop_(lockBlock_),
      lockEnd_(lockBlock_ + FIRST_LOCKS), scope_(sections_[QSCRIPT_SECTION_LOCAL].begin()) {
  *lockBlock_ = scope_;
}

QScriptVariableStack::~QScriptVariableStack() {
  for (auto &s : sections_)
    for (QScriptVariableEntry &e : s)
      if (e.release) e.release(buffer_ + e.offset);
  delete[] lockBlock_;
}

void QScriptVariableStack::GrowLocks() {
  // Taken as counts before the block is deleted, since lockTop_ and lockEnd_ point into it. scope_
  // needs no such care: it points to an entry.
  size_t count = (size_t)(lockEnd_ - lockBlock_), top = (size_t)(lockTop_ - lockBlock_);
  QScriptVariableEntry **grown = new QScriptVariableEntry *[count * 2];
  memcpy(grown, lockBlock_, count * sizeof *grown);
  delete[] lockBlock_;
  lockBlock_ = grown;
  lockTop_ = grown + top;
  lockEnd_ = grown + count * 2;
}

bool QScriptVariableStack::FindVariable(int id) {
  // Ids equal modulo 8 share a slot (3 and 11), the later look-up replacing the earlier. An unused
  // slot has layout 0, which never matches, as layout_ starts at 1.
  Found &f = recent_[(unsigned)id % 8];
  if (f.layout == layout_ && f.id == id) {
    foundSection_ = f.section;
    foundIndex_ = f.index;
    return foundSection_ >= 0;
  }
  FindVariableNow(id);
  // A miss is kept too, as section -1, so asking again for a missing variable costs no search.
  f = {layout_, id, foundSection_, foundIndex_};
  return foundSection_ >= 0;
}

void QScriptVariableStack::FindVariableNow(int id) {
  // Locals before the innermost scope mark are skipped, so they stay hidden until Unlock.
  size_t from = (size_t)(scope_ - sections_[QSCRIPT_SECTION_LOCAL].begin());
  const int order[] = {QSCRIPT_SECTION_LOCAL, QSCRIPT_SECTION_GLOBAL, QSCRIPT_SECTION_SHARED};
  for (int s : order) {
    const auto &list = sections_[s];
    for (size_t i = s == QSCRIPT_SECTION_LOCAL ? from : 0; i < list.size(); i++) {
      if (list[i].id == id) {
        foundSection_ = s;
        foundIndex_ = (int)i;
        return;
      }
    }
  }
  foundSection_ = foundIndex_ = -1;
}

void QScriptVariableStack::FirstGlobals() {
  const QScriptVariableEntries &globals = sections_[QSCRIPT_SECTION_GLOBAL];
  int most = -1;
  for (const QScriptVariableEntry &e : globals)
    if (e.id < FIRST_GLOBALS) most = std::max(most, e.id);
  firstGlobal_.assign((size_t)(most + 1), -1);
  // Backwards, so that the earliest entry of an id is written last and stays: ids 5, 7, 5 give
  // table[5] = 0 and table[7] = 1. The unsigned test also drops negative ids, which the search for
  // the highest id lets through.
  for (size_t i = globals.size(); i-- > 0;)
    if ((uint32_t)globals[i].id < (uint32_t)FIRST_GLOBALS) firstGlobal_[globals[i].id] = (int32_t)i;
  firstGlobalOf_ = globalChanges_;
}

// Reached when the id is outside the range c keeps or c is out of date. Ids outside the table,
// negative ones included, are looked up without c.
uint8_t *QScriptVariableStack::CacheNumbers(QScriptArrayCache &c, int id, int type,
                                            bool globalsOnly) {
  if ((uint32_t)id >= (uint32_t)FIRST_GLOBALS) return NumberOf(id, type, globalsOnly);
  auto local = [&](int lo, int hi) -> const QScriptVariableEntry * {
    if (!globalsOnly)
      for (const QScriptVariableEntry *j = scope_; j < sections_[QSCRIPT_SECTION_LOCAL].end(); j++)
        if (j->id >= lo && j->id <= hi) return j;
    return nullptr;
  };
  // A local that may share a global's id came or went (a local declared in
  // a loop, with a long array's ids all but certain to share its bit): the
  // same globals still hold the ids kept unless a local now hides one.
  if (c.layout && c.layout < globals_ && c.globals == globalChanges_ && !local(c.lo, c.hi))
    c.layout = layout_;
  // Must come before the table is read below: a global added or removed shifts the indexes it
  // holds.
  if (firstGlobalOf_ != globalChanges_) FirstGlobals();
  const QScriptVariableEntries &globals = sections_[QSCRIPT_SECTION_GLOBAL];
  // Nothing usable is kept. A local of the id wins but is not cached, since c describes globals;
  // otherwise the range starts again as this one id.
  if (c.layout < globals_) {
    if (const QScriptVariableEntry *e = local(id, id))
      return e->numberType == type ? buffer_ + e->offset : nullptr;
    const int first = MayBeGlobal(id) && id < (int)firstGlobal_.size() ? firstGlobal_[id] : -1;
    if (first < 0 || globals[first].numberType != type) return nullptr;
    c = {layout_, globalChanges_, id, id, globals[first].offset};
  }
  // Grown toward the id and as far again past it, while the next id's
  // first global is the next entry, of the type, its value the next one.
  // An id far from them is looked up alone: an index jumping about a long
  // array would otherwise grow them at every read.
  constexpr int SPAN = 64;
  // Copies, because the loops below move c.lo and c.offset while the test still counts from the
  // starting point. With id 10 at entry 3 and offset 40, id 12 must be at entry 5 and offset 48.
  const int anchor = c.lo, base = firstGlobal_[anchor], offset = c.offset;
  auto beside = [&](int j) {
    const int d = j - anchor, i = base + d;
    // The test of i is needed although the table matched: a missing id's -1 would equal an i just
    // before the first entry.
    return j >= 0 && j < (int)firstGlobal_.size() && firstGlobal_[j] == i && i >= 0 &&
           globals[i].numberType == type && globals[i].offset == offset + 4 * d && !local(j, j);
  };
  // From a fresh range at id 10 this reaches id 74 at most; the loop after it goes down to id 0 at
  // most.
  if (id >= c.hi && id - c.hi <= SPAN)
    while (c.hi < id + SPAN && beside(c.hi + 1)) c.hi++;
  if (id <= c.lo && c.lo - id <= SPAN)
    while (c.lo > id - SPAN && beside(c.lo - 1)) {
      c.lo--;
      c.offset -= 4;
    }
  // One unsigned comparison tests both ends: an id below lo wraps round to a huge number.
  if ((uint32_t)id - (uint32_t)c.lo <= (uint32_t)(c.hi - c.lo))
    return buffer_ + c.offset + 4 * (id - c.lo);
  return NumberOf(id, type, globalsOnly);
}

// Nothing checks that the entry has this id: a wrong index would be served by FindVariable while
// the layout stays.
void QScriptVariableStack::SetFound(int id, int section, int index) {
  foundSection_ = section;
  foundIndex_ = index;
  recent_[(unsigned)id % 8] = {layout_, id, section, index};
}

int QScriptVariableStack::GetFoundType() const {
  if (foundSection_ < 0) return -1;
  return sections_[foundSection_][foundIndex_].type;
}

bool QScriptVariableStack::Typed(const char *who, int type, int size,
                                 QScriptSlotRelease release) const {
  // Needs a successful look-up just before, since a section of -1 is not tested here; Get and Set
  // return early on a miss. Size and release must agree as well as the type, because the caller
  // reads the bytes as its own T.
  const QScriptVariableEntry &e = sections_[foundSection_][foundIndex_];
  if (e.type != type || e.size != size || e.release != release) {
    qwarn("%s: variable %d is of type %d, not %d.", who, e.id, e.type, type);
    return false;
  }
  return true;
}

bool QScriptVariableStack::RemoveStackSection(int id) {
  if (!FindVariable(id)) return false;
  return RemoveEntry(foundSection_, foundIndex_);
}

bool QScriptVariableStack::RemoveEntry(int section, int index) {
  if (section < 0 || section >= QSCRIPT_SECTIONS || index < 0 ||
      index >= (int)sections_[section].size())
    return false;
  // A copy, because erase moves later entries into this place and the id is still needed
  // afterwards.
  QScriptVariableEntry e = sections_[section][index];
  if (section == QSCRIPT_SECTION_SHARED && shared_) shared_->Remove(e.type, e.id);
  if (e.release) e.release(buffer_ + e.offset);
  // Only the last value gives its bytes back. With two 4-byte values, removing the first leaves
  // used at 8 and its bytes idle.
  if (e.offset + e.size == used) {
    used -= e.size;
  } else {
    qwarn("QScriptVariableStack::RemoveStackSection: removed variable that is not in top of "
          "stack, unwanted behaviour.");
  }
  sections_[section].erase(sections_[section].begin() + index);
  // The index could now name the entry that moved up.
  foundSection_ = foundIndex_ = -1;
  Changed(section, e.id, false);
  return true;
}

bool QScriptVariableStack::IsEmpty() const {
  for (auto &s : sections_)
    if (!s.empty()) return false;
  return true;
}

void QScriptVariableStack::Dump() const {
  auto dumpSection = [this](int section, const char *prefix) {
    for (const QScriptVariableEntry &e : sections_[section]) {
      const uint8_t *p = buffer_ + e.offset;
      // Set writes a shared variable only to the shared stack, so the buffer still holds the value
      // it was added with.
      if (section == QSCRIPT_SECTION_SHARED && shared_) {
        for (const QScriptSharedEntry &se : shared_->GetEntries())
          if (se.id == e.id && se.type == e.type && se.release == e.release)
            p = shared_->GetValue(se);
      }
      // The release function is compared too, as the type number alone doesn't prove how the bytes
      // are stored; anything unmatched prints as an address.
      if (e.type == QSCRIPT_TYPE_INT && e.release == QScriptSlot<int32_t>::RELEASE) {
        int32_t v;
        QScriptSlot<int32_t>::Load(p, v);
        qmsg("%s %d\n", prefix, v);
      } else if (e.type == QSCRIPT_TYPE_FLOAT && e.release == QScriptSlot<float>::RELEASE) {
        float v;
        QScriptSlot<float>::Load(p, v);
        qmsg("%s %f\n", prefix, v);
      } else if (e.type == QSCRIPT_TYPE_STRING && e.release == QScriptSlot<qstring>::RELEASE) {
        qmsg("%s %s\n", prefix, QScriptSlot<qstring>::Box(p)->GetCString());
      } else {
        qmsg("%s %p\n", prefix, (const void *)p);
      }
    }
  };
  qmsg("-- Vars --\n");
  dumpSection(QSCRIPT_SECTION_GLOBAL, "g");
  dumpSection(QSCRIPT_SECTION_LOCAL, "s");
  qmsg("shared\n");
  dumpSection(QSCRIPT_SECTION_SHARED, "s");
  qmsg("-- Vars end --\n");
  qmsg("-- VarLocks --\n");
  // Starts at slot 1, past the one that is no mark. A first mark set after three locals prints "0
  // 3".
  for (QScriptVariableEntry *const *l = lockBlock_ + 1; l <= lockTop_; l++)
    qmsg("%d %d\n", (int)(l - lockBlock_ - 1),
         (int)(*l - sections_[QSCRIPT_SECTION_LOCAL].begin()));
  qmsg("-- VarLocksEnd --\n");
  qmsg("\n");
}
