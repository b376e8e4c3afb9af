// The surface query: what lies under a wheel, from the surface lookup tree
// of the track's model and spline triangles. Runs for every wheel on every
// step: it allocates nothing and keeps its state on the caller's stack.
#include "engine/car/rsurfaceinfo.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/math/aabbtree.h"
#include "kzm/math/geometry.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"

#include <algorithm>

namespace {

constexpr float QUERY_MARGIN = 0.001f;
// m: a wheel's ray moves a few centimetres a step; the leaves around it
// are collected again after some steps, not every step.
constexpr float NEAR_LEAVES_MARGIN = 0.5f;

DVector3 Normal(const DVector3 &a, const DVector3 &b, const DVector3 &c) {
  DVector3 n;
  n.Cross(b - a, c - a);
  n.Normalize();
  return n;
}

// One walk of the tree: the ray, the answer and what has answered so far.
class SurfaceWalk {
public:
  SurfaceWalk(const RSplineRep &splines, RSurfaceType *defaultSurface, const DVector3 &origin,
              const DVector3 &direction, RSurfaceInfo *info)
      : splines_(splines), defaultSurface_(defaultSurface), o_(origin), d_(direction), r_(info) {}

  // False ends the walk: both kinds of triangle have answered.
  bool Visit(AABBPoly *poly) {
    const RSurfacePayload *payload = static_cast<const RSurfacePayload *>(poly->userData);
    if (payload->splineTriangle >= 0) Fetch(payload->splineTriangle / 2);
    float t, u, v;
    if (!IntersectRayTriangle(o_, d_, *poly->v[0], *poly->v[1], *poly->v[2], &t, &u, &v))
      return true;
    if (payload->splineTriangle < 0) return ModelHit(poly, payload, t);
    return SplineHit(poly, payload->splineTriangle, t, u, v);
  }

private:
  // A hit on a spline triangle reads its segment's two lines and edge
  // curves: asked for while the ray is still being tested.
  void Fetch(int32_t k) {
    if (k == fetched_ || k >= splines_.GetLineCount()) return;
    fetched_ = k;
    __builtin_prefetch(splines_.GetLine(k));
    __builtin_prefetch(splines_.GetLine(k) + 1);
    splines_.PrefetchEdges(k);
  }

  bool ModelHit(AABBPoly *poly, const RSurfacePayload *payload, float t) {
    r_->flags |= RSurfaceInfo::POSITION_SET;
    modelHit_ = true;
    r_->material = payload->material;
    r_->surface = payload->material ? payload->material->surface : defaultSurface_;
    if (splines_.UsesMeshHits() || !splineHit_) {
      r_->position = o_ + d_ * t;
      r_->normal = Normal(*poly->v[0], *poly->v[1], *poly->v[2]);
    }
    r_->modelLeaf = poly;
    return !splineHit_;
  }

  // The edges of the spline surface at (u across, v along) of line k's
  // segment: the point between them, the across and along vectors.
  void EvaluateEdges(const RSplineLine &line, int32_t k, float u, float v, DVector3 *position) {
    const float g = line.distance + v * line.segment;
    float value[RSplineRep::EDGE_SPLINES], d1[RSplineRep::EDGE_SPLINES];
    splines_.EvaluateEdges(k, g, value, d1);
    const DVector3 left(value[RSplineRep::LEFT_X], value[RSplineRep::LEFT_Y],
                        value[RSplineRep::LEFT_Z]);
    const DVector3 right(value[RSplineRep::RIGHT_X], value[RSplineRep::RIGHT_Y],
                         value[RSplineRep::RIGHT_Z]);
    across_ = right - left;
    along_.Set(d1[RSplineRep::LEFT_X], d1[RSplineRep::LEFT_Y], d1[RSplineRep::LEFT_Z]);
    if (!splines_.UsesMeshHits()) *position = left + across_ * u;
  }

  bool SplineHit(AABBPoly *poly, int32_t i, float t, float u, float v) {
    r_->triangleIndex = i;
    r_->flags |= RSurfaceInfo::SPLINE_HIT;
    splineHit_ = true;
    const int32_t k = i / 2, lines = splines_.GetLineCount();
    const RSplineLine &line = *splines_.GetLine(k),
                      &next = *splines_.GetLine(k + 1 < lines ? k + 1 : 0);
    const DVector3 hit = o_ + d_ * t;
    float qu, qv;
    if (kzmQuadParamsXZ(hit, line.cp0, line.cp1, next.cp0, next.cp1, qu, qv)) {
      u = qu;
      v = qv;
    } else if (i & 1) {
      u = 1 - u;
      v = 1 - v;
    }
    EvaluateEdges(line, k, u, v, &r_->position);
    if (!splines_.UsesMeshHits()) {
      const DVector3 f = r_->position - (o_ + d_ * 0.5f);
      const float acrossSq = across_.LengthSquared(), alongSq = along_.LengthSquared();
      if (acrossSq >= 0.00001f && alongSq >= 0.00001f) {
        u -= across_.Dot(f) / acrossSq;
        v -= along_.Dot(f) / alongSq;
        EvaluateEdges(line, k, u, v, &r_->position);
      }
      r_->normal.Cross(across_, along_);
      r_->normal.Normalize();
    }
    r_->across = across_;
    r_->along = along_;
    r_->flags |= RSurfaceInfo::POSITION_SET;
    r_->t = t;
    r_->u = u;
    r_->v = v;
    r_->longGrip = (1 - v) * line.long_grip + v * next.long_grip;
    if (line.elevation > 0) {
      const float w = (u - 0.5f) * 2;
      r_->position.y -= w * w * line.elevation;
    }
    r_->splineLeaf = poly;
    return !modelHit_;
  }

  const RSplineRep &splines_;
  RSurfaceType *defaultSurface_;
  const DVector3 &o_, &d_;
  RSurfaceInfo *r_;
  DVector3 across_, along_;
  bool modelHit_ = false, splineHit_ = false;
  int32_t fetched_ = -1; // the segment last asked for
};

} // namespace

void RTrackVRML::GetSurfaceInfo(const DVector3 &p, const DVector3 &d, RSurfaceInfo *r) {
  RSurfaceType *defaultSurface = surfaceTypeCount_ > 0 ? surfaceTypes_[0] : nullptr;
  // Nothing of the last query may pass for this one's answer.
  r->flags &= ~int32_t(RSurfaceInfo::SPLINE_HIT | RSurfaceInfo::POSITION_SET);
  r->surface = nullptr;
  r->material = nullptr;
  r->position = p + d;
  if (surfaceTree_ && useSurfaceTree_) {
    // The tree wants strict overlap: a straight-down ray's box has no width,
    // and one exactly above a row of corners would touch its triangles'
    // boxes without overlapping any. A millimetre of margin finds them.
    const DVector3 end = p + d;
    const float m = QUERY_MARGIN;
    const DBox box(
        DVector3(std::min(p.x, end.x) - m, std::min(p.y, end.y) - m, std::min(p.z, end.z) - m),
        DVector3(std::max(p.x, end.x) + m, std::max(p.y, end.y) + m, std::max(p.z, end.z) + m));
    SurfaceWalk walk(splineRep_, defaultSurface, p, d, r);
    const auto visit = [&walk](AABBPoly *poly) { return walk.Visit(poly); };
    if (r->startNode)
      surfaceTree_->Query(box, visit, r->startNode);
    else
      surfaceTree_->QueryNear(box, visit, r->nearLeaves, NEAR_LEAVES_MARGIN);
  }
  if (!r->surface) {
    r->contact = 1;
    r->surface = defaultSurface;
  }
}

bool RTrackVRML::IntersectModel(const DVector3 &origin, const DVector3 &direction, DGeode *model,
                                RSurfaceInfo *info, DVector3 *point) {
  for (int32_t g = 0; g < model->GetGeobCount(); g++) {
    const DGeob *geob = model->GetGeob(g);
    const DVector3 *corners = reinterpret_cast<const DVector3 *>(geob->positions.data());
    const int32_t n = geob->GetIndexCount() / 3;
    for (int32_t k = 0; k < n; k++) {
      const uint16_t *idx = &geob->indices[size_t(3 * k)];
      float t, u, v;
      if (!IntersectRayTriangle(origin, direction, corners[idx[0]], corners[idx[1]],
                                corners[idx[2]], &t, &u, &v) ||
          t < 0 || t > 9999)
        continue;
      *point = origin + direction * t;
      info->triangleIndex = k;
      info->partIndex = g;
      info->u = u;
      info->v = v;
      info->material = RTrackVRML::GeobMaterial(geob);
      info->surface = info->material ? info->material->surface : nullptr;
      return true;
    }
  }
  return false;
}
