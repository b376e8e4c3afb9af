// Mode 0: the track's race positions (grid and pit places, timelines, pit
// and trigger lines), placed from the pick line.
#include "modes.h"

#include "editor.h"
#include "editorhud.h"
#include "editormodes.h"

#include "engine/track/rtrackvrml.h"

namespace {

const char *const POSITIONS_CAPTIONS[] = {
    "Goto line start",
    "Goto grid pos",
    "Declare grid pos",
    "Declare pits pos",
    "Declare timeline",
    "Declare pit in",
    "Declare pit in speedlimit",
    "Declare pit out speedlimit",
    "Declare pit out",
    "Declare triggerline",
    nullptr,
};

} // namespace

void PositionsActivate() { SetOpCaptions(POSITIONS_CAPTIONS); }

void PositionsHud() {
  RTrack *t = editor.track;
  HUDLineF("Grid positions: %d", t ? t->GetGridCount() : 0);
  HUDLineF("Pit positions : %d", t ? t->GetPitCount() : 0);
  HUDLineF("Timelines     : %d", t ? t->GetTimeLineCount() : 0);
  HUDLineF("Triggerlines  : %d", t ? t->GetTriggerLineCount() : 0);
}

void PositionsPaint(int) {
  RTrack *t = editor.track;
  if (!t) return;
  t->Paint();
  t->PaintTimeLines();
  t->PaintTriggerLines();
}
