/*
 * Holds the one installed hooks pointer and routes each request through it, falling back to
 * do-nothing objects when none is set. The reference getters can thus be called at any time, while
 * the pointer getters may still answer null.
 */
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/rscriptingworld.h"

#include "engine/scripting/rconsole.h"

#include <cstdarg>
#include <cstdio>

#include <atomic>

namespace {

// Commands also run from the physics thread (scripts, race events).
std::atomic<RScriptingHooks *> installed{nullptr};
RNoScriptingHooks noHooks;

} // namespace

RScriptingHooks *vkSetScriptingHooks(RScriptingHooks *hooks) { return installed.exchange(hooks); }

RScriptingHooks *vkGetScriptingHooks() { return installed; }

namespace {

RScriptingHooks &Hooks() {
  // Loaded once, so the test and the use see the same pointer even if another thread swaps it in
  // between.
  RScriptingHooks *h = installed;
  return h ? *h : noHooks;
}

} // namespace

RScriptingConsole &vkScriptingConsole() { return Hooks(); }
RScriptingSession &vkScriptingSession() { return Hooks(); }
RScriptingLinks &vkScriptingLinks() { return Hooks(); }
RScriptingDevices &vkScriptingDevices() { return Hooks(); }
RScriptingTools &vkScriptingTools() { return Hooks(); }

RConsole *vkGetConsole() { return vkScriptingConsole().Console(); }

RScriptingWorld &vkGetScriptingWorld() {
  static RNoScriptingWorld none;
  RScriptingWorld *world = vkScriptingConsole().World();
  return world ? *world : none;
}

RControllerEngine *vkGetControllerEngine() { return vkScriptingConsole().ControllerEngine(); }

RTrack *vkGetTrack() { return vkScriptingConsole().Track(); }

void vkConsolePrintf(const char *fmt, ...) {
  RConsole *console = vkGetConsole();
  if (!console) return;
  char text[10240];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  // Passed through "%s" so that percent signs in the finished text aren't read as formats again.
  console->Printf("%s", text);
}
