/*
 * Holds the overlay's page, sub-page and flags in one shared state and keeps the selection within
 * range. The setter clamps what it is given, while selecting the current page again steps through
 * its sub-pages.
 */
#include "engine/controls/rdebugstats.h"

#include <algorithm>

namespace {

// Sub-pages of pages 1..10: Tires, Timing/aero, Surface, Controls, Network,
// Profile, Suspension, Driveline, Telemetry, System.
const int SUB_PAGES[RDebugStatsState::MAX_PAGE + 1] = {1, 2, 1, 1, 1, 2, 2, 1, 2, 3, 1};

} // namespace

RDebugStatsState &RDebugGetStats() {
  static RDebugStatsState state;
  return state;
}

int RDebugStatsSubPages(int page) {
  return page >= 0 && page <= RDebugStatsState::MAX_PAGE ? SUB_PAGES[page] : 1;
}

void RDebugSetStatsPage(int page, int subPage) {
  RDebugStatsState &s = RDebugGetStats();
  s.page = std::clamp(page, 0, int(RDebugStatsState::MAX_PAGE));
  // The limit depends on the page just clamped: page 9 has three sub-pages, so 7 becomes 2.
  s.subPage = s.page == 0 ? 0 : std::clamp(subPage, 0, RDebugStatsSubPages(s.page) - 1);
}

void RDebugSelectStatsPage(int page) {
  RDebugStatsState &s = RDebugGetStats();
  page = std::clamp(page, 0, int(RDebugStatsState::MAX_PAGE));
  if (s.page > 0 && s.page == page) {
    // Repeated calls for page 9 give 0, 1, 2, then 0 again.
    s.subPage = (s.subPage + 1) % RDebugStatsSubPages(page);
  } else {
    s.page = page;
    s.subPage = 0;
  }
}

void RDebugSetFPS(bool on) {
  RDebugStatsState &s = RDebugGetStats();
  if (on) s.flags |= RDebugStatsState::FPS;
  else s.flags &= ~int32_t(RDebugStatsState::FPS);
}

bool RDebugIsFPS() { return RDebugGetStats().flags & RDebugStatsState::FPS; }
