// The render-block pipeline: sort, passes, per-block state and GPU
// parameters, and the mapping of shader layers onto texture units.
//
// Index (each section starts at a line "// === <section>"):
//   Helpers      the program manager, setup warnings, sort keys
//   Sort         SortBlocks
//   Passes       RenderScene; colour, depth, shadow depth, projected light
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
  for (int i = 0; i < n; i++)
    for (int g : s->layers[i].texGen)
      if (g != 0 && g != GL_EYE_LINEAR && g != GL_OBJECT_LINEAR && g != GL_SPHERE_MAP && g != GL_NORMAL_MAP &&
          g != GL_REFLECTION_MAP)
        return true;
  return false;
}

bool FirstLayerIsOne(const DShader *s) { return s->layerCount <= 0 || s->layers[0].blendSrc == GL_ONE; }

// A NaN distance counts as the farthest, so it cannot break the sort.
float DistanceKey(const WorldRenderBlock &b) {
  float d = b.node ? b.node->GetDistance() : 0;
  return std::isnan(d) ? INFINITY : d;
}

unsigned PositionBuffer(const WorldRenderBlock &b) { return b.geometry ? b.geometry->positionBuffer : 0; }

// True when a is drawn before b.
bool DrawsBefore(const WorldRenderBlock &a, const WorldRenderBlock &b) {
  const DShader *sa = a.shader, *sb = b.shader;
  if (sa != sb) {
    if (!sa || !sb) return sa != nullptr;
    int c = sa->Compare(sb);
    if (c != 0) return c > 0;
    if (sb->Compare(sa) > 0) return false;
    return sa < sb; // equal order: keep each shader's blocks together
  }
  unsigned pa = PositionBuffer(a), pb = PositionBuffer(b);
  if (pa != pb) return pa > pb;
  float da = DistanceKey(a), db = DistanceKey(b);
  if (!sa || FirstLayerIsOne(sa)) return da > db;
  return da < db;
}

} // namespace

// === Sort

void WorldRenderer::SortBlocks(WorldRenderBlock *blocks, int count) {
  // Merge sort: safe even where the shaders' order is not strictly weak.
  std::stable_sort(blocks, blocks + count, DrawsBefore);
  if (!statistics) return;
  statistics->blendedBlocks = statistics->oneBlocks = 0;
  for (int i = 0; i < count; i++) {
    if (!blocks[i].shader) continue;
    if (FirstLayerIsOne(blocks[i].shader))
      statistics->oneBlocks++;
    else
      statistics->blendedBlocks++;
  }
}

// === Passes

void WorldRenderer::RenderScene() {
  timeMilliseconds = WorldGetFrameClock().timeMilliseconds;
  RenderColourPass();
  RenderLights();
  if (options & PREVIOUS_MATRICES) RenderVelocity();
}

void WorldRenderer::RenderColourPass() {
  passMode = PASS_COLOUR;
  RenderBlocks(scene->GetRenderBlocks(), scene->GetDrawnBlockCount());
}

void WorldRenderer::RenderDepthPass() {
  passMode = PASS_DEPTH;
  pipe->Enable(DPipe::DEPTH_WRITE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  RenderBlocks(scene->GetRenderBlocks(), scene->GetDrawnBlockCount());
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void WorldRenderer::RenderShadowDepth() {
  passMode = PASS_SHADOW;
  pipe->Enable(DPipe::DEPTH_WRITE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  RenderBlocks(scene->GetRenderBlocks(), scene->GetDrawnBlockCount());
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void WorldRenderer::RenderLights() {
  if (scene->GetRenderLightCount() == 0) return;
  passMode = PASS_LIGHT;
  pipe->Disable(DPipe::LIGHTING);
  pipe->Disable(DPipe::FOG);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Enable(DPipe::BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  for (int i = 0; i < scene->GetRenderLightCount(); i++) {
    WorldRenderLight *l = scene->GetRenderLight(i);
    if (!l->node) continue;
    l->node->BeginLightPass();
    currentLight = *l;
    RenderBlocks(scene->GetRenderBlocks(), scene->GetDrawnBlockCount());
    l->node->EndLightPass();
  }
  currentLight = WorldRenderLight();
}

void WorldRenderer::RenderVelocity() {
  DFBOTexture *target = motionBlur->GetVelocityTarget();
  QGLContext *context = QGLContext::GetCurrent();
  if (!target || !context) return;
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  if (!velocityProgramsTried) {
    // Tried once: a missing file is reported by the manager, not every frame.
    velocityProgramsTried = true;
    std::string folder(fullscreenShaderFolder.GetCString());
    velocityVertexShader = m->AttachVertexShader((folder + "/motion_blur_v.cg").c_str());
    velocityFragmentShader = m->AttachFragmentShader((folder + "/motion_blur_f.cg").c_str());
  }
  DGPUShader *vp = velocityVertexShader ? m->GetGPUShader(velocityVertexShader) : nullptr;
  DGPUShader *fp = velocityFragmentShader ? m->GetGPUShader(velocityFragmentShader) : nullptr;
  if (!vp || !fp) return;
  QFBOTarget *previousDraw = context->GetDrawFBO(), *previousRead = context->GetReadFBO();
  context->BindFBO(target, 0);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  passMode = PASS_VELOCITY;
  pipe->Disable(DPipe::LIGHTING);
  pipe->Disable(DPipe::FOG);
  pipe->SetDepthFunc(GL_LEQUAL);
  pipe->Enable(DPipe::BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  using U = DGPUShader;
  DGPUUniform *u;
  if ((u = vp->GetUniform(U::TEXTURE_MATRIX))) u->SetStateMatrix(CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_IDENTITY);
  if ((u = vp->GetUniform(U::MODEL_VIEW_PROJ)))
    u->SetStateMatrix(CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
  if ((u = vp->GetUniform(U::DT))) u->Set1f(WorldGetFrameClock().frameTime);
  if ((u = fp->GetUniform(U::TEXTURE_MATRIX))) u->SetStateMatrix(CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_IDENTITY);
  m->Bind(velocityVertexShader);
  m->Bind(velocityFragmentShader);
  RenderBlocks(scene->GetRenderBlocks(), scene->GetDrawnBlockCount());
  m->Unbind();
  context->BindDrawFBO(previousDraw, 0);
  context->BindReadFBO(previousRead, 0);
}

// Where the block's vertices are now and were a frame ago, for the velocity
// programs. Both sides carry the block's transform: without it on the "now"
// side a moving block would show its whole offset from the origin as motion.
void WorldRenderer::SetVelocityParameters(DShader *s, WorldRenderBlock *block) {
  DGPUShaderManager *m = kzmGetGPUShaderManager();
  DGPUShader *vp = velocityVertexShader ? m->GetGPUShader(velocityVertexShader) : nullptr;
  if (!vp) return;
  using U = DGPUShader;
  DGPUUniform *u;
  if ((u = vp->GetUniform(U::SCALE))) u->Set1f((s->shaderFlags & DShader::MOTION_BLUR) ? 1.0f : 0.0f);
  if ((u = vp->GetUniform(U::PREV_MODEL_VIEW_PROJ))) {
    DMatrix4 previous;
    previous.SetProduct(previousProjection, previousModelView);
    if (block->previousTransform) previous.PostMultiply(*block->previousTransform);
    u->SetMatrix(previous.m);
  }
  if ((u = vp->GetUniform(U::MODEL_VIEW_PROJ)))
    u->SetMatrix(block->transform ? scene->GetModelViewProjection().m : scene->GetViewProjection().m);
  if ((u = vp->GetUniform(U::MODEL_MATRIX))) u->SetMatrix(block->transform ? block->transform->m : identity.m);
}

// === Block loop

void WorldRenderer::RenderBlocks(WorldRenderBlock *blocks, int count) {
  if (!pipe) {
    qwarn("WorldRenderer:RenderBlocks(); no pipe yet");
    return;
  }
  glGetFloatv(GL_MODELVIEW_MATRIX, blocksModelView.m);
  bonesSentFor = nullptr;
  for (int i = 0; i < count; i++) {
    WorldRenderBlock *b = &blocks[i];
    DShader *s = b->shader;
    if (!s || !b->geometry) continue;
    const DShaderLayer *first = s->layerCount > 0 ? &s->layers[0] : nullptr;
    if (passMode == PASS_DEPTH || passMode == PASS_SHADOW) {
      if (passMode == PASS_SHADOW && !(s->shaderFlags & DShader::CAST_SHADOW)) continue;
      if (s->shaderFlags & DShader::SKY) continue;
      if (!first || !(first->layerFlags & DShaderLayer::DEPTH_WRITE)) continue;
      if (first->blendSrc != GL_ONE) break;
    } else if (passMode == PASS_LIGHT) {
      if ((s->shaderFlags & DShader::SKY) || b->transform) continue;
      const DFrustum *f = currentLight.node ? currentLight.node->GetProjectorFrustum() : nullptr;
      if (f && b->node && f->BoxTest(b->node->GetBox()) < 0) continue;
    }

    if (b->transform) {
      pipe->SetMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glMultMatrixf(b->transform->m);
      scene->GetModelViewProjection().SetProduct(scene->GetViewProjection(), *b->transform);
    }
    pipe->SetMatrixMode(GL_TEXTURE);
    layersInPass = 0;
    keptLayerUnits = 0;
    if (passMode == PASS_VELOCITY || (options & MATERIALS)) SetupShaderState(s, b);
    if (passMode == PASS_VELOCITY) SetVelocityParameters(s, b);

    for (;;) {
      SetGeometry(b);
      SetVertexArrays(s);
      if (b->node && b->node->PaintsItself()) {
        b->node->Paint(this);
        keptLayerUnits = 0;
      } else if (passMode == PASS_COLOUR && (options & MATERIALS)) {
        if (options & PAINT_TRIANGLES) {
          if (options & SINGLE_PASS)
            DrawLayersMultiPass(s, b);
          else
            DrawLayersMultiTexture(s, b);
        }
      } else {
        DrawFirstLayer(s, b);
      }
      if (passMode != PASS_COLOUR) break;
      WorldRenderBlock *n = i + 1 < count ? &blocks[i + 1] : nullptr;
      if (!n || n->shader != s || n->transform || b->transform || !n->geometry) break;
      b = n;
      i++;
    }
    if (passMode == PASS_COLOUR) DrawOverlays();
    if (b->transform) {
      pipe->SetMatrixMode(GL_MODELVIEW);
      glPopMatrix();
    }
  }
  UnbindPrograms();
  ResetTextureUnits();
  pipe->SetMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  pipe->SetMatrixMode(GL_MODELVIEW);
  pipe->Enable(DPipe::DEPTH_WRITE);
  pipe->Disable(DPipe::ALPHA_TEST);
  pipe->Disable(DPipe::ALPHA_TO_COVERAGE);
  pipe->SetAlphaFunc(GL_ALWAYS, 0);
}

void WorldRenderer::SetGeometry(WorldRenderBlock *block) {
  currentNode = block->node;
  current = *block->geometry;
}

// === Block state

void WorldRenderer::SetupShaderState(DShader *s, WorldRenderBlock *block) {
  if (statistics) statistics->shaderSetups++;
  if (passMode == PASS_DEPTH || passMode == PASS_SHADOW) {
    pipe->Disable(DPipe::CULL_FACE);
  } else if (s->shaderFlags & (DShader::CULL_BACK | DShader::CULL_FRONT)) {
    bool back = s->shaderFlags & DShader::CULL_BACK;
    if (pipe->flags & DPipe::FLAG_MIRROR) back = !back;
    pipe->Enable(DPipe::CULL_FACE);
    pipe->SetCullFace(back ? GL_BACK : GL_FRONT);
  } else {
    pipe->Disable(DPipe::CULL_FACE);
  }
  if (passMode == PASS_LIGHT) {
    if (currentLight.node) currentLight.node->SetBlockParameters(block->transform, s);
    return;
  }
  if (s->vertexShader || passMode == PASS_VELOCITY || !(s->shaderFlags & DShader::FOG))
    pipe->Disable(DPipe::FOG);
  else
    pipe->Enable(DPipe::FOG);
  if (passMode == PASS_SHADOW ||
      ((s->shaderFlags & DShader::POLYGON_OFFSET) && passMode != PASS_VELOCITY))
    pipe->Enable(DPipe::POLYGON_OFFSET_FILL);
  else
    pipe->Disable(DPipe::POLYGON_OFFSET_FILL);

  if (passMode == PASS_VELOCITY) return;
  DGPUShaderManager *m = Manager();
  if (passMode == PASS_COLOUR) {
    if (!s->vertexShader) {
      UnbindPrograms();
      return;
    }
    m = kzmGetGPUShaderManager();
    int refs[3] = {s->vertexShader, s->fragmentShader, s->geometryShader};
    for (int ref : refs) {
      if (!ref) continue;
      DGPUShader *p = m->GetGPUShader(ref);
      if (!p) continue;
      m->Bind(ref);
      SetShaderParameters(s, p, block);
    }
    if (!s->fragmentShader) m->UnbindKind(DGPUShader::FRAGMENT);
    if (!s->geometryShader) m->UnbindKind(DGPUShader::GEOMETRY);
    return;
  }
  // Depth passes
  if (!s->vertexShader && !emptyFragmentShader) {
    UnbindPrograms();
    return;
  }
  m = kzmGetGPUShaderManager();
  if (s->vertexShader) {
    if (DGPUShader *p = m->GetGPUShader(s->vertexShader)) {
      m->Bind(s->vertexShader);
      SetShaderParameters(s, p, block);
    }
  } else {
    m->UnbindKind(DGPUShader::VERTEX);
  }
  m->UnbindKind(DGPUShader::GEOMETRY);
  if (emptyFragmentShader)
    m->Bind(emptyFragmentShader);
  else
    m->UnbindKind(DGPUShader::FRAGMENT);
}

void WorldRenderer::SetShaderParameters(DShader *s, DGPUShader *p, WorldRenderBlock *block) {
  using U = DGPUShader;
  DGPUUniform *u;
  const DMatrix4 *transform = block ? block->transform : nullptr;
  if ((u = p->GetUniform(U::MODEL_VIEW_PROJ)))
    u->SetMatrix(transform ? scene->GetModelViewProjection().m : scene->GetViewProjection().m);
  if ((u = p->GetUniform(U::MODEL_VIEW))) u->SetStateMatrix(CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_IDENTITY);
  if ((u = p->GetUniform(U::MODEL_VIEW_IT)))
    u->SetStateMatrix(CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_INVERSE_TRANSPOSE);
  if ((u = p->GetUniform(U::DT))) u->Set1f(WorldGetFrameClock().frameTime);
  if ((u = p->GetUniform(U::PREV_MODEL_VIEW_PROJ)) && block && block->previousTransform)
    u->SetMatrix(block->previousTransform->m);
  if ((u = p->GetUniform(U::MODEL_MATRIX))) u->SetMatrix(transform ? transform->m : identity.m);
  if ((u = p->GetUniform(U::MODEL_MATRIX_INV)) && transform) {
    DMatrix4 inv;
    transform->GetRigidInverse(inv);
    u->SetMatrix(inv.m);
  }
  if ((u = p->GetUniform(U::TEXTURE_MATRIX))) u->SetStateMatrix(CG_GL_TEXTURE_MATRIX, CG_GL_MATRIX_IDENTITY);
  if (block && block->bones && p->GetUniform(U::BONE_MATRIX_ARRAY)) {
    kzmSetBoneMatrices(p, block->bones);
    bonesSentFor = block;
  }
  if ((u = p->GetUniform(U::BILLBOARD_MATRIX))) {
    float mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    DMatrix4 r;
    r.SetRotationY(-std::atan2(mv[8], mv[10]) * 180.0f / float(M_PI) / 57.3f);
    u->SetMatrix(r.m);
  }
  WorldFog *fog = scene->GetFog();
  if ((u = p->GetUniform(U::FOG_COLOR))) u->Set3f(fog->color[0], fog->color[1], fog->color[2]);
  if ((u = p->GetUniform(U::FOG_DENSITY))) u->Set1f(fog->density);
  if ((u = p->GetUniform(U::FRESNEL_BIAS))) u->Set1f(s->fresnelBias);
  if ((u = p->GetUniform(U::FRESNEL_SCALE))) u->Set1f(s->fresnelScale);
  if ((u = p->GetUniform(U::FRESNEL_POWER))) u->Set1f(s->fresnelPower);
  WorldEnvironment *env = scene->GetEnvironment();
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
  WorldSun *sun = scene->GetSun();
  if ((u = p->GetUniform(U::LIGHT_DIRECTION))) {
    DVector3 d(sun->direction[0], sun->direction[1], sun->direction[2]);
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > 0) d.Set(d.x / len, d.y / len, d.z / len);
    u->Set3f(d.x, d.y, d.z);
  }
  if ((u = p->GetUniform(U::LIGHT_COLOR))) u->Set3f(sun->color[0], sun->color[1], sun->color[2]);
  if ((u = p->GetUniform(U::LIGHT_AMBIENT))) u->Set3f(sun->ambient[0], sun->ambient[1], sun->ambient[2]);
  if ((u = p->GetUniform(U::EYE_POS_W)) && camera) {
    DVector3 eye;
    camera->GetFrom(eye);
    u->Set3f(eye.x, eye.y, eye.z);
  }
  if ((u = p->GetUniform(U::TIME))) u->Set1f(float(timeMilliseconds) * 0.001f);
  WorldSceneShadowMapper *shadows = scene->GetShadowMapper();
  int splits = shadows ? shadows->GetSplitCount() : 0;
  int frame = statistics ? statistics->frame : 0;
  // The shadow passes of a frame run before all its split matrices exist:
  // the array goes out in the frame's other passes only.
  if ((u = p->GetUniform(U::SM_TEX_MAT_ARRAY)) && splits > 0 && passMode != PASS_SHADOW)
    u->SetMatrixArray(frame, 4, shadows->GetSplitTextureMatrices()[0].m);
  if ((u = p->GetUniform(U::SM_SPLITS))) u->Set1f(float(splits) + 0.5f);
  if ((u = p->GetUniform(U::HEAT))) {
    int heat = scene->FindVar("heat");
    if (heat >= 0) u->Set1f(scene->GetVarFloat(heat));
  }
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
  if (p->GetUniform(U::CUR_DEPTH_TEX) && curDepthFrame != frame) {
    // Render targets are the 3D library's DFBOTexture.
    QGLContext *c = QGLContext::GetCurrent();
    auto *target = c ? static_cast<DFBOTexture *>(c->GetDrawFBO()) : nullptr;
    GLuint depth = target ? target->GetDepthTexture() : 0;
    // Drawing to the window there is no depth map: the unit is emptied, each
    // time, so no program reads a map or texture another pass left there.
    curDepthFrame = depth ? frame : -1;
    int unit = pipe->curTexUnit;
    pipe->SetTexUnit(6);
    glBindTexture(GL_TEXTURE_2D, depth);
    pipe->SetTexUnit(unit);
  }
  if (camera) {
    if ((u = p->GetUniform(U::FRUSTUM_NEAR))) u->Set1f(camera->nearZ);
    if ((u = p->GetUniform(U::FRUSTUM_FAR))) u->Set1f(camera->farZ);
    if ((u = p->GetUniform(U::RESOLUTION))) u->Set2f(float(camera->vwid), float(camera->vhgt));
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

void WorldRenderer::BindArray(unsigned buffer, const void *data, int what, int size) {
  if (glBindBufferARB) glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
  const void *p = buffer ? nullptr : data;
  switch (what) {
  case DPipe::VERTEX_ARRAY: glVertexPointer(size, GL_FLOAT, 0, p); break;
  case DPipe::NORMAL_ARRAY: glNormalPointer(GL_FLOAT, 0, p); break;
  case DPipe::COLOR_ARRAY: glColorPointer(size, GL_FLOAT, 0, p); break;
  case DPipe::TEXCOORD_ARRAY: glTexCoordPointer(size, GL_FLOAT, 0, p); break;
  case DPipe::TANGENT_ARRAY: glVertexAttribPointerARB(DPipe::TANGENT_ATTRIB, size, GL_FLOAT, GL_FALSE, 0, p); break;
  }
  if (glBindBufferARB && buffer) glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void WorldRenderer::SetVertexArrays(DShader *s) {
  BindArray(current.positionBuffer, current.positions, DPipe::VERTEX_ARRAY, 3);
  pipe->EnableClientState(DPipe::VERTEX_ARRAY);
  if (passMode == PASS_LIGHT || passMode == PASS_VELOCITY || !(options & MATERIALS)) {
    pipe->DisableClientState(DPipe::NORMAL_ARRAY);
    return;
  }
  if (current.normalBuffer || current.normals) {
    BindArray(current.normalBuffer, current.normals, DPipe::NORMAL_ARRAY, 3);
    pipe->EnableClientState(DPipe::NORMAL_ARRAY);
  } else {
    pipe->DisableClientState(DPipe::NORMAL_ARRAY);
  }
  if ((s->shaderFlags & DShader::TANGENTS) && (current.tangentBuffer || current.tangents)) {
    BindArray(current.tangentBuffer, current.tangents, DPipe::TANGENT_ARRAY, 4);
    pipe->EnableClientState(DPipe::TANGENT_ARRAY);
  } else {
    pipe->DisableClientState(DPipe::TANGENT_ARRAY);
  }
}

void WorldRenderer::SetLayerArrays(DShader *s, int unit) {
  if (current.colorBuffer || current.colors) {
    BindArray(current.colorBuffer, current.colors, DPipe::COLOR_ARRAY, 3);
    pipe->EnableClientState(DPipe::COLOR_ARRAY);
  } else {
    pipe->DisableClientState(DPipe::COLOR_ARRAY);
    if (!s->vertexShader) glColor4f(1, 1, 1, 1);
  }
  if (current.texCoordBuffer || current.texCoords) {
    BindArray(current.texCoordBuffer, current.texCoords, DPipe::TEXCOORD_ARRAY, 2);
    pipe->units[unit].EnableTexCoordArray();
  } else {
    pipe->units[unit].DisableTexCoordArray();
  }
}

// Weights on unit 6, bone offsets on unit 7. A block without skin zeroes
// both current coordinates instead: the skinning program reads them when no
// array is on, and GL's default weight (0, 0, 0, 1) would skin the block with
// bone matrices it never got.
void WorldRenderer::SetSkinArrays(DShader *s, WorldRenderBlock *block) {
  if (!s || !s->vertexShader) return;
  bool skinned = block && block->skin && block->bones && kzmSkinFits(block->skin, current.vertexCount);
  if (!skinned) {
    // The unit loops of the drawers stop at the fixed-function units.
    for (int u = 6; u <= 7; u++) {
      if (!pipe->units[u].IsTexCoordArrayEnabled()) continue;
      pipe->SetTexUnit(u);
      pipe->CurrentUnit().DisableTexCoordArray();
    }
    pipe->SetTexUnit(0);
    if (glMultiTexCoord4f) {
      glMultiTexCoord4f(GL_TEXTURE6_ARB, 0, 0, 0, 0);
      glMultiTexCoord4f(GL_TEXTURE7_ARB, 0, 0, 0, 0);
    }
    return;
  }
  // A block that continues a run of its shader got no parameters of its own.
  if (block != bonesSentFor) {
    DGPUShaderManager *m = Manager();
    if (DGPUShader *p = m ? m->GetGPUShader(s->vertexShader) : nullptr) kzmSetBoneMatrices(p, block->bones);
    bonesSentFor = block;
  }
  pipe->SetTexUnit(6);
  BindArray(0, block->skin->GetWeightArray(), DPipe::TEXCOORD_ARRAY, 4);
  pipe->CurrentUnit().EnableTexCoordArray();
  pipe->SetTexUnit(7);
  BindArray(0, block->skin->GetBoneOffsetArray(), DPipe::TEXCOORD_ARRAY, 4);
  pipe->CurrentUnit().EnableTexCoordArray();
  pipe->SetTexUnit(0);
}

// === Layers

int WorldRenderer::SetupLayer(const DShaderLayer *l, DShader *s) {
  bool modeDepth = passMode == PASS_DEPTH || passMode == PASS_SHADOW;
  bool blends = passMode == PASS_COLOUR && (l->layerFlags & DShaderLayer::BLEND);
  bool alphaTest = !(passMode == PASS_LIGHT || passMode == PASS_VELOCITY || l->alphaFunc == GL_ALWAYS);
  int depthFunc = modeDepth ? GL_LEQUAL : l->depthFunc;
  // Whether the layer can join the pass is decided before anything changes,
  // so a refused layer leaves the pass's state as its own layers set it.
  if (layersInPass > 0) {
    if (l->layerFlags & 0x40000) return 2;
    if (blends && !s->fragmentShader) return 2;
    if (alphaTest && (l->alphaFunc != pipe->alphaFunc || l->alphaRef != pipe->alphaRef)) return 2;
    if (passMode != PASS_VELOCITY) {
      if (depthFunc != pipe->depthFunc) return 2;
      if ((l->layerFlags & DShaderLayer::DEPTH_ALWAYS) && (pipe->enable & DPipe::DEPTH_TEST)) return 2;
    }
    if (!s->vertexShader && l->shininess != pipe->shininess) return 2;
  }
  if (blends) {
    glBlendFunc(GLenum(l->blendSrc), GLenum(l->blendDst));
    pipe->Enable(DPipe::BLEND);
  } else if (passMode == PASS_LIGHT) {
    pipe->Enable(DPipe::BLEND);
  } else {
    pipe->Disable(DPipe::BLEND);
  }
  if ((l->layerFlags & DShaderLayer::ALPHA_TO_COVERAGE) && !((options & ATI) && modeDepth))
    pipe->Enable(DPipe::ALPHA_TO_COVERAGE);
  else
    pipe->Disable(DPipe::ALPHA_TO_COVERAGE);
  if (alphaTest) {
    pipe->SetAlphaFunc(l->alphaFunc, l->alphaRef);
    pipe->Enable(DPipe::ALPHA_TEST);
  } else {
    pipe->Disable(DPipe::ALPHA_TEST);
  }
  if (passMode != PASS_VELOCITY) {
    pipe->SetDepthFunc(depthFunc);
    if (l->layerFlags & DShaderLayer::DEPTH_ALWAYS)
      pipe->Disable(DPipe::DEPTH_TEST);
    else
      pipe->Enable(DPipe::DEPTH_TEST);
    if (l->layerFlags & DShaderLayer::DEPTH_WRITE)
      pipe->Enable(DPipe::DEPTH_WRITE);
    else
      pipe->Disable(DPipe::DEPTH_WRITE);
  }
  if (!s->vertexShader) {
    pipe->SetShininess(l->shininess);
    pipe->SetMaterialAmbient(l->ambient[0], l->ambient[1], l->ambient[2], l->ambient[3]);
    pipe->SetMaterialDiffuse(l->diffuse[0], l->diffuse[1], l->diffuse[2], l->diffuse[3]);
    pipe->SetMaterialSpecular(l->specular[0], l->specular[1], l->specular[2], l->specular[3]);
    pipe->SetMaterialEmission(l->emission[0], l->emission[1], l->emission[2], l->emission[3]);
    pipe->SetMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    if (l->texScale[0] != 1 || l->texScale[1] != 1 || l->texScale[2] != 1 || l->texScale[3] != 1)
      glScalef(l->texScale[0], l->texScale[1], l->texScale[2]);
    static const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
    DPipe::TexUnit &unit = pipe->CurrentUnit();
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
        qwarn("WorldRenderer:SetupLayer(); texGen[%d]=%d unknown", c, g);
        break;
      }
    }
  } else if (l->texture && l->texture->GetTarget() == GL_TEXTURE_CUBE_MAP) {
    // The cube map's view rotation is multiplied onto this matrix, which the
    // program reads: left as it was, the rotation would pile up block by block.
    pipe->SetMatrixMode(GL_TEXTURE);
    glLoadIdentity();
  }
  pipe->CurrentUnit().EnableTexture2D();
  pipe->SetTexEnvMode(l->texEnvMode);
  return 0;
}

int WorldRenderer::SelectLayerTexture(const DShaderLayer *l) {
  DTexture *t = l->texture;
  if (!t) return 1;
  t->Select();
  DPipe::TexUnit &unit = pipe->CurrentUnit();
  if (t->GetTarget() == GL_TEXTURE_CUBE_MAP) {
    unit.EnableCubeMap();
    // Reflections in world space: undo the view's rotation.
    DMatrix4 r = blocksModelView;
    r.m[12] = r.m[13] = r.m[14] = 0;
    r.Transpose3x3();
    pipe->SetMatrixMode(GL_TEXTURE);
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
    if (!(options & ATI)) {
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
  if (glLockArraysEXT) glLockArraysEXT(0, vertices);
}
static void Unlock() {
  if (glUnlockArraysEXT) glUnlockArraysEXT();
}

void WorldRenderer::DrawLayersMultiPass(DShader *s, WorldRenderBlock *block) {
  pipe->DisableClientState(DPipe::COLOR_ARRAY);
  for (int u = 0; u < pipe->GetTextureUnitCount(); u++) {
    pipe->SetTexUnit(u);
    pipe->CurrentUnit().DisableTexCoordArray();
  }
  pipe->SetTexUnit(0);
  // Skinning programs read units 6 and 7 in this drawer too.
  SetSkinArrays(s, block);
  Lock(current.vertexCount);
  for (int i = 0; i < s->layerCount; i++) {
    const DShaderLayer *l = &s->layers[i];
    if (SetupLayer(l, s) == 0 && SelectLayerTexture(l) == 0) {
      SetLayerArrays(s, pipe->curTexUnit);
      DrawCurrent();
    }
  }
  Unlock();
}

void WorldRenderer::DrawLayersMultiTexture(DShader *s, WorldRenderBlock *block) {
  pipe->DisableClientState(DPipe::COLOR_ARRAY);
  if (keptLayerUnits > 0) {
    DrawWithKeptLayers(s, block);
    return;
  }
  int n = (passMode == PASS_DEPTH || passMode == PASS_SHADOW) ? std::min(1, s->layerCount) : s->layerCount;
  n = std::min(n, maxLayers);
  if (n <= 0) return;
  int units = pipe->GetTextureUnitCount();
  Lock(current.vertexCount);
  int i = 0, passes = 0;
  bool cubeMaps = false;
  while (i < n) {
    layersInPass = 0;
    while (i < n && layersInPass < units) {
      pipe->SetTexUnit(layersInPass);
      const DShaderLayer *l = &s->layers[i];
      if (SetupLayer(l, s) == 2) break;
      pipe->CurrentUnit().EnableTexture2D();
      if (SelectLayerTexture(l) == 0) {
        SetLayerArrays(s, pipe->curTexUnit);
        layersInPass++;
      }
      i++;
    }
    if (layersInPass == 0) continue;
    for (int u = 0; u < layersInPass; u++)
      if (pipe->units[u].flags & DPipe::TexUnit::CUBE_MAP) cubeMaps = true;
    for (int u = layersInPass; u < units; u++) {
      // Looked at before switching: an idle unit needs no switch.
      DPipe::TexUnit &unit = pipe->units[u];
      if (!unit.IsTexture2DEnabled() && !(unit.flags & DPipe::TexUnit::CUBE_MAP) &&
          !unit.IsTexCoordArrayEnabled())
        continue;
      pipe->SetTexUnit(u);
      unit.DisableTexture2D();
      unit.DisableCubeMap();
      unit.DisableTexCoordArray();
    }
    pipe->SetTexUnit(0);
    SetSkinArrays(s, block);
    if (passMode == PASS_COLOUR && scene->GetShadowMapper()) scene->GetShadowMapper()->BindShadowMap();
    DrawCurrent();
    passes++;
  }
  Unlock();
  // One pass leaves every unit as the next block of this shader needs it. Not
  // with cube maps (their texture matrix is multiplied onto what it holds),
  // nor where a layer's set-up warns (it warns on every draw).
  keptLayerUnits = passes == 1 && !cubeMaps && !WarnsInSetup(s, n) ? layersInPass : 0;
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
  Lock(current.vertexCount);
  for (int u = 0; u < keptLayerUnits; u++) {
    if (u != pipe->curTexUnit) clientUnit(u);
    SetLayerArrays(s, u);
  }
  if (keptLayerUnits - 1 != pipe->curTexUnit) clientUnit(pipe->curTexUnit);
  SetSkinArrays(s, block);
  DrawCurrent();
  Unlock();
}

void WorldRenderer::DrawFirstLayer(DShader *s, WorldRenderBlock *block) {
  pipe->DisableClientState(DPipe::COLOR_ARRAY);
  for (int u = 0; u < pipe->GetTextureUnitCount(); u++) {
    pipe->SetTexUnit(u);
    pipe->CurrentUnit().DisableTexCoordArray();
  }
  pipe->SetTexUnit(0);
  if (passMode == PASS_SHADOW) SetSkinArrays(s, block);
  if (s->layerCount <= 0) return;
  Lock(current.vertexCount);
  const DShaderLayer *l = &s->layers[0];
  if (passMode == PASS_LIGHT) {
    // The light's programs draw its own image: the layer adds only its state.
    if (SetupLayer(l, s) == 0) {
      pipe->CurrentUnit().DisableTexture2D();
      DrawCurrent();
    }
  } else if (SetupLayer(l, s) == 0 && SelectLayerTexture(l) == 0) {
    SetLayerArrays(s, pipe->curTexUnit);
    DrawCurrent();
  }
  Unlock();
}

void WorldRenderer::DrawCurrent() {
  const WorldGeometry &g = current;
  if (g.indexCount <= 0 || (!g.indices && !g.indexBuffer)) return;
  if (options & ARRAY_ELEMENTS) {
    if (!g.indices) return;
    glBegin(GLenum(g.primitiveMode));
    for (int i = 0; i < g.indexCount; i++) glArrayElement(g.indices[i]);
    glEnd();
  } else if (g.indexBuffer && glBindBufferARB) {
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, g.indexBuffer);
    if (g.primitiveMode == GL_TRIANGLES_ADJACENCY_EXT)
      glDrawElements(GL_TRIANGLES_ADJACENCY_EXT, g.indexCount * 2, GL_UNSIGNED_SHORT,
                     reinterpret_cast<const void *>(uintptr_t(g.indexCount) * sizeof(uint16_t)));
    else
      glDrawElements(GLenum(g.primitiveMode), g.indexCount, GL_UNSIGNED_SHORT, nullptr);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  } else {
    glDrawElements(GLenum(g.primitiveMode), g.indexCount, GL_UNSIGNED_SHORT, g.indices);
  }
  if (statistics) {
    statistics->indices += g.indexCount;
    statistics->drawCalls++;
  }
}

// === Overlays

void WorldRenderer::DrawOverlays() {
  if (!(options & (PAINT_WIREFRAME | PAINT_NORMALS | PAINT_TANGENTS))) return;
  if (!current.positions) return;
  UnbindPrograms();
  ResetTextureUnits();
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glColor4f(1, 1, 1, 1);
  if (options & PAINT_WIREFRAME) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    DrawCurrent();
  }
  auto lines = [&](const float *v, int stride) {
    if (!v) return;
    glBegin(GL_LINES);
    for (int i = 0; i < current.vertexCount; i++) {
      const float *p = current.positions + 3 * i, *d = v + stride * i;
      glVertex3f(p[0], p[1], p[2]);
      glVertex3f(p[0] + d[0], p[1] + d[1], p[2] + d[2]);
    }
    glEnd();
  };
  if (options & PAINT_NORMALS) lines(current.normals, 3);
  if (options & PAINT_TANGENTS) lines(current.tangents, 4);
  glPopAttrib();
  pipe->Sync();
}

void WorldRenderer::PrepareNodePaint(DShader *s) {
  if (s && s->layerCount > 0) {
    SetupLayer(&s->layers[0], s);
    SelectLayerTexture(&s->layers[0]);
  }
  pipe->Disable(DPipe::LIGHTING);
  for (int u = 0; u < pipe->GetTextureUnitCount(); u++) {
    pipe->SetTexUnit(u);
    DPipe::TexUnit &unit = pipe->CurrentUnit();
    unit.DisableTexture2D();
    unit.DisableCubeMap();
    unit.DisableTexCoordArray();
  }
  pipe->SetTexUnit(0);
  pipe->DisableClientState(DPipe::VERTEX_ARRAY);
  pipe->DisableClientState(DPipe::NORMAL_ARRAY);
  pipe->DisableClientState(DPipe::COLOR_ARRAY);
  pipe->DisableClientState(DPipe::TANGENT_ARRAY);
  if (s && s->vertexShader) {
    DGPUShaderManager *m = kzmGetGPUShaderManager();
    m->Bind(s->vertexShader);
    if (s->fragmentShader) m->Bind(s->fragmentShader);
  } else {
    UnbindPrograms();
  }
}
