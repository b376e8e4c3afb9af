// Mode 4: the track's road cross-sections (spline lines): placed at the
// pick line, stepped along the road (splinesearch.cpp), removed, rolled and
// selected by strokes and keys; with its panel (splinepanel.cpp).
#include "modes.h"
#include "splinemode.h"

#include "editorstate.h"
#include "editorhud.h"
#include "editormodes.h"
#include "editorview.h"

#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackvrml.h"
#include "platform/gl/pgl.h"
#include "vaska/toolkit/pcrossingline.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qkeys.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char *const SPLINE_CAPTIONS[] = {
    "(G)oto line start",
    "(A)dd longitudinal spline",
    "(R)emove last spline",
    "Find (N)ext cross-section",
    "Roll splines forward",
    "Roll splines backward",
    nullptr,
};
// Indexed by axis_. ViewKey stores key - 'X', so X, Y and Z give 0, 1 and 2, and AXIS_NONE has to
// be 3 for the last name.
const char *const AXIS_NAMES[] = {"X", "Y", "Z", "(none)"};
constexpr int MAX_LISTED = 11;                 // selected lines named one by one in the HUD
constexpr int FIRST_RESERVE = 1000;            // lines made room for by the first one
constexpr int ROLL_CTRL = 50, ROLL_SHIFT = 10; // the buttons with modifiers
constexpr int ROLL_KEY_CTRL = 10;
constexpr int WITH_SHIFT = QApp::MOD_SHIFT, WITH_CTRL = QApp::MOD_CTRL, WITH_ALT = QApp::MOD_ALT;
constexpr int KEY_BRACKET_OPEN = 0xDB, KEY_BRACKET_CLOSE = 0xDD, KEY_COMMA = 0xBC,
              KEY_PERIOD = 0xBE;
constexpr int KEY_MINUS = 0xBD, KEY_EQUALS = 0xBB;

// The keys a running semi-automatic search lets through: A, Shift (the key
// itself, however it arrives) and Shift+A.
bool KeepsSemiAuto(int key) {
  // Shift has to pass by itself: it goes down before the A of Shift+A, and would otherwise end the
  // search before the A arrives.
  return key == 'A' || key == WITH_SHIFT || key == QK_SHIFT || key == (WITH_SHIFT | QK_SHIFT) ||
         key == (WITH_SHIFT | 'A');
}

} // namespace

// Looked up anew on each call, so a change of track is followed; callers test for null before they
// use it.
RSplineRep *SplinesMode::Rep() { return editor_.track ? editor_.track->GetSplineRep() : nullptr; }

// The view's keys, which work even while a search runs; false for others.
bool SplinesMode::ViewKey(int key) {
  switch (key) {
    case 'X':
    case 'Y':
    case 'Z':
    case 'C':
      axis_ = key == 'C' ? AXIS_NONE : key - 'X';
      return true;
    case KEY_MINUS:
      // Zoom moves by factors of two: from the 5 that Activate sets, one minus gives 2.5 and Shift
      // with the equals key brings back 5.
      zoom_ *= 0.5f;
      return true;
    case WITH_SHIFT | KEY_EQUALS:
      zoom_ *= 2;
      return true;
    default:
      return false;
  }
}

// Modifiers are bits within the key, so 'A', Shift+A and Alt+A are separate cases. Key comes here
// only if no semi-automatic search was running when the key was pressed.
void SplinesMode::EditKey(int key) {
  switch (key) {
    case 'A':
      // Unlike the "(A)dd" button, which only adds, the key goes on to look for the next
      // cross-section once the line is in.
      AddSplineLine();
      FindNextCrossSection(false);
      break;
    case 'N':
      FindNextCrossSection(false);
      break;
    case 'R':
      RemoveLastSplineLine();
      break;
    case WITH_SHIFT | 'A':
      StartSplineSemiAuto();
      break;
    case WITH_ALT | 'A':
      SplineFullAuto();
      break;
    case KEY_BRACKET_OPEN:
      ShiftSelectionBack();
      break;
    case KEY_BRACKET_CLOSE:
      ShiftSelectionForward();
      break;
    case WITH_SHIFT | KEY_BRACKET_OPEN:
      ShrinkSelection();
      break;
    case WITH_SHIFT | KEY_BRACKET_CLOSE:
      ExtendSelection();
      break;
    case WITH_SHIFT | KEY_COMMA:
      // The key rolls pass false: their own Shift or Ctrl is still held down and would multiply
      // the step again, making this 1 a 10.
      RollSplines(-1, false);
      break;
    case WITH_SHIFT | KEY_PERIOD:
      RollSplines(1, false);
      break;
    case WITH_CTRL | KEY_COMMA:
      RollSplines(-ROLL_KEY_CTRL, false);
      break;
    case WITH_CTRL | KEY_PERIOD:
      RollSplines(ROLL_KEY_CTRL, false);
      break;
    default:
      break;
  }
}

void SplinesMode::ShiftSelection(int by) {
  const int count = Rep() ? Rep()->GetLineCount() : 0;
  if (selectedLines_.empty()) {
    selectedLines_.push_back(0);
    return;
  }
  if (count <= 0) return;
  // Entries outside the lines come back into them (C's % keeps the sign).
  for (int &i : selectedLines_) i = ((i + count + by) % count + count) % count;
}

// Hands out the list itself, so a caller's changes take effect here at once.
std::vector<int> &SplinesMode::SplineSelection() { return selectedLines_; }

int SplinesMode::SplineAxisShown() { return axis_; }

float SplinesMode::SplineZoom() { return zoom_; }

void SplinesMode::Activate() {
  SetOpCaptions(SPLINE_CAPTIONS);
  // Each entry into the mode resets zoom, base and axis; the selected lines are not reset here.
  zoom_ = 5.0f;
  base_ = 0;
  axis_ = AXIS_NONE;
  ShowSplinePanel();
}

void SplinesMode::AddSplineLine() {
  RSplineRep *rep = Rep();
  if (!rep) return;
  // Room is made only on an empty road, before its first line goes in.
  if (rep->GetLineCount() == 0) rep->Reserve(FIRST_RESERVE);
  RSplineLine line;
  line.cp0 = editor_.pickStart;
  line.cp1 = editor_.pickEnd;
  rep->AddLine(line);
  // The triangles are built from the lines, so they have to be rebuilt after each change or the
  // road would keep its old shape.
  rep->BuildTriangles();
}

void SplinesMode::RemoveLastSplineLine() {
  RSplineRep *rep = Rep();
  if (!rep) return;
  rep->RemoveLastLine();
  rep->BuildTriangles();
}

void SplinesMode::RollSplines(int n, bool withModifiers) {
  RSplineRep *rep = Rep();
  if (!rep) return;
  // For the buttons, whose step is 1 or -1: a step of -1 becomes -50 with Ctrl and -10 with Shift.
  // Ctrl wins when both are held.
  if (withModifiers) {
    const int mods = app ? app->GetModifiers() : 0;
    if (mods & WITH_CTRL)
      n *= ROLL_CTRL;
    else if (mods & WITH_SHIFT)
      n *= ROLL_SHIFT;
  }
  rep->Rotate(n); // rebuilds the triangles with the rest
}

void SplinesMode::ShiftSelectionBack() { ShiftSelection(-1); }

void SplinesMode::ShiftSelectionForward() { ShiftSelection(1); }

void SplinesMode::ExtendSelection() {
  // Counts on from the entry added last, not from the highest: a selection of 7 and then 3 gets 4.
  selectedLines_.push_back(selectedLines_.empty() ? 0 : selectedLines_.back() + 1);
}

void SplinesMode::ShrinkSelection() {
  // The last remaining entry stays, so shrinking never empties a selection.
  if (selectedLines_.size() >= 2) selectedLines_.pop_back();
}

void SplinesMode::SplineStrokePress(bool ctrl) {
  // A plain press starts a new selection, while Ctrl keeps the old one for the stroke to add to.
  if (IsGripSelectOn() && !ctrl) selectedLines_.clear();
}

void SplinesMode::SplineStrokeMotion() {
  RSplineRep *rep = Rep();
  if (!rep || !IsGripSelectOn()) return;
  // The whole stroke so far is tested against every line on each call. Lines are only added, so
  // pulling the stroke back does not drop those it crossed earlier.
  const PCrossingLine stroke(editor_.pickStart, editor_.pickEnd);
  for (int i = 0; i < rep->GetLineCount(); i++) {
    const RSplineLine *l = rep->GetLine(i);
    if (!stroke.IsCrossed(l->cp0, l->cp1)) continue;
    // A line crossed by the same stroke in several calls must be listed only once.
    if (std::find(selectedLines_.rbegin(), selectedLines_.rend(), i) == selectedLines_.rend())
      selectedLines_.push_back(i);
  }
}

void SplinesMode::Operation(int button) {
  switch (button) {
    case 0:
      GotoPickStart();
      break;
    case 1:
      AddSplineLine();
      break;
    case 2:
      RemoveLastSplineLine();
      break;
    case 3:
      FindNextCrossSection(false);
      break;
    case 4:
      RollSplines(1, true);
      break;
    case 5:
      RollSplines(-1, true);
      break;
    default:
      break;
  }
}

bool SplinesMode::Key(int key, QWindow *) {
  // Read before the search is stopped, so that the key which ends a search does not edit as well:
  // N only stops it, X stops it and also changes the axis. An A during a search leaves it running
  // and adds nothing here.
  const bool searching = IsSplineSemiAutoOn();
  if (searching && !KeepsSemiAuto(key)) StopSplineSemiAuto();
  if (ViewKey(key) || searching) return false;
  EditKey(key);
  return false;
}

void SplinesMode::Hud() {
  RSplineRep *rep = Rep();
  const int lines = rep ? rep->GetLineCount() : 0;
  HUDLineF("Axis shown: %s", AXIS_NAMES[axis_]);
  HUDLineF("Zoom: %.2f", zoom_);
  HUDLineF("Base: %d", base_);
  HUDLineF("Min: %.3f, max %.3f => range %.2f", minimum_, maximum_, maximum_ - minimum_);
  HUDLineF("Spline count: %d", lines);
  const int n = int(selectedLines_.size());
  if (n == 0) {
    HUDLine("No splines selected");
    SetSplineGripInfo("No splines selected");
  } else if (n <= MAX_LISTED) {
    std::string indices, info;
    char grip[32];
    for (int i : selectedLines_) {
      indices += std::to_string(i) + " ";
      // The selection can name a line the road does not have, for example after a removal. Such an
      // index is still listed in the HUD, but its grip must not be looked up.
      if (i < 0 || i >= lines) continue;
      snprintf(grip, sizeof grip, "%.3f", rep->GetLine(i)->long_grip);
      info += "Spline " + std::to_string(i) + " : " + grip + "\n";
    }
    HUDLineF("Splines selected: %d (#%s)", n, indices.c_str());
    SetSplineGripInfo(info.c_str());
  } else {
    // Past MAX_LISTED entries both the HUD and the panel get just the count, which keeps the text
    // short.
    char text[64];
    snprintf(text, sizeof text, "Splinecount selected: %d", n);
    HUDLine(text);
    SetSplineGripInfo(text);
  }
}

void SplinesMode::Paint(int) {
  if (RTrack *t = editor_.track)
    t->PaintSplines(selectedLines_.data(), int(selectedLines_.size()), IsSplineGripShown());
  const RSplineRep *preview = SplinePreview();
  // Leaves before glPushAttrib, so that each push is matched by the pop at the end.
  if (!preview || IsSplinePreviewHidden() || preview->GetTriangleCount() == 0) return;
  // Covers the enable bits, line width, blending and colour changed below, so that later drawing
  // finds them as they were.
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_POLYGON_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(10, 10);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glLineWidth(2.5f);
  const DVector3 *v = preview->GetTriangles();
  glBegin(GL_LINES);
  for (int k = 0; k < preview->GetTriangleCount(); k++) {
    // Each triangle has three vertices of its own: triangle 2 starts at vertex 6. Its edge e runs
    // from vertex e to the next, edge 2 back to the first.
    const DVector3 *t = v + k * 3;
    for (int e = 0; e < 3; e++) {
      // The third edge of every even triangle runs along the left edge.
      if (e == 2 && k % 2 == 0)
        glColor4f(0, 0.99f, 0.99f, 0.99f);
      else
        glColor4f(1, 1, 0, 0.7f);
      const DVector3 &a = t[e], &b = t[(e + 1) % 3];
      // The small lift keeps the lines from flickering against a road surface at the same height.
      glVertex3f(a.x, a.y + 0.01f, a.z);
      glVertex3f(b.x, b.y + 0.01f, b.z);
    }
  }
  glEnd();
  glPopAttrib();
}
