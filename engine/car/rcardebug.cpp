// The car's shader file, loaded into the scene's world with the car's skin
// and folder on the texture path, and the debug drawing of its collision box
// or hull, its movable parts and its driver's bones.
#include "engine/car/carpilotcontroller.h"
#include "engine/car/rbody.h"
#include "engine/car/rmovablepart.h"
#include "engine/car/rcar.h"
#include "engine/car/rmodel.h"
#include "engine/core/rcontext.h"
#include "vendax/core/qinfo.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/render/dworld.h"
#include "platform/gl/pgl.h"
#include "vendax/core/osfiles.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldtransformationnode.h"

#include <string>

bool RCar::LoadShaders() {
  if (world) world->SetName((std::string("world_") + carName.GetCString()).c_str());
  DGlobal *g = kzmGetDGlobal();
  QPath &path = g->texturePath;
  g->skinNumber = skin;
  const std::string skinDir = std::string(carDir.GetCString()) + "/skin" + std::to_string(skin);
  auto carPath = [&] {
    path.Clear();
    path.Add(skinDir.c_str());
    path.Add(carDir.GetCString());
  };
  carPath();
  if (RCTX->info && RCTX->info->GetInt("shaders.enable", 1) == 0) return true;
  g->sortBase = 0;
  g->shaderGroup = 2;
  const std::string file = path.FindFile("car.shd");
  if (RCTX->scene && QFileExists(file.c_str())) {
    // The shader file's textures come from the car's folder, then the
    // engine's shader folder.
    path.Clear();
    path.Add(carDir.GetCString());
    path.Add(RCTX->shaderFolder);
    RCTX->scene->LoadShaders(file.c_str());
    // The rest of the load (the lights' textures) looks in the car's folders
    // again; the load clears the path when it ends.
    carPath();
  }
  g->sortBase = 0;
  g->shaderGroup = 0;
  return true;
}

int RCar::PaintDebugBoxes() {
  if (pilot && pilotBody && pilotBody->transformNode)
    pilot->PaintDebug(pilotBody->transformNode->local);
  if (body)
    for (int i = 0; i < body->movableCount; i++) body->movable[i]->PaintDebug(nullptr);
  if (!body || !body->box) return 0;
  const DBox &box = *body->box;
  const DVector3 mid((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                     (box.min.z + box.max.z) * 0.5f);
  const DVector3 k = body->ConvertBodyToWorldDir(mid);
  const DVector3 s((box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f,
                   (box.max.z - box.min.z) * 0.5f);
  DVector3 q = body->position;
  if (!body->modelCollide) q += k;

  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 0.5f, 0.5f, 0.4f);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  DMatrix4 m;
  m.SetIdentity();
  const DMatrix3 &R = body->rotation;
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) m.m[4 * col + row] = R.m[3 * row + col];
  m.m[12] = q.x, m.m[13] = q.y, m.m[14] = q.z;
  glMultMatrixf(m.m);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (body->modelCollide) {
    body->modelCollide->PaintDebug();
  } else {
    const DVector3 centre(0, 0, 0);
    glColor4f(0, 0.1f, 0, 0.1f);
    kzmDrawBox(centre, s);
    glPointSize(1);
    glColor4f(0, 1, 0, 0.5f);
    kzmDrawBoxOutline(centre, s);
    glPointSize(4);
    glColor3f(0, 1, 0);
    kzmDrawBoxCorners(centre, s);
    glPointSize(1);
  }
  glPopMatrix();
  glPopAttrib();
  return 0;
}

void RModel::PaintDebug() {
  if (!geode) return;
  const int n = geode->GetGeobCount();
  // Filled first, faint, then the edges in green.
  glPointSize(5);
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 0)
      glColor4f(0, 0.1f, 0, 0.1f);
    else
      glColor3f(0, 1, 0);
    glPolygonMode(GL_FRONT_AND_BACK, pass == 0 ? GL_FILL : GL_LINE);
    for (int i = 0; i < n; i++) {
      const DGeob *g = geode->GetGeob(i);
      if (!g || g->positions.empty()) continue;
      const bool normals = pass == 0 && g->HasNormals();
      glBegin(GL_TRIANGLES);
      for (size_t j = 0; j + 2 < g->indices.size(); j += 3)
        for (size_t c = 0; c < 3; c++) {
          const size_t v = g->indices[j + c];
          if (int(v) >= g->GetVertexCount()) continue;
          if (normals) glNormal3fv(&g->normals[3 * v]);
          glVertex3fv(&g->positions[3 * v]);
        }
      glEnd();
    }
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glPointSize(1);
}
