/*
 * Turns the editor's pick line into places on the track: grid and pit positions, timelines, pit
 * lines and trigger lines, all handed to the track to keep. A button enters through Operation,
 * which does nothing without a track, then asks for an index or a command where one is needed.
 * Grid and pit places also need a direction, so the line's length is tested before any index is
 * asked for. Hud and Paint show what the track then holds.
 */
#include "placemodes.h"

#include "editorstate.h"
#include "editorask.h"
#include "editorhud.h"
#include "editormodes.h"
#include "editorview.h"

#include "engine/track/rtrackvrml.h"
#include "engine/track/rtriggerline.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/core/log.h"

namespace {

// Operation switches on the index into this list, so an entry moved here needs its case moved too.
// The nullptr ends the list.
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

// One trigger slot stays free.
constexpr int TRIGGERS_USED = RTrack::MAX_TRIGGER - 1;
// Closer than this the pick line's ends give a place no direction to face.
constexpr float MIN_PLACE_LENGTH = 0.01f;

void GotoGridPos(RTrack *t) {
  const int i = AskExistingIndex("Select grid position index", t->GetGridCount(), -1);
  if (i < 0) return;
  // Only the start of the stored place is used, lifted by 1 so that the view is above that point.
  DVector3 p = t->GetGridPos(i).from;
  p.y += 1;
  SetViewPosition(p);
}

} // namespace

RTrackPosition PositionsMode::PickLine() {
  return RTrackPosition{editor_.pickStart, editor_.pickEnd};
}

// A grid or pit place faces from the pick start to its end: a click without
// a drag leaves it none.
bool PositionsMode::PickLineHasDirection() {
  if ((editor_.pickEnd - editor_.pickStart).Length() >= MIN_PLACE_LENGTH) return true;
  QMessageBox("Error",
              "The pick line has no length: Shift+drag from where the car stands towards where "
              "it faces.",
              1);
  return false;
}

void PositionsMode::DeclareTriggerLine(RTrack *t) {
  // Tested before the dialog, so that no command is typed for a line that can't be added.
  if (t->GetTriggerLineCount() >= TRIGGERS_USED) {
    QMessageBox("Error", "Too many triggers available", 1);
    return;
  }
  char command[256];
  if (!AskString("Triggerline", "Set command", "", command)) return;
  if (!command[0]) {
    QMessageBox("Error", "Empty trigger not allowed", 1);
    return;
  }
  RTriggerLine *line = new RTriggerLine(editor_.pickStart, editor_.pickEnd);
  line->SetCommand(command);
  // A line the track took belongs to the track; a refused one is still ours and would leak without
  // the delete.
  if (!t->AddTriggerLine(line)) delete line;
}

void PositionsMode::Activate() { SetOpCaptions(POSITIONS_CAPTIONS); }

void PositionsMode::DeclarePitline(unsigned index) {
  RTrack *t = editor_.track;
  // The unsigned comparison catches negative indices too, as they turn into very large numbers.
  if (index >= unsigned(RTrack::MAX_PITLINE)) {
    qwarn("DeclarePitline(%d) out of range, ignored", int(index));
    return;
  }
  if (t) t->SetPitLine(int(index), editor_.pickStart, editor_.pickEnd);
}

void PositionsMode::Operation(int op) {
  RTrack *t = editor_.track;
  if (!t) return;
  switch (op) {
    case 0:
      GotoPickStart();
      break;
    case 1:
      GotoGridPos(t);
      break;
    case 2: {
      if (!PickLineHasDirection()) break;
      const int i = AskIndex("Select grid position index", t->GetGridCount(), -1, RTrack::MAX_GRID);
      // A negative answer leaves the track's places as they were.
      if (i >= 0) t->SetGridPos(i, PickLine());
      break;
    }
    case 3: {
      if (!PickLineHasDirection()) break;
      const int i = AskIndex("Select pit position index", t->GetPitCount(), -1, RTrack::MAX_PIT);
      if (i >= 0) t->SetPitPos(i, PickLine());
      break;
    }
    case 4: {
      const int i =
          AskIndex("Select timeline index", t->GetTimeLineCount(), -1, RTrack::MAX_TIMELINE);
      if (i >= 0) t->SetTimeLine(i, editor_.pickStart, editor_.pickEnd);
      break;
    }
    case 5:
    case 6:
    case 7:
    case 8:
      DeclarePitline(unsigned(op - 5));
      break;
    case 9:
      DeclareTriggerLine(t);
      break;
    default:
      break;
  }
}

void PositionsMode::Hud() {
  RTrack *t = editor_.track;
  HUDLineF("Grid positions: %d", t ? t->GetGridCount() : 0);
  HUDLineF("Pit positions : %d", t ? t->GetPitCount() : 0);
  HUDLineF("Timelines     : %d", t ? t->GetTimeLineCount() : 0);
  HUDLineF("Triggerlines  : %d", t ? t->GetTriggerLineCount() : 0);
}

void PositionsMode::Paint(int) {
  if (RTrack *t = editor_.track) t->Paint();
}
