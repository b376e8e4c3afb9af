/*
 * The editor mode for looking at and changing the flags of the track's nodes. The selection is a
 * list of node indices, changed by keys or the list dialog; ToggleFlag, CopyFlagsToGroup,
 * WriteReport, Hud and Paint work from it, looking nodes up through PropNode, which answers null
 * for an index that no longer fits. Paint makes the selected models blink by hiding and showing
 * their scene nodes, so a node has to be shown again when it leaves the selection, which
 * ClearSelection does. Filter and Key both end the dialog through CloseDialog.
 */
#include "modemodelprops.h"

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

// The position of a caption is the number Operation receives, so the order here, in BUTTON_FLAGS
// and in Operation must agree. The null ends the list.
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

// In milliseconds: a selected model is hidden for the first 2000 of every 4000, and the dashes
// move one bit every 50.
constexpr int BLINK_PERIOD = 4000, BLINK_HIDDEN = 2000, STIPPLE_STEP = 50;

// Copies the node's present state of the bit to its geobs, so it is called after the node's flags
// have changed. A bit other than RECEIVE_SHADOW is taken as RECEIVE_LIGHT.
void MirrorPartFlags(RTrackNode *n, int bit) {
  if (!n->model) return;
  const uint32_t part =
      bit == RTrackNode::RECEIVE_SHADOW ? PART_RECEIVE_SHADOW : PART_RECEIVE_LIGHT;
  for (int i = 0; i < n->model->GetGeobCount(); i++) {
    DGeob *g = n->model->GetGeob(i);
    g->flags = (n->flags & bit) ? g->flags | part : g->flags & ~part;
  }
}

// Appends the set bits' names, lowest bit first, each followed by a blank: 5 gives the names of 1
// and 4.
void FlagNames(int flags, std::string *out) {
  for (int bit = 1; bit != 0 && bit <= flags; bit <<= 1) {
    if (!(flags & bit)) continue;
    *out += RTrackVRML::GetFlagName(bit);
    *out += ' ';
  }
}

// Each edge joins two corner numbers that differ in one bit, four edges for each of the three
// bits. This relies on GetCorner numbering the corners that way.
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

} // namespace

RTrackNode *ModelPropsMode::PropNode(int i) {
  RTrackVRML *t = editor_.track;
  return t && i >= 0 && i < t->GetNodeCount() ? t->GetNode(i) : nullptr;
}

int ModelPropsMode::PropNodeCount() { return editor_.track ? editor_.track->GetNodeCount() : 0; }

void ModelPropsMode::RestartSelectionTimer() { selectionTimer_.Restart(); }

// The node at the list's row becomes the selection and the view turns to it,
// as E would.
void ModelPropsMode::TakeListedNode() {
  // The row is the node's index, because OpenDialog adds the names in node order.
  if (prop_.list) SelectOnly(prop_.list->GetSelectedItem());
  FocusSelection();
  OrbitView(0, 0);
}

// Does nothing while a dialog is open or when the track has no nodes. On a 1600 by 1000 shell the
// dialog is 800 by 900 at (400, 50), and the buttons, 385 wide, start at x 10 and 405.
void ModelPropsMode::OpenDialog() {
  if (prop_.dialog || PropNodeCount() < 1) return;
  QWindow *shell = app->GetShell();
  const int w = shell->GetWidth() / 2, h = shell->GetHeight() * 9 / 10;
  const QRect r{(shell->GetWidth() - w) / 2, (shell->GetHeight() - h) / 2, w, h};
  prop_.dialog = new QDialog(shell, &r, "Select prop", QDialog::DRAGGABLE | QDialog::MODAL);
  const QRect listRect{10, 30, w - 20, h - 50};
  prop_.list = new QListBox(prop_.dialog, &listRect, 0);
  const int buttonW = listRect.width / 2 - 5;
  const QRect okRect{10, h - 25, buttonW, 20}, cancelRect{10 + buttonW + 10, h - 25, buttonW, 20};
  prop_.ok = new QButton(prop_.dialog, &okRect, "Ok");
  prop_.cancel = new QButton(prop_.dialog, &cancelRect, "Cancel");
  for (int i = 0; i < PropNodeCount(); i++)
    prop_.list->AddString(editor_.track->GetNode(i)->name.GetCString());
  prop_.list->SetFocus();
}

// The controls are deleted before the dialog that holds them. Resetting prop_ makes DialogOpen
// false, and dropping focus and mouse capture keeps the window manager from holding on to a
// deleted window.
void ModelPropsMode::CloseDialog() {
  if (!prop_.dialog) return;
  delete prop_.ok;
  delete prop_.cancel;
  delete prop_.list;
  delete prop_.dialog;
  prop_ = PropDialog();
  if (QWindowManager *wm = app->GetWindowManager()) {
    wm->SetFocus(nullptr);
    wm->ReleaseMouseCapture();
  }
}

bool ModelPropsMode::DialogOpen() { return prop_.dialog != nullptr; }

QListBox *ModelPropsMode::DialogList() { return prop_.list; }

bool ModelPropsMode::Filter(QEvent *e) {
  if (!prop_.dialog || e->type != QEVENT_CLICK ||
      (e->target != prop_.ok && e->target != prop_.cancel))
    return false;
  if (e->target == prop_.ok) TakeListedNode();
  CloseDialog();
  // The button clicked was just deleted, so the event is pointed at a window that still exists.
  e->target = app->GetShell();
  return true;
}

void ModelPropsMode::Activate() { SetOpCaptions(MODEL_PROPS_CAPTIONS); }

// Paint may have left a node hidden in its blink. Once off the list nothing here would show it
// again, so that comes first.
void ModelPropsMode::ClearSelection() {
  for (int i : selectedNodes_)
    if (RTrackNode *n = PropNode(i))
      if (n->sceneNode && !n->sceneNode->IsVisible()) n->sceneNode->Show();
  selectedNodes_.clear();
  RestartSelectionTimer();
}

const std::vector<int> &ModelPropsMode::Selection() { return selectedNodes_; }

// A node is listed once only: listed twice, ToggleFlag would flip its bit and flip it back.
// Restarting the timer begins the blink anew, in its hidden half.
void ModelPropsMode::SelectNode(int node) {
  for (int i : selectedNodes_)
    if (i == node) return;
  if (!PropNode(node)) return;
  RestartSelectionTimer();
  selectedNodes_.push_back(node);
}

// The index is tested before clearing, so one out of range, as from Page Up on node 0, leaves the
// selection as it was.
void ModelPropsMode::SelectOnly(int node) {
  if (!PropNode(node)) return;
  ClearSelection();
  SelectNode(node);
}

void ModelPropsMode::ShowSelection() {
  for (int i : selectedNodes_)
    if (RTrackNode *n = PropNode(i))
      if (n->sceneNode) n->sceneNode->Show();
}

// A flag that only some of the nodes have is first set on all of them; otherwise it flips. With
// one node of three having it, the first call sets it on the other two, and the second clears all
// three.
void ModelPropsMode::ToggleFlag(int bit) {
  if (selectedNodes_.empty()) return;
  int with = 0;
  for (int i : selectedNodes_)
    if (RTrackNode *n = PropNode(i); n && (n->flags & bit)) with++;
  const bool mixed = with > 0 && with < int(selectedNodes_.size());
  for (int i : selectedNodes_) {
    RTrackNode *n = PropNode(i);
    if (!n) continue;
    n->flags = mixed ? n->flags | bit : n->flags ^ bit;
    if (bit == RTrackNode::RECEIVE_SHADOW || bit == RTrackNode::RECEIVE_LIGHT)
      MirrorPartFlags(n, bit);
  }
}

// The first selected node is the source, and its whole flags value replaces that of each match.
// The pattern, which starts as the source's name, is tried on every node of the track, selected or
// not.
void ModelPropsMode::CopyFlagsToGroup() {
  if (selectedNodes_.empty()) return;
  const RTrackNode *from = PropNode(selectedNodes_[0]);
  if (!from) return;
  char pattern[256];
  if (!AskString("Copy flags to group",
                 "Enter pattern of objs to copy flags to:", from->name.GetCString(), pattern))
    return;
  int matched = 0;
  for (int i = 0; i < PropNodeCount(); i++) {
    RTrackNode *n = editor_.track->GetNode(i);
    if (!QMatch(pattern, n->name.GetCString())) continue;
    qmsg("match '%s'\n", n->name.GetCString());
    n->flags = from->flags;
    matched++;
  }
  QMessageBox("Notice", (std::to_string(matched) + " objects matched.").c_str(), 1);
}

// Needs exactly one selected node with a scene node. Texture coordinates are left out unless the
// setting report.report_tc asks for them.
void ModelPropsMode::WriteReport() {
  if (selectedNodes_.size() != 1) return;
  const RTrackNode *n = PropNode(selectedNodes_[0]);
  if (!n || !n->sceneNode) return;
  const bool texCoords = editor_.settings && editor_.settings->GetInt("report.report_tc", 0) != 0;
  if (!WriteModelReport("report.txt", n->model, texCoords)) {
    QMessageBox("Error", "Can't open report file", 1);
    return;
  }
  QNotePad("report.txt");
}

void ModelPropsMode::Operation(int i) {
  if (i == 0)
    GotoPickStart();
  else if (i >= 1 && i <= 7)
    ToggleFlag(BUTTON_FLAGS[i]);
  else if (i == 8)
    CopyFlagsToGroup();
  else if (i == 9)
    WriteReport();
}

// With the dialog open, Enter, Escape and H are used up here; other keys go on to the switch. The
// switch returns false even for keys it acts on.
bool ModelPropsMode::Key(int key, QWindow *) {
  if (prop_.dialog) {
    if (key == QK_ENTER) {
      TakeListedNode();
      CloseDialog();
      return true;
    }
    if (key == QK_ESCAPE || key == 'H') {
      CloseDialog();
      return true;
    }
  }
  switch (key) {
    case 'Y':
      ToggleFlag(RTrackNode::SKY);
      break;
    case 'C':
      ToggleFlag(RTrackNode::COLLIDE);
      break;
    case 'S':
      ToggleFlag(RTrackNode::SURFACE);
      break;
    case 'R':
      ToggleFlag(RTrackNode::RELATIVE_POS);
      break;
    case QKEY_CTRL | 'M':
      ToggleFlag(RTrackNode::MOVABLE);
      break;
    case QK_PAGE_UP:
      // Steps from the first selected node, so a selection of several shrinks to that node's
      // neighbour.
      if (!selectedNodes_.empty()) SelectOnly(selectedNodes_[0] - 1);
      break;
    case QK_PAGE_DOWN:
      if (!selectedNodes_.empty()) SelectOnly(selectedNodes_[0] + 1);
      break;
    case QK_END:
      SelectOnly(PropNodeCount() - 1);
      break;
    case QK_HOME:
      SelectOnly(0);
      break;
    case 'H':
      OpenDialog();
      break;
    default:
      break;
  }
  return false;
}

void ModelPropsMode::Hud() {
  const int count = PropNodeCount();
  if (selectedNodes_.size() == 1 && PropNode(selectedNodes_[0]))
    HUDLineF("Object: %s (%d out of %d)", PropNode(selectedNodes_[0])->name.GetCString(),
             selectedNodes_[0] + 1, count);
  else
    HUDLineF("Object: %d nodes selected (out of %d)", int(selectedNodes_.size()), count);
  if (selectedNodes_.empty()) {
    HUDLine("Flags: ---");
    return;
  }
  // The AND and OR of the nodes' flags: 5 and 6 give all = 4 and any = 7, so 4 is shared and 3
  // unshared. For one node both are equal and the second line is left out.
  int all = ~0, any = 0;
  for (int i : selectedNodes_)
    if (const RTrackNode *n = PropNode(i)) {
      all &= n->flags;
      any |= n->flags;
    }
  std::string shared = selectedNodes_.size() > 1 ? "Shared flags: " : "Flags: ";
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

void ModelPropsMode::Paint(int) {
  if (!stippleTimer_.IsRunning()) stippleTimer_.Start();
  stippleTimer_.Update();
  selectionTimer_.Update();
  const int t = stippleTimer_.GetMilliSeconds();
  // Adding 8 keeps the shift within 0 to 7 even if the time were negative.
  const int shift = (t / STIPPLE_STEP % 8 + 8) % 8;
  // Rotates the byte F0: a shift of 1 gives 78, a shift of 4 gives 0F. Doubled to 16 bits, the
  // pattern wraps without a seam and repeats every 400 ms.
  const unsigned byte = (0xF0F0F0u >> shift) & 0xFF;
  const GLushort pattern = GLushort(byte | byte << 8);
  const bool hidden = selectionTimer_.GetMilliSeconds() % BLINK_PERIOD < BLINK_HIDDEN;

  // Saves the state changed below, the blend function and colour included, for glPopAttrib to
  // restore after the loop.
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
  glLineWidth(0.5f);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LINE_STIPPLE);
  for (int i : selectedNodes_) {
    RTrackNode *n = PropNode(i);
    if (!n || !n->model || !n->sceneNode) continue;
    const DBox &box = n->sceneNode->GetBox(); // where the model stands
    glLineStipple(1, pattern);
    glColor4f(0, 0, 0, 1);
    PaintBoxEdges(box);
    // White fills exactly the gaps of the black dashes, so the box shows on both dark and bright
    // ground.
    glLineStipple(1, GLushort(~pattern));
    glColor4f(1, 1, 1, 1);
    PaintBoxEdges(box);
    // Only the model blinks; the box is drawn in both halves.
    if (hidden)
      n->sceneNode->Hide();
    else
      n->sceneNode->Show();
  }
  glPopAttrib();
}
