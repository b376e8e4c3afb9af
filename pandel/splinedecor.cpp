/*
 * Puts copies of a model along the road edges of newly added cross-sections, and keeps the list of
 * such decorators in the settings. The list is loaded into a vector, and one page per decorator
 * edits its element in place through a pointer, so a change needs no separate commit. When a
 * spline is applied, the placement code walks the enabled decorators, turns and offsets each model
 * to fit a cross-section, writes that placement's keys to a scratch store and adds the object to
 * the track. Saving writes the same vector back under the same indices.
 */
#include "splinedecor.h"

#include "animeditor.h"

#include "engine/track/ranimated.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/math/dmatrix4.h"
#include "kzm/math/dquaternion.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qspinner.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <string>

namespace {

// Read on load but not written by the save, so turning decorators on or off as a whole is done in
// the settings themselves.
constexpr const char *DECORATE_ENABLE = "freespline.decorate.enable";
constexpr const char *DECORATE_PREFIX = "freespline.decorate.model";

// Index 0 gives "freespline.decorate.model0"; load and save both build their keys from this, so
// the two stay in step.
std::string DecoratorPrefix(int i) { return DECORATE_PREFIX + std::to_string(i); }

// The side from the two edge boxes.
int SideOf(bool left, bool right) {
  // With both boxes clear the decorator may still be enabled, but it places nothing.
  if (left && right) return SplineDecorator::BOTH;
  if (left) return SplineDecorator::LEFT;
  if (right) return SplineDecorator::RIGHT;
  return SplineDecorator::NEITHER;
}

QSpinner *OffsetSpinner(QWindow *parent, int x, int y, float limit, float value) {
  const QRect r{x, y, 80, 20};
  QSpinner *s = new QSpinner(parent, &r);
  s->SetMin(-limit);
  s->SetMax(0, limit);
  s->SetStep(0, 0.01);
  s->SetValue(0, value);
  return s;
}

// One placement's keys under "objects.<model name>": the model at the point
// turned by q.
void WritePlacement(QInfo *scratch, const std::string &key, const SplineDecorator &d,
                    const DVector3 &at, const DQuaternion &q) {
  scratch->SetString((key + ".file").c_str(), d.model.GetCString());
  scratch->SetFloat((key + ".offset_dyn.x").c_str(), at.x);
  scratch->SetFloat((key + ".offset_dyn.y").c_str(), at.y);
  scratch->SetFloat((key + ".offset_dyn.z").c_str(), at.z);
  scratch->SetFloat((key + ".rot_dyn.x").c_str(), q.x);
  scratch->SetFloat((key + ".rot_dyn.y").c_str(), q.y);
  scratch->SetFloat((key + ".rot_dyn.z").c_str(), q.z);
  scratch->SetFloat((key + ".rot_dyn.w").c_str(), q.w);
  scratch->SetInt((key + ".trans_movable_to_zero").c_str(), 0);
  scratch->SetInt((key + ".type").c_str(), 0);
}

// Decorates one cross-section: the heading comes from the line from cp0 to cp1, and the same turn
// serves both the model's rotation and its offset.
void DecorateLine(RTrackVRML *track, const RSplineLine &line, const SplineDecorator &d,
                  const std::string &key, QInfo *scratch) {
  const DVector3 across = line.cp1 - line.cp0;
  // The yaw and the quarter turn below reduce to the angle of `across` plus 90 degrees. An
  // `across` along +z has atan2 0, so yaw is 2 pi and the matrix gets -3/2 pi, a quarter turn.
  const float yaw = 2 * float(M_PI) - std::atan2(across.x, across.z);
  DMatrix4 m;
  m.FromEuler(float(M_PI) / 2 - yaw, 0, 0);
  DQuaternion turn, q;
  m.ToQuaternion(turn);
  q.FromEuler(d.rot_offset[0], d.rot_offset[1], d.rot_offset[2]);
  // The decorator's own rotation is combined with the road's heading, so a model keeps its
  // attitude to the road through a bend.
  q *= turn;
  DVector3 offset(d.pos_offset[0], d.pos_offset[1], d.pos_offset[2]);
  for (int edge = 0; edge < 2; edge++) {
    DVector3 t;
    // The offset is turned into the road's frame, so its x runs with the cross-section and not
    // with the world's axes.
    m.TransformVector(offset, t);
    offset.x = -offset.x; // the right edge mirrors the left
    // The skips come after the mirroring on purpose: for a right-only decorator the first pass
    // places nothing, but it still has to flip x for the second.
    if (d.side == SplineDecorator::NEITHER) continue;
    if ((edge == 0 && d.side == SplineDecorator::RIGHT) ||
        (edge == 1 && d.side == SplineDecorator::LEFT))
      continue;
    // Both edges and all lines reuse one key, so the object must be added straight after its keys
    // are written, before the next placement overwrites them.
    WritePlacement(scratch, key, d, (edge == 0 ? line.cp0 : line.cp1) + t, q);
    AddMovableNode(track, key.c_str(), scratch);
  }
}

} // namespace

std::vector<SplineDecorator> LoadSplineDecorators(QInfo *settings) {
  std::vector<SplineDecorator> decorators;
  // With the enable key off the list is empty, and a later save then leaves the stored decorators
  // as they are.
  if (!settings || !settings->GetBool(DECORATE_ENABLE, false)) return decorators;
  // The first missing index ends the list: with model0, model1 and model3 stored, two decorators
  // are loaded.
  for (int i = 0; settings->PathExists(DecoratorPrefix(i).c_str()); i++) {
    const std::string p = DecoratorPrefix(i);
    SplineDecorator d;
    // A disabled decorator is loaded too, which keeps vector positions equal to the stored
    // indices.
    if (settings->GetBool((p + ".enable").c_str(), false)) d.flags |= SplineDecorator::ENABLED;
    settings->GetFloats((p + ".pos_offset").c_str(), 3, d.pos_offset);
    settings->GetFloats((p + ".rot_offset").c_str(), 3, d.rot_offset);
    settings->GetString((p + ".model").c_str(), d.model, "");
    d.side = settings->GetInt((p + ".side").c_str(), 0);
    decorators.push_back(d);
  }
  return decorators;
}

// Writes by vector position and removes nothing, so trees beyond the end of the vector stay in the
// settings.
void SaveSplineDecorators(QInfo *settings, const std::vector<SplineDecorator> &decorators) {
  if (!settings) return;
  for (size_t i = 0; i < decorators.size(); i++) {
    const std::string p = DecoratorPrefix(int(i));
    const SplineDecorator &d = decorators[i];
    settings->SetInt((p + ".enable").c_str(), (d.flags & SplineDecorator::ENABLED) ? 1 : 0);
    settings->SetFloats((p + ".pos_offset").c_str(), 3, d.pos_offset);
    settings->SetFloats((p + ".rot_offset").c_str(), 3, d.rot_offset);
    settings->SetString((p + ".model").c_str(), d.model);
    settings->SetInt((p + ".side").c_str(), d.side);
  }
}

qstring DecoratorCaption(const SplineDecorator &d) {
  const std::string path = d.model.GetCString();
  const size_t dot = path.rfind('.');
  // "props/post.x" gives "props/post"; the folder stays in the caption.
  return qstring(dot == std::string::npos ? "" : path.substr(0, dot).c_str());
}

void PlaceSplineDecorations(RTrackVRML *track, const RSplineRep &preview,
                            const std::vector<SplineDecorator> &decorators, QInfo *scratch) {
  for (const SplineDecorator &d : decorators) {
    if (!(d.flags & SplineDecorator::ENABLED)) continue;
    const std::string file = std::string(track->GetTrackDir()) + "/" + d.model.GetCString();
    // Checked once per decorator, before any of its keys or objects are made.
    if (!QFileExists(file.c_str())) {
      qwarn("ApplySplinePreview() Model %s does not exist in track folder.", d.model.GetCString());
      continue;
    }
    qstring name = d.model;
    name.CutPath();
    // The folder and extension are cut, so "props/post.x" is keyed "objects.post"; two models with
    // the same bare name share that key.
    name.CutExtension();
    const std::string key = std::string("objects.") + name.GetCString();
    for (int k = 1; k < preview.GetLineCount(); k++)
      DecorateLine(track, *preview.GetLine(k), d, key, scratch);
  }
}

// The page keeps the pointer without owning it, so the decorator must outlive the page and must
// not move in memory. The widgets come later, from Build.
SplineDecoratorGui::SplineDecoratorGui(int index, QWindow *parent, const QRect *rect,
                                       SplineDecorator *decorator)
    : QWindow(parent, rect->x, rect->y, rect->width, rect->height), index_(index),
      decorator_(decorator) {
  Create();
}

SplineDecoratorGui::~SplineDecoratorGui() {
  // The widgets start as null, so a page that was never built can be deleted too.
  delete enable;
  delete left;
  delete right;
  delete positionLabel_;
  delete rotationLabel_;
  for (int i = 0; i < 3; i++) {
    delete position[i];
    delete rotation[i];
  }
}

void SplineDecoratorGui::Build() {
  // The widgets take their first values from the decorator; afterwards data flows the other way,
  // through Event.
  const SplineDecorator &d = *decorator_;
  QRect r{5, 5, 80, 20};
  enable = new QCheck(this, &r, "Enable");
  enable->SetState((d.flags & SplineDecorator::ENABLED) ? 1 : 0);
  r.x = 90;
  left = new QCheck(this, &r, "Left");
  left->SetState(d.side == SplineDecorator::BOTH || d.side == SplineDecorator::LEFT);
  r.x = 175;
  right = new QCheck(this, &r, "Right");
  right->SetState(d.side == SplineDecorator::BOTH || d.side == SplineDecorator::RIGHT);
  r = QRect{5, 35, 200, 20};
  positionLabel_ = new QLabel(this, &r, "Position offset");
  r.y = 85;
  rotationLabel_ = new QLabel(this, &r, "Rotation offset");
  for (int i = 0; i < 3; i++) {
    // Columns start at x 5, 95 and 185. Positions may go 10 either way, rotations 200.
    position[i] = OffsetSpinner(this, 5 + i * 90, 58, 10, d.pos_offset[i]);
    rotation[i] = OffsetSpinner(this, 5 + i * 90, 108, 200, d.rot_offset[i]);
  }
}

// Hides the page and then each widget by its own call; the null tests allow this before Build has
// run.
void SplineDecoratorGui::Hide() {
  QWindow::Hide();
  for (QWindow *w :
       {static_cast<QWindow *>(enable), static_cast<QWindow *>(left), static_cast<QWindow *>(right),
        static_cast<QWindow *>(positionLabel_), static_cast<QWindow *>(rotationLabel_)})
    if (w) w->Hide();
  for (int i = 0; i < 3; i++) {
    if (position[i]) position[i]->Hide();
    if (rotation[i]) rotation[i]->Hide();
  }
}

void SplineDecoratorGui::Show() {
  // Calling Show on each page is enough to switch pages: the one whose index matches appears and
  // the others hide themselves.
  if (index_ != current) {
    Hide();
    return;
  }
  QWindow::Show();
  for (QWindow *w :
       {static_cast<QWindow *>(enable), static_cast<QWindow *>(left), static_cast<QWindow *>(right),
        static_cast<QWindow *>(positionLabel_), static_cast<QWindow *>(rotationLabel_)})
    if (w) w->Show();
  for (int i = 0; i < 3; i++) {
    if (position[i]) position[i]->Show();
    if (rotation[i]) rotation[i]->Show();
  }
}

bool SplineDecoratorGui::Event(QEvent *e) {
  if (e->type != QEVENT_CLICK) return QWindow::Event(e);
  SplineDecorator &d = *decorator_;
  if (e->target == left || e->target == right) {
    // Either box recomputes the side from both, since one value holds the two edges.
    d.side = SideOf(left->GetState() != 0, right->GetState() != 0);
    return true;
  }
  if (e->target == enable) {
    // Just the enabled bit changes; other flag bits are kept.
    d.flags = enable->GetState() ? (d.flags | SplineDecorator::ENABLED)
                                 : (d.flags & ~SplineDecorator::ENABLED);
    return true;
  }
  // A click on a spinner copies its current value into the matching component of the decorator.
  for (int i = 0; i < 3; i++) {
    if (e->target == position[i]) {
      d.pos_offset[i] = float(position[i]->GetValue(0));
      return true;
    }
    if (e->target == rotation[i]) {
      d.rot_offset[i] = float(rotation[i]->GetValue(0));
      return true;
    }
  }
  return QWindow::Event(e);
}
