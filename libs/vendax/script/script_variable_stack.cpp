#include "vendax/script/script_variable_stack.h"

#include "vendax/core/log.h"
#include "vendax/core/qstring.h"
#include "vendax/script/script_code.h"

namespace {
constexpr int kFirstLocks = 1024;
}

QScriptVariableStack::QScriptVariableStack()
    : lockBlock(new QScriptVariableEntry *[kFirstLocks]), lockTop(lockBlock),
      lockEnd(lockBlock + kFirstLocks), scope(sections[QSCRIPT_SECTION_LOCAL].begin()) {
  *lockBlock = scope;
}

QScriptVariableStack::~QScriptVariableStack() {
  for (auto &s : sections)
    for (QScriptVariableEntry &e : s)
      if (e.release) e.release(buffer + e.offset);
  delete[] lockBlock;
}

void QScriptVariableStack::GrowLocks() {
  size_t count = (size_t)(lockEnd - lockBlock), top = (size_t)(lockTop - lockBlock);
  QScriptVariableEntry **grown = new QScriptVariableEntry *[count * 2];
  memcpy(grown, lockBlock, count * sizeof *grown);
  delete[] lockBlock;
  lockBlock = grown;
  lockTop = grown + top;
  lockEnd = grown + count * 2;
}

bool QScriptVariableStack::FindVariable(int id) {
  Found &f = recent[(unsigned)id % 8];
  if (f.layout == layout && f.id == id) {
    foundSection = f.section;
    foundIndex = f.index;
    return foundSection >= 0;
  }
  FindVariableNow(id);
  f = {layout, id, foundSection, foundIndex};
  return foundSection >= 0;
}

void QScriptVariableStack::FindVariableNow(int id) {
  size_t from = (size_t)(scope - sections[QSCRIPT_SECTION_LOCAL].begin());
  const int order[] = {QSCRIPT_SECTION_LOCAL, QSCRIPT_SECTION_GLOBAL, QSCRIPT_SECTION_SHARED};
  for (int s : order) {
    const auto &list = sections[s];
    for (size_t i = s == QSCRIPT_SECTION_LOCAL ? from : 0; i < list.size(); i++) {
      if (list[i].id == id) {
        foundSection = s;
        foundIndex = (int)i;
        return;
      }
    }
  }
  foundSection = foundIndex = -1;
}

int QScriptVariableStack::GetFoundType() const {
  if (foundSection < 0) return -1;
  return sections[foundSection][foundIndex].type;
}

bool QScriptVariableStack::Typed(const char *who, int type, int size,
                                 QScriptSlotRelease release) const {
  const QScriptVariableEntry &e = sections[foundSection][foundIndex];
  if (e.type != type || e.size != size || e.release != release) {
    qwarn("%s: variable %d is of type %d, not %d.", who, e.id, e.type, type);
    return false;
  }
  return true;
}

bool QScriptVariableStack::RemoveStackSection(int id) {
  if (!FindVariable(id)) return false;
  return RemoveEntry(foundSection, foundIndex);
}

bool QScriptVariableStack::RemoveEntry(int section, int index) {
  if (section < 0 || section >= QSCRIPT_SECTIONS || index < 0 ||
      index >= (int)sections[section].size())
    return false;
  QScriptVariableEntry e = sections[section][index];
  if (section == QSCRIPT_SECTION_SHARED && shared) shared->Remove(e.type, e.id);
  if (e.release) e.release(buffer + e.offset);
  if (e.offset + e.size == used) {
    used -= e.size;
  } else {
    qwarn("QScriptVariableStack::RemoveStackSection: removed variable that is not in top of "
          "stack, unwanted behaviour.");
  }
  sections[section].erase(sections[section].begin() + index);
  foundSection = foundIndex = -1;
  layout++;
  return true;
}

bool QScriptVariableStack::IsEmpty() const {
  for (auto &s : sections)
    if (!s.empty()) return false;
  return true;
}

void QScriptVariableStack::Dump() const {
  auto dumpSection = [this](int section, const char *prefix) {
    for (const QScriptVariableEntry &e : sections[section]) {
      const uint8_t *p = buffer + e.offset;
      if (section == QSCRIPT_SECTION_SHARED && shared) {
        for (const QScriptSharedEntry &se : shared->GetEntries())
          if (se.id == e.id && se.type == e.type && se.release == e.release)
            p = shared->GetValue(se);
      }
      if (e.type == QSCRIPT_TYPE_INT && e.release == QScriptSlot<int32_t>::kRelease) {
        int32_t v;
        QScriptSlot<int32_t>::Load(p, v);
        qmsg("%s %d\n", prefix, v);
      } else if (e.type == QSCRIPT_TYPE_FLOAT && e.release == QScriptSlot<float>::kRelease) {
        float v;
        QScriptSlot<float>::Load(p, v);
        qmsg("%s %f\n", prefix, v);
      } else if (e.type == QSCRIPT_TYPE_STRING && e.release == QScriptSlot<qstring>::kRelease) {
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
  for (QScriptVariableEntry *const *l = lockBlock + 1; l <= lockTop; l++)
    qmsg("%d %d\n", (int)(l - lockBlock - 1), (int)(*l - sections[QSCRIPT_SECTION_LOCAL].begin()));
  qmsg("-- VarLocksEnd --\n");
  qmsg("\n");
}
