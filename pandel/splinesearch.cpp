// Stepping the pick line along the road: both ends move to the nearest
// vertex of the track's models that lies ahead and roughly square to the
// cross-section, so a road mesh with its edge vertices in left/right pairs
// gives one cross-section per pair. One step (N), one step a frame until a
// stop rule fires (Shift+A), or the whole road under a progress dialog
// (Alt+A).
#include "splinemode.h"

#include "editorstate.h"

#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qprogressdialog.h"
#include "vendax/app/qtextdialog.h"

#include "platform/gl/pgl.h"

#include <algorithm>
#include <string>

namespace {

constexpr float SEARCH_FAR = 1e10f;           // squared distance: nothing found yet
constexpr float SEARCH_SAME_POINT = 0.00001f; // squared: the origin itself
constexpr float SEARCH_AHEAD = 0.00001f;
constexpr float SEARCH_MAX_ANGLE_COS = 0.5f; // 60..120 degrees from the way back
constexpr float SEARCH_MAX_JUMP_SQ = 400;    // 20 m from the last line
constexpr int SEARCH_PROGRESS_STEPS = 50;

DVector3 Vertex(const DGeobData *g, int i) {
  const float *p = &g->positions[size_t(i) * 3];
  return DVector3(p[0], p[1], p[2]);
}

// The vertices a triangle list can address: indices of a damaged file may
// point past the array.
int AddressableVertices(const DGeobData *g) {
  return std::min(g->GetVertexCount(), int(g->positions.size() / 3));
}

} // namespace

bool FindNextEdgeVertex(const RTrackVRML *track, const DVector3 &p, const DVector3 &t,
                        DVector3 *out) {
  if (!track) return false;
  const DVector3 d = t - p;
  const DVector3 ahead(d.z, 0, -d.x);
  DVector3 back = p - t;
  back.Normalize();
  float best = SEARCH_FAR;
  bool found = false;
  for (int n = 0; n < track->GetNodeCount(); n++) {
    const DGeode *model = track->GetNodeModel(n);
    if (!model) continue;
    for (int gi = 0; gi < model->GetGeobCount(); gi++) {
      const DGeobData *g = model->GetGeob(gi);
      if (!g || g->positions.empty()) continue;
      const int vertices = AddressableVertices(g);
      const int refs = g->GetIndexCount() / 3 * 3;
      for (int k = 0; k < refs; k++) {
        const int i = g->indices[size_t(k)];
        if (i >= vertices) continue;
        const DVector3 v = Vertex(g, i);
        DVector3 e = v - p;
        const float q = e.LengthSquared();
        if (!(q < best && q > SEARCH_SAME_POINT)) continue;
        if (e.Dot(ahead) < SEARCH_AHEAD) continue;
        e.Normalize();
        const float c = e.Dot(back);
        if (c < -SEARCH_MAX_ANGLE_COS || c > SEARCH_MAX_ANGLE_COS) continue;
        best = q;
        *out = v;
        found = true;
      }
    }
  }
  return found;
}

int FindVertexIndex(const DGeobData *geob, const DVector3 &p) {
  if (!geob || geob->positions.empty()) return -1;
  const int vertices = AddressableVertices(geob);
  for (int k = 0; k < geob->GetIndexCount(); k++) {
    const int i = geob->indices[size_t(k)];
    if (i < vertices && Vertex(geob, i) == p) return i;
  }
  return -1;
}

bool FindStartVertex(const RTrackVRML *track, const DVector3 &p, const DGeobData **geob,
                     int *index) {
  if (!track) return false;
  for (int n = 0; n < track->GetNodeCount(); n++) {
    const DGeode *model = track->GetNodeModel(n);
    if (!model || model->GetGeobCount() < 1) continue;
    *geob = model->GetGeob(0);
    *index = FindVertexIndex(*geob, p);
    return *index >= 0;
  }
  return false;
}

bool SplinesMode::FindNextCrossSection(bool withChecks) {
  DVector3 &a = editor_.pickStart, &b = editor_.pickEnd;
  const RTrackVRML *track = editor_.track;
  // A point with nothing ahead stays where it is.
  DVector3 nextA = a, nextB = b;
  const bool foundA = FindNextEdgeVertex(track, a, b, &nextA);
  const bool foundB = FindNextEdgeVertex(track, b, b + (b - a), &nextB);
  a = nextA;
  b = nextB;
  if (!withChecks) return true;
  // A point that no longer moves would add the same line until cancelled.
  if (!foundA || !foundB) return false;
  RSplineRep *rep = editor_.track->GetSplineRep();
  if (rep->GetLineCount() == 0) return true;
  const RSplineLine *first = rep->GetLine(0);
  if (a == first->cp0 || a == first->cp1) return false; // closed
  const RSplineLine *last = rep->GetLine(rep->GetLineCount() - 1);
  return (a - last->cp0).LengthSquared() <= SEARCH_MAX_JUMP_SQ;
}

// The line at the end of a search: none when the points stood still, as
// it would only repeat the last one.
void SplinesMode::AddFinalSplineLine() {
  RSplineRep *rep = editor_.track ? editor_.track->GetSplineRep() : nullptr;
  if (!rep) return;
  const int n = rep->GetLineCount();
  if (n > 0 && rep->GetLine(n - 1)->cp0 == editor_.pickStart &&
      rep->GetLine(n - 1)->cp1 == editor_.pickEnd)
    return;
  AddSplineLine();
}

bool SplinesMode::IsSplineSemiAutoOn() { return semiAuto_; }

void SplinesMode::StartSplineSemiAuto() {
  if (!editor_.track) return;
  AddSplineLine();
  FindNextCrossSection(true);
  semiAuto_ = true;
}

void SplinesMode::StopSplineSemiAuto() { semiAuto_ = false; }

void SplinesMode::SplineSemiAutoStep() {
  if (!semiAuto_) return;
  if (!editor_.track) {
    semiAuto_ = false;
    return;
  }
  AddSplineLine();
  if (FindNextCrossSection(true)) return;
  semiAuto_ = false;
  AddFinalSplineLine();
  QTextDlg("Semi-Auto - Spline", "Semi-Auto splinesearch ended", QTextDialog::NO_CANCEL);
}

void SplinesMode::SplineFullAuto() {
  if (!editor_.track || fullAuto_) return;
  AddSplineLine();
  RSplineRep *rep = editor_.track->GetSplineRep();
  const DGeobData *geob = nullptr;
  int index = -1;
  if (rep->GetTriangleCount() < 1 ||
      !FindStartVertex(editor_.track, rep->GetTriangles()[0], &geob, &index))
    return;
  const int total = geob->GetIndexCount() / 6;
  // A small model would give a step of 0: refresh on every line then.
  const int step = std::max(total / SEARCH_PROGRESS_STEPS, 1);
  QRect r{100, 100, 400, 150};
  QProgressDialog *progress =
      new QProgressDialog(app->GetShell(), &r, "Splines", "Calculating Splines", 0);
  fullAuto_ = true;
  progress->Create();
  while (FindNextCrossSection(true)) {
    const int triangles = rep->GetTriangleCount();
    if (triangles % step == 0) {
      progress->SetProgress(triangles, total);
      progress->SetProgressText(
          (std::to_string(triangles) + " / " + std::to_string(total)).c_str());
      if (!progress->Poll()) {
        QTextDlg("Full-Auto - Spline", "Full-Auto splinesearch ended", QTextDialog::NO_CANCEL);
        break;
      }
      glFlush();
    }
    AddSplineLine();
  }
  AddFinalSplineLine();
  delete progress;
  fullAuto_ = false;
}
