// Registration of the engine's script functions, their callbacks, the wait
// hook and the function documentation.
#include "engine/scripting/rscriptfunctions.h"

#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/script/script_blocks.h"
#include "vendax/script/script_type.h"
#include "vendax/script/script_type_manager.h"

#include <cstdio>
#include <string>

namespace {

// Carries the described functions into the script language: it registers their patterns and types,
// installs their callbacks and writes their documentation. Registration makes one pass over the
// ascending ids for each module, so the order is by module first and by id within it, and wait.$
// alone receives a compile hook. Callbacks go into a separate table, family by family, and the two
// sides are linked only by the function id. The documentation is built from the same descriptions
// as the registration.
void RegisterModule(QScriptExFuncInterpreter *registry, int module) {
  for (int i = 0; i < vkScriptFunctionCount(); i++) {
    int id = vkScriptFunctionId(i);
    if (vkScriptFunctionModule(id) != module || !vkIsScriptFunctionRegistered(id)) continue;
    vkRegisterScriptFunction(registry, id, id == RSCRIPT_FN_WAIT ? &vkWaitCompileHook : nullptr);
  }
}

// A type's name with its count when it is a group: "float[3]".
std::string TypeText(QScriptTypeManager *types, int type, int count) {
  QScriptStackTypeBase *t = types->GetType(type);
  std::string text = t ? t->GetName().GetCString() : "";
  // Counts 0 and 1 both mean a single value and print the bare name.
  if (count > 1) {
    char group[16];
    snprintf(group, sizeof group, "[%d]", count);
    text += group;
  }
  return text;
}

// get.$.rpm with an rcar: "get (rcar) rpm", then the result and the help.
std::string DocEntry(const QScriptFuncDescription &d, QScriptTypeManager *types) {
  std::string text;
  size_t parameter = 0;
  for (const char *p = d.pattern.GetCString(); *p; p++) {
    if (*p == '.') {
      text += ' ';
    } else if (*p == '$') {
      text += '(';
      // A '$' beyond the described parameters prints as "()" and doesn't read past the list.
      if (parameter < d.parameters.size())
        text += TypeText(types, d.parameters[parameter].first, d.parameters[parameter].second);
      parameter++;
      text += ')';
    } else {
      text += *p;
    }
  }
  text += '\n';
  if (d.returnType != QSCRIPT_TYPE_NONE) {
    text += "Returns:\n";
    text += TypeText(types, d.returnType, d.returnCount);
    text += '\n';
  }
  text += "Comment:\n";
  text += d.help.GetCString();
  text += "\n\n";
  return text;
}

} // namespace

bool vkRegisterScriptFunction(QScriptExFuncInterpreter *registry, int id, QScriptCompileHook hook) {
  QScriptFuncDescription d;
  if (!vkDescribeScriptFunction(id, d)) {
    qerr("Function with id %d has no description (skipping). ", id);
    return false;
  }
  if (!registry->AddExtFunc(id, hook, d.pattern)) return false;
  // The table's 0 for a single value becomes 1 here, so get.$.rpm registers one float and
  // get.$.pos three.
  if (d.returnType != QSCRIPT_TYPE_NONE)
    registry->SetReturnType(id, d.returnType, d.returnCount ? d.returnCount : 1);
  for (auto &p : d.parameters) registry->AddParameter(id, p.first, p.second ? p.second : 1);
  return true;
}

void vkRegisterScriptFunctions(QScriptExFuncInterpreter *registry) {
  for (int module = 0; module < RSCRIPT_MODULES; module++) RegisterModule(registry, module);
}

namespace {

struct CallbackFamily {
  int module;
  const RScriptCallbackRow *(*rows)(int *count);
};

const CallbackFamily CALLBACK_FAMILIES[] = {
    {RSCRIPT_MODULE_SYSTEM, &vkSystemScriptCallbacks},
    {RSCRIPT_MODULE_SYSTEM, &vkWayPointScriptCallbacks},
    {RSCRIPT_MODULE_SYSTEM, &vkSurfaceScriptCallbacks},
    {RSCRIPT_MODULE_SYSTEM, &vkNodeScriptCallbacks},
    {RSCRIPT_MODULE_SYSTEM, &vkPaintScriptCallbacks},
    {RSCRIPT_MODULE_MOVABLE, &vkMovableScriptCallbacks},
    {RSCRIPT_MODULE_BODY, &vkBodyScriptCallbacks},
    {RSCRIPT_MODULE_CAR, &vkCarScriptCallbacks},
    {RSCRIPT_MODULE_CAR, &vkRouteScriptCallbacks},
    {RSCRIPT_MODULE_CAR, &vkWheelScriptCallbacks},
};

} // namespace

void vkFillScriptCallbacks(QScriptFuncTable *table) {
  for (int module = 0; module < RSCRIPT_MODULES; module++)
    for (const CallbackFamily &family : CALLBACK_FAMILIES) {
      if (family.module != module) continue;
      int count = 0;
      const RScriptCallbackRow *rows = family.rows(&count);
      // A slot that is already filled keeps its callback, so a replacement must be set before this
      // call; among the families, the first to offer an id wins.
      for (int i = 0; i < count; i++)
        if (!table->GetCallback(rows[i].id)) table->SetCallback(rows[i].id, rows[i].callback);
    }
}

// Searches the engine's own rows in the order of the families, so a replacement placed in a
// callback table is not seen here.
QScriptCallback vkFindScriptCallback(int id) {
  for (const CallbackFamily &family : CALLBACK_FAMILIES) {
    int count = 0;
    const RScriptCallbackRow *rows = family.rows(&count);
    for (int i = 0; i < count; i++)
      if (rows[i].id == id) return rows[i].callback;
  }
  return nullptr;
}

bool vkWaitCompileHook(int id, QScriptBlockList *out, QScriptBlockList *args) {
  // Returns before anything is added, so a call without exactly one argument block leaves out
  // untouched.
  if (!out || !args || args->size() != 1) return false;
  out->push_back((*args)[0]);
  out->push_back(new QScriptCompBlocks::ExternalFunc(id));
  out->push_back(new QScriptCompBlocks::Interrupt);
  return true;
}

bool vkWriteScriptFunctionDoc(const char *path, QScriptTypeManager *types) {
  std::string text;
  QScriptFuncDescription d;
  // Ids in this range without a description are passed over.
  for (int id = 7000; id <= 7026; id++)
    if (QScriptDescribeBaseFunction(id, d)) text += DocEntry(d, types);
  for (int i = 0; i < vkScriptFunctionCount(); i++) {
    int id = vkScriptFunctionId(i);
    // Leaving the loop is enough because the ids ascend: once one is above 6000, so are the rest.
    if (id > 6000) break;
    if (vkDescribeScriptFunction(id, d)) text += DocEntry(d, types);
  }
  return QWriteFile(path, text.data(), int(text.size()));
}
