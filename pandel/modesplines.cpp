// Mode 4: the track's road cross-sections (spline lines), with its panel
// (splinepanel.cpp).
#include "modes.h"

#include "editor.h"
#include "editorhud.h"
#include "editormodes.h"

#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackvrml.h"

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
const char *const AXIS_NAMES[] = {"X", "Y", "Z", "(none)"};
constexpr int AXIS_NONE = 3;
constexpr int MAX_LISTED = 11; // selected lines named one by one in the HUD

int axis = AXIS_NONE;
float zoom = 5.0f;
int base = 0;
float minimum = 0, maximum = 0;
std::vector<int> selectedLines;

} // namespace

void EnterSplineMode() {
  SetOpCaptions(SPLINE_CAPTIONS);
  zoom = 5.0f;
  base = 0;
  axis = AXIS_NONE;
  ShowSplinePanel();
}

void PaintSplineHud() {
  RTrack *t = editor.track;
  const int lines = t ? t->GetSplineRep()->GetLineCount() : 0;
  HUDLineF("Axis shown: %s", AXIS_NAMES[axis]);
  HUDLineF("Zoom: %.2f", zoom);
  HUDLineF("Base: %d", base);
  HUDLineF("Min: %.3f, max %.3f => range %.2f", minimum, maximum, maximum - minimum);
  HUDLineF("Spline count: %d", lines);
  if (selectedLines.empty()) {
    HUDLine("No splines selected");
  } else if (int(selectedLines.size()) <= MAX_LISTED) {
    std::string indices;
    for (int i : selectedLines) indices += std::to_string(i) + " ";
    HUDLineF("Splines selected: %d (#%s)", int(selectedLines.size()), indices.c_str());
  } else {
    HUDLineF("Splinecount selected: %d", int(selectedLines.size()));
  }
}

void PaintSplineMode(int) {
  if (RTrack *t = editor.track)
    t->PaintSplines(selectedLines.data(), int(selectedLines.size()), false);
}
