#include "engine/core/rprobe.h"

#include <atomic>

namespace {

RProbe none;
// Read by the physics thread too (a race's start lights).
std::atomic<RProbe *> installed{nullptr};

} // namespace

RProbe *vkSetProbe(RProbe *probe) { return installed.exchange(probe); }

RProbe &vkProbe() {
  RProbe *p = installed.load();
  return p ? *p : none;
}
