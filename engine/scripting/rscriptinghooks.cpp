#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/rscriptingworld.h"

#include <atomic>

namespace {

// Commands also run from the physics thread (scripts, race events).
std::atomic<const RScriptingHooks *> installed{nullptr};

} // namespace

void vkSetScriptingHooks(const RScriptingHooks *hooks) { installed = hooks; }

const RScriptingHooks *vkGetScriptingHooks() { return installed; }

RConsole *vkGetConsole() {
  const RScriptingHooks *h = installed;
  return h && h->console ? h->console() : nullptr;
}

const RScriptingWorld &vkGetScriptingWorld() {
  static const RScriptingWorld none;
  const RScriptingHooks *h = installed;
  return h && h->world ? *h->world : none;
}
