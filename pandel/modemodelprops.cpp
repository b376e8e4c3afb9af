// Mode 3: the flags of the track's models. The selection (node indices)
// lives across modes; a selected node blinks while the mode is on.
#include "modes.h"

#include "editorstate.h"
#include "editorask.h"
#include "editorhud.h"
#include "editormodes.h"
#include "editorview.h"
#include "modelreport.h"

#include "engine/track/rtrackvrml.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qdialog.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qlistbox.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/log.h"
#include "vendax/core/osprocess.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qtimer.h"
#include "world/nodes/worldgeodenode.h"

#include <string>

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

// The flag each toggle button sets, in button order (button 0 has none).
constexpr int BUTTON_FLAGS[] = {0,
                                RTrackNode::SKY,
                                RTrackNode::COLLIDE,
                                RTrackNode::SURFACE,
                                RTrackNode::RELATIVE_POS,
                                RTrackNode::MOVABLE,
                                RTrackNode::RECEIVE_SHADOW,
                                RTrackNode::RECEIVE_LIGHT};

// The model's parts carry the two lighting flags too, for the renderer.
constexpr uint32_t PART_RECEIVE_SHADOW = 0x4, PART_RECEIVE_LIGHT = 0x8;

constexpr int BLINK_PERIOD = 4000, BLINK_HIDDEN = 2000, STIPPLE_STEP = 50;

std::vector<int> selectedNodes;
QTimer selectionTimer, stippleTimer;

struct PropDialog {
  QDialog *dialog = nullptr;
  QListBox *list = nullptr;
  QButton *ok = nullptr, *cancel = nullptr;
};
PropDialog prop;

RTrackNode *PropNode(int i) {
  RTrackVRML *t = editor.track;
  return t && i >= 0 && i < t->GetNodeCount() ? t->GetNode(i) : nullptr;
}

int PropNodeCount() { return editor.track ? editor.track->GetNodeCount() : 0; }

void RestartSelectionTimer() { selectionTimer.Restart(); }

void MirrorPartFlags(RTrackNode *n, int bit) {
  if (!n->model) return;
  const uint32_t part =
      bit == RTrackNode::RECEIVE_SHADOW ? PART_RECEIVE_SHADOW : PART_RECEIVE_LIGHT;
  for (int i = 0; i < n->model->GetGeobCount(); i++) {
    DGeob *g = n->model->GetGeob(i);
    g->flags = (n->flags & bit) ? g->flags | part : g->flags & ~part;
  }
}

void FlagNames(int flags, std::string *out) {
  for (int bit = 1; bit != 0 && bit <= flags; bit <<= 1) {
    if (!(flags & bit)) continue;
    *out += RTrackVRML::GetFlagName(bit);
    *out += ' ';
  }
}

void PaintBoxEdges(const DBox &b) {
  static const int EDGES[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                   {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  glBegin(GL_LINES);
  for (const auto &e : EDGES)
    for (int end : e) {
      const DVector3 c = b.GetCorner(end);
      glVertex3f(c.x, c.y, c.z);
    }
  glEnd();
}

// The node at the list's row becomes the selection and the view turns to it,
// as E would.
void TakeListedNode() {
  if (prop.list) ModelPropsSelectOnly(prop.list->GetSelectedItem());
  FocusSelection();
  OrbitView(0, 0);
}

} // namespace

void ModelPropsOpenDialog() {
  if (prop.dialog || PropNodeCount() < 1) return;
  QWindow *shell = app->GetShell();
  const int w = shell->GetWidth() / 2, h = shell->GetHeight() * 9 / 10;
  const QRect r{(shell->GetWidth() - w) / 2, (shell->GetHeight() - h) / 2, w, h};
  prop.dialog = new QDialog(shell, &r, "Select prop", QDialog::DRAGGABLE | QDialog::MODAL);
  const QRect listRect{10, 30, w - 20, h - 50};
  prop.list = new QListBox(prop.dialog, &listRect, 0);
  const int buttonW = listRect.width / 2 - 5;
  const QRect okRect{10, h - 25, buttonW, 20}, cancelRect{10 + buttonW + 10, h - 25, buttonW, 20};
  prop.ok = new QButton(prop.dialog, &okRect, "Ok");
  prop.cancel = new QButton(prop.dialog, &cancelRect, "Cancel");
  for (int i = 0; i < PropNodeCount(); i++)
    prop.list->AddString(editor.track->GetNode(i)->name.GetCString());
  prop.list->SetFocus();
}

void ModelPropsCloseDialog() {
  if (!prop.dialog) return;
  delete prop.ok;
  delete prop.cancel;
  delete prop.list;
  delete prop.dialog;
  prop = PropDialog();
  if (QWindowManager *wm = app->GetWindowManager()) {
    wm->SetFocus(nullptr);
    wm->ReleaseMouseCapture();
  }
}

bool ModelPropsDialogOpen() { return prop.dialog != nullptr; }

QListBox *ModelPropsDialogList() { return prop.list; }

bool ModelPropsFilter(QEvent *e) {
  if (!prop.dialog || e->type != QEVENT_CLICK || (e->target != prop.ok && e->target != prop.cancel))
    return false;
  if (e->target == prop.ok) TakeListedNode();
  ModelPropsCloseDialog();
  e->target = app->GetShell();
  return true;
}

void ModelPropsActivate() { SetOpCaptions(MODEL_PROPS_CAPTIONS); }

void ModelPropsClearSelection() {
  for (int i : selectedNodes)
    if (RTrackNode *n = PropNode(i))
      if (n->sceneNode && !n->sceneNode->IsVisible()) n->sceneNode->Show();
  selectedNodes.clear();
  RestartSelectionTimer();
}

const std::vector<int> &ModelPropsSelection() { return selectedNodes; }

void ModelPropsSelectNode(int node) {
  for (int i : selectedNodes)
    if (i == node) return;
  if (!PropNode(node)) return;
  RestartSelectionTimer();
  selectedNodes.push_back(node);
}

void ModelPropsSelectOnly(int node) {
  if (!PropNode(node)) return;
  ModelPropsClearSelection();
  ModelPropsSelectNode(node);
}

void ModelPropsShowSelection() {
  for (int i : selectedNodes)
    if (RTrackNode *n = PropNode(i))
      if (n->sceneNode) n->sceneNode->Show();
}

void ModelPropsToggleFlag(int bit) {
  if (selectedNodes.empty()) return;
  int with = 0;
  for (int i : selectedNodes)
    if (RTrackNode *n = PropNode(i); n && (n->flags & bit)) with++;
  const bool mixed = with > 0 && with < int(selectedNodes.size());
  for (int i : selectedNodes) {
    RTrackNode *n = PropNode(i);
    if (!n) continue;
    n->flags = mixed ? n->flags | bit : n->flags ^ bit;
    if (bit == RTrackNode::RECEIVE_SHADOW || bit == RTrackNode::RECEIVE_LIGHT)
      MirrorPartFlags(n, bit);
  }
}

void ModelPropsCopyFlagsToGroup() {
  if (selectedNodes.empty()) return;
  const RTrackNode *from = PropNode(selectedNodes[0]);
  if (!from) return;
  char pattern[256];
  if (!AskString("Copy flags to group",
                 "Enter pattern of objs to copy flags to:", from->name.GetCString(), pattern))
    return;
  int matched = 0;
  for (int i = 0; i < PropNodeCount(); i++) {
    RTrackNode *n = editor.track->GetNode(i);
    if (!QMatch(pattern, n->name.GetCString())) continue;
    qmsg("match '%s'\n", n->name.GetCString());
    n->flags = from->flags;
    matched++;
  }
  QMessageBox("Notice", (std::to_string(matched) + " objects matched.").c_str(), 1);
}

void ModelPropsWriteReport() {
  if (selectedNodes.size() != 1) return;
  const RTrackNode *n = PropNode(selectedNodes[0]);
  if (!n || !n->sceneNode) return;
  const bool texCoords = editor.settings && editor.settings->GetInt("report.report_tc", 0) != 0;
  if (!WriteModelReport("report.txt", n->model, texCoords)) {
    QMessageBox("Error", "Can't open report file", 1);
    return;
  }
  QNotePad("report.txt");
}

void ModelPropsOp(int i) {
  if (i == 0)
    GotoPickStart();
  else if (i >= 1 && i <= 7)
    ModelPropsToggleFlag(BUTTON_FLAGS[i]);
  else if (i == 8)
    ModelPropsCopyFlagsToGroup();
  else if (i == 9)
    ModelPropsWriteReport();
}

bool ModelPropsKey(int key, QWindow *) {
  if (prop.dialog) {
    if (key == QK_ENTER) {
      TakeListedNode();
      ModelPropsCloseDialog();
      return true;
    }
    if (key == QK_ESCAPE || key == 'H') {
      ModelPropsCloseDialog();
      return true;
    }
  }
  switch (key) {
    case 'Y':
      ModelPropsToggleFlag(RTrackNode::SKY);
      break;
    case 'C':
      ModelPropsToggleFlag(RTrackNode::COLLIDE);
      break;
    case 'S':
      ModelPropsToggleFlag(RTrackNode::SURFACE);
      break;
    case 'R':
      ModelPropsToggleFlag(RTrackNode::RELATIVE_POS);
      break;
    case QKEY_CTRL | 'M':
      ModelPropsToggleFlag(RTrackNode::MOVABLE);
      break;
    case QK_PAGE_UP:
      if (!selectedNodes.empty()) ModelPropsSelectOnly(selectedNodes[0] - 1);
      break;
    case QK_PAGE_DOWN:
      if (!selectedNodes.empty()) ModelPropsSelectOnly(selectedNodes[0] + 1);
      break;
    case QK_END:
      ModelPropsSelectOnly(PropNodeCount() - 1);
      break;
    case QK_HOME:
      ModelPropsSelectOnly(0);
      break;
    case 'H':
      ModelPropsOpenDialog();
      break;
    default:
      break;
  }
  return false;
}

void ModelPropsHud() {
  const int count = PropNodeCount();
  if (selectedNodes.size() == 1 && PropNode(selectedNodes[0]))
    HUDLineF("Object: %s (%d out of %d)", PropNode(selectedNodes[0])->name.GetCString(),
             selectedNodes[0] + 1, count);
  else
    HUDLineF("Object: %d nodes selected (out of %d)", int(selectedNodes.size()), count);
  if (selectedNodes.empty()) {
    HUDLine("Flags: ---");
    return;
  }
  int all = ~0, any = 0;
  for (int i : selectedNodes)
    if (const RTrackNode *n = PropNode(i)) {
      all &= n->flags;
      any |= n->flags;
    }
  std::string shared = selectedNodes.size() > 1 ? "Shared flags: " : "Flags: ";
  if (all == 0)
    shared += "<no flags set>";
  else
    FlagNames(all, &shared);
  HUDLine(shared.c_str());
  if (any != all) {
    std::string unshared = "Unshared flags: ";
    FlagNames(any & ~all, &unshared);
    HUDLine(unshared.c_str());
  }
}

void ModelPropsPaint(int) {
  if (!stippleTimer.IsRunning()) stippleTimer.Start();
  stippleTimer.Update();
  selectionTimer.Update();
  const int t = stippleTimer.GetMilliSeconds();
  const int shift = (t / STIPPLE_STEP % 8 + 8) % 8;
  const unsigned byte = (0xF0F0F0u >> shift) & 0xFF;
  const GLushort pattern = GLushort(byte | byte << 8);
  const bool hidden = selectionTimer.GetMilliSeconds() % BLINK_PERIOD < BLINK_HIDDEN;

  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
  glLineWidth(0.5f);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LINE_STIPPLE);
  for (int i : selectedNodes) {
    RTrackNode *n = PropNode(i);
    if (!n || !n->model || !n->sceneNode) continue;
    const DBox &box = n->sceneNode->GetBox(); // where the model stands
    glLineStipple(1, pattern);
    glColor4f(0, 0, 0, 1);
    PaintBoxEdges(box);
    glLineStipple(1, GLushort(~pattern));
    glColor4f(1, 1, 1, 1);
    PaintBoxEdges(box);
    if (hidden)
      n->sceneNode->Hide();
    else
      n->sceneNode->Show();
  }
  glPopAttrib();
}
