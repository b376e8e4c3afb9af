/*
 * Keeps one type object per type index, owns them, and hands each the stacks it works on. The
 * constructor registers the built-in types, and GetType() serves lookups by index. SetStacks()
 * reaches only the types registered at that moment, so a type added later still needs its stacks
 * set before use.
 */
#include "vendax/script/script_type_manager.h"

#include "vendax/core/log.h"
#include "vendax/script/script_type_file.h"
#include "vendax/script/script_type_float.h"
#include "vendax/script/script_type_int.h"
#include "vendax/script/script_type_string.h"

QScriptTypeManager::QScriptTypeManager() {
  AddType(QSCRIPT_TYPE_INT, new QScriptStackTypeInt());
  AddType(QSCRIPT_TYPE_FLOAT, new QScriptStackTypeFloat());
  AddType(QSCRIPT_TYPE_STRING, new QScriptStackTypeString());
  AddType(QSCRIPT_TYPE_FILE, new QScriptStackTypeFile());
}

QScriptTypeManager::~QScriptTypeManager() {
  for (QScriptStackTypeBase *&t : types_) {
    delete t;
    t = nullptr;
  }
}

bool QScriptTypeManager::AddType(int index, QScriptStackTypeBase *type) {
  // The unsigned cast folds both bounds into one test: -1 turns into 4294967295 and is refused
  // like an index that is too high.
  if ((unsigned)index >= (unsigned)QSCRIPT_MAX_TYPES) {
    qwarn("QScriptTypeManager::AddType() typeindex %d too high, max %d types allowed.", index,
          QSCRIPT_MAX_TYPES);
    return false;
  }
  if (types_[index]) {
    qwarn("QScriptTypeManager::AddType() typeindex %d already in use for type %s.", index,
          types_[index]->GetName().GetCString());
    return false;
  }
  types_[index] = type;
  return true;
}

QScriptStackTypeBase *QScriptTypeManager::GetType(int index) const {
  if ((unsigned)index >= (unsigned)QSCRIPT_MAX_TYPES) return nullptr;
  return types_[index];
}

void QScriptTypeManager::SetStacks(QScriptStack *valueStack, QScriptVariableStack *varStack) {
  for (QScriptStackTypeBase *t : types_) {
    if (!t) continue;
    if (valueStack) t->SetValueStack(valueStack);
    if (varStack) t->SetVariableStack(varStack);
  }
}
