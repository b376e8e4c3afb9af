// What the statistics overlay shows: the page (0 none, 1..10), its
// sub-page, the FPS and gear line flags, and the parameter system page 10
// lists. One state for the program; the console and the keys change it.
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>

class PSystem;

struct RDebugStatsState {
  enum { MAX_PAGE = 10, SYSTEM_PAGE = 10 };
  enum { FPS = 0x1, SHOW_GEAR = 0x2 }; // flags

  int32_t page = 0;
  int32_t subPage = 0;
  int32_t flags = 0;
  PSystem *selectedSystem = nullptr; // not owned
  qstring selectedSystemName;
};

RDebugStatsState &RDebugGetStats();
// Sub-pages of a page (1 for page 0 and out-of-range pages).
int RDebugStatsSubPages(int page);
// page clamped to 0..10; the sub-page limited to the page's.
void RDebugSetStatsPage(int page, int subPage);
// The key action: the shown page again steps its sub-page, another page
// starts at its first.
void RDebugSelectStatsPage(int page);
void RDebugSetFPS(bool on);
bool RDebugIsFPS();
