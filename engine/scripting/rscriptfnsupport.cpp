#include "engine/scripting/rscriptfnsupport.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/track/ranimated.h"
#include "engine/track/rbodyiterator.h"
#include "world/nodes/worldbillboardnode.h"

namespace rsfn {

int SceneIndex(const RCar *car) {
  if (!car) return -1;
  const int n = RCTX->GetCarCount();
  for (int i = 0; i < n; i++)
    if (RCTX->GetCar(i) == car) return i;
  return -1;
}

bool PopCar(QScriptStack *s, void *context, RCar *&car) {
  if (!PopHandle(s, context, RSCRIPT_RCAR, car)) return false;
  if (SceneIndex(car) < 0) car = nullptr;
  return true;
}

bool PushCar(QScriptStack *s, void *context, RCar *car) {
  return PushHandle(s, context, RSCRIPT_RCAR, car, car);
}

RTrack *Track() { return vkGetTrack(); }

namespace {

bool CarHoldsBody(RCar *car, const void *body) {
  RBody *own = car->body;
  if (!own) return false;
  if (static_cast<const PRigidBody *>(own) == body) return true;
  for (int i = 0; i < own->movableCount; i++) {
    auto *part = dynamic_cast<RAnimated *>(own->movable[i]);
    if (!part) continue;
    RBodyIterator walk(part);
    while (PRigidBody *b = walk.Next())
      if (b == body) return true;
  }
  return false;
}

} // namespace

const void *BodyOwner(const void *body) {
  const int n = RCTX->GetCarCount();
  for (int i = 0; i < n; i++)
    if (RCar *car = RCTX->GetCar(i); car && CarHoldsBody(car, body)) return car;
  return Track();
}

const void *NodeOwner(const void *node) {
  const int n = RCTX->GetCarCount();
  for (auto *at = static_cast<const WorldNode *>(node); at; at = at->GetParent())
    for (int i = 0; i < n; i++)
      if (RCar *car = RCTX->GetCar(i);
          car && car->groupNode && static_cast<const WorldNode *>(car->groupNode) == at)
        return car;
  return Track();
}

} // namespace rsfn
