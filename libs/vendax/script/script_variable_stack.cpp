#include "vendax/script/script_variable_stack.h"

#include "vendax/core/log.h"
#include "vendax/core/qstring.h"
#include "vendax/script/script_code.h"

QScriptVariableStack::QScriptVariableStack() {
  shape = Empty();
  base[0] = base[1] = buffer;
}

QScriptVariableStack::~QScriptVariableStack() {
  for (auto &s : sections)
    for (QScriptVariableEntry &e : s)
      if (e.release) e.release(buffer + e.offset);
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
  size_t from = (size_t)(scopeStart - sections[QSCRIPT_SECTION_LOCAL].begin());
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
  Removing(section, index);
  if (section == QSCRIPT_SECTION_SHARED && shared) shared->Remove(e.type, e.id);
  if (e.release) e.release(buffer + e.offset);
  if (e.offset + e.size == used) {
    used -= e.size;
  } else {
    qwarn("QScriptVariableStack::RemoveStackSection: removed variable that is not in top of "
          "stack, unwanted behaviour.");
  }
  sections[section].erase((size_t)index);
  Removed();
  return true;
}

void QScriptVariableStack::ClearLocks() {
  scopes.clear();
  scopeStart = sections[QSCRIPT_SECTION_LOCAL].begin();
  // The outermost scope now holds every variable, whatever their order.
  shape = IsEmpty() ? Empty() : kNoShape;
  SetScopeBytes(used);
  layout++;
}

size_t QScriptVariableStack::ShapeHash::operator()(const ShapeKey &k) const {
  uint64_t h = k.parent * 0x9E3779B97F4A7C15ull;
  h ^= (uint64_t)(uint32_t)k.id * 0xC2B2AE3D27D4EB4Full + ((uint64_t)(uint32_t)k.type << 32);
  h ^= (uint64_t)(uint32_t)k.size << 8 ^ (uint64_t)k.section ^ (uint64_t)(uintptr_t)k.release;
  return (size_t)(h ^ h >> 29);
}

uint64_t QScriptVariableStack::Child(uint64_t parent, const ShapeKey &key) {
  auto it = children.find(key);
  if (it != children.end()) return it->second;
  if (shapes.size() >= kMaxShapes) {
    StartOver();
    return kNoShape;
  }
  int bytes = Shape(parent).bytes + key.size;
  uint64_t s = first + shapes.size();
  shapes.push_back({parent, key.id, key.type, key.size, key.section, key.release, bytes});
  children.emplace(key, s);
  return s;
}

uint64_t QScriptVariableStack::Empty() {
  if (globals != emptyGlobals) {
    // The globals never return to an earlier state's number.
    if (shapes.size() >= kMaxShapes) StartOver();
    empty = first + shapes.size();
    emptyGlobals = globals;
    shapes.push_back({kNoShape, 0, 0, 0, -1, nullptr, 0});
  }
  return empty;
}

void QScriptVariableStack::StartOver() {
  // Numbers never given from here on; the scopes open now keep searching
  // until they close.
  first += shapes.size();
  shapes.clear();
  children.clear();
  emptyGlobals = 0;
  for (Scope &s : scopes) s.shape = kNoShape;
  shape = kNoShape;
}

void QScriptVariableStack::Removing(int section, int index) {
  if (section == QSCRIPT_SECTION_GLOBAL) globals++;
  if (shape == kNoShape) return;
  // Only the scope's last variable, taken off the top, gives back the
  // shape before it was added; anything else leaves the scope to searches.
  const QScriptVariableEntry &e = sections[section][index];
  const QScriptVariableShape &last = Shape(shape);
  if (last.section == section && index + 1 == (int)sections[section].size() &&
      e.offset + e.size == used && last.id == e.id && last.type == e.type &&
      last.size == e.size && last.release == e.release &&
      e.offset == ScopeBytes() + last.bytes - last.size) {
    shape = last.parent;
    return;
  }
  shape = kNoShape;
}

void QScriptVariableStack::Reorder() {
  if (!IsEmpty()) return;
  shape = Empty();
  SetScopeBytes(used);
}

void QScriptVariableStack::LeaveScope() {
  uint64_t inner = shape;
  Scope outer = scopes.back();
  scopes.pop_back();
  scopeStart = outer.start;
  base[1] = outer.data;
  shape = outer.shape;
  if (shape == kNoShape) return;
  if (inner == kNoShape) {
    shape = kNoShape;
    return;
  }
  // Variables left in the closed scope now belong to the outer one.
  std::vector<QScriptVariableShape> left;
  for (uint64_t s = inner; Shape(s).section >= 0; s = Shape(s).parent) left.push_back(Shape(s));
  for (auto it = left.rbegin(); it != left.rend() && shape != kNoShape; ++it) {
    const QScriptVariableShape &v = *it;
    shape = Child(shape, {shape, v.id, v.type, v.size, v.section, v.release});
  }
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
  for (size_t i = 0; i < scopes.size(); i++) {
    const QScriptVariableEntry *start = i + 1 < scopes.size() ? scopes[i + 1].start : scopeStart;
    qmsg("%d %d\n", (int)i, (int)(start - sections[QSCRIPT_SECTION_LOCAL].begin()));
  }
  qmsg("-- VarLocksEnd --\n");
  qmsg("\n");
}
