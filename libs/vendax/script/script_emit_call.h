// The code of external calls: the default form (the arguments, then the
// call) and the compile hooks of the language's own open and write.
#pragma once

#include "vendax/script/script_exfunc.h"

// Appends the code of call id to out: through its compile hook when it has
// one, else every argument block in order and an ExternalFunc block. On
// success the argument blocks belong to out's owner; false for an unknown
// id or a refusing hook (then out is unchanged).
bool QScriptEmitCall(const QScriptExFuncInterpreter *registry, int id, QScriptBlockList *out,
                     QScriptBlockList *args);

// open <file variable> at <path>: the opened file is assigned to the
// variable and nothing is left on the stack. False when the first argument
// is not a variable.
bool QScriptOpenCompileHook(int id, QScriptBlockList *out, QScriptBlockList *args);
// write <text> in <file variable>. False when the second argument is not a variable.
bool QScriptWriteCompileHook(int id, QScriptBlockList *out, QScriptBlockList *args);
// Gives the registered open (7001) and write (7002) their compile hooks.
void QScriptInstallBaseCompileHooks(QScriptExFuncInterpreter *registry);
