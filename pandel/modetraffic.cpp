/*
 * Edits the track's traffic grid, whose waypoints carry a position, a velocity and links forward,
 * left and right. Links and selectedWayPoint_ are indices into the grid, with -1 for none. Buttons
 * and Ctrl keys lead to the same methods, which act on the selected waypoint and take positions
 * from the pick start. Typed values are checked before they are stored. A new waypoint gets the
 * default velocity and becomes the selection, so repeated adding builds a linked line.
 */
#include "modetraffic.h"

#include "editorstate.h"
#include "editorhud.h"
#include "editormodes.h"

#include "engine/track/rtrackvrml.h"
#include "engine/track/rtrafficgrid.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qstringdialog.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/core/qstring.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *const TRAFFIC_CAPTIONS[] = {
    "Velocity (^V)",
    "Start new line with selection (^N)",
    "Add forward waypoint (^A)",
    "Add leftward waypoint",
    "Add rightward waypoint",
    "Move selected waypoint (^M)",
    "Remove selected waypoint (^R)",
    "Select waypoint (^S)",
    "Set forward waypoint",
    "Set leftward waypoint",
    "Set rightward waypoint",
    "Set default velocity",
    nullptr,
};

// AskTrafficText gets a bare pointer and passes this as its size, so each buffer given to it must
// hold this many characters.
constexpr int VALUE_TEXT = 256;

void TrafficError(const char *text) { QMessageBox("Error", text, 1); }

// Returns a reference so that the link can be assigned through it. Side 1 is left, 2 is right and
// any other value is forward.
int32_t &LinkOnSide(RTrafficWayPoint *wp, int side) {
  return side == 1 ? wp->left : side == 2 ? wp->right : wp->forward;
}

bool AskTrafficText(const char *title, const char *label, char *text, int width) {
  const QRect r{10, 10, width, 150};
  // The text serves both ways: what it holds on entry is shown first, and the answer is written
  // over it.
  return QStringDlg(title, label, text, VALUE_TEXT, 1, &r) == QStringDialog::RESULT_OK;
}

// A velocity of a dialog: a number that is not negative.
bool AskVelocity(const char *label, const char *initial, float *out) {
  char text[VALUE_TEXT];
  snprintf(text, sizeof text, "%s", initial);
  if (!AskTrafficText("Input velocity", label, text, 250)) return false;
  // The sign is tested as a character, so "-0" is refused along with true negatives.
  if (!qstring(text).IsFloat() || text[0] == '-') {
    TrafficError("Invalid value");
    return false;
  }
  *out = float(atof(text));
  return true;
}

// A whole number of an optional leading '-' and digits.
bool WholeNumber(const char *s, long *out) {
  // Stricter than strtol, which would read "12abc" as 12. Empty text and a lone '-' are refused as
  // well, and out is then left alone.
  const char *p = s[0] == '-' ? s + 1 : s;
  if (!*p) return false;
  for (; *p; p++)
    if (*p < '0' || *p > '9') return false;
  *out = strtol(s, nullptr, 10);
  return true;
}

} // namespace

RTrafficGrid *TrafficMode::TrafficGrid() {
  return editor_.track ? editor_.track->GetTrafficGrid() : nullptr;
}

int TrafficMode::WayPointCount() { return TrafficGrid() ? TrafficGrid()->GetWayPointCount() : 0; }

RTrafficWayPoint *TrafficMode::SelectedWayPoint() {
  // Without a grid the count is 0 and the range test fails, so the grid is not dereferenced when
  // it is null.
  return selectedWayPoint_ >= 0 && selectedWayPoint_ < WayPointCount()
             ? TrafficGrid()->GetWayPoint(selectedWayPoint_)
             : nullptr;
}

bool TrafficMode::AskWayPointIndex(int *out, bool allowNone) {
  char text[VALUE_TEXT] = {};
  if (!AskTrafficText(allowNone ? "Input index (-1 to remove link)" : "Input index", "", text, 200))
    return false;
  long v = 0;
  // With 5 waypoints 0 to 4 pass, and -1 too if allowNone is set. A number too large for a long
  // comes back from strtol as its largest value and fails the upper bound.
  if (!WholeNumber(text, &v) || v < (allowNone ? -1 : 0) || v >= WayPointCount()) {
    TrafficError("Invalid index");
    *out = -1;
    return false;
  }
  *out = int(v);
  return true;
}

void TrafficMode::NewWayPoint() {
  RTrafficGrid *grid = TrafficGrid();
  if (!grid) return;
  // Read before the waypoint is added, when the count is still the index that the new last one
  // will get.
  const int index = grid->GetWayPointCount();
  RTrafficWayPoint *wp = grid->AddWayPoint();
  // A full grid leaves the selection as it was, which AddLinkedWayPoint relies on.
  if (!wp) {
    TrafficError("Too many waypoints");
    return;
  }
  *wp = RTrafficWayPoint();
  wp->pos[0] = editor_.pickStart.x, wp->pos[1] = editor_.pickStart.y,
  wp->pos[2] = editor_.pickStart.z;
  wp->velocity = defaultVelocity_;
  selectedWayPoint_ = index;
}

void TrafficMode::AddLinkedWayPoint(int side) {
  // NewWayPoint moves the selection, so the start is noted first. An index is kept rather than a
  // pointer, which would go stale if adding moved the waypoints in memory.
  const int from = SelectedWayPoint() ? selectedWayPoint_ : -1;
  const int before = WayPointCount();
  NewWayPoint();
  // The count grows only if a waypoint was really added; otherwise the old link must stay. With
  // nothing selected before, the new waypoint is left without a link to it.
  if (from >= 0 && WayPointCount() > before)
    LinkOnSide(TrafficGrid()->GetWayPoint(from), side) = selectedWayPoint_;
}

void TrafficMode::MoveWayPoint() {
  RTrafficWayPoint *wp = SelectedWayPoint();
  if (!wp) {
    TrafficError("No waypoint selected");
    return;
  }
  // Links are indices, so those to and from this waypoint still hold after the move.
  wp->pos[0] = editor_.pickStart.x, wp->pos[1] = editor_.pickStart.y,
  wp->pos[2] = editor_.pickStart.z;
}

void TrafficMode::RemoveWayPoint() {
  if (!SelectedWayPoint()) {
    TrafficError("No waypoint selected");
    return;
  }
  if (!TrafficGrid()->RemoveWayPoint(selectedWayPoint_)) TrafficError("Failed to remove waypoint.");
}

void TrafficMode::SelectWayPoint() {
  int index = -1;
  if (AskWayPointIndex(&index, false)) selectedWayPoint_ = index;
}

void TrafficMode::SetLink(int side) {
  RTrafficWayPoint *wp = selectedWayPoint_ >= 0 ? SelectedWayPoint() : nullptr;
  int to = -1;
  if (!AskWayPointIndex(&to, true)) return;
  if (!wp) {
    NewWayPoint();
    return;
  }
  // A waypoint may be linked from one side only: if forward is 3, setting left to 3 is refused. -1
  // is exempt, since several sides may be without a link.
  if (to >= 0 && (wp->forward == to || wp->left == to || wp->right == to)) {
    TrafficError("Already linked to this waypoint.");
    return;
  }
  LinkOnSide(wp, side) = to;
  // Following the new link lets the next one be set from there. Removing a link keeps the
  // selection.
  if (to >= 0) selectedWayPoint_ = to;
}

void TrafficMode::EditVelocity() {
  RTrafficWayPoint *wp = SelectedWayPoint();
  if (!wp) {
    TrafficError("No waypoint selected");
    return;
  }
  float v = 0;
  // The value is stored only once accepted, so a cancelled or invalid entry keeps the old
  // velocity.
  if (AskVelocity("", "", &v)) wp->velocity = v;
}

void TrafficMode::SetDefaultVelocity() {
  char label[64], initial[64];
  // The default is used by NewWayPoint only, so changing it does not alter waypoints that exist.
  snprintf(label, sizeof label, "Current: %fm/s", double(defaultVelocity_));
  snprintf(initial, sizeof initial, "%f", double(defaultVelocity_));
  float v = 0;
  if (AskVelocity(label, initial, &v)) defaultVelocity_ = v;
}

void TrafficMode::NextWayPoint() {
  // Follows the forward link. At the end of a line that is -1, so nothing is selected, and the
  // next call starts again at waypoint 0.
  if (const RTrafficWayPoint *wp = SelectedWayPoint())
    selectedWayPoint_ = wp->forward;
  else
    selectedWayPoint_ = WayPointCount() > 0 ? 0 : -1;
}

void TrafficMode::PreviousWayPoint() {
  // Links run one way, so the one leading here has to be searched for; if several do, the lowest
  // index wins. With nothing selected this finds the first waypoint without a forward link, the
  // end of a line.
  for (int i = 0; i < WayPointCount(); i++)
    if (TrafficGrid()->GetWayPoint(i)->forward == selectedWayPoint_) {
      selectedWayPoint_ = i;
      return;
    }
  // When no forward link leads here, steps down by index instead and wraps around: with 5
  // waypoints, 0 goes to 4. On an empty grid the result is -1.
  if (--selectedWayPoint_ < 0) selectedWayPoint_ = WayPointCount() - 1;
}

void TrafficMode::Activate() {
  SetOpCaptions(TRAFFIC_CAPTIONS);
  // Each entry into the mode starts with nothing selected, while the default velocity is kept.
  ClearSelection();
}

void TrafficMode::ClearSelection() { selectedWayPoint_ = -1; }

int TrafficMode::Selected() { return selectedWayPoint_; }

float TrafficMode::DefaultVelocity() { return defaultVelocity_; }

void TrafficMode::Operation(int i) {
  switch (i) {
    case 0:
      EditVelocity();
      break;
    case 1:
      NewWayPoint();
      break;
    case 2:
      AddLinkedWayPoint(0);
      break;
    case 3:
      AddLinkedWayPoint(1);
      break;
    case 4:
      AddLinkedWayPoint(2);
      break;
    case 5:
      MoveWayPoint();
      break;
    case 6:
      RemoveWayPoint();
      break;
    case 7:
      SelectWayPoint();
      break;
    case 8:
      SetLink(0);
      break;
    case 9:
      SetLink(1);
      break;
    case 10:
      SetLink(2);
      break;
    case 11:
      SetDefaultVelocity();
      break;
    default:
      break;
  }
}

// True tells the caller that the key was used here, even if the method it called then did nothing.
bool TrafficMode::Key(int key, QWindow *) {
  switch (key) {
    case QKEY_CTRL | 'V':
      EditVelocity();
      return true;
    case QKEY_CTRL | 'N':
      NewWayPoint();
      return true;
    case QKEY_CTRL | 'A':
      AddLinkedWayPoint(0);
      return true;
    case QKEY_CTRL | 'M':
      MoveWayPoint();
      return true;
    case QKEY_CTRL | 'R':
      RemoveWayPoint();
      return true;
    case QKEY_CTRL | 'S':
      SelectWayPoint();
      return true;
    case QK_PAGE_UP:
      PreviousWayPoint();
      return true;
    case QK_PAGE_DOWN:
      NextWayPoint();
      return true;
    default:
      return false;
  }
}

void TrafficMode::Hud() {
  HUDLineF("Waypoints: %d", WayPointCount());
  if (selectedWayPoint_ >= 0)
    HUDLineF("Selected waypoint: %d", selectedWayPoint_);
  else
    HUDLine("Selected waypoint: none");
}

void TrafficMode::Paint(int) {
  if (RTrafficGrid *grid = TrafficGrid()) {
    // The grid learns the selection only here, on each paint, so the methods above need to change
    // just selectedWayPoint_.
    grid->SetSelected(selectedWayPoint_);
    grid->Paint();
  }
}
