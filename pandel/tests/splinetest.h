// What the road-spline tests share: generated road meshes (a ring, a strip
// of quads with gaps), the editor's track swapped for one made of them,
// and key presses through the event procedure.
#pragma once

#include "editortest.h"

#include "editormodes.h"
#include "splinemode.h"

#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "platform/window/ptestscript.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"

#include <cmath>
#include <memory>
#include <vector>

namespace stest {

// A model of one geometry part: the vertices, and quads between
// consecutive left/right pairs (vertex 2i left, 2i + 1 right), closing
// back to the first pair when asked.
inline std::unique_ptr<DGeode> PairMesh(const std::vector<DVector3> &vertices, bool closed) {
  auto model = std::make_unique<DGeode>("road");
  DGeob *g = new DGeob(model.get());
  for (const DVector3 &v : vertices) g->positions.insert(g->positions.end(), {v.x, v.y, v.z});
  g->vertices = int(vertices.size());
  const int pairs = int(vertices.size() / 2);
  for (int i = 0; i + 1 < pairs || (closed && i < pairs); i++) {
    const int j = (i + 1) % pairs;
    const uint16_t l0 = uint16_t(2 * i), r0 = uint16_t(2 * i + 1), l1 = uint16_t(2 * j),
                   r1 = uint16_t(2 * j + 1);
    g->indices.insert(g->indices.end(), {l0, r0, l1, l1, r0, r1});
  }
  model->AddGeob(g);
  return model;
}

// A ring road of n pairs, inner edge (left) at radius 20, outer at 27,
// running the way the search steps (clockwise seen from above).
inline std::vector<DVector3> RingPairs(int n) {
  std::vector<DVector3> v;
  for (int k = 0; k < n; k++) {
    const double a = -2 * M_PI * k / n;
    v.emplace_back(float(20 * std::cos(a)), 0.0f, float(20 * std::sin(a)));
    v.emplace_back(float(27 * std::cos(a)), 0.0f, float(27 * std::sin(a)));
  }
  return v;
}

// A straight strip along -z, 7 m wide (left edge x 0), one pair at each z.
inline std::vector<DVector3> StripPairs(const std::vector<float> &zs) {
  std::vector<DVector3> v;
  for (float z : zs) {
    v.emplace_back(0.0f, 0.0f, z);
    v.emplace_back(7.0f, 0.0f, z);
  }
  return v;
}

// The editor's track swapped for one made of generated models while a
// test runs, the loaded one put back after it.
class SwappedTrack {
public:
  SwappedTrack() : saved_(editor.track) { editor.track = &track_; }
  ~SwappedTrack() { editor.track = saved_; }
  SwappedTrack(const SwappedTrack &) = delete;
  SwappedTrack &operator=(const SwappedTrack &) = delete;

  void Add(std::unique_ptr<DGeode> model) {
    models_.push_back(std::move(model));
    RTrackNode node;
    node.model = models_.back().get();
    track_.AddNodes(node);
  }
  RSplineRep *Rep() { return track_.GetSplineRep(); }
  RTrackVRML *Track() { return &track_; }

private:
  RTrackVRML *saved_;
  std::vector<std::unique_ptr<DGeode>> models_; // outlive the track's nodes
  RTrackVRML track_;
};

inline void SendKey(int key) {
  QEvent e;
  e.type = QEVENT_KEY_PRESS;
  e.key = key;
  e.target = app->GetShell();
  eventFunc(&e);
  e.type = QEVENT_KEY_RELEASE;
  eventFunc(&e);
}

inline void Click(QWindow *widget) {
  QEvent e;
  e.type = QEVENT_CLICK;
  e.target = widget;
  eventFunc(&e);
}

// Lines of the given left points (x), each 7 m wide, for order tests.
inline void FillLines(RSplineRep *rep, int n) {
  rep->Free();
  for (int i = 0; i < n; i++) {
    RSplineLine l;
    l.cp0 = DVector3(float(i), 0, 0);
    l.cp1 = DVector3(float(i), 0, 7);
    rep->AddLine(l);
  }
  rep->BuildTriangles();
}

inline std::vector<int> LeftXs(const RSplineRep *rep) {
  std::vector<int> xs;
  for (int i = 0; i < rep->GetLineCount(); i++) xs.push_back(int(rep->GetLine(i)->cp0.x));
  return xs;
}

} // namespace stest
