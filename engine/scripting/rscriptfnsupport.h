// What the engine's script-function families share: the host context (the
// script manager), popping and pushing values and groups of values, and the
// handles of the objects they hand out and take back. A car counts only
// while it is in the scene; an object's handle goes with its owner (the
// car it belongs to, else the loaded track).
#pragma once

#include "engine/core/rcontext.h"
#include "engine/scripting/rscripthandles.h"
#include "engine/scripting/rscriptmanager.h"
#include "vendax/core/qstring.h"
#include "vendax/script/script_stack.h"

#include <cstdint>

class RCar;
class RTrack;

namespace rsfn {

inline RScriptManager *Scripts(void *context) { return static_cast<RScriptManager *>(context); }
inline RScriptHandles *Handles(void *context) {
  return context ? Scripts(context)->GetHandles() : nullptr;
}

inline bool PushInt(QScriptStack *s, int32_t v) { return s->Push(QSCRIPT_TYPE_INT, v); }
inline bool PushBool(QScriptStack *s, bool v) {
  return s->Push(QSCRIPT_TYPE_INT, int32_t(v ? 1 : 0));
}
inline bool PushFloat(QScriptStack *s, float v) { return s->Push(QSCRIPT_TYPE_FLOAT, v); }
inline bool PushText(QScriptStack *s, const char *text) {
  return s->Push(QSCRIPT_TYPE_STRING, qstring(text ? text : ""));
}
// A group, first component first.
inline bool PushFloats(QScriptStack *s, const float *v, int n) {
  bool ok = true;
  for (int i = 0; i < n; i++) ok = s->Push(QSCRIPT_TYPE_FLOAT, v[i]);
  return ok;
}
inline bool PushVector(QScriptStack *s, float x, float y, float z) {
  const float v[3] = {x, y, z};
  return PushFloats(s, v, 3);
}

inline bool PopInt(QScriptStack *s, int32_t &v) { return s->Pop(QSCRIPT_TYPE_INT, v); }
inline bool PopFloat(QScriptStack *s, float &v) { return s->Pop(QSCRIPT_TYPE_FLOAT, v); }
inline bool PopText(QScriptStack *s, qstring &v) { return s->Pop(QSCRIPT_TYPE_STRING, v); }
// A group arrives last component first.
inline bool PopFloats(QScriptStack *s, float *v, int n) {
  for (int i = n - 1; i >= 0; i--)
    if (!s->Pop(QSCRIPT_TYPE_FLOAT, v[i])) return false;
  return true;
}
inline bool PopInts(QScriptStack *s, int32_t *v, int n) {
  for (int i = n - 1; i >= 0; i--)
    if (!s->Pop(QSCRIPT_TYPE_INT, v[i])) return false;
  return true;
}

// The object a popped handle stands for; null for the null handle, a stale
// one, or without a host.
template <class T> bool PopHandle(QScriptStack *s, void *context, int type, T *&out) {
  RScriptHandle h;
  out = nullptr;
  if (!s->Pop(type, h)) return false;
  if (RScriptHandles *handles = Handles(context)) out = handles->Get<T>(type, h);
  return true;
}
inline bool PushHandle(QScriptStack *s, void *context, int type, void *object, const void *owner) {
  RScriptHandles *handles = Handles(context);
  RScriptHandle h = handles && object ? handles->Make(type, object, owner) : RScriptHandle();
  return s->Push(type, h);
}

int SceneIndex(const RCar *car); // -1 when not among the scene's cars
// A popped car handle, null unless the car is in the scene.
bool PopCar(QScriptStack *s, void *context, RCar *&car);
bool PushCar(QScriptStack *s, void *context, RCar *car); // its own owner
RTrack *Track();                                         // the loaded track, or null
// What a physics body or a scene node goes with: the scene car it belongs
// to, else the loaded track.
const void *BodyOwner(const void *body);
const void *NodeOwner(const void *node);

} // namespace rsfn
