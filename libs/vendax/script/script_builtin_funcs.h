// The language's own external functions (7001..7026): their descriptions,
// their registration and their callbacks; and the registration steps a host
// uses for its own functions.
#pragma once

#include "vendax/core/qstring.h"
#include "vendax/script/script_exfunc.h"

#include <utility>
#include <vector>

class QScriptFuncTable;
class QScriptStack;

struct QScriptFuncDescription {
  qstring pattern;
  qstring help; // one line; not kept by the registry
  int returnType = 40;
  int returnCount = 0;
  std::vector<std::pair<int, int>> parameters; // type, count (0 counts as 1)
};

// Fills the description of an id; false for an id it does not know.
typedef bool (*QScriptFuncDescriber)(int id, QScriptFuncDescription &out);

bool QScriptDescribeBaseFunction(int id, QScriptFuncDescription &out);

// Registers id as described (AddExtFuncBase when base, else AddExtFunc),
// then its return type and parameters. False when the describer does not
// know the id or the id can not be added.
bool QScriptRegisterFunction(QScriptExFuncInterpreter *registry, int id, QScriptCompileHook hook,
                             QScriptFuncDescriber describer, bool base);
void QScriptRegisterBaseFunctions(QScriptExFuncInterpreter *registry);
void QScriptSetBaseCallbacks(QScriptFuncTable *table); // only into empty slots

// length.$, which the machine may run inline when it is the one set.
constexpr int QSCRIPT_FN_LENGTH = 7006;
bool QScriptLength(QScriptStack *stack, void *context);
