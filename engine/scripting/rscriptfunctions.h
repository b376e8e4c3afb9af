// The engine's functions as scripts call them: 168 described by id (a
// pattern of words joined by '.', '$' for each parameter, the parameter and
// result types, a help text), 167 registered with the language's registry
// (all but 16), and their callbacks installed in the callback table, in four
// modules: system, movable, body, car.
//
// A callback pops its parameters last first (a group of values last
// component first) and pushes its result first component first. An absent
// object, a null or stale handle, or an index out of range gives no
// message: setters do nothing and getters push their documented default.
//
//   vkFillScriptCallbacks(&callbacks);   // only into empty slots
//   vkRegisterScriptFunctions(&registry);
//   vkWriteScriptFunctionDoc("scriptFuncs.txt", &types);
#pragma once

#include "vendax/script/script_builtin_funcs.h"
#include "vendax/script/script_functable.h"

class QScriptTypeManager;

enum RScriptModule : int {
  RSCRIPT_MODULE_SYSTEM = 0,  // 3001..3050, 4001..4003, 5001, 1901, 1902
  RSCRIPT_MODULE_MOVABLE = 1, // 2001..2004
  RSCRIPT_MODULE_BODY = 2,    // 1..15, 17..23 (16 is described only)
  RSCRIPT_MODULE_CAR = 3,     // 1001..1005, 1051..1108, 1201..1207, 1301..1315
  RSCRIPT_MODULES = 4,
};

// The ids of the functions the engine's code names.
enum : int {
  RSCRIPT_FN_WAIT = 3001,
  RSCRIPT_FN_INTERVAL = 3007,
  RSCRIPT_FN_SIMTIME = 3014,
  RSCRIPT_FN_SEND_TO_CONSOLE = 3021,
};

// The description of id (the outputs cleared first: no parameters, result
// none); false for an id without one.
bool vkDescribeScriptFunction(int id, QScriptFuncDescription &out);
int vkScriptFunctionCount();               // described
int vkScriptFunctionId(int i);             // the i-th described id, ascending
int vkScriptFunctionModule(int id);        // RScriptModule, -1 for none
bool vkIsScriptFunctionRegistered(int id); // described and registered

// One id into the registry: "Function with id %d has no description
// (skipping). " to the error log when it has none.
bool vkRegisterScriptFunction(QScriptExFuncInterpreter *registry, int id, QScriptCompileHook hook);
void vkRegisterScriptFunctions(QScriptExFuncInterpreter *registry); // wait.$ with its hook
void vkFillScriptCallbacks(QScriptFuncTable *table);
// wait.$: its argument, the call, then an interrupt, so the script suspends
// right after it has set its wait.
bool vkWaitCompileHook(int id, QScriptBlockList *out, QScriptBlockList *args);

// The documentation of the language's functions 7000..7026, then of every
// described id 0..6000; false when the file can't be written.
bool vkWriteScriptFunctionDoc(const char *path, QScriptTypeManager *types);

// The callbacks of the families, each from its own file; a module's are
// installed in the order listed here.
struct RScriptCallbackRow {
  int id;
  QScriptCallback callback;
};
const RScriptCallbackRow *vkSystemScriptCallbacks(int *count);   // rscriptsystemfuncs.cpp
const RScriptCallbackRow *vkWayPointScriptCallbacks(int *count); // rscriptroutefuncs.cpp
const RScriptCallbackRow *vkSurfaceScriptCallbacks(int *count);  // rscriptwheelfuncs.cpp
const RScriptCallbackRow *vkNodeScriptCallbacks(int *count);     // rscriptmovablefuncs.cpp
const RScriptCallbackRow *vkPaintScriptCallbacks(int *count);    // rscriptpaintfuncs.cpp
const RScriptCallbackRow *vkMovableScriptCallbacks(int *count);  // rscriptmovablefuncs.cpp
const RScriptCallbackRow *vkBodyScriptCallbacks(int *count);     // rscriptbodyfuncs.cpp
const RScriptCallbackRow *vkCarScriptCallbacks(int *count);      // rscriptcarfuncs.cpp
const RScriptCallbackRow *vkRouteScriptCallbacks(int *count);    // rscriptroutefuncs.cpp
const RScriptCallbackRow *vkWheelScriptCallbacks(int *count);    // rscriptwheelfuncs.cpp
// The engine's callback of an id, or null.
QScriptCallback vkFindScriptCallback(int id);
