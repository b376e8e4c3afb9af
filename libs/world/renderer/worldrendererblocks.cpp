// The render-block pipeline: sort, passes, per-block state and GPU
// parameters, and the mapping of shader layers onto texture units.
//
// Index (each section starts at a line "// === <section>"):
//   Helpers      the program manager, setup warnings
//   Sort         SortBlocks (the order itself: WorldBlockSorter)
//   Passes       RenderScene; colour, depth, shadow depth, projected light
//                (the stencil shadow pass: worldstencilshadows.cpp)
//                and velocity passes; the velocity programs' parameters
//   Block loop   RenderBlocks, SetGeometry
//   Block state  SetupShaderState, SetShaderParameters
//   Arrays       BindArray, SetVertexArrays, SetLayerArrays, SetSkinArrays
//   Layers       SetupLayer, SelectLayerTexture
//   Drawing      DrawLayersMultiPass, DrawLayersMultiTexture,
//                DrawWithKeptLayers, DrawFirstLayer, DrawCurrent
//   Overlays     DrawOverlays (wireframe, normals, tangents), PrepareNodePaint
#include "kzm/anim/dskin.h"
#include "kzm/anim/dskinpaint.h"
#include "kzm/camera/dcamera.h"
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexture.h"
#include "kzm/render/dfrustum.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/log.h"
#include "vendax/gl/qglcontext.h"
#include "world/renderer/worldblocksort.h"
#include "world/renderer/worldmotionblur.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldprojectedlight.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenehost.h"
#include "world/scene/worldsceneshadowmapper.h"

#include <algorithm>
#include <cmath>
#include <string>

// === Helpers

namespace {

// Programs are only ever bound through the manager, so without one there is
// nothing to unbind (and no shader context is made for nothing).
DGPUShaderManager *Manager() {
  return kzmGetDGlobal()->gpuShaderManager ? kzmGetGPUShaderManager() : nullptr;
}

void UnbindPrograms() {
  if (DGPUShaderManager *m = Manager()) m->Unbind();
}

// True when setting up one of the first n layers writes a warning.
bool WarnsInSetup(const DShader *s, int n) {
  if (s->vertexShader) return false; // texture generation is not set up
  // The accepted modes are those of the switch in SetupLayer, with 0 meaning off, and the two
  // lists must stay alike. A mode missing here would let DrawLayersMultiTexture keep a layer whose
  // warning then shows once a run instead of on every draw.
  for (int i = 0; i < n; i++)
    for (int g : s->layers[i].texGen)
      if (g != 0 && g != GL_EYE_LINEAR && g != GL_OBJECT_LINEAR && g != GL_SPHERE_MAP &&
          g != GL_NORMAL_MAP && g != GL_REFLECTION_MAP)
        return true;
  return false;
}

} // namespace

// === Sort

void WorldRenderer::SortBlocks(WorldRenderBlock *blocks, int count) {
  sorter_->Sort(blocks, count);
  if (!statistics_) return;
  // The counters start from zero on every sort, so they describe the last sorted list and do not
  // add up. Blocks without a shader count in neither.
  statistics_->blendedBlocks = statistics_->oneBlocks = 0;
  for (int i = 0; i < count; i++) {
    if (!blocks[i].shader) continue;
    if (WorldBlockSorter::FirstLayerIsOne(blocks[i].shader))
      statistics_->oneBlocks++;
    else
      statistics_->blendedBlocks++;
  }
}

// === Passes

void WorldRenderer::RenderScene() {
  // Read once, so the passes below hand the same TIME to their programs. RenderDepthPass and
  // RenderShadowDepth do not refresh it and use what the last RenderScene stored.
  timeMilliseconds_ = WorldGetFrameClock().timeMilliseconds;
  RenderColourPass();
  RenderLights();
  RenderShadowVolumes();
  // The velocity programs compare this frame's matrices with the last frame's, so the pass runs
  // only when the option for previous matrices is on.
  if (options_ & PREVIOUS_MATRICES) RenderVelocity();
}

void WorldRenderer::RenderColourPass() {
  // passMode_ is how a pass speaks to the block loop, the state set-up and the drawers. It has to
  // be set before RenderBlocks and stays set afterwards.
  passMode_ = PASS_COLOUR;
  RenderBlocks(scene_->GetRenderBlocks(), scene_->GetDrawnBlockCount());
}

void WorldRenderer::RenderDepthPass() {
  passMode_ = PASS_DEPTH;
  pipe_->Enable(DPipe::DEPTH_WRITE);
  // Only depth is wanted. The mask is opened again after the loop, and to all four channels, not
  // to whatever the caller had.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  RenderBlocks(scene_->GetRenderBlocks(), scene_->GetDrawnBlockCount());
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void WorldRenderer::RenderShadowDepth() {
  // Compared with PASS_DEPTH this mode keeps only shaders that cast shadows, forces the polygon
  // offset on, sets up skinning arrays and holds back the split matrices.
  passMode_ = PASS_SHADOW;
  pipe_->Enable(DPipe::DEPTH_WRITE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  RenderBlocks(scene_->GetRenderBlocks(), scene_->GetDrawnBlockCount());
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void WorldRenderer::RenderLights() {
  if (scene_->GetRenderLightCount() == 0) return;
  passMode_ = PASS_LIGHT;
  // SetupShaderState returns before its fog code in the light pass, so fog is switched off here
  // once for all lights.
  pipe_->Disable(DPipe::LIGHTING);
  pipe_->Disable(DPipe::FOG);
  pipe_->SetDepthFunc(GL_LEQUAL);
  pipe_->Enable(DPipe::BLEND);
  // SetupLayer only turns blending on in this pass and never sets the function, so the one in
  // force when RenderBlocks starts serves all blocks of the light.
  glBlendFunc(GL_ONE, GL_ZERO);
  for (int i = 0; i < scene_->GetRenderLightCount(); i++) {
    WorldRenderLight *l = scene_->GetRenderLight(i);
    if (!l->node) continue;
    l->node->BeginLightPass();
    // A copy for the block loop: RenderBlocks reads the projector frustum from it and
    // SetupShaderState passes each block's transform to its node. It must be in place before
    // RenderBlocks runs.
    currentLight_ = *l;
    RenderBlocks(scene_->GetRenderBlocks(), scene_->GetDrawnBlockCount());
    l->node->EndLightPass();
  }
  // Cleared so that nothing after this pass still finds the last light's node.
  currentLight_ = WorldRenderLight();
}

void WorldRenderer::RenderVelocity() {
  DFBOTexture *target = motionBlur_->GetVelocityTarget();
  QGLContext *context = QGLContext::GetCurrent();
  if (!target || !context) return;
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  if (!velocityProgramsTried_) {
    // Tried once: a missing file is reported by the manager, not every frame.
    velocityProgramsTried_ = true;
    std::string folder(fullscreenShaderFolder_.GetCString());
    velocityVertexShader_ = m->AttachVertexShader((folder + "/motion_blur_v.cg").c_str());
    velocityFragmentShader_ = m->AttachFragmentShader((folder + "/motion_blur_f.cg").c_str());
  }
  // An attach that failed leaves a zero reference. Both programs are needed, and the pass gives up
  // before it has touched any target or state.
  DGPUShader *vp = velocityVertexShader_ ? m->GetGPUShader(velocityVertexShader_) : nullptr;
  DGPUShader *fp = velocityFragmentShader_ ? m->GetGPUShader(velocityFragmentShader_) : nullptr;
  if (!vp || !fp) return;
  // From here on the render targets are changed, so an early return added below this line would
  // have to put both bindings back first.
  QFBOTarget *previousDraw = context->GetDrawFBO(), *previousRead = context->GetReadFBO();
  context->BindFBO(target, 0);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  passMode_ = PASS_VELOCITY;
  pipe_->Disable(DPipe::LIGHTING);
  pipe_->Disable(DPipe::FOG);
  // SetupLayer leaves the depth function, test and write mask alone in the velocity pass, so the
  // function chosen here holds for every block.
  pipe_->SetDepthFunc(GL_LEQUAL);
  pipe_->Enable(DPipe::BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  using U = DGPUShader;
  DGPUUniform *u;
  // These values come from GL's own matrices or the frame clock. The model-view-projection is
  // written again for each block by SetVelocityParameters.
  if ((u = vp->GetUniform(U::TEXTURE_MATRIX)))
    u->SetStateMatrix(CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_IDENTITY);
  if ((u = vp->GetUniform(U::MODEL_VIEW_PROJ)))
    u->SetStateMatrix(CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
  if ((u = vp->GetUniform(U::DT))) u->Set1f(WorldGetFrameClock().frameTime);
  if ((u = fp->GetUniform(U::TEXTURE_MATRIX)))
    u->SetStateMatrix(CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_IDENTITY);
  // Bound once for the whole pass: SetupShaderState returns in velocity mode before it reaches the
  // code that binds a shader's own programs.
  m->Bind(velocityVertexShader_);
  m->Bind(velocityFragmentShader_);
  RenderBlocks(scene_->GetRenderBlocks(), scene_->GetDrawnBlockCount());
  m->Unbind();
  context->BindDrawFBO(previousDraw, 0);
  context->BindReadFBO(previousRead, 0);
}

// Where the block's vertices are now and were a frame ago, for the velocity
// programs. Both sides carry the block's transform: without it on the "now"
// side a moving block would show its whole offset from the origin as motion.
void WorldRenderer::SetVelocityParameters(DShader *s, WorldRenderBlock *block) {
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  DGPUShader *vp = velocityVertexShader_ ? m->GetGPUShader(velocityVertexShader_) : nullptr;
  if (!vp) return;
  using U = DGPUShader;
  DGPUUniform *u;
  // A block whose shader has no motion blur is still drawn, with scale 0 instead of 1.
  if ((u = vp->GetUniform(U::SCALE)))
    u->Set1f((s->shaderFlags & DShader::MOTION_BLUR) ? 1.0f : 0.0f);
  if ((u = vp->GetUniform(U::PREV_MODEL_VIEW_PROJ))) {
    DMatrix4 previous;
    // Built as last frame's projection times view times block transform, so the block's own
    // transform acts on the vertex first. A block without a previous transform keeps just the
    // projection and view part.
    previous.SetProduct(previousProjection_, previousModelView_);
    if (block->previousTransform) previous.PostMultiply(*block->previousTransform);
    u->SetMatrix(previous.m);
  }
  // The scene's model-view-projection is refreshed by RenderBlocks only for a block with a
  // transform. For any other block it still holds an earlier block's product, so the plain
  // view-projection has to be used. SetShaderParameters makes the same choice.
  if ((u = vp->GetUniform(U::MODEL_VIEW_PROJ)))
    u->SetMatrix(block->transform ? scene_->GetModelViewProjection().m
                                  : scene_->GetViewProjection().m);
  if ((u = vp->GetUniform(U::MODEL_MATRIX)))
    u->SetMatrix(block->transform ? block->transform->m : identity_.m);
}

// === Block loop

void WorldRenderer::RenderBlocks(WorldRenderBlock *blocks, int count) {
  if (!pipe_) {
    qwarn("WorldRenderer:RenderBlocks(); no pipe yet");
    return;
  }
  // Saved before any block transform is multiplied on, so this is the view alone.
  // SelectLayerTexture relies on that when it takes the view's rotation out of cube map lookups.
  glGetFloatv(GL_MODELVIEW_MATRIX, blocksModelView_.m);
  // The pointer names a block, not its contents. The same address can come back in another pass
  // with another program bound, so bones sent during an earlier loop do not count.
  bonesSentFor_ = nullptr;
  ForgetLoopState();
  for (int i = 0; i < count; i++) {
    WorldRenderBlock *b = &blocks[i];
    DShader *s = b->shader;
    if (!s || !b->geometry) continue;
    const DShaderLayer *first = s->layerCount > 0 ? &s->layers[0] : nullptr;
    if (passMode_ == PASS_DEPTH || passMode_ == PASS_SHADOW) {
      if (passMode_ == PASS_SHADOW && !(s->shaderFlags & DShader::CAST_SHADOW)) continue;
      if (s->shaderFlags & DShader::SKY) continue;
      // Depth is drawn from the first layer alone, so a shader whose first layer does not write
      // depth has nothing to add here.
      if (!first || !(first->layerFlags & DShaderLayer::DEPTH_WRITE)) continue;
      // This ends the whole loop, not just this block. It counts on the sorted order: after the
      // first block whose first layer has another source factor, no further block is expected to
      // belong in the depth map. Blocks must therefore be sorted before a depth pass.
      if (first->blendSrc != GL_ONE) break;
    } else if (passMode_ == PASS_LIGHT) {
      // Sky and blocks with their own transform get no projected light. For the rest, the node's
      // box is tested against the projector's frustum and a negative result drops the block.
      if ((s->shaderFlags & DShader::SKY) || b->transform) continue;
      const DFrustum *f = currentLight_.node ? currentLight_.node->GetProjectorFrustum() : nullptr;
      if (f && b->node && f->BoxTest(b->node->GetBox()) < 0) continue;
    }

    // Pushed here and popped at the end of the iteration. No continue or break of the outer loop
    // may come in between, or the matrix stack would grow block by block.
    if (b->transform) {
      pipe_->SetMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glMultMatrixf(b->transform->m);
      scene_->GetModelViewProjection().SetProduct(scene_->GetViewProjection(), *b->transform);
    }
    pipe_->SetMatrixMode(GL_TEXTURE);
    // SetupLayer refuses layers only when this count is above zero. Starting each run at 0 means
    // the first layer is always accepted, also in the drawers that never raise the count.
    layersInPass_ = 0;
    // Units kept by the previous run belong to another shader or another transform, so the first
    // block of a run always gets a full layer set-up.
    keptLayerUnits_ = 0;
    if (passMode_ == PASS_VELOCITY || (options_ & MATERIALS)) SetupShaderState(s, b);
    if (passMode_ == PASS_VELOCITY) SetVelocityParameters(s, b);

    // Draws a run: neighbouring blocks with the same shader share one SetupShaderState, and each
    // turn changes only the geometry and arrays.
    for (;;) {
      SetGeometry(b);
      SetVertexArrays(s);
      if (b->node && b->node->PaintsItself()) {
        // A node's own painting may leave any GL state behind, so neither the kept layers nor the
        // remembered loop state can be relied on for the next block.
        b->node->Paint(this);
        keptLayerUnits_ = 0;
        ForgetLoopState();
      } else if (passMode_ == PASS_COLOUR && (options_ & MATERIALS)) {
        // With triangles switched off the block's arrays are still set, which lets DrawOverlays
        // show the wireframe or normals alone.
        if (options_ & PAINT_TRIANGLES) {
          if (options_ & SINGLE_PASS)
            DrawLayersMultiPass(s, b);
          else
            DrawLayersMultiTexture(s, b);
        }
      } else {
        DrawFirstLayer(s, b);
      }
      // The other passes filter blocks at the top of the outer loop or send parameters for each
      // block, and a run would step past both.
      if (passMode_ != PASS_COLOUR) break;
      WorldRenderBlock *n = i + 1 < count ? &blocks[i + 1] : nullptr;
      // Example: blocks A, A, B without transforms, where A and B are shaders. After the first A
      // the second has the same shader, so i moves to 1 and it is drawn in the same run. B ends
      // the run and the outer loop takes it up at i = 2, making two shader set-ups for three
      // blocks.
      if (!n || n->shader != s || n->transform || b->transform || !n->geometry) break;
      b = n;
      i++;
    }
    if (passMode_ == PASS_COLOUR) DrawOverlays();
    // Although b may have moved on within a run, this test still matches the push above: a run
    // only grows while neither block has a transform.
    if (b->transform) {
      pipe_->SetMatrixMode(GL_MODELVIEW);
      glPopMatrix();
    }
  }
  UnbindPrograms();
  ResetTextureUnits();
  pipe_->SetMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  pipe_->SetMatrixMode(GL_MODELVIEW);
  // SetupLayer may have left depth writes off, and glClear respects that mask: the next depth
  // clear would then do nothing.
  pipe_->Enable(DPipe::DEPTH_WRITE);
  pipe_->Disable(DPipe::ALPHA_TEST);
  pipe_->Disable(DPipe::ALPHA_TO_COVERAGE);
  pipe_->SetAlphaFunc(GL_ALWAYS, 0);
}

void WorldRenderer::SetGeometry(WorldRenderBlock *block) {
  currentNode_ = block->node;
  // A copy, read by the array setters, the drawers and the overlays. Calling this does not touch
  // GL: SetVertexArrays must follow before anything is drawn.
  current_ = *block->geometry;
}

void WorldRenderer::SetGeometryFromGeob(const DGeob *geob) {
  currentNode_ = nullptr;
  // A null geob gives a default geometry, so the previous block's arrays are not drawn by mistake.
  if (geob)
    WorldGeometryFromGeob(geob, current_);
  else
    current_ = WorldGeometry();
}

// === Block state

void WorldRenderer::SetupShaderState(DShader *s, WorldRenderBlock *block) {
  if (statistics_) statistics_->shaderSetups++;
  ForgetLoopState(); // once a run: the light's and the programs' set-up is not ours
  if (passMode_ == PASS_DEPTH || passMode_ == PASS_SHADOW) {
    // Both faces go into the depth passes, whatever culling the shader asks for.
    pipe_->Disable(DPipe::CULL_FACE);
  } else if (s->shaderFlags & (DShader::CULL_BACK | DShader::CULL_FRONT)) {
    bool back = s->shaderFlags & DShader::CULL_BACK;
    // A mirrored view reverses the winding of every triangle. A shader with CULL_BACK then has to
    // cull GL_FRONT to lose the same faces. When both cull flags are set, CULL_BACK decides.
    if (pipe_->flags & DPipe::FLAG_MIRROR) back = !back;
    pipe_->Enable(DPipe::CULL_FACE);
    pipe_->SetCullFace(back ? GL_BACK : GL_FRONT);
  } else {
    pipe_->Disable(DPipe::CULL_FACE);
  }
  // The light's node sets its own programs' parameters, so the shader's programs, fog and polygon
  // offset are all left alone in this pass.
  if (passMode_ == PASS_LIGHT) {
    if (currentLight_.node) currentLight_.node->SetBlockParameters(block->transform, s);
    return;
  }
  // GL's fog is for the fixed pipeline. Shaders with a vertex program receive the fog colour and
  // density as parameters instead.
  if (s->vertexShader || passMode_ == PASS_VELOCITY || !(s->shaderFlags & DShader::FOG))
    pipe_->Disable(DPipe::FOG);
  else
    pipe_->Enable(DPipe::FOG);
  // Shadow depth is always pushed back a little, so that a lit surface does not shadow itself
  // through rounding when it is compared with its own depth.
  if (passMode_ == PASS_SHADOW ||
      ((s->shaderFlags & DShader::POLYGON_OFFSET) && passMode_ != PASS_VELOCITY))
    pipe_->Enable(DPipe::POLYGON_OFFSET_FILL);
  else
    pipe_->Disable(DPipe::POLYGON_OFFSET_FILL);

  if (passMode_ == PASS_VELOCITY) return;
  DGPUShaderManager *m = Manager();
  if (passMode_ == PASS_COLOUR) {
    // The vertex program decides: without one the block is drawn by the fixed pipeline, and
    // programs left by the block before must go.
    if (!s->vertexShader) {
      UnbindPrograms();
      return;
    }
    m = kzmGetGPUShaderManager();
    int refs[3] = {s->vertexShader, s->fragmentShader, s->geometryShader};
    // Each program holds its own parameters, so every stage present is bound and then filled
    // separately. A reference of 0 means the shader has no such stage.
    for (int ref : refs) {
      if (!ref) continue;
      DGPUShader *p = m->GetGPUShader(ref);
      if (!p) continue;
      m->Bind(ref);
      SetShaderParameters(s, p, block);
    }
    // A stage this shader lacks would otherwise keep running the previous shader's program.
    if (!s->fragmentShader) m->UnbindKind(DGPUShader::FRAGMENT);
    if (!s->geometryShader) m->UnbindKind(DGPUShader::GEOMETRY);
    return;
  }
  // Depth passes
  if (!s->vertexShader && !emptyFragmentShader_) {
    UnbindPrograms();
    return;
  }
  m = kzmGetGPUShaderManager();
  // The vertex program still runs in the depth passes, since it decides where the vertices end up.
  // Its fragment stage is replaced by the empty program if there is one, and the geometry stage is
  // dropped.
  if (s->vertexShader) {
    if (DGPUShader *p = m->GetGPUShader(s->vertexShader)) {
      m->Bind(s->vertexShader);
      SetShaderParameters(s, p, block);
    }
  } else {
    m->UnbindKind(DGPUShader::VERTEX);
  }
  m->UnbindKind(DGPUShader::GEOMETRY);
  if (emptyFragmentShader_)
    m->Bind(emptyFragmentShader_);
  else
    m->UnbindKind(DGPUShader::FRAGMENT);
}

void WorldRenderer::SetShaderParameters(DShader *s, DGPUShader *p, WorldRenderBlock *block) {
  using U = DGPUShader;
  // Each parameter is looked up first and skipped when the program does not have it, so a program
  // pays only for what it declares. The block may be null, in which case the values that depend on
  // one fall back or are not written.
  DGPUUniform *u;
  const DMatrix4 *transform = block ? block->transform : nullptr;
  if ((u = p->GetUniform(U::MODEL_VIEW_PROJ)))
    u->SetMatrix(transform ? scene_->GetModelViewProjection().m : scene_->GetViewProjection().m);
  // Taken from GL's current matrix, which is why RenderBlocks multiplies the block's transform on
  // before the shader set-up.
  if ((u = p->GetUniform(U::MODEL_VIEW)))
    u->SetStateMatrix(CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_IDENTITY);
  if ((u = p->GetUniform(U::MODEL_VIEW_IT)))
    u->SetStateMatrix(CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_INVERSE_TRANSPOSE);
  if ((u = p->GetUniform(U::DT))) u->Set1f(WorldGetFrameClock().frameTime);
  if ((u = p->GetUniform(U::PREV_MODEL_VIEW_PROJ)) && block && block->previousTransform)
    u->SetMatrix(block->previousTransform->m);
  if ((u = p->GetUniform(U::MODEL_MATRIX))) u->SetMatrix(transform ? transform->m : identity_.m);
  if ((u = p->GetUniform(U::MODEL_MATRIX_INV)) && transform) {
    DMatrix4 inv;
    // The short form of the inverse, valid for a transform made of rotation and translation only.
    transform->GetRigidInverse(inv);
    u->SetMatrix(inv.m);
  }
  if ((u = p->GetUniform(U::TEXTURE_MATRIX)))
    u->SetStateMatrix(CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_IDENTITY);
  if (block && block->bones && p->GetUniform(U::BONE_MATRIX_ARRAY)) {
    kzmSetBoneMatrices(p, block->bones);
    // Remembered so that SetSkinArrays does not send the same matrices again for this block. The
    // later blocks of a run do not come through here and are served there.
    bonesSentFor_ = block;
  }
  if ((u = p->GetUniform(U::BILLBOARD_MATRIX))) {
    float mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    DMatrix4 r;
    // atan2 gives radians, the factor turns them into degrees and 57.3 turns them back, so the
    // angle arrives in radians. With mv[8] = mv[10] = 1 it is 0.785, then 45, then about 0.785
    // again, negated to turn against the view.
    r.SetRotationY(-std::atan2(mv[8], mv[10]) * 180.0f / float(M_PI) / 57.3f);
    u->SetMatrix(r.m);
  }
  // The scene must have a fog here, and likewise an environment and a sun below.
  WorldFog *fog = scene_->GetFog();
  if ((u = p->GetUniform(U::FOG_COLOR))) u->Set3f(fog->color[0], fog->color[1], fog->color[2]);
  if ((u = p->GetUniform(U::FOG_DENSITY))) u->Set1f(fog->density);
  if ((u = p->GetUniform(U::FRESNEL_BIAS))) u->Set1f(s->fresnelBias);
  if ((u = p->GetUniform(U::FRESNEL_SCALE))) u->Set1f(s->fresnelScale);
  if ((u = p->GetUniform(U::FRESNEL_POWER))) u->Set1f(s->fresnelPower);
  WorldEnvironment *env = scene_->GetEnvironment();
  if ((u = p->GetUniform(U::EXTINCTION_FACTOR))) u->Set1f(env->extinction * 0.5f);
  if ((u = p->GetUniform(U::EXPOSURE))) u->Set1f(env->exposureFactor * env->exposure);
  if ((u = p->GetUniform(U::ATMOS_RAYLEIGH))) u->Set1f(env->rayleigh);
  if ((u = p->GetUniform(U::ATMOS_MIE))) u->Set1f(env->mie);
  if ((u = p->GetUniform(U::SUN_INTENSITY))) u->Set1f(env->sunIntensity);
  if ((u = p->GetUniform(U::CLOUDS))) u->Set1f(env->clouds);
  if ((u = p->GetUniform(U::CLOUD_HEIGHT))) u->Set1f(env->cloudHeight);
  if ((u = p->GetUniform(U::NIGHT))) u->Set1f(env->night);
  if ((u = p->GetUniform(U::SUNNY))) u->Set1f(env->sunny);
  if ((u = p->GetUniform(U::CLOUD_SPEED))) u->Set2f(env->cloudSpeed[0], env->cloudSpeed[1]);
  WorldSun *sun = scene_->GetSun();
  if ((u = p->GetUniform(U::LIGHT_DIRECTION))) {
    DVector3 d(sun->direction[0], sun->direction[1], sun->direction[2]);
    // Programs get a unit vector: (0, 3, 4) has length 5 and goes out as (0, 0.6, 0.8). A zero
    // direction is sent as it is, which avoids a division by zero.
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > 0) d.Set(d.x / len, d.y / len, d.z / len);
    u->Set3f(d.x, d.y, d.z);
  }
  if ((u = p->GetUniform(U::LIGHT_COLOR))) u->Set3f(sun->color[0], sun->color[1], sun->color[2]);
  if ((u = p->GetUniform(U::LIGHT_AMBIENT)))
    u->Set3f(sun->ambient[0], sun->ambient[1], sun->ambient[2]);
  if ((u = p->GetUniform(U::EYE_POS_W)) && camera_) {
    DVector3 eye;
    camera_->GetFrom(eye);
    u->Set3f(eye.x, eye.y, eye.z);
  }
  // Milliseconds to seconds: 1500 is sent as 1.5.
  if ((u = p->GetUniform(U::TIME))) u->Set1f(float(timeMilliseconds_) * 0.001f);
  WorldSceneShadowMapper *shadows = scene_->GetShadowMapper();
  int splits = shadows ? shadows->GetSplitCount() : 0;
  int frame = statistics_ ? statistics_->frame : 0;
  // The shadow passes of a frame run before all its split matrices exist:
  // the array goes out in the frame's other passes only.
  if ((u = p->GetUniform(U::SM_TEX_MAT_ARRAY)) && splits > 0 && passMode_ != PASS_SHADOW)
    u->SetMatrixArray(frame, 4, shadows->GetSplitTextureMatrices()[0].m);
  // Three splits are sent as 3.5, and a scene without a shadow mapper sends 0.5.
  if ((u = p->GetUniform(U::SM_SPLITS))) u->Set1f(float(splits) + 0.5f);
  if ((u = p->GetUniform(U::HEAT))) {
    int heat = scene_->FindVar("heat");
    // A negative index means the scene has no such variable, and the parameter is then not
    // written.
    if (heat >= 0) u->Set1f(scene_->GetVarFloat(heat));
  }
  // Material values come from the first layer only. This runs once a run and not once a layer, so
  // the colours of further layers do not reach the programs this way.
  if (s->layerCount > 0) {
    const DShaderLayer &l = s->layers[0];
    if ((u = p->GetUniform(U::KA))) u->Set4fv(l.ambient);
    if ((u = p->GetUniform(U::KD))) u->Set4fv(l.diffuse);
    if ((u = p->GetUniform(U::KS))) u->Set4fv(l.specular);
    if ((u = p->GetUniform(U::KE))) u->Set4fv(l.emission);
    if ((u = p->GetUniform(U::KR))) u->Set1f(l.reflect);
    if ((u = p->GetUniform(U::SHININESS))) u->Set1f(float(std::max(1, l.shininess)));
  }
  if ((u = p->GetUniform(U::SCALE))) u->Set1f(s->scale);
  // curDepthFrame_ is the frame whose depth map already sits on unit 6, so later programs of that
  // frame skip the binding. Skin weights use unit 6 too, but as a coordinate array, which GL keeps
  // apart from the unit's texture.
  if (p->GetUniform(U::CUR_DEPTH_TEX) && curDepthFrame_ != frame) {
    // Render targets are the 3D library's DFBOTexture.
    QGLContext *c = QGLContext::GetCurrent();
    auto *target = c ? static_cast<DFBOTexture *>(c->GetDrawFBO()) : nullptr;
    GLuint depth = target ? target->GetDepthTexture() : 0;
    // Drawing to the window there is no depth map: the unit is emptied, each
    // time, so no program reads a map or texture another pass left there.
    curDepthFrame_ = depth ? frame : -1;
    // The layer set-up that follows works on the pipe's current unit, so the detour to unit 6 has
    // to be undone.
    int unit = pipe_->curTexUnit;
    pipe_->SetTexUnit(6);
    glBindTexture(GL_TEXTURE_2D, depth);
    pipe_->SetTexUnit(unit);
  }
  if (camera_) {
    if ((u = p->GetUniform(U::FRUSTUM_NEAR))) u->Set1f(camera_->nearZ);
    if ((u = p->GetUniform(U::FRUSTUM_FAR))) u->Set1f(camera_->farZ);
    if ((u = p->GetUniform(U::RESOLUTION))) u->Set2f(float(camera_->vwid), float(camera_->vhgt));
  }
  if (block && block->node) {
    const DBox &box = block->node->GetBox();
    DVector3 c, size;
    box.GetCenter(c);
    box.GetSize(size);
    if ((u = p->GetUniform(U::CENTER))) u->Set3f(c.x, c.y, c.z);
    if ((u = p->GetUniform(U::SIZE))) u->Set3f(size.x, size.y, size.z);
  }
}

// === Arrays

// Memory arrays need buffer 0 bound, and 0 is put back after a buffer's
// pointer: a run of memory-array blocks binds nothing between its draws.
void WorldRenderer::BindArray(unsigned buffer, const void *data, int what, int size) {
  // arrayBufferZero_ says that buffer 0 is known to be bound. A memory array after another memory
  // array then needs no bind call at all.
  if (glBindBufferARB && (buffer || !arrayBufferZero_))
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
  // While a buffer is bound GL reads the pointer as an offset into it, so null means its start.
  const void *p = buffer ? nullptr : data;
  switch (what) {
    case DPipe::VERTEX_ARRAY:
      glVertexPointer(size, GL_FLOAT, 0, p);
      break;
    case DPipe::NORMAL_ARRAY:
      glNormalPointer(GL_FLOAT, 0, p);
      break;
    case DPipe::COLOR_ARRAY:
      glColorPointer(size, GL_FLOAT, 0, p);
      break;
    case DPipe::TEXCOORD_ARRAY:
      // This acts on the client's active texture unit, so the caller has to select the unit before
      // it comes here.
      glTexCoordPointer(size, GL_FLOAT, 0, p);
      break;
    case DPipe::TANGENT_ARRAY:
      glVertexAttribPointerARB(DPipe::TANGENT_ATTRIB, size, GL_FLOAT, GL_FALSE, 0, p);
      break;
  }
  // GL recorded the buffer together with the pointer above, so unbinding it does not detach the
  // array.
  if (glBindBufferARB && buffer) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  arrayBufferZero_ = true;
}

void WorldRenderer::SetVertexArrays(DShader *s) {
  BindArray(current_.positionBuffer, current_.positions, DPipe::VERTEX_ARRAY, 3);
  pipe_->EnableClientState(DPipe::VERTEX_ARRAY);
  // These modes draw without normals, and the array is switched off so that GL does not fetch
  // normals left from an earlier block.
  if (passMode_ == PASS_LIGHT || passMode_ == PASS_VELOCITY || !(options_ & MATERIALS)) {
    pipe_->DisableClientState(DPipe::NORMAL_ARRAY);
    return;
  }
  if (current_.normalBuffer || current_.normals) {
    BindArray(current_.normalBuffer, current_.normals, DPipe::NORMAL_ARRAY, 3);
    pipe_->EnableClientState(DPipe::NORMAL_ARRAY);
  } else {
    // An array left on would still point at another block's data, which may be shorter than this
    // block's vertex count.
    pipe_->DisableClientState(DPipe::NORMAL_ARRAY);
  }
  if ((s->shaderFlags & DShader::TANGENTS) && (current_.tangentBuffer || current_.tangents)) {
    BindArray(current_.tangentBuffer, current_.tangents, DPipe::TANGENT_ARRAY, 4);
    pipe_->EnableClientState(DPipe::TANGENT_ARRAY);
  } else {
    pipe_->DisableClientState(DPipe::TANGENT_ARRAY);
  }
}

void WorldRenderer::SetLayerArrays(DShader *s, int unit) {
  // The unit passed in must also be the client's active one: BindArray sets the coordinate pointer
  // there, while the enable goes to the unit by its number.
  if (current_.colorBuffer || current_.colors) {
    BindArray(current_.colorBuffer, current_.colors, DPipe::COLOR_ARRAY, 3);
    pipe_->EnableClientState(DPipe::COLOR_ARRAY);
    colourWhite_ = false; // a draw with a colour array leaves the current colour undefined
  } else {
    pipe_->DisableClientState(DPipe::COLOR_ARRAY);
    // In the fixed pipeline the current colour takes the place of a missing colour array. White is
    // set once and remembered until a colour array is used.
    if (!s->vertexShader && !colourWhite_) {
      glColor4f(1, 1, 1, 1);
      colourWhite_ = true;
    }
  }
  if (current_.texCoordBuffer || current_.texCoords) {
    BindArray(current_.texCoordBuffer, current_.texCoords, DPipe::TEXCOORD_ARRAY, 2);
    pipe_->units[unit].EnableTexCoordArray();
  } else {
    pipe_->units[unit].DisableTexCoordArray();
  }
}

// Weights on unit 6, bone offsets on unit 7. A block without skin zeroes
// both current coordinates instead: the skinning program reads them when no
// array is on, and GL's default weight (0, 0, 0, 1) would skin the block with
// bone matrices it never got.
void WorldRenderer::SetSkinArrays(DShader *s, WorldRenderBlock *block) {
  if (!s || !s->vertexShader) return;
  // Skinning needs weights, matrices and a skin that fits the current vertex count. If one is
  // missing the block is drawn as unskinned.
  bool skinned =
      block && block->skin && block->bones && kzmSkinFits(block->skin, current_.vertexCount);
  if (!skinned) {
    // The unit loops of the drawers stop at the fixed-function units.
    for (int u = 6; u <= 7; u++) {
      if (!pipe_->units[u].IsTexCoordArrayEnabled()) continue;
      pipe_->SetTexUnit(u);
      pipe_->CurrentUnit().DisableTexCoordArray();
    }
    pipe_->SetTexUnit(0);
    if (glMultiTexCoord4f) {
      glMultiTexCoord4f(GL_TEXTURE6_ARB, 0, 0, 0, 0);
      glMultiTexCoord4f(GL_TEXTURE7_ARB, 0, 0, 0, 0);
    }
    return;
  }
  // A block that continues a run of its shader got no parameters of its own.
  if (block != bonesSentFor_) {
    DGPUShaderManager *m = Manager();
    if (DGPUShader *p = m ? m->GetGPUShader(s->vertexShader) : nullptr)
      kzmSetBoneMatrices(p, block->bones);
    bonesSentFor_ = block;
  }
  pipe_->SetTexUnit(6);
  BindArray(0, block->skin->GetWeightArray(), DPipe::TEXCOORD_ARRAY, 4);
  pipe_->CurrentUnit().EnableTexCoordArray();
  pipe_->SetTexUnit(7);
  BindArray(0, block->skin->GetBoneOffsetArray(), DPipe::TEXCOORD_ARRAY, 4);
  pipe_->CurrentUnit().EnableTexCoordArray();
  // The drawers draw with unit 0 selected and count on finding it so afterwards.
  pipe_->SetTexUnit(0);
}

// === Layers

int WorldRenderer::SetupLayer(const DShaderLayer *l, DShader *s) {
  // Returns 0 when the layer's state is set and 2 when the layer cannot share the current pass.
  // The caller then has to draw what it has and offer the layer again with layersInPass_ back at
  // 0, where it is never refused.
  bool modeDepth = passMode_ == PASS_DEPTH || passMode_ == PASS_SHADOW;
  bool blends = passMode_ == PASS_COLOUR && (l->layerFlags & DShaderLayer::BLEND);
  bool alphaTest =
      !(passMode_ == PASS_LIGHT || passMode_ == PASS_VELOCITY || l->alphaFunc == GL_ALWAYS);
  int depthFunc = modeDepth ? GL_LEQUAL : l->depthFunc;
  // Whether the layer can join the pass is decided before anything changes,
  // so a refused layer leaves the pass's state as its own layers set it.
  if (layersInPass_ > 0) {
    // A layer with this flag always opens a new pass.
    if (l->layerFlags & 0x40000) return 2;
    // Blending with the frame buffer happens once a pass, so a blending layer can only join others
    // when a fragment program combines them.
    if (blends && !s->fragmentShader) return 2;
    // A pass has a single alpha test. If the layers so far set a reference of 0.5 and this one
    // wants 0.3, it must wait for the next pass.
    if (alphaTest && (l->alphaFunc != pipe_->alphaFunc || l->alphaRef != pipe_->alphaRef)) return 2;
    if (passMode_ != PASS_VELOCITY) {
      if (depthFunc != pipe_->depthFunc) return 2;
      if ((l->layerFlags & DShaderLayer::DEPTH_ALWAYS) && (pipe_->enable & DPipe::DEPTH_TEST))
        return 2;
    }
    // The fixed pipeline has one material a pass, so a layer with another shininess cannot be
    // added to it.
    if (!s->vertexShader && l->shininess != pipe_->shininess) return 2;
  }
  if (blends) {
    glBlendFunc(GLenum(l->blendSrc), GLenum(l->blendDst));
    pipe_->Enable(DPipe::BLEND);
  } else if (passMode_ == PASS_LIGHT) {
    pipe_->Enable(DPipe::BLEND);
  } else {
    pipe_->Disable(DPipe::BLEND);
  }
  if ((l->layerFlags & DShaderLayer::ALPHA_TO_COVERAGE) && !((options_ & ATI) && modeDepth))
    pipe_->Enable(DPipe::ALPHA_TO_COVERAGE);
  else
    pipe_->Disable(DPipe::ALPHA_TO_COVERAGE);
  if (alphaTest) {
    pipe_->SetAlphaFunc(l->alphaFunc, l->alphaRef);
    pipe_->Enable(DPipe::ALPHA_TEST);
  } else {
    pipe_->Disable(DPipe::ALPHA_TEST);
  }
  if (passMode_ != PASS_VELOCITY) {
    pipe_->SetDepthFunc(depthFunc);
    // With the depth test disabled GL writes no depth either, whatever the write mask set below.
    if (l->layerFlags & DShaderLayer::DEPTH_ALWAYS)
      pipe_->Disable(DPipe::DEPTH_TEST);
    else
      pipe_->Enable(DPipe::DEPTH_TEST);
    if (l->layerFlags & DShaderLayer::DEPTH_WRITE)
      pipe_->Enable(DPipe::DEPTH_WRITE);
    else
      pipe_->Disable(DPipe::DEPTH_WRITE);
  }
  if (!s->vertexShader) {
    // Only the fixed pipeline reads the material, texture matrix and coordinate generation set
    // here. Programs get their material from SetShaderParameters.
    pipe_->SetShininess(l->shininess);
    pipe_->SetMaterialAmbient(l->ambient[0], l->ambient[1], l->ambient[2], l->ambient[3]);
    pipe_->SetMaterialDiffuse(l->diffuse[0], l->diffuse[1], l->diffuse[2], l->diffuse[3]);
    pipe_->SetMaterialSpecular(l->specular[0], l->specular[1], l->specular[2], l->specular[3]);
    pipe_->SetMaterialEmission(l->emission[0], l->emission[1], l->emission[2], l->emission[3]);
    pipe_->SetMatrixMode(GL_TEXTURE);
    // Loaded fresh for every layer because both the scale here and the cube map rotation in
    // SelectLayerTexture are multiplied onto the matrix.
    glLoadIdentity();
    if (l->texScale[0] != 1 || l->texScale[1] != 1 || l->texScale[2] != 1 || l->texScale[3] != 1)
      glScalef(l->texScale[0], l->texScale[1], l->texScale[2]);
    static const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
    DPipe::TexUnit &unit = pipe_->CurrentUnit();
    for (int c = 0; c < 4; c++) {
      int g = l->texGen[c];
      switch (g) {
        case 0:
          unit.Disable(c);
          break;
        case GL_EYE_LINEAR:
        case GL_OBJECT_LINEAR:
        case GL_SPHERE_MAP:
        case GL_NORMAL_MAP:
        case GL_REFLECTION_MAP:
          glTexGeni(coords[c], GL_TEXTURE_GEN_MODE, g);
          unit.Enable(c);
          break;
        default:
          // An unknown mode is reported and the coordinate keeps the state it had. The layer is
          // still drawn.
          qwarn("WorldRenderer:SetupLayer(); texGen[%d]=%d unknown", c, g);
          break;
      }
    }
  } else if (l->texture && l->texture->GetTarget() == GL_TEXTURE_CUBE_MAP) {
    // The cube map's view rotation is multiplied onto this matrix, which the
    // program reads: left as it was, the rotation would pile up block by block.
    pipe_->SetMatrixMode(GL_TEXTURE);
    glLoadIdentity();
  }
  pipe_->CurrentUnit().EnableTexture2D();
  pipe_->SetTexEnvMode(l->texEnvMode);
  return 0;
}

int WorldRenderer::SelectLayerTexture(const DShaderLayer *l) {
  DTexture *t = l->texture;
  // Without a texture the result is 1. The drawers then skip the layer, though its state has
  // already been set by SetupLayer.
  if (!t) return 1;
  // Comes first, because the parameter reads and writes below act on the texture that is bound.
  t->Select();
  DPipe::TexUnit &unit = pipe_->CurrentUnit();
  if (t->GetTarget() == GL_TEXTURE_CUBE_MAP) {
    unit.EnableCubeMap();
    // Reflections in world space: undo the view's rotation.
    DMatrix4 r = blocksModelView_;
    // A lookup vector is a direction, so the translation is dropped. What is left is a pure
    // rotation, and its transpose is its inverse.
    r.m[12] = r.m[13] = r.m[14] = 0;
    r.Transpose3x3();
    pipe_->SetMatrixMode(GL_TEXTURE);
    glMultMatrixf(r.m);
  } else {
    unit.DisableCubeMap();
    // A texture parameter write may make the driver finish drawing that
    // uses the texture: write only what differs from what the texture holds.
    static const GLenum wraps[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    for (int i = 0; i < 3; i++) {
      GLint now = 0;
      glGetTexParameteriv(GL_TEXTURE_2D, wraps[i], &now);
      if (now != l->wrap[i]) glTexParameteri(GL_TEXTURE_2D, wraps[i], l->wrap[i]);
    }
    if (!(options_ & ATI)) {
      static const GLenum lods[3] = {GL_TEXTURE_MIN_LOD, GL_TEXTURE_MAX_LOD, GL_TEXTURE_LOD_BIAS};
      const float values[3] = {l->minLod, l->maxLod, l->lodBias};
      for (int i = 0; i < 3; i++) {
        GLfloat now = 0;
        glGetTexParameterfv(GL_TEXTURE_2D, lods[i], &now);
        if (now != values[i]) glTexParameterf(GL_TEXTURE_2D, lods[i], values[i]);
      }
    }
  }
  return 0;
}

// === Drawing

static void Lock(int vertices) {
  // The extension is optional, and without it both helpers do nothing. Locks do not nest: each
  // Lock must be matched by an Unlock on every path, which is why the drawers return early only
  // before locking.
  if (glLockArraysEXT) glLockArraysEXT(0, vertices);
}
static void Unlock() {
  if (glUnlockArraysEXT) glUnlockArraysEXT();
}

void WorldRenderer::DrawLayersMultiPass(DShader *s, WorldRenderBlock *block) {
  pipe_->DisableClientState(DPipe::COLOR_ARRAY);
  // Every unit's coordinate array goes off first, since each layer below is drawn on unit 0 alone
  // and older arrays would still be fetched.
  for (int u = 0; u < pipe_->GetTextureUnitCount(); u++) {
    pipe_->SetTexUnit(u);
    pipe_->CurrentUnit().DisableTexCoordArray();
  }
  pipe_->SetTexUnit(0);
  // Skinning programs read units 6 and 7 in this drawer too.
  SetSkinArrays(s, block);
  Lock(current_.vertexCount);
  // One draw for each layer, all on unit 0. layersInPass_ is not raised here, so SetupLayer
  // accepts every layer and the layers combine through blending alone.
  for (int i = 0; i < s->layerCount; i++) {
    const DShaderLayer *l = &s->layers[i];
    if (SetupLayer(l, s) == 0 && SelectLayerTexture(l) == 0) {
      SetLayerArrays(s, pipe_->curTexUnit);
      DrawCurrent();
    }
  }
  Unlock();
}

void WorldRenderer::DrawLayersMultiTexture(DShader *s, WorldRenderBlock *block) {
  pipe_->DisableClientState(DPipe::COLOR_ARRAY);
  // Set only by an earlier block of the same run whose layers fitted in one pass.
  if (keptLayerUnits_ > 0) {
    DrawWithKeptLayers(s, block);
    return;
  }
  int n = (passMode_ == PASS_DEPTH || passMode_ == PASS_SHADOW) ? std::min(1, s->layerCount)
                                                                : s->layerCount;
  n = std::min(n, maxLayers_);
  if (n <= 0) return;
  int units = pipe_->GetTextureUnitCount();
  Lock(current_.vertexCount);
  int i = 0, passes = 0;
  bool cubeMaps = false;
  // Packs layers into as few passes as their order allows. Three layers without a fragment
  // program, the last two blending: layer 0 fills pass one, layer 1 is refused and opens pass two,
  // layer 2 opens pass three. An empty pass accepts any layer, so i moves on each time, provided
  // there is at least one texture unit.
  while (i < n) {
    layersInPass_ = 0;
    while (i < n && layersInPass_ < units) {
      pipe_->SetTexUnit(layersInPass_);
      const DShaderLayer *l = &s->layers[i];
      // Leaves i where it is, so the refused layer becomes the first of the next pass.
      if (SetupLayer(l, s) == 2) break;
      pipe_->CurrentUnit().EnableTexture2D();
      // A layer without a texture is passed over and takes no unit, so the next layer is set up on
      // the same one.
      if (SelectLayerTexture(l) == 0) {
        SetLayerArrays(s, pipe_->curTexUnit);
        layersInPass_++;
      }
      i++;
    }
    if (layersInPass_ == 0) continue;
    for (int u = 0; u < layersInPass_; u++)
      if (pipe_->units[u].flags & DPipe::TexUnit::CUBE_MAP) cubeMaps = true;
    // Units beyond this pass may hold textures of an earlier pass or block, which the fixed
    // pipeline would mix into the result.
    for (int u = layersInPass_; u < units; u++) {
      // Looked at before switching: an idle unit needs no switch.
      DPipe::TexUnit &unit = pipe_->units[u];
      if (!unit.IsTexture2DEnabled() && !(unit.flags & DPipe::TexUnit::CUBE_MAP) &&
          !unit.IsTexCoordArrayEnabled())
        continue;
      pipe_->SetTexUnit(u);
      unit.DisableTexture2D();
      unit.DisableCubeMap();
      unit.DisableTexCoordArray();
    }
    pipe_->SetTexUnit(0);
    SetSkinArrays(s, block);
    if (passMode_ == PASS_COLOUR && scene_->GetShadowMapper())
      scene_->GetShadowMapper()->BindShadowMap();
    DrawCurrent();
    passes++;
  }
  Unlock();
  // One pass leaves every unit as the next block of this shader needs it. Not
  // with cube maps (their texture matrix is multiplied onto what it holds),
  // nor where a layer's set-up warns (it warns on every draw).
  keptLayerUnits_ = passes == 1 && !cubeMaps && !WarnsInSetup(s, n) ? layersInPass_ : 0;
}

// The block before drew this shader in one pass and nothing came between, so
// the units still hold the layers' state: only the arrays change. Setting the
// same state again costs more than the draw on a software driver (switching
// the active unit, binding or reading back a texture, or a texture
// environment write each make it re-validate its texture state).
void WorldRenderer::DrawWithKeptLayers(DShader *s, WorldRenderBlock *block) {
  auto clientUnit = [](int u) {
    if (glClientActiveTextureARB) glClientActiveTextureARB(GL_TEXTURE0 + u);
  };
  Lock(current_.vertexCount);
  for (int u = 0; u < keptLayerUnits_; u++) {
    // Only the client's unit is moved, and the pipe's current unit is left as it is. With two kept
    // units and unit 0 current, there is one switch to 1 and one back to 0. With one kept unit
    // there is none.
    if (u != pipe_->curTexUnit) clientUnit(u);
    SetLayerArrays(s, u);
  }
  if (keptLayerUnits_ - 1 != pipe_->curTexUnit) clientUnit(pipe_->curTexUnit);
  SetSkinArrays(s, block);
  DrawCurrent();
  Unlock();
}

void WorldRenderer::DrawFirstLayer(DShader *s, WorldRenderBlock *block) {
  pipe_->DisableClientState(DPipe::COLOR_ARRAY);
  for (int u = 0; u < pipe_->GetTextureUnitCount(); u++) {
    pipe_->SetTexUnit(u);
    pipe_->CurrentUnit().DisableTexCoordArray();
  }
  pipe_->SetTexUnit(0);
  if (passMode_ == PASS_SHADOW) SetSkinArrays(s, block);
  // Must stay ahead of the lock, as this path does not unlock.
  if (s->layerCount <= 0) return;
  Lock(current_.vertexCount);
  const DShaderLayer *l = &s->layers[0];
  if (passMode_ == PASS_LIGHT) {
    // The light's programs draw its own image: the layer adds only its state.
    if (SetupLayer(l, s) == 0) {
      pipe_->CurrentUnit().DisableTexture2D();
      DrawCurrent();
    }
  } else if (SetupLayer(l, s) == 0 && SelectLayerTexture(l) == 0) {
    SetLayerArrays(s, pipe_->curTexUnit);
    DrawCurrent();
  }
  Unlock();
}

void WorldRenderer::DrawCurrent() {
  const WorldGeometry &g = current_;
  // Geometry without indices draws nothing and is not counted.
  if (g.indexCount <= 0 || (!g.indices && !g.indexBuffer)) return;
  if (options_ & ARRAY_ELEMENTS) {
    // glArrayElement takes its indices from memory, so in this mode a block that has them only in
    // a buffer is not drawn.
    if (!g.indices) return;
    glBegin(GLenum(g.primitiveMode));
    for (int i = 0; i < g.indexCount; i++) glArrayElement(g.indices[i]);
    glEnd();
  } else if (g.indexBuffer && glBindBufferARB) {
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, g.indexBuffer);
    // The buffer holds the plain 16-bit indices first and the adjacency list after them, with six
    // indices a triangle instead of three. For indexCount 300 this draws 600 indices starting at
    // byte 600.
    if (g.primitiveMode == GL_TRIANGLES_ADJACENCY_EXT)
      glDrawElements(GL_TRIANGLES_ADJACENCY_EXT, g.indexCount * 2, GL_UNSIGNED_SHORT,
                     reinterpret_cast<const void *>(uintptr_t(g.indexCount) * sizeof(uint16_t)));
    else
      glDrawElements(GLenum(g.primitiveMode), g.indexCount, GL_UNSIGNED_SHORT, nullptr);
    // With an index buffer still bound, the memory pointer of a later draw would be taken for an
    // offset.
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  } else {
    glDrawElements(GLenum(g.primitiveMode), g.indexCount, GL_UNSIGNED_SHORT, g.indices);
  }
  if (statistics_) {
    statistics_->indices += g.indexCount;
    statistics_->drawCalls++;
  }
}

// === Overlays

void WorldRenderer::DrawOverlays() {
  if (!(options_ & (PAINT_WIREFRAME | PAINT_NORMALS | PAINT_TANGENTS))) return;
  // The line overlays read positions from memory, so geometry that lives only in buffers gets no
  // overlay, not even a wireframe.
  if (!current_.positions) return;
  UnbindPrograms();
  ResetTextureUnits();
  // The calls below go straight to GL behind the pipe's back. The saved attributes are restored by
  // the pop, then the pipe is synchronised and the loop state forgotten, so that records and GL
  // agree again.
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glColor4f(1, 1, 1, 1);
  if (options_ & PAINT_WIREFRAME) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The block's position array is still set, so the same indices are drawn again as lines. This
    // also adds to the draw statistics.
    DrawCurrent();
  }
  // Each vertex gets a line as long as its vector: position (1, 0, 0) with normal (0, 1, 0) runs
  // to (1, 1, 0). Tangents have four floats and the fourth is stepped over.
  auto lines = [&](const float *v, int stride) {
    if (!v) return;
    glBegin(GL_LINES);
    for (int i = 0; i < current_.vertexCount; i++) {
      const float *p = current_.positions + 3 * i, *d = v + stride * i;
      glVertex3f(p[0], p[1], p[2]);
      glVertex3f(p[0] + d[0], p[1] + d[1], p[2] + d[2]);
    }
    glEnd();
  };
  if (options_ & PAINT_NORMALS) lines(current_.normals, 3);
  if (options_ & PAINT_TANGENTS) lines(current_.tangents, 4);
  glPopAttrib();
  pipe_->Sync();
  ForgetLoopState();
}

void WorldRenderer::PrepareNodePaint(DShader *s) {
  // Gives the node the first layer's blend, depth and alpha state and its material. The texture is
  // selected too, but texturing is switched off again below, so the node has to enable what it
  // wants to use.
  if (s && s->layerCount > 0) {
    SetupLayer(&s->layers[0], s);
    SelectLayerTexture(&s->layers[0]);
  }
  pipe_->Disable(DPipe::LIGHTING);
  // Leaves every unit and array off, so a node that draws with its own calls does not pick up the
  // block's arrays.
  for (int u = 0; u < pipe_->GetTextureUnitCount(); u++) {
    pipe_->SetTexUnit(u);
    DPipe::TexUnit &unit = pipe_->CurrentUnit();
    unit.DisableTexture2D();
    unit.DisableCubeMap();
    unit.DisableTexCoordArray();
  }
  pipe_->SetTexUnit(0);
  pipe_->DisableClientState(DPipe::VERTEX_ARRAY);
  pipe_->DisableClientState(DPipe::NORMAL_ARRAY);
  pipe_->DisableClientState(DPipe::COLOR_ARRAY);
  pipe_->DisableClientState(DPipe::TANGENT_ARRAY);
  if (s && s->vertexShader) {
    DGPUShaderManager *m = kzmGetGPUShaderManager();
    m->Bind(s->vertexShader);
    // The fragment program is optional, while without a vertex program nothing stays bound, the
    // same rule as in the colour pass.
    if (s->fragmentShader) m->Bind(s->fragmentShader);
  } else {
    UnbindPrograms();
  }
}
