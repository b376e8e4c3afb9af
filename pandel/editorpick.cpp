/*
 * Finds the track point under a window position or below a world point. PickFromScreen turns the
 * window position into a ray from the eye, DropOntoTrack casts rays straight down, and both use
 * PickRay, which tests each visible node's sphere before the triangles of its model and keeps the
 * nearest hit. A hit is then passed on through the editor state and the current mode's object.
 * Directions must have unit length, because the ray parameter is used as a distance.
 */
#include "editorpick.h"

#include "editorstate.h"
#include "editormodes.h"
#include "modes.h"
#include "placemodes.h"

#include "kzm/camera/dcamera.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/dof/dgeobdata.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "vendax/core/log.h"

#include "platform/gl/pgl.h"

#include <cmath>

namespace {

// Start value of the search for the nearest hit, and thereby its limit: a triangle at this
// distance or beyond is not found.
constexpr float NO_HIT = 999999.0f;
constexpr int DROP_CASTS = 100;

// Three floats per vertex; the index is not checked here, so PickModel compares it with the vertex
// count first.
DVector3 Corner(const DGeobData *g, int index) {
  const float *p = &g->positions[size_t(index) * 3];
  return DVector3(p[0], p[1], p[2]);
}

// The corner nearest to p; on equal distances the earlier one.
DVector3 NearestCorner(const DVector3 &p, const DVector3 &a, const DVector3 &b, const DVector3 &c) {
  DVector3 best = a;
  // Squared lengths order the same way as lengths and need no square root.
  float d = (a - p).LengthSquared();
  if ((b - p).LengthSquared() < d) best = b, d = (b - p).LengthSquared();
  if ((c - p).LengthSquared() < d) best = c;
  return best;
}

// The scene's rendering fills the output: its viewport, y from the bottom.
void OutputViewport(GLint viewport[4]) {
  viewport[0] = 0, viewport[1] = 0;
  viewport[2] = editor.outputWidth, viewport[3] = editor.outputHeight;
}

// The editor camera's projection x view as the scene last drew through it
// (the scene's own last matrices may be a shadow's or a mirror's); the
// identity before it drew.
void SceneMatrices(GLdouble modelView[16], GLdouble projection[16]) {
  DMatrix4 viewProjection;
  viewProjection.SetIdentity();
  if (const DCamera *camera = editor.camera)
    viewProjection.SetProduct(camera->projection, camera->view);
  // The whole product goes into the projection and the model-view stays the identity; GLU
  // multiplies the two, so the result is the same. Entries 0, 5, 10 and 15 are the diagonal.
  for (int i = 0; i < 16; i++) {
    modelView[i] = i % 5 == 0 ? 1 : 0;
    projection[i] = viewProjection.m[i];
  }
}

using GluMap = GLint (*)(GLdouble, GLdouble, GLdouble, const GLdouble *, const GLdouble *,
                         const GLint *, GLdouble *, GLdouble *, GLdouble *);

// A point between the world and the window through the view's matrices;
// false, with (0, 0, 0), when the mapping fails.
bool ThroughView(GluMap map, const DVector3 &in, DVector3 *out) {
  GLdouble modelView[16], projection[16], x, y, z;
  GLint viewport[4];
  SceneMatrices(modelView, projection);
  OutputViewport(viewport);
  if (map(in.x, in.y, in.z, modelView, projection, viewport, &x, &y, &z) != GL_TRUE) {
    out->Set(0, 0, 0);
    return false;
  }
  out->Set(float(x), float(y), float(z));
  return true;
}

} // namespace

bool RayTriangleIntersect(const DVector3 &origin, const DVector3 &direction, const DVector3 &v0,
                          const DVector3 &v1, const DVector3 &v2, float *t, float *u, float *v) {
  const DVector3 e1 = v1 - v0, e2 = v2 - v0;
  DVector3 p;
  p.Cross(direction, e2);
  const float det = e1.Dot(p);
  // Near zero the ray runs along the triangle's plane or the triangle has no area; the division
  // below would blow up.
  if (det > -0.00001f && det < 0.00001f) return false;
  const float inv = 1.0f / det;
  const DVector3 s = origin - v0;
  const float uu = s.Dot(p) * inv;
  if (uu < 0 || uu > 1) return false;
  DVector3 q;
  q.Cross(s, e1);
  const float vv = direction.Dot(q) * inv;
  if (vv < 0 || uu + vv > 1) return false;
  *t = e2.Dot(q) * inv;
  *u = uu;
  *v = vv;
  return true;
}

// tca is the distance along the ray to the point nearest the centre, which needs a unit direction.
// With radius 2 and a ray from the origin along x, centre (5,0,0) gives 5 - 2 = 3. From inside a
// sphere the far side is taken: centre (1,0,0) gives 1 + 2 = 3.
bool RaySphere(const DVector3 &origin, const DVector3 &direction, const DVector3 &centre,
               float radius, DVector3 *entry) {
  const DVector3 l = centre - origin;
  const float tca = l.Dot(direction);
  const float d2 = l.LengthSquared(), r2 = radius * radius;
  // The centre lies behind an origin that is outside the sphere, so the ray leads away from it.
  if (tca < 0 && d2 > r2) return false;
  const float m2 = d2 - tca * tca;
  if (m2 > r2) return false;
  if (entry) {
    const float thc = std::sqrt(r2 - m2);
    const float t = d2 > r2 ? tca - thc : tca + thc;
    *entry = origin + direction * t;
  }
  return true;
}

// Writes t and hit only when it returns true. On equal distances the earlier triangle stays.
bool PickModel(const DVector3 &direction, DVector3 *hit, const DVector3 &origin,
               const DGeode *model, float *t, bool snap) {
  if (!model) return false;
  float best = NO_HIT;
  bool found = false;
  for (int gi = 0; gi < model->GetGeobCount(); gi++) {
    const DGeobData *g = model->GetGeob(gi);
    if (!g || g->GetVertexCount() <= 0) continue;
    // Indices of a damaged file may point past the vertices it has.
    const int vertices = std::min(g->GetVertexCount(), int(g->positions.size() / 3));
    const int n = g->GetIndexCount() / 3;
    for (int k = 0; k < n; k++) {
      const int i0 = g->indices[size_t(k) * 3], i1 = g->indices[size_t(k) * 3 + 1],
                i2 = g->indices[size_t(k) * 3 + 2];
      if (i0 >= vertices || i1 >= vertices || i2 >= vertices) continue;
      const DVector3 a = Corner(g, i0), b = Corner(g, i1), c = Corner(g, i2);
      float s, u, v;
      // A triangle behind the eye never hides one in front of it.
      if (!RayTriangleIntersect(origin, direction, a, b, c, &s, &u, &v) || s <= 0 || s >= best)
        continue;
      best = s;
      *t = s;
      *hit = origin + direction * s;
      // Only the point moves to the corner; t keeps the distance to the surface, so PickRay still
      // compares nodes by what the ray really met.
      if (snap) *hit = NearestCorner(*hit, a, b, c);
      found = true;
    }
  }
  return found;
}

// Compares exactly, without tolerance, which suits snapped points because NearestCorner returns a
// vertex unchanged. The first line with such an end wins; -1 means none.
int FindCrossSection(RTrack *track, const DVector3 &p) {
  if (!track) return -1;
  const RSplineRep *splines = track->GetSplineRep();
  for (int i = 0; i < splines->GetLineCount(); i++) {
    const RSplineLine *line = splines->GetLine(i);
    if (line->cp0 == p || line->cp1 == p) return i;
  }
  return -1;
}

EditorPickHit PickRay(const RTrackVRML *track, const DVector3 &origin, const DVector3 &direction,
                      bool snap) {
  EditorPickHit best;
  if (!track) return best;
  best.t = NO_HIT;
  for (int i = 0; i < track->GetNodeCount(); i++) {
    const RTrackNode *node = track->GetNode(i);
    if (node->flags & 1) continue; // hidden
    DVector3 entry, hit;
    float t;
    if (!RaySphere(origin, direction, node->centre, node->radius, &entry)) continue;
    // t is read only after PickModel succeeded, as it is unset otherwise. On a tie the earlier
    // node stays.
    if (!PickModel(direction, &hit, origin, node->model, &t, snap) || t >= best.t) continue;
    best.hit = true;
    best.t = t;
    best.point = hit;
    best.node = i;
  }
  // Keeps the search's start value from reaching callers as a distance.
  if (!best.hit) best.t = 0;
  if (best.hit && snap)
    best.crossSection = FindCrossSection(const_cast<RTrackVRML *>(track), best.point);
  return best;
}

void Unproject(const DVector3 &window, DVector3 *world) {
  DVector3 back;
  if (!ThroughView(gluUnProject, window, world)) {
    qwarn("Unproject failed");
    return;
  }
  if (!ThroughView(gluProject, *world, &back)) qwarn("Project failed");
}

void Project(const DVector3 &world, DVector3 *window) {
  if (!ThroughView(gluProject, world, window)) qwarn("gluProject failed");
}

EditorPickHit PickFromScreen(int x, int y, const DVector3 &eye, DVector3 *out) {
  DVector3 p;
  // The depth only has to give a point in front of the eye: each depth under the same pixel lies
  // on one ray, provided that eye is the camera's position.
  Unproject(DVector3(float(x), float(y), 0.1f), &p);
  DVector3 direction = p - eye;
  direction.Normalize();
  const bool snap = editor.snapToVertex || editor.mode == MODE_KEYFRAMES;
  const EditorPickHit hit = PickRay(editor.track, eye, direction, snap);
  // A miss leaves out and the selections as they were.
  if (!hit.hit) return hit;
  *out = hit.point;
  // Set before OnSplinePicked runs, so that the keyframes mode finds the new value; it is -1 when
  // the corner is no end of a cross-section line.
  if (snap) editor.selectedSpline = hit.crossSection;
  if (editor.mode == MODE_KEYFRAMES) editor.Keyframes().OnSplinePicked();
  if (editor.mode == MODE_MODEL_PROPERTIES) editor.ModelProps().SelectNode(hit.node);
  return hit;
}

// Also finds a surface above the point, by starting one unit higher for each cast. For a point at
// y 10 with only a road at 12.5, the casts from 11 and 12 miss and the one from 13 sets y to 12.5.
// Only y changes, and after 100 misses nothing does.
bool DropOntoTrack(DVector3 *point) {
  const DVector3 down(0, -1, 0);
  DVector3 from = *point;
  for (int cast = 0; cast < DROP_CASTS; cast++) {
    from.y += 1;
    // Snapping is off because the height is wanted at the point's own x and z, not at a corner
    // nearby.
    const EditorPickHit hit = PickRay(editor.track, from, down, false);
    if (!hit.hit) continue;
    point->y = hit.point.y;
    if (editor.mode == MODE_MODEL_PROPERTIES) editor.ModelProps().SelectNode(hit.node);
    return true;
  }
  return false;
}
