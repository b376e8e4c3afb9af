// The value types of one host, indexed by type index (0..39). The language's
// file, string, int and float types are registered by the constructor.
#pragma once

#include "vendax/script/script_code.h"

class QScriptStackTypeBase;
class QScriptStack;
class QScriptVariableStack;

class QScriptTypeManager {
public:
  QScriptTypeManager();
  ~QScriptTypeManager(); // deletes every registered type
  QScriptTypeManager(const QScriptTypeManager &) = delete;
  QScriptTypeManager &operator=(const QScriptTypeManager &) = delete;

  // Takes ownership on success; a refused object stays with the caller.
  bool AddType(int index, QScriptStackTypeBase *type);
  QScriptStackTypeBase *GetType(int index) const; // null when none (or out of range)
  // Points every type at these stacks; a null stack leaves that one unchanged.
  void SetStacks(QScriptStack *valueStack, QScriptVariableStack *varStack);

private:
  QScriptStackTypeBase *types_[QSCRIPT_MAX_TYPES] = {};
};
