// The scene's walks: update and post-frame lists, the collect walk that
// builds a frame's render blocks, rendering through the frameports and the
// end of a frame.
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "kzm/display/ddistorter.h"
#include "kzm/display/dmasker.h"
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dfps.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/render/dfrustum.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vendax/core/log.h"
#include "vendax/gl/qglcontext.h"
#include "world/scene/worlddetailcontroller.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenehost.h"
#include "world/scene/worldscenerenderer.h"
#include "world/scene/worldsceneshadowmapper.h"

#include <algorithm>
#include <cmath>

// Update list

void WorldScene::RebuildUpdateList() {
  updateTail = nullptr;
  if (!root) return;
  // The list always starts at the root, whatever its flags.
  root->SetUpdatePrevious(nullptr);
  root->SetUpdateNext(nullptr);
  updateTail = root;
  struct Walker {
    WorldScene *s;
    void Walk(WorldNode *n) {
      for (; n; n = n->GetNext()) {
        if (n != s->root) {
          if (n->GetFlags() & WorldNode::WANTS_UPDATE) {
            n->SetUpdatePrevious(s->updateTail);
            n->SetUpdateNext(nullptr);
            s->updateTail->SetUpdateNext(n);
            s->updateTail = n;
          } else {
            n->SetUpdateNext(nullptr);
            n->SetUpdatePrevious(nullptr);
          }
        }
        Walk(n->GetFirstChild());
      }
    }
  } w{this};
  w.Walk(root);
  updateTail = nullptr;
}

void WorldScene::Update(float dt) {
  std::lock_guard<std::recursive_mutex> lock(physicsLock);
  if (flags & REBUILD_UPDATE) {
    RebuildUpdateList();
    flags &= ~uint32_t(REBUILD_UPDATE);
  }
  for (WorldNode *n = root; n; n = n->GetUpdateNext()) n->Update(dt);
  UpdateDirectors(dt);
}

void WorldScene::PostUpdate(float dt) {
  std::lock_guard<std::recursive_mutex> lock(physicsLock);
  if (flags & REBUILD_UPDATE) {
    RebuildUpdateList();
    flags &= ~uint32_t(REBUILD_UPDATE);
  }
  for (WorldNode *n = root; n; n = n->GetUpdateNext()) n->PostUpdate(dt);
}

void WorldScene::UpdateDirectors(float dt) {
  for (DViewport *vp : cameraManager->viewports) {
    if (!vp->director) continue;
    vp->director->Step(dt);
    if (vp->director->curCamera) vp->director->curCamera->Step(dt);
  }
}

// Frameports

bool WorldScene::UpdateCameraManager() {
  if (cameraManager->viewports.empty()) {
    qwarn("WorldScene::UpdateCameraManager(); no frameports defined");
    return false;
  }
  int i = 0;
  for (DViewport *vp : cameraManager->viewports) {
    if (!vp->director) {
      qwarn("WorldScene:UpdateCameraManager: frameport %d has no director", i);
    } else if (!vp->director->curCamera) {
      qwarn("WorldScene:UpdateCameraManager: frameport %d's director has no cam selected", i);
    } else if (!(vp->director->curCamera->flags & DCamera::FLAG_NO_UPDATE_POSITION)) {
      vp->director->curCamera->UpdatePosition();
    }
    i++;
  }
  return true;
}

void WorldScene::RenderCameraManager() {
  if (cameraManager->viewports.empty()) {
    qwarn("WorldScene::RenderCameraManager(); no frameports defined");
    return;
  }
  int i = 0;
  for (DViewport *vp : cameraManager->viewports) {
    int index = i++;
    if (!vp->director) {
      qwarn("WorldScene:RenderCameraManager: frameport %d has no director", index);
      continue;
    }
    DCamera *cam = vp->director->curCamera;
    if (!cam) {
      qwarn("WorldScene:RenderCameraManager: frameport %d's director has no cam selected", index);
      continue;
    }
    cam->farZ = camera.farZ;
    camera.CopyFrom(*cam);
    camera.vwid = vp->rect.width;
    camera.vhgt = vp->rect.height;
    if (camera.aspect == 0 && camera.vhgt) camera.aspect = float(camera.vwid) / float(camera.vhgt);
    Render();
    cam->CopyFrom(camera);
  }
}

// Shadow maps

void WorldScene::RenderShadowMaps() {
  if (!shadowMapper || cameraManager->viewports.empty()) return;
  DViewport *vp = cameraManager->viewports[0];
  if (!vp->director || !vp->director->curCamera) return; // RenderCameraManager warns
  std::lock_guard<std::recursive_mutex> lock(physicsLock);
  shadowMapper->SetCamera(vp->director->curCamera);
  shadowMapper->Render();
}

void WorldScene::PaintShadowMapDebug() {
  if (shadowMapper) shadowMapper->PaintDebug();
}

// The walk

void WorldScene::Traverse(WorldNode *node, WorldTraversal *t) {
  float d = detail->GetDetail();
  for (WorldNode *n = node; n; n = n->GetNext()) {
    if (!n->IsVisible()) continue;
    bool culled = false;
    int entered = 0;
    if (n->HasBounds()) {
      auto *g = static_cast<WorldGraphicsNode *>(n);
      const DBox &box = g->GetBox();
      DVector3 centre;
      box.GetCenter(centre);
      float radius = box.GetRadius();
      if (t->depth == 0) {
        culled = culler->BoxTest(box) < 0;
      } else {
        DVector3 world;
        t->transform.TransformPoint(centre, world);
        centre = world;
        culled = culler->SphereTest(centre, radius * 2) < 0;
      }
      if (!culled) {
        DVector3 dv(centre.x - t->eye.x, centre.y - t->eye.y, centre.z - t->eye.z);
        float dist = std::sqrt(dv.x * dv.x + dv.y * dv.y + dv.z * dv.z);
        g->SetDistance(dist);
        if (d < 1) g->SetScreenRatio(dist > 0 ? radius / dist : radius * 1e30f);
        entered = n->Enter(t);
      }
    } else {
      entered = n->Enter(t);
    }
    if (!culled && entered != 1 && n->HasDrawableBelow() && n->GetFirstChild())
      Traverse(n->GetFirstChild(), t);
    n->Leave(t);
  }
}

// A NaN ratio sorts last instead of breaking the comparison sort.
static float RatioKey(const WorldRenderBlock &b) {
  float r = b.node ? b.node->GetScreenRatio() : 0;
  return std::isnan(r) ? -INFINITY : r;
}

void WorldScene::Collect(DCamera *cam) {
  float d = detail->GetDetail();
  float keptFar = cam->farZ;
  if (d > 1) cam->farZ = keptFar * ((d - 1) * 0.5f + 1);

  if (renderer) {
    renderer->ResetStatistics();
    renderer->SetCamera(cam);
  } else {
    cam->Apply(pipe);
  }
  WorldTraversal t;
  t.camera = cam;
  cam->GetFrom(t.eye);
  t.viewDirection.Set(cam->view.m[8], cam->view.m[9], -cam->view.m[10]);
  viewProjection.SetProduct(cam->projection, cam->view);
  secondViewProjection.SetProduct(cam->farProjection, cam->view);
  culler->eye.Set(0, 0, 0);
  culler->Update();

  Traverse(root, &t);

  drawnBlockCount = renderBlockCount;
  if (d < 1) {
    std::sort(renderBlocks, renderBlocks + renderBlockCount,
              [](const WorldRenderBlock &a, const WorldRenderBlock &b) { return RatioKey(a) > RatioKey(b); });
    drawnBlockCount = int(float(renderBlockCount) * d);
  }
  if (renderer) renderer->SortBlocks(renderBlocks, drawnBlockCount);
  // The enlarged far distance served this render only.
  cam->farZ = keptFar;
}

void WorldScene::Render() {
  std::lock_guard<std::recursive_mutex> lock(physicsLock);
  if (!root) return;
  collectTimer.Restart();
  renderBlockCount = 0;
  renderLightCount = 0;
  Collect(&camera);
  collectMilliseconds = collectTimer.GetMilliSeconds();
  if (host) host->SetupLights(this);
  if (!renderer) return;
  // Shaders with fog use the scene's fog, not whatever GL was left with.
  glFogi(GL_FOG_MODE, fog.mode);
  glFogfv(GL_FOG_COLOR, fog.color);
  glFogf(GL_FOG_DENSITY, fog.density);
  glFogf(GL_FOG_START, fog.start);
  glFogf(GL_FOG_END, fog.end);
  glHint(GL_FOG_HINT, GLenum(fog.hint));
  renderer->RenderScene();
  renderer->ResetState();
  if (DDistorter *distorter = renderer->GetDistorter()) distorter->PaintTestPatterns();
  // Later passes read the target's textures, which a multisampled target
  // fills only when resolved.
  if (QGLContext *context = QGLContext::GetCurrent())
    if (QFBOTarget *target = context->GetDrawFBO()) static_cast<DFBOTexture *>(target)->Resolve();
  if (renderer->GetOptions() & 0x10000) renderer->RenderBloomMap();
  if ((renderer->GetOptions() & 0x8000) && (flags & AUTO_EXPOSURE) && renderer->IsAutoExposureOn())
    renderer->UpdateAutoExposure(environment->exposure, environment->measuredLuminance);
  pipe->Enable(DPipe::DEPTH_WRITE);
  if (kzmGetDGlobal()->gpuShaderManager) kzmGetGPUShaderManager()->Unbind();
  camera.prevViewProjection = viewProjection;
  renderer->CountFrame();
}

// End of frame

void WorldScene::FindPostFrameNodes(WorldNode *node) {
  for (WorldNode *n = node; n; n = n->GetNext()) {
    bool post = n->GetFlags() & WorldNode::POST_FRAME;
    if (post) {
      if (postFrameCount >= MAX_POST_FRAME) {
        qwarn("WorldScene:FindPostFrameNodes(); too many nodes found, max=%d\n", int(MAX_POST_FRAME));
        return;
      }
      postFrameNodes[postFrameCount] = n;
      postFrameIsLeave[postFrameCount++] = 0;
    }
    if (n->GetFirstChild()) {
      FindPostFrameNodes(n->GetFirstChild());
      if (post) {
        if (postFrameCount >= MAX_POST_FRAME) {
          qwarn("WorldScene:FindPostFrameNodes(); too many nodes found, max=%d ('leave')\n",
                int(MAX_POST_FRAME));
          return;
        }
        postFrameNodes[postFrameCount] = n;
        postFrameIsLeave[postFrameCount++] = 1;
      }
    }
  }
}

void WorldScene::PostFrame() {
  std::lock_guard<std::recursive_mutex> lock(physicsLock);
  WorldTraversal t;
  t.camera = &camera;
  if (flags & REBUILD_POST_FRAME) {
    postFrameCount = 0;
    FindPostFrameNodes(root);
    flags &= ~uint32_t(REBUILD_POST_FRAME);
    qmsg("WorldScene:PostFrame: %d nodes, post-frame nodes %d\n", CountNodes(), postFrameCount);
  }
  for (int i = 0; i < postFrameCount; i++) {
    if (postFrameIsLeave[i])
      postFrameNodes[i]->PostFrameLeave(&t);
    else
      postFrameNodes[i]->PostFrameEnter(&t);
  }
}

void WorldScene::EndFrame() {
  if (renderer && !renderer->AccumulateFrame()) return;
  if (renderer) {
    DDistorter *distorter = renderer->GetDistorter();
    if (distorter && (distorter->GetFlags() & DDistorter::EDIT)) {
      distorter->SetEdgeBlend(edgeBlend);
      distorter->PaintControlPoints();
    }
    DMasker *masker = renderer->GetMasker();
    if (masker && (masker->GetFlags() & DMasker::EDIT)) masker->PaintHelp();
  }
  if (host) host->SwapBuffers();
  detail->Update();
  PostFrame();
  fps->AddFrame();
}
