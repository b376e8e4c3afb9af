// The trees built from the track's triangles once its models are loaded:
// the surface lookup tree of the spline surface and the colliding models.
#include "engine/core/rcontext.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/math/aabbtree.h"
#include "kzm/math/hermitespline.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qinfo.h"

namespace {

bool MainBool(const char *path, bool def) { return RCTX->info ? RCTX->info->GetBool(path, def) : def; }

RSurfacePayload *NewPayload() {
  RSurfacePayload *p = static_cast<RSurfacePayload *>(qcalloc(sizeof(RSurfacePayload)));
  p->splineTriangle = -1;
  return p;
}

} // namespace

DMaterial *RTrackVRML::GeobMaterial(const DGeob *geob) {
  return geob->GetMaterial(geob->bursts > 0 ? geob->burstMtlID[0] : 0);
}

void AddSplineTriangles(AABBTree *tree, const RSplineRep *splines) {
  const DVector3 *corners = splines->GetTriangles();
  for (int32_t i = 0; i < splines->GetTriangleCount(); i++) {
    AABBPoly *poly = new AABBPoly(&corners[3 * i], &corners[3 * i + 1], &corners[3 * i + 2]);
    RSurfacePayload *payload = NewPayload();
    payload->splineTriangle = i;
    poly->userData = payload;
    tree->AddPoly(poly);
  }
}

void RTrackVRML::CreateAABBTree() {
  trackBox.Clear();
  useSurfaceTree = RCTX->info ? RCTX->info->GetInt("dbg_car.use_aabb_tree", 1) != 0 : true;
  // The queries read the edge splines from the physics thread: their
  // tangents are computed here, once, and only read from then on.
  for (int e = 0; e < RSplineRep::EDGE_SPLINES; e++)
    if (DNonUniformHermiteSpline *s = splineRep.GetEdgeSpline(e)) s->ComputeTangents();

  delete surfaceTree;
  surfaceTree = new AABBTree();
  AddSplineTriangles(surfaceTree, &splineRep);
  if (MainBool("dev.add_geometry_to_aabb", true)) {
    qmsg("Creating AABB tree of all polygons\n");
    for (int32_t i = 0; i < nodeCount; i++) {
      RTrackNode *node = nodes[i];
      if (!node->model) continue;
      if (node->model->lod[1]) {
        qwarn("* BUG?: RTrackVRML:CreateAABBTree(); LOD model seen in nodes?!");
        continue;
      }
      if (node->flags & (RTrackNode::COLLIDE | RTrackNode::SURFACE))
        AddGeodeFaces(surfaceTree, node->model, node->flags);
    }
  }
  surfaceTree->Build();
}

void RTrackVRML::AddGeodeFaces(AABBTree *tree, DGeode *model, int32_t nodeFlags) {
  DBox box;
  model->GetBoundingBox(box);
  trackBox.Union(box);
  for (int32_t i = 0; i < model->GetGeobCount(); i++) AddGeobFaces(tree, model->GetGeob(i), nodeFlags);
}

void RTrackVRML::AddGeobFaces(AABBTree *tree, DGeob *geob, int32_t nodeFlags) {
  DMaterial *material = GeobMaterial(geob);
  const DShader *shader = material ? material->GetShader() : nullptr;
  if (shader && (shader->shaderFlags & DShader::SKY)) return;
  const DVector3 *corners = reinterpret_cast<const DVector3 *>(geob->positions.data());
  const float *normals = geob->HasNormals() ? geob->normals.data() : nullptr;
  const int32_t n = geob->GetIndexCount() / 3;
  for (int32_t k = 0; k < n; k++) {
    const uint16_t *idx = &geob->indices[size_t(3 * k)];
    const DVector3 &a = corners[idx[0]], &b = corners[idx[1]], &c = corners[idx[2]];
    if ((b - a).LengthSquared() < 0.00001f || (c - b).LengthSquared() < 0.00001f ||
        (a - c).LengthSquared() < 0.00001f)
      continue;
    if (nodeFlags == 0) continue;
    AABBPoly *poly = new AABBPoly(&a, &b, &c);
    RSurfacePayload *payload = NewPayload();
    payload->material = material;
    for (int j = 0; j < 3 && normals; j++) payload->normals[j] = normals + 3 * idx[j];
    poly->userData = payload;
    tree->AddPoly(poly);
  }
}
