// The trees built from the track's triangles once its models are loaded:
// the collision tree the bodies hit (cached, because building it is slow)
// and the surface lookup tree of the spline surface and the colliding
// models (rebuilt on every load: it follows the flags and shaders as they
// are now).
#include "engine/core/rcontext.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/math/aabbtree.h"
#include "kzm/math/dmatrix4.h"
#include "kzm/math/hermitespline.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "platform/newton/newton.h"
#include "vaska/rigid/pnewtonbody.h"
#include "vaska/rigid/pnewtongeom.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/memory.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <string>

namespace {

constexpr float REVERSE_FACE_DEPTH = 0.1f; // m below a two-sided surface

bool MainBool(const char *path, bool def) {
  return RCTX->info ? RCTX->info->GetBool(path, def) : def;
}

RSurfacePayload *NewPayload() {
  RSurfacePayload *p = static_cast<RSurfacePayload *>(qcalloc(sizeof(RSurfacePayload)));
  p->splineTriangle = -1;
  return p;
}

// The face with its shader's physics material; a two-sided shader adds the
// reverse face a little below, so that a body meets the surface from either side.
void AddCollisionFaces(PNewtonGeom *geom, const DShader *shader, const DVector3 &a,
                       const DVector3 &b, const DVector3 &c) {
  static_assert(sizeof(DVector3) == 3 * sizeof(float), "faces are handed over as packed vectors");
  const int material = shader ? shader->materialId : 0;
  const DVector3 face[3] = {a, b, c};
  geom->AddFace(3, &face[0].x, sizeof(DVector3), material);
  if (!shader || (shader->shaderFlags & (DShader::CULL_BACK | DShader::CULL_FRONT))) return;
  DVector3 n;
  n.Cross(b - a, c - a);
  n.Normalize();
  const DVector3 below = n * REVERSE_FACE_DEPTH;
  const DVector3 reverse[3] = {c - below, b - below, a - below};
  geom->AddFace(3, &reverse[0].x, sizeof(DVector3), material);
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
  trackBox_.Clear();
  qmsg("NT: create coll\n");
  const std::string cacheDir = std::string(GetTrackDir()) + "/cache";
  const std::string cacheFile = cacheDir + "/trackcollision.bin";
  QMkDir(cacheDir.c_str());
  CreateCollisionTree(cacheFile.c_str());
  CreateSurfaceTree();
  FinishCollisionTree(cacheFile.c_str());
}

void RTrackVRML::CreateSurfaceTree() {
  useSurfaceTree_ = RCTX->info ? RCTX->info->GetInt("dbg_car.use_aabb_tree", 1) != 0 : true;
  // The queries read the edge splines from the physics thread: their
  // tangents are computed here, once, and only read from then on (packed
  // per segment, unless the curves cannot be).
  if (!splineRep_.PackEdgeSegments())
    for (int e = 0; e < RSplineRep::EDGE_SPLINES; e++)
      if (DNonUniformHermiteSpline *s = splineRep_.GetEdgeSpline(e)) s->ComputeTangents();
  delete surfaceTree_;
  surfaceTree_ = new AABBTree();
  AddSplineTriangles(surfaceTree_, &splineRep_);
  if (MainBool("dev.add_geometry_to_aabb", true)) {
    qmsg("Creating AABB tree of all polygons\n");
    int32_t added = 0;
    for (int32_t i = 0; i < nodeCount_; i++) {
      RTrackNode *node = nodes_[i];
      if (!node->model) continue;
      if (node->model->lod[1]) {
        qwarn("* BUG?: RTrackVRML:CreateAABBTree(); LOD model seen in nodes?!");
        continue;
      }
      if (!(node->flags & (RTrackNode::COLLIDE | RTrackNode::SURFACE))) continue;
      AddGeodeFaces(surfaceTree_, node->model, node->flags);
      added++;
    }
    if (added == 0 && RCTX->applicationKind != 1)
      qfatal("None of the track's nodes in geometry.ini have the SURFACE flag; nothing to collide; "
             "cars get stuck in Newton!\nRemedy: set surface flag (%d) in geometry.ini, delete the "
             "track's cache directory and try again.",
             RTrackNode::SURFACE);
  }
  surfaceTree_->Build();
}

// From the cache when it reads; else a new tree that the nodes' faces go into.
void RTrackVRML::CreateCollisionTree(const char *cacheFile) {
  delete collisionGeom_;
  collisionGeom_ = new PNewtonGeom(RCTX->newtonWorld);
  buildingCollision_ = true;
  if (QFileExists(cacheFile)) {
    if (collisionGeom_->LoadTree(cacheFile)) {
      buildingCollision_ = false;
      qmsg("NT: Track collision tree loaded from file '%s'.\n", cacheFile);
    } else {
      // A damaged or foreign cache is built again and replaced.
      delete collisionGeom_;
      collisionGeom_ = new PNewtonGeom(RCTX->newtonWorld);
    }
  }
  if (buildingCollision_) {
    collisionGeom_->CreateTree();
    qmsg("NT: begin tree build\n");
    collisionGeom_->BeginTreeBuild();
  }
}

// Ends and caches a built tree, sizes the world around the track and puts
// the track's static body on the tree.
void RTrackVRML::FinishCollisionTree(const char *cacheFile) {
  if (buildingCollision_) {
    qmsg("NT: end coll build - optimize tree (optionally)\n");
    collisionGeom_->EndTreeBuild(MainBool("dev.optimize_newton_tree", true));
    qmsg("NT: save tree\n");
    collisionGeom_->SaveTree(cacheFile);
    buildingCollision_ = false;
  }
  DBox world = trackBox_;
  if (std::fabs(world.max.y - world.min.y) < 100) {
    world.max.y += 50;
    world.min.y -= 50;
  }
  RCTX->newtonWorld->SetWorldSize(world.min * 1.5f, world.max * 1.5f);

  delete trackBody_;
  trackBody_ = new PNewtonBody(RCTX->newtonWorld, collisionGeom_);
  delete collisionGeom_;
  collisionGeom_ = nullptr;
  trackBody_->SetAutoSleep(1);
  trackBody_->SetFreezeState(0);
  const float noDamping[3] = {0, 0, 0};
  NewtonBodySetLinearDamping(trackBody_->GetBody(), 0);
  NewtonBodySetAngularDamping(trackBody_->GetBody(), noDamping);
  DMatrix4 identity;
  trackBody_->SetMatrix(identity.m);
}

void RTrackVRML::AddGeodeFaces(AABBTree *tree, DGeode *model, int32_t nodeFlags) {
  DBox box;
  model->GetBoundingBox(box);
  trackBox_.Union(box);
  for (int32_t i = 0; i < model->GetGeobCount(); i++)
    AddGeobFaces(tree, model->GetGeob(i), nodeFlags);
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
    if (buildingCollision_) AddCollisionFaces(collisionGeom_, shader, a, b, c);
    if (nodeFlags == 0) continue;
    AABBPoly *poly = new AABBPoly(&a, &b, &c);
    RSurfacePayload *payload = NewPayload();
    payload->material = material;
    for (int j = 0; j < 3 && normals; j++) payload->normals[j] = normals + 3 * idx[j];
    poly->userData = payload;
    tree->AddPoly(poly);
  }
}
