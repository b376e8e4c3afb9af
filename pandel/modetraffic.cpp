// Mode 7: the track's traffic waypoint graph.
#include "modes.h"

#include "editor.h"
#include "editorhud.h"
#include "editormodes.h"

#include "engine/track/rtrafficgrid.h"
#include "engine/track/rtrackvrml.h"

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

int selectedWayPoint = -1;

} // namespace

void TrafficActivate() {
  SetOpCaptions(TRAFFIC_CAPTIONS);
  TrafficClearSelection();
}

void TrafficClearSelection() { selectedWayPoint = -1; }

void TrafficHud() {
  RTrafficGrid *grid = editor.track ? editor.track->GetTrafficGrid() : nullptr;
  HUDLineF("Waypoints: %d", grid ? grid->GetWayPointCount() : 0);
  if (selectedWayPoint >= 0)
    HUDLineF("Selected waypoint: %d", selectedWayPoint);
  else
    HUDLine("Selected waypoint: none");
}

void TrafficPaint(int) {
  if (RTrafficGrid *grid = editor.track ? editor.track->GetTrafficGrid() : nullptr) grid->Paint();
}
