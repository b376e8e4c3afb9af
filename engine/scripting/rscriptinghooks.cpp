#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/rscriptingworld.h"

#include "engine/scripting/rconsole.h"

#include <cstdarg>
#include <cstdio>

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

RScriptingWorld &vkGetScriptingWorld() {
  static RNoScriptingWorld none;
  const RScriptingHooks *h = installed;
  return h && h->world ? *h->world : none;
}

RControllerEngine *vkGetControllerEngine() {
  const RScriptingHooks *h = installed;
  return h && h->controllerEngine ? h->controllerEngine() : nullptr;
}

RTrack *vkGetTrack() {
  const RScriptingHooks *h = installed;
  return h && h->track ? h->track() : nullptr;
}

void vkConsolePrintf(const char *fmt, ...) {
  RConsole *console = vkGetConsole();
  if (!console) return;
  char text[10240];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  console->Printf("%s", text);
}
