/*
 * Registers and runs script callbacks: both setters go through Store, which fills a slot once, so
 * later lookups can't see it change.
 */
#include "vendax/script/script_functable.h"

#include "vendax/script/script_builtin_funcs.h"

QScriptFuncTable::QScriptFuncTable() { QScriptSetBaseCallbacks(this); }

bool QScriptFuncTable::Call(int id, QScriptStack *stack, void *context) const {
  QScriptCallback cb = GetCallback(id);
  return cb && cb(stack, context);
}

bool QScriptFuncTable::Store(int id, int low, int high, QScriptCallback callback) {
  // The range test must come first, as it guards the index; high is exclusive, so 7000 fails for
  // the host.
  if (id < low || id >= high || slots_[id] || !callback) return false;
  slots_[id] = callback;
  return true;
}

bool QScriptFuncTable::SetCallback(int id, QScriptCallback callback) {
  return Store(id, 0, 7000, callback);
}

bool QScriptFuncTable::SetBaseCallback(int id, QScriptCallback callback) {
  return Store(id, 7000, SLOTS, callback);
}
