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
  // Threads the nodes into the update list, depth first with each parent before its children, then
  // strings those that are not stepIdle_ into a second list. Update runs the second list and
  // PostUpdate the first, so an idle node still gets its PostUpdate. With no root both lists are
  // empty.
  updateTail_ = nullptr;
  stepHead_ = nullptr;
  if (!root_) return;
  // The list always starts at the root, whatever its flags.
  root_->SetUpdatePrevious(nullptr);
  root_->SetUpdateNext(nullptr);
  updateTail_ = root_;
  struct Walker {
    WorldScene *s;
    void Walk(WorldNode *n) {
      for (; n; n = n->GetNext()) {
        if (n != s->root_) {
          if (n->GetFlags() & WorldNode::WANTS_UPDATE) {
            n->SetUpdatePrevious(s->updateTail_);
            n->SetUpdateNext(nullptr);
            s->updateTail_->SetUpdateNext(n);
            s->updateTail_ = n;
          } else {
            n->SetUpdateNext(nullptr);
            n->SetUpdatePrevious(nullptr);
          }
        }
        Walk(n->GetFirstChild());
      }
    }
  } w{this};
  w.Walk(root_);
  updateTail_ = nullptr;
  WorldNode *stepTail = nullptr;
  for (WorldNode *n = root_; n; n = n->GetUpdateNext()) {
    n->stepNext_ = n->stepPrevious_ = nullptr;
    // The root has no exemption here: when idle it stays out of the step list although it heads
    // the update list.
    if (n->stepIdle_) continue;
    n->stepPrevious_ = stepTail;
    if (stepTail)
      stepTail->stepNext_ = n;
    else
      stepHead_ = n;
    stepTail = n;
  }
}

void WorldScene::Update(float dt) {
  std::lock_guard<std::recursive_mutex> lock(physicsLock_);
  // Either flag rebuilds both lists, so whichever of Update and PostUpdate comes first does the
  // work and the other finds the flags cleared.
  if (flags_ & (REBUILD_UPDATE | REBUILD_STEP)) {
    RebuildUpdateList();
    flags_ &= ~uint32_t(REBUILD_UPDATE | REBUILD_STEP);
  }
  for (WorldNode *n = stepHead_; n; n = n->stepNext_) n->Update(dt);
  UpdateDirectors(dt);
}

void WorldScene::PostUpdate(float dt) {
  std::lock_guard<std::recursive_mutex> lock(physicsLock_);
  if (flags_ & (REBUILD_UPDATE | REBUILD_STEP)) {
    RebuildUpdateList();
    flags_ &= ~uint32_t(REBUILD_UPDATE | REBUILD_STEP);
  }
  for (WorldNode *n = root_; n; n = n->GetUpdateNext()) n->PostUpdate(dt);
}

void WorldScene::UpdateDirectors(float dt) {
  for (DViewport *vp : cameraManager_->viewports) {
    if (!vp->director) continue;
    // curCamera is read again after the director's step, so a camera chosen during the step is the
    // one that advances.
    vp->director->Step(dt);
    if (vp->director->curCamera) vp->director->curCamera->Step(dt);
  }
}

// Frameports

bool WorldScene::UpdateCameraManager() {
  // The result only says whether there are frameports: one without a director or camera is warned
  // about and skipped, and the answer is still true.
  if (cameraManager_->viewports.empty()) {
    qwarn("WorldScene::UpdateCameraManager(); no frameports defined");
    return false;
  }
  int i = 0;
  for (DViewport *vp : cameraManager_->viewports) {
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
  if (cameraManager_->viewports.empty()) {
    qwarn("WorldScene::RenderCameraManager(); no frameports defined");
    return;
  }
  int i = 0;
  for (DViewport *vp : cameraManager_->viewports) {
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
    // The scene's far distance overrides the camera's own. Render works on camera_, so what it
    // leaves there, such as prevViewProjection, is copied back to the camera before the next
    // frameport overwrites camera_.
    cam->farZ = camera_.farZ;
    camera_.CopyFrom(*cam);
    camera_.vwid = vp->rect.width;
    camera_.vhgt = vp->rect.height;
    // An aspect of 0 is derived from the frameport: 1280 by 720 gives 1.78. A height of 0 leaves
    // it at 0 rather than dividing by zero.
    if (camera_.aspect == 0 && camera_.vhgt)
      camera_.aspect = float(camera_.vwid) / float(camera_.vhgt);
    Render();
    cam->CopyFrom(camera_);
  }
}

// Shadow maps

void WorldScene::RenderShadowMaps() {
  if (!shadowMapper_ || cameraManager_->viewports.empty()) return;
  // The first frameport alone decides the shadow maps, however many are drawn later.
  DViewport *vp = cameraManager_->viewports[0];
  if (!vp->director || !vp->director->curCamera) return; // RenderCameraManager warns
  std::lock_guard<std::recursive_mutex> lock(physicsLock_);
  shadowMapper_->SetCamera(vp->director->curCamera);
  shadowMapper_->Render();
}

void WorldScene::PaintShadowMapDebug() {
  if (shadowMapper_) shadowMapper_->PaintDebug();
}

// The walk

void WorldScene::Traverse(WorldNode *node, WorldTraversal *t) {
  // Walks a sibling list and, through itself, the subtrees. A culled node is neither entered nor
  // descended into, and an Enter that returns 1 keeps the walk out of the children. Leave is
  // called in both cases, so a node with bounds must bear a Leave without an Enter.
  float d = detail_->GetDetail();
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
      // At depth 0 no transformation node is above, so the box is already in world space and is
      // tested as it is. Deeper down only the centre is transformed, and a sphere of twice the
      // box's radius stands in for the moved box.
      if (t->depth == 0) {
        culled = culler_->BoxTest(box) < 0;
      } else {
        DVector3 world;
        t->transform.TransformPoint(centre, world);
        centre = world;
        culled = culler_->SphereTest(centre, radius * 2) < 0;
      }
      if (!culled) {
        DVector3 dv(centre.x - t->eye.x, centre.y - t->eye.y, centre.z - t->eye.z);
        float dist = std::sqrt(dv.x * dv.x + dv.y * dv.y + dv.z * dv.z);
        g->SetDistance(dist);
        // The ratio is needed only when Collect sorts by it, which is at a detail below 1. Radius
        // 2 at distance 100 gives 0.02; a node centred on the eye gets a huge ratio instead of a
        // division by zero.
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
  float d = detail_->GetDetail();
  float keptFar = cam->farZ;
  // Detail above 1 pushes the far distance out by half the excess: at detail 2, 1000 becomes 1500.
  // This must come before the camera is applied below.
  if (d > 1) cam->farZ = keptFar * ((d - 1) * 0.5f + 1);

  if (renderer_) {
    renderer_->ResetStatistics();
    renderer_->SetCamera(cam);
  } else {
    cam->Apply(pipe_);
  }
  WorldTraversal t;
  t.camera = cam;
  cam->GetFrom(t.eye);
  t.viewDirection.Set(cam->view.m[8], cam->view.m[9], -cam->view.m[10]);
  viewProjection_.SetProduct(cam->projection, cam->view);
  secondViewProjection_.SetProduct(cam->farProjection, cam->view);
  culler_->eye.Set(0, 0, 0);
  culler_->Update();

  Traverse(root_, &t);

  drawnBlockCount_ = renderBlockCount_;
  // Below detail 1 the blocks that look smallest are dropped: the largest ratios are sorted to the
  // front and the count is cut, so 301 blocks at detail 0.5 leave 150. The renderer then reorders
  // only those kept.
  if (d < 1) {
    std::sort(renderBlocks_, renderBlocks_ + renderBlockCount_,
              [](const WorldRenderBlock &a, const WorldRenderBlock &b) {
                return RatioKey(a) > RatioKey(b);
              });
    drawnBlockCount_ = int(float(renderBlockCount_) * d);
  }
  if (renderer_) renderer_->SortBlocks(renderBlocks_, drawnBlockCount_);
  // The enlarged far distance served this render only.
  cam->farZ = keptFar;
}

void WorldScene::Render() {
  std::lock_guard<std::recursive_mutex> lock(physicsLock_);
  if (!root_) return;
  collectTimer_.Restart();
  // Collect takes the count as the walk leaves it, so it must start at zero, or the blocks of the
  // render before would be drawn again.
  renderBlockCount_ = 0;
  renderLightCount_ = 0;
  Collect(&camera_);
  collectMilliseconds_ = collectTimer_.GetMilliSeconds();
  if (host_) host_->SetupLights(this);
  if (!renderer_) return;
  // Shaders with fog use the scene's fog, not whatever GL was left with.
  glFogi(GL_FOG_MODE, fog_.mode);
  glFogfv(GL_FOG_COLOR, fog_.color);
  glFogf(GL_FOG_DENSITY, fog_.density);
  glFogf(GL_FOG_START, fog_.start);
  glFogf(GL_FOG_END, fog_.end);
  glHint(GL_FOG_HINT, GLenum(fog_.hint));
  renderer_->RenderScene();
  renderer_->ResetState();
  if (DDistorter *distorter = renderer_->GetDistorter()) distorter->PaintTestPatterns();
  // Later passes read the target's textures, which a multisampled target
  // fills only when resolved.
  if (QGLContext *context = QGLContext::GetCurrent())
    if (QFBOTarget *target = context->GetDrawFBO()) static_cast<DFBOTexture *>(target)->Resolve();
  if (renderer_->GetOptions() & 0x10000) renderer_->RenderBloomMap();
  if ((renderer_->GetOptions() & 0x8000) && (flags_ & AUTO_EXPOSURE) &&
      renderer_->IsAutoExposureOn())
    renderer_->UpdateAutoExposure(environment_->exposure, environment_->measuredLuminance);
  pipe_->Enable(DPipe::DEPTH_WRITE);
  if (kzmGetDGlobal()->gpuShaderManager) kzmGetGPUShaderManager()->Unbind();
  camera_.prevViewProjection = viewProjection_;
  renderer_->CountFrame();
}

// End of frame

void WorldScene::FindPostFrameNodes(WorldNode *node) {
  // Records a post-frame node ahead of its subtree and adds a leave entry behind the subtree, so
  // PostFrame can replay the nesting from flat arrays without walking the tree.
  for (WorldNode *n = node; n; n = n->GetNext()) {
    bool post = n->GetFlags() & WorldNode::POST_FRAME;
    if (post) {
      if (postFrameCount_ >= MAX_POST_FRAME) {
        qwarn("WorldScene:FindPostFrameNodes(); too many nodes found, max=%d\n",
              int(MAX_POST_FRAME));
        return;
      }
      postFrameNodes_[postFrameCount_] = n;
      postFrameIsLeave_[postFrameCount_++] = 0;
    }
    if (n->GetFirstChild()) {
      FindPostFrameNodes(n->GetFirstChild());
      if (post) {
        if (postFrameCount_ >= MAX_POST_FRAME) {
          qwarn("WorldScene:FindPostFrameNodes(); too many nodes found, max=%d ('leave')\n",
                int(MAX_POST_FRAME));
          return;
        }
        postFrameNodes_[postFrameCount_] = n;
        postFrameIsLeave_[postFrameCount_++] = 1;
      }
    }
  }
}

void WorldScene::PostFrame() {
  std::lock_guard<std::recursive_mutex> lock(physicsLock_);
  WorldTraversal t;
  t.camera = &camera_;
  // The list holds plain node pointers and is kept between frames, so a change to the post-frame
  // nodes must raise this flag, or PostFrame would go on calling the old ones.
  if (flags_ & REBUILD_POST_FRAME) {
    postFrameCount_ = 0;
    FindPostFrameNodes(root_);
    flags_ &= ~uint32_t(REBUILD_POST_FRAME);
    qmsg("WorldScene:PostFrame: %d nodes, post-frame nodes %d\n", CountNodes(), postFrameCount_);
  }
  for (int i = 0; i < postFrameCount_; i++) {
    if (postFrameIsLeave_[i])
      postFrameNodes_[i]->PostFrameLeave(&t);
    else
      postFrameNodes_[i]->PostFrameEnter(&t);
  }
}

void WorldScene::EndFrame() {
  // While the renderer is still accumulating, nothing is swapped and PostFrame does not run, so
  // the nodes keep their previous transforms until the frame is complete.
  if (renderer_ && !renderer_->AccumulateFrame()) return;
  if (renderer_) {
    DDistorter *distorter = renderer_->GetDistorter();
    if (distorter && (distorter->GetFlags() & DDistorter::EDIT)) {
      distorter->SetEdgeBlend(edgeBlend_);
      distorter->PaintControlPoints();
    }
    DMasker *masker = renderer_->GetMasker();
    if (masker && (masker->GetFlags() & DMasker::EDIT)) masker->PaintHelp();
  }
  if (host_) host_->SwapBuffers();
  detail_->Update();
  PostFrame();
  fps_->AddFrame();
}
