// Picking: a mouse position turned into a point on the track's models. The
// position is unprojected into a ray from the view; the ray is tested
// against each visible node's bounding sphere and then the triangles of its
// model; the nearest hit in front of the eye wins. While snapping (the
// snap-to-vertex flag, or the keyframe-camera mode) the hit moves to the
// nearest corner of its triangle and names the spline cross-section that
// has that corner.
//
// The modes that place things on the track call PickRay (no side effects)
// or PickFromScreen (the mouse's pick, with the editor's selections).
#pragma once

#include "kzm/math/dvector3.h"

class DGeode;
class RTrack;
class RTrackVRML;

struct EditorPickHit {
  bool hit = false;
  DVector3 point;        // on the triangle, or its corner when snapped
  float t = 0;           // the distance along the ray to the triangle
  int node = -1;         // the track node hit
  int crossSection = -1; // snapped: the first cross-section with that corner
};

// The Moller-Trumbore test, from either side; t may be negative (behind
// the origin).
bool RayTriangleIntersect(const DVector3 &origin, const DVector3 &direction, const DVector3 &v0,
                          const DVector3 &v1, const DVector3 &v2, float *t, float *u, float *v);
// A ray with a unit direction against a sphere; entry (when asked) is where
// the ray enters it, or leaves it when the origin is inside.
bool RaySphere(const DVector3 &origin, const DVector3 &direction, const DVector3 &centre,
               float radius, DVector3 *entry);
// The nearest triangle of the model in front of the origin. With snap the
// hit is the nearest corner of that triangle.
bool PickModel(const DVector3 &direction, DVector3 *hit, const DVector3 &origin,
               const DGeode *model, float *t, bool snap = false);
// The nearest hit on the track's visible nodes (flag bit 0 set: skipped);
// on a tie the node tested first. A snapped hit names its cross-section.
EditorPickHit PickRay(const RTrackVRML *track, const DVector3 &origin, const DVector3 &direction,
                      bool snap);
// The first cross-section of the track's spline with a corner exactly at p;
// -1 when none.
int FindCrossSection(RTrack *track, const DVector3 &p);

// Window x, y (pixels, y from the bottom) and depth z 0..1 to the world,
// through the matrices the scene last rendered with; (0, 0, 0) and a
// warning when that can't be done.
void Unproject(const DVector3 &window, DVector3 *world);
void Project(const DVector3 &world, DVector3 *window);

// The mouse's pick at window x, y (y from the bottom) from the eye: out is
// written only on a hit. Snaps in the keyframe-camera mode or while the
// snap flag is set (the selected cross-section follows); in the model
// properties mode the node hit joins its selection.
EditorPickHit PickFromScreen(int x, int y, const DVector3 &eye, DVector3 *out);
// The point dropped onto the track below it: its y becomes the hit's.
bool DropOntoTrack(DVector3 *point);
