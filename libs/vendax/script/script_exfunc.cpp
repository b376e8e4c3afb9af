/*
 * Keeps one heap record per external function in a map by id, which owns the records until the
 * destructor deletes them. A function has to be added first, since the setters find its record by
 * id and return false without one. The readers go through the same lookup and answer an unknown id
 * with an empty, zero or null value.
 */
#include "vendax/script/script_exfunc.h"

#include "vendax/core/log.h"
#include "vendax/script/script_builtin_funcs.h"
#include "vendax/script/script_code.h"

#include <cstring>

QScriptExFuncInterpreter::QScriptExFuncInterpreter() { QScriptRegisterBaseFunctions(this); }

QScriptExFuncInterpreter::~QScriptExFuncInterpreter() {
  for (auto &f : functions_) delete f.second;
  functions_.clear();
}

// The name in who serves only the range message. The upper bound is exclusive: 6999 is the last id
// of the host's range, 7000 the first of the language's.
bool QScriptExFuncInterpreter::Add(const char *who, int id, int low, int high,
                                   QScriptCompileHook hook, const qstring &pattern) {
  if (id < low || id >= high) {
    qwarn("QScriptExFuncInterpreter::%s ID index (%d) out of bounds, min and max are %d and %d.\n",
          who, id, low, high);
    return false;
  }
  // The parser takes the first token of a call as a word and tries arguments only after it, so a
  // leading parameter would not be matched as one.
  if (pattern.GetCString()[0] == '$') {
    qwarn("QScriptExFuncInterpreter::AddExtFunc External functions can not start with a "
          "parameter. %s\n",
          pattern.GetCString());
    return false;
  }
  // Storing over an occupied id would lose the pointer to the first record, which would then not
  // be deleted.
  if (functions_.count(id)) {
    qwarn("QScriptExFuncInterpreter::AddExtFunc Index %d already occupied. \n", id);
    return false;
  }
  QScriptExtFunc *f = new QScriptExtFunc;
  f->hook = hook;
  f->pattern = pattern;
  functions_[id] = f;
  return true;
}

bool QScriptExFuncInterpreter::AddExtFunc(int id, QScriptCompileHook hook, const qstring &pattern) {
  return Add("AddExtFunc", id, 0, 7000, hook, pattern);
}

bool QScriptExFuncInterpreter::AddExtFuncBase(int id, QScriptCompileHook hook,
                                              const qstring &pattern) {
  return Add("AddExtFuncBase", id, 7000, 10000, hook, pattern);
}

QScriptExtFunc *QScriptExFuncInterpreter::Find(int id) const {
  auto it = functions_.find(id);
  return it == functions_.end() ? nullptr : it->second;
}

bool QScriptExFuncInterpreter::SetReturnType(int id, int type, int count) {
  QScriptExtFunc *f = Find(id);
  if (!f || type == QSCRIPT_TYPE_NONE) return false;
  f->returnType = type;
  f->returnCount = count;
  return true;
}

bool QScriptExFuncInterpreter::SetReturnCount(int id, int count) {
  QScriptExtFunc *f = Find(id);
  if (!f) return false;
  // A count of 3 is kept and 1 becomes 0. The parser's ElementCount reads 0 as one element again.
  f->returnCount = count > 1 ? count : 0;
  return true;
}

bool QScriptExFuncInterpreter::AddParameter(int id, int type, int count) {
  QScriptExtFunc *f = Find(id);
  if (!f || count == 0) return false;
  // Both lists grow together, so one index means the same parameter in each.
  f->parameterTypes.push_back(type);
  f->parameterCounts.push_back(count);
  return true;
}

qstring QScriptExFuncInterpreter::GetPattern(int id) const {
  QScriptExtFunc *f = Find(id);
  return f ? f->pattern : qstring("");
}

const std::vector<int> *QScriptExFuncInterpreter::GetParameterTypes(int id) const {
  QScriptExtFunc *f = Find(id);
  // Points into the live record, so a later AddParameter shows through it.
  return f ? &f->parameterTypes : nullptr;
}

const std::vector<int> *QScriptExFuncInterpreter::GetParameterCounts(int id) const {
  QScriptExtFunc *f = Find(id);
  return f ? &f->parameterCounts : nullptr;
}

int QScriptExFuncInterpreter::GetReturnType(int id) const {
  QScriptExtFunc *f = Find(id);
  return f ? f->returnType : 0;
}

int QScriptExFuncInterpreter::GetReturnCount(int id) const {
  QScriptExtFunc *f = Find(id);
  return f ? f->returnCount : 0;
}

QScriptCompileHook QScriptExFuncInterpreter::GetCompileHook(int id) const {
  QScriptExtFunc *f = Find(id);
  return f ? f->hook : nullptr;
}

bool QScriptExFuncInterpreter::HasPatternPrefix(const qstring &text) const {
  // Found at position 0 means that the pattern starts with the text.
  for (auto &f : functions_)
    if (f.second->pattern.Find(text.GetCString()) == 0) return true;
  return false;
}

std::vector<int> QScriptExFuncInterpreter::FindByPattern(const qstring &text) const {
  std::vector<int> ids;
  // The whole pattern has to be equal. Several ids may share one pattern as overloads, and the
  // map's order returns them ascending.
  for (auto &f : functions_)
    if (strcmp(f.second->pattern.GetCString(), text.GetCString()) == 0) ids.push_back(f.first);
  return ids;
}

std::vector<int> QScriptExFuncInterpreter::FindByPrefix(const qstring &text) const {
  std::vector<int> ids;
  for (auto &f : functions_)
    if (f.second->pattern.Find(text.GetCString()) == 0) ids.push_back(f.first);
  return ids;
}
