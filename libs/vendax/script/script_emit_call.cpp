/*
 * Writes the blocks of an external call once the caller has chosen its function id.
 * QScriptEmitCall hands the job to the function's compile hook or else lays out the default order.
 * The two hooks read their arguments by position, and QScriptInstallBaseCompileHooks works only on
 * functions registered before it runs.
 */
#include "vendax/script/script_emit_call.h"

#include "vendax/script/script_blocks.h"

using namespace QScriptCompBlocks;

bool QScriptEmitCall(const QScriptExFuncInterpreter *registry, int id, QScriptBlockList *out,
                     QScriptBlockList *args) {
  if (!registry || !out || !args) return false;
  auto &functions = registry->GetFunctions();
  auto f = functions.find(id);
  if (f == functions.end()) return false;
  if (f->second->hook) return f->second->hook(id, out, args);
  for (BaseBlock *a : *args) out->push_back(a);
  out->push_back(new ExternalFunc(id));
  return true;
}

bool QScriptOpenCompileHook(int id, QScriptBlockList *out, QScriptBlockList *args) {
  // Refused before the first push, so out is unchanged and the arguments are still the caller's.
  if (args->size() != 2 || !(*args)[0] || (*args)[0]->kind != QSBLOCK_VARIABLE_CALL) return false;
  out->push_back((*args)[1]);
  out->push_back(new ExternalFunc(id));
  // Only the left side is set, since the value to assign is what the call before it left on the
  // stack.
  auto *assign = new Operator(QSOPK_ASSIGN);
  assign->left = (*args)[0];
  out->push_back(assign);
  // The call has no result: the assigned file leaves the stack again.
  out->push_back(new PopTop(nullptr, 1));
  return true;
}

bool QScriptWriteCompileHook(int id, QScriptBlockList *out, QScriptBlockList *args) {
  if (args->size() != 2 || !(*args)[1] || (*args)[1]->kind != QSBLOCK_VARIABLE_CALL) return false;
  out->push_back((*args)[0]);
  out->push_back((*args)[1]);
  out->push_back(new ExternalFunc(id));
  return true;
}

void QScriptInstallBaseCompileHooks(QScriptExFuncInterpreter *registry) {
  auto &functions = registry->GetFunctions();
  auto open = functions.find(7001);
  // A hook given at registration stays.
  if (open != functions.end() && !open->second->hook) open->second->hook = QScriptOpenCompileHook;
  auto write = functions.find(7002);
  if (write != functions.end() && !write->second->hook)
    write->second->hook = QScriptWriteCompileHook;
}
