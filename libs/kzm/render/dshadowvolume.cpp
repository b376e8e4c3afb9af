/*
 * Turns a model and a light direction into flat arrays of side and cap vertices, then draws them.
 * Build sizes the arrays, sorts each object's triangles into front and back caps, and keeps a
 * running list of outline edges that extrude turns into side quads. Paint and PaintCaps compile
 * the arrays into display lists on first use and replay them later, so Build belongs before them.
 * PaintSolid and PaintWire read the arrays on each call.
 */
#include "kzm/render/dshadowvolume.h"

#include "kzm/gl/dpipe.h"
#include "kzm/math/dplane3.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"

#include <cstring>
#include <new>

DShadowVolume::~DShadowVolume() {
  if (volumeList_) glDeleteLists(volumeList_, 1);
  if (capsList_) glDeleteLists(capsList_, 1);
  volumeList_ = capsList_ = 0;
}

void DShadowVolume::AddEdge(int a, int b, const float *pa, const float *pb) {
  // Build allows one edge per index, and a triangle adds at most three, so its own calls stay
  // below this limit.
  if (edgeCount_ >= edgeCapacity_) {
    qwarn("DShadowVolume:AddEdge(%d,%d); exceed max. #edges (%d)", a, b, edgeCapacity_);
    return;
  }
  DShadowVolumeEdge &e = edges_[size_t(edgeCount_++)];
  e.a = a, e.b = b;
  memcpy(e.pa, pa, sizeof(e.pa));
  memcpy(e.pb, pb, sizeof(e.pb));
}

// Matches both directions, because neighbours with the same winding run along their shared edge in
// opposite ways. The scan is linear, so large outlines cost time.
int DShadowVolume::FindEdge(int a, int b) const {
  for (int i = 0; i < edgeCount_; i++) {
    const DShadowVolumeEdge &e = edges_[size_t(i)];
    if ((e.a == a && e.b == b) || (e.a == b && e.b == a)) return i;
  }
  return -1;
}

void DShadowVolume::RemoveEdge(int index) {
  if (index < 0 || index >= edgeCount_) return;
  // The last edge fills the gap, so order isn't kept and an index found earlier may now mean
  // another edge.
  if (index != edgeCount_ - 1) edges_[size_t(index)] = edges_[size_t(edgeCount_ - 1)];
  edgeCount_--;
}

void DShadowVolume::addQuad(const float *p0, const float *p1, const float *p2, const float *p3) {
  // Bounded by the array: 12 side vertices a triangle at most.
  if (sideUsed_ + 4 > sideCapacity_) return;
  float *o = side_.data() + 4 * size_t(sideUsed_);
  for (const float *p : {p0, p1, p2, p3}) {
    o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = 1.0f;
    o += 4;
  }
  sideUsed_ += 4;
}

void DShadowVolume::extrude(float h, const DVector3 &d) {
  qmsg("Extruding %d edges\n", edgeCount_);
  for (int i = 0; i < edgeCount_; i++) {
    const DShadowVolumeEdge &e = edges_[size_t(i)];
    float a2[3] = {e.pa[0] + h * d.x, e.pa[1] + h * d.y, e.pa[2] + h * d.z};
    float b2[3] = {e.pb[0] + h * d.x, e.pb[1] + h * d.y, e.pb[2] + h * d.z};
    // Starting at pb runs the edge against its front triangle's direction, which keeps the winding
    // of side and front cap consistent.
    addQuad(e.pb, e.pa, a2, b2);
  }
}

void DShadowVolume::Build(DGeode *model, const DVector3 &L, float h) {
  int total = 0;
  for (int i = 0; i < model->GetGeobCount(); i++) total += model->GetGeob(i)->GetIndexCount();
  int triangles = total / 3;
  const char *name = model->GetName() ? model->GetName() : "";
  qmsg("DShadowVol: geode '%s' has index[%d] = %d triangles\n", name, total, triangles);
  // Three edges of four vertices per triangle: 36 indices are 12 triangles and give room for 144.
  sideCapacity_ = 12 * triangles;
  qmsg("DShadowVol: geode '%s' gets %d extrusion vertices\n", name, sideCapacity_);
  try {
    side_.assign(4 * size_t(sideCapacity_), 0.0f);
  } catch (const std::bad_alloc &) {
    qwarn("DShadowVolume: not enough memory for %d vertices", sideCapacity_);
    // With no capacity addQuad refuses every quad.
    sideCapacity_ = 0;
    return;
  }
  sideUsed_ = 0;
  // One entry per index is enough for edges and for either cap, even if all triangles face the
  // same way, so the cap loops below need no bounds check.
  edgeCapacity_ = total;
  qmsg("Estimated #silhouette edges: %d\n", total);
  edgeCount_ = 0;
  edges_.assign(size_t(total), DShadowVolumeEdge{});
  frontCapacity_ = total;
  qmsg("Number of front capping vertices: %d\n", total);
  frontIndices_.assign(size_t(total), 0);
  frontVertices_.assign(3 * size_t(total), 0.0f);
  frontUsed_ = 0;
  backCapacity_ = total;
  qmsg("Number of back capping vertices: %d\n", total);
  backIndices_.assign(size_t(total), 0);
  backVertices_.assign(3 * size_t(total), 0.0f);
  backUsed_ = 0;

  // The unit vector makes h a true length. The facing test can use L itself, as only the sign
  // matters.
  DVector3 d = L;
  d.Normalize();
  for (int o = 0; o < model->GetGeobCount(); o++) {
    const DGeob *g = model->GetGeob(o);
    // Indices are local to each object, so its silhouette is its own.
    edgeCount_ = 0;
    // Rounds down to whole triangles: 8 indices give 6.
    int n = g->GetIndexCount() / 3 * 3;
    size_t positions = g->positions.size() / 3;
    for (int t = 0; t < n; t += 3) {
      int idx[3] = {g->indices[size_t(t)], g->indices[size_t(t) + 1], g->indices[size_t(t) + 2]};
      if (size_t(idx[0]) >= positions || size_t(idx[1]) >= positions || size_t(idx[2]) >= positions)
        continue;
      // All three indices are in range here; a triangle with a bad one was skipped whole.
      const float *p[3] = {&g->positions[3 * size_t(idx[0])], &g->positions[3 * size_t(idx[1])],
                           &g->positions[3 * size_t(idx[2])]};
      DPlane3 plane;
      plane.MakeFromPoints(DVector3(p[0][0], p[0][1], p[0][2]), DVector3(p[1][0], p[1][1], p[1][2]),
                           DVector3(p[2][0], p[2][1], p[2][2]));
      // A normal along the light's travel means the face is turned away and goes to the back cap,
      // shifted by h. Edge-on faces, with a dot of 0, count as front.
      if (plane.n.Dot(L) > 0) {
        for (int k = 0; k < 3; k++) {
          float *v = &backVertices_[3 * size_t(backUsed_)];
          v[0] = p[k][0] + h * d.x, v[1] = p[k][1] + h * d.y, v[2] = p[k][2] + h * d.z;
          backIndices_[size_t(backUsed_++)] = uint16_t(idx[2 - k]);
        }
      } else {
        for (int k = 0; k < 3; k++) {
          // Cap vertices are copied per triangle and not shared. The index beside them keeps the
          // object's own numbering, not a place in this array.
          memcpy(&frontVertices_[3 * size_t(frontUsed_)], p[k], 3 * sizeof(float));
          frontIndices_[size_t(frontUsed_++)] = uint16_t(idx[k]);
        }
        // Each edge is toggled, so one shared by two front triangles cancels out. Triangles 0,1,2
        // and 2,1,3 first add 0-1, 1-2 and 2-0; then 2-1 removes 1-2, and 1-3 and 3-2 join,
        // leaving the four outline edges.
        for (int k = 0; k < 3; k++) {
          int a = idx[k], b = idx[(k + 1) % 3];
          int found = FindEdge(a, b);
          if (found >= 0)
            RemoveEdge(found);
          else
            AddEdge(a, b, p[k], p[(k + 1) % 3]);
        }
      }
    }
    // Has to run before the next object clears the edge list.
    extrude(h, d);
  }
  // The edge list now holds the last object's edges only, while the side quads and caps cover all
  // objects.
  qmsg("edges generated: %d, max was %d\n", edgeCount_, edgeCapacity_);
  qmsg("dstIndex=%d at end; expected %d\n", sideUsed_, sideCapacity_);
  qmsg("Front cap indices: %d\n", frontUsed_);
  qmsg("Back cap indices: %d\n", backUsed_);
  qmsg("Back cap vertices: %d\n", 3 * backUsed_);
}

// Replaces the side quads and leaves the caps and edge list alone. Room comes from an earlier
// Build; without one the capacity is 0 and nothing is added.
void DShadowVolume::BuildAllEdges(DGeode *model, const DVector3 &L) {
  DVector3 d = L;
  d.Normalize();
  sideUsed_ = 0;
  for (int o = 0; o < model->GetGeobCount(); o++) {
    const DGeob *g = model->GetGeob(o);
    int n = g->GetIndexCount() / 3 * 3;
    size_t positions = g->positions.size() / 3;
    for (int t = 0; t < n; t += 3) {
      const float *p[3];
      bool ok = true;
      for (int k = 0; k < 3; k++) {
        size_t i = g->indices[size_t(t + k)];
        // Once an index is out of range ok stays false, so the triangle is skipped before its null
        // pointers are read.
        ok = ok && i < positions;
        p[k] = ok ? &g->positions[3 * i] : nullptr;
      }
      if (!ok) continue;
      for (int m = 0; m < 3; m++) {
        const float *a = p[m], *b = p[(m + 1) % 3];
        float b2[3] = {b[0] + 35 * d.x, b[1] + 35 * d.y, b[2] + 35 * d.z};
        float a2[3] = {a[0] + 35 * d.x, a[1] + 35 * d.y, a[2] + 35 * d.z};
        addQuad(a, b, b2, a2);
      }
    }
  }
  qmsg("dstIndex=%d at end; expected %d\n", sideUsed_, sideCapacity_);
}

void DShadowVolume::Paint(DPipe *) {
  if (!volumeList_) {
    unsigned list = glGenLists(1);
    // glGenLists returns 0 on failure. volumeList_ then stays 0, so the next paint tries again.
    if (!list) {
      qwarn("DShadowVolume:Paint(); can't generate display list for volume");
      return;
    }
    volumeList_ = list;
    glNewList(list, GL_COMPILE);
    glBegin(GL_QUADS);
    // The step is four floats, but glVertex3fv reads only x, y and z. Compiling copies them, so
    // the list doesn't look at side_ again.
    for (int i = 0; i < sideUsed_; i++) glVertex3fv(&side_[4 * size_t(i)]);
    glEnd();
    glEndList();
  }
  glCallList(volumeList_);
}

void DShadowVolume::PaintCaps(DPipe *) {
  if (!capsList_) {
    unsigned list = glGenLists(1);
    if (!list) {
      qwarn("DShadowVolume:PaintCaps(); can't generate display list for caps");
      return;
    }
    capsList_ = list;
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < backUsed_; i++) glVertex3fv(&backVertices_[3 * size_t(i)]);
    glEnd();
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < frontUsed_; i++) glVertex3fv(&frontVertices_[3 * size_t(i)]);
    glEnd();
    glEndList();
  }
  glCallList(capsList_);
}

// Draws straight from side_ without a list. The states set here are still in force on return.
void DShadowVolume::PaintSolid(DPipe *pipe) {
  pipe->Disable(DPipe::LIGHTING);
  pipe->Disable(DPipe::FOG);
  glDisable(GL_TEXTURE_2D);
  pipe->Enable(DPipe::BLEND);
  pipe->Enable(DPipe::DEPTH_TEST);
  glColor4f(0.5f, 0.5f, 0.5f, 0.3f);
  glBegin(GL_QUADS);
  for (int i = 0; i < sideUsed_; i++) glVertex3fv(&side_[4 * size_t(i)]);
  glEnd();
}

void DShadowVolume::PaintWire(DPipe *pipe) {
  pipe->Disable(DPipe::LIGHTING);
  pipe->Disable(DPipe::FOG);
  pipe->Disable(DPipe::TEXTURE_2D);
  // Without the depth test, lines behind other geometry show as well.
  pipe->Disable(DPipe::DEPTH_TEST);
  pipe->Disable(DPipe::BLEND);
  glColor3f(1, 1, 1);
  // One loop per quad outlines it without joining it to the next. Sides are white, the back cap
  // green and the front cap blue.
  for (int q = 0; q + 4 <= sideUsed_; q += 4) {
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < 4; k++) glVertex3fv(&side_[4 * size_t(q + k)]);
    glEnd();
  }
  glColor3f(0, 1, 0);
  for (int t = 0; t + 3 <= backUsed_; t += 3) {
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < 3; k++) glVertex3fv(&backVertices_[3 * size_t(t + k)]);
    glEnd();
  }
  glColor3f(0.2f, 0.2f, 1.0f);
  for (int t = 0; t + 3 <= frontUsed_; t += 3) {
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < 3; k++) glVertex3fv(&frontVertices_[3 * size_t(t + k)]);
    glEnd();
  }
}
