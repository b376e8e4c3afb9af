// Mode 3: the flags of the track's models. The selection (node indices)
// lives across modes.
#include "modes.h"

#include "editor.h"
#include "editorhud.h"
#include "editormodes.h"

#include "engine/track/rtrackvrml.h"
#include "world/nodes/worldgeodenode.h"


namespace {

const char *const MODEL_PROPS_CAPTIONS[] = {
    "Goto line start",
    "Toggle flag: Sk(y)",
    "Toggle flag: (C)ollide",
    "Toggle flag: (S)urface",
    "Toggle flag: (R)elative",
    "Toggle Flag: Movable (Ctrl-M)",
    "Toggle flag: Receive Shadow",
    "Toggle flag: Receive Light",
    "Copy flags to group",
    "3D/material information",
    nullptr,
};

std::vector<int> selectedNodes;

} // namespace

void ModelPropsActivate() { SetOpCaptions(MODEL_PROPS_CAPTIONS); }

void ModelPropsClearSelection() { selectedNodes.clear(); }

const std::vector<int> &ModelPropsSelection() { return selectedNodes; }

void ModelPropsSelectNode(int node) {
  for (int i : selectedNodes)
    if (i == node) return;
  selectedNodes.push_back(node);
}

void ModelPropsShowSelection() {
  RTrackVRML *t = editor.track;
  if (!t) return;
  for (int i : selectedNodes)
    if (i >= 0 && i < t->GetNodeCount())
      if (WorldNode *node = t->GetNode(i)->sceneNode) node->Show();
}

void ModelPropsHud() {
  RTrackVRML *t = editor.track;
  const int count = t ? t->GetNodeCount() : 0;
  if (selectedNodes.size() == 1 && selectedNodes[0] >= 0 && selectedNodes[0] < count)
    HUDLineF("Object: %s (%d out of %d)", t->GetNode(selectedNodes[0])->name.GetCString(),
             selectedNodes[0] + 1, count);
  else
    HUDLineF("Object: %d nodes selected (out of %d)", int(selectedNodes.size()), count);
}

void ModelPropsPaint(int) {}
