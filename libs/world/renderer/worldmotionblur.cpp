/*
 * Gathers rendered frames by one of several methods and draws them to the window with a trail,
 * filters and display corrections. LoadSettings picks the method, SetViewport gives the area,
 * BeginFrame and EndFrame enclose the scene drawing, and IsFrameComplete says whether more
 * renderings are needed. The render-target method draws into an offscreen target made on first
 * need, binds the extra inputs to texture units, tells the first filter program where they are and
 * paints the result, through a second target if there is a second filter. The other methods use a
 * copied texture, the accumulation buffer or bitmaps read back.
 */
#include "world/renderer/worldmotionblur.h"

#include "kzm/display/ddistorter.h"
#include "kzm/display/dedgeblend.h"
#include "kzm/display/dmasker.h"
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexture.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qopengl.h"
#include "vendax/image/qbitmap.h"
#include "world/renderer/worldautoexposure.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenehost.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <sys/stat.h>

namespace {

// Gives null when the global holds no manager; callers then go on without filter programs.
DGPUShaderManager *Manager() {
  return kzmGetDGlobal()->gpuShaderManager ? kzmGetGPUShaderManager() : nullptr;
}

// Rounds down by doubling: 800 gives 512, 512 stays 512, and zero or less gives 0, which
// CompositeCopy takes as nothing to draw.
int LargestPowerOfTwoAtMost(int n) {
  int p = 1;
  while (p * 2 <= n) p *= 2;
  return n > 0 ? p : 0;
}

bool FileExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether the screen quad over r puts a w x h texture texel for pixel on the
// current viewport: then every fragment samples a texel centre, where
// nearest filtering returns what linear filtering does from one fetch
// instead of four. An odd size's quad sits half a pixel off.
bool TexelForPixel(const QRect &r, int w, int h) {
  if (r.width != w || r.height != h || w % 2 || h % 2) return false;
  GLfloat p[16], m[16];
  GLint vp[4];
  glGetFloatv(GL_PROJECTION_MATRIX, p);
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  glGetIntegerv(GL_VIEWPORT, vp);
  double t[16]; // p * m, column-major
  for (int c = 0; c < 4; c++)
    for (int row = 0; row < 4; row++) {
      t[c * 4 + row] = 0;
      for (int k = 0; k < 4; k++) t[c * 4 + row] += double(p[k * 4 + row]) * m[c * 4 + k];
    }
  // Affine, and x and y stay on their own axes (a flip is fine).
  if (t[3] != 0 || t[7] != 0 || t[1] != 0 || t[4] != 0 || t[15] <= 0) return false;
  auto onPixelEdge = [](double v) { return std::abs(v - std::round(v)) < 1e-3; };
  // Maps a quad coordinate to window pixels; axis 0 uses t[0] and t[12], axis 1 uses t[5] and
  // t[13]. Under a projection of 0..800 on an 800 pixel viewport, 200 gives ndc -0.5 and lands on
  // pixel 200.
  auto window = [&](int axis, double v) {
    double ndc = (t[axis * 5] * v + t[12 + axis]) / t[15];
    return vp[axis] + (ndc + 1) * 0.5 * vp[axis + 2];
  };
  double x0 = window(0, r.x), x1 = window(0, r.x + w), y0 = window(1, r.y), y1 = window(1, r.y + h);
  // The right size alone is not enough: a quad shifted by a quarter pixel keeps its size but
  // samples between texels.
  return onPixelEdge(x0) && onPixelEdge(y0) && std::abs(std::abs(x1 - x0) - w) < 1e-3 &&
         std::abs(std::abs(y1 - y0) - h) < 1e-3;
}

// Filtering is stored in the texture object, so a change lasts for later users until it is set
// back. The texture stays bound on the active unit.
void SetFiltering(GLuint texture, GLint filter) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

} // namespace

WorldMotionBlur::WorldMotionBlur(WorldRenderer *r) : renderer_(r) {}

WorldMotionBlur::~WorldMotionBlur() {
  if (DGPUShaderManager *m = Manager()) {
    m->Release(&firstFilter_);
    m->Release(&secondFilter_);
  }
  delete distorter_;
  delete masker_;
  // Deleted only when Detach returns true, unlike the targets and bitmaps, which are deleted
  // outright.
  if (copyTexture_ && copyTexture_->Detach()) delete copyTexture_;
  delete mergeBitmaps_[0];
  delete mergeBitmaps_[1];
  delete sceneTarget_;
  delete filterTarget_;
  delete velocityTarget_;
}

void WorldMotionBlur::SetPasses(int p) {
  // Only the upper end is limited; IsFrameComplete treats 1, 0 and negative counts alike, as
  // nothing to accumulate.
  if (p > MAX_PASSES) {
    qwarn("WorldMotionBlur: %d passes; using %d", p, int(MAX_PASSES));
    p = MAX_PASSES;
  }
  passes_ = p;
  // Equality is left alone, because that is the state in which IsFrameComplete returns the
  // finished sum.
  if (currentPass_ > passes_) currentPass_ = 0;
}

// Leaves Create to the caller, so that options such as the stencil buffer can still be set first.
// The caller owns the result.
DFBOTexture *WorldMotionBlur::MakeTarget(int format) const {
  DFBOTexture *t = new DFBOTexture(targetWidth_, targetHeight_, samples_, coverageSamples_);
  t->SetInternalFormat(format);
  return t;
}

void WorldMotionBlur::LoadSettings(QInfo *info, const char *prefix) {
  std::string p(prefix);
  auto key = [&](const char *k) { return p + k; };
  int m = info->GetInt(key(".method").c_str(), 0);
  SetPasses(info->GetInt(key(".passes").c_str(), 0));
  // Both start equal; AdaptBlurAlpha scales from the configured one, so repeated calls do not
  // compound.
  blurAlpha_ = configuredBlurAlpha_ = info->GetFloat(key(".blur_alpha").c_str(), 0.5f);
  info->GetString(key(".fs_filter1").c_str(), firstFilterName_, "");
  info->GetString(key(".fs_filter2").c_str(), secondFilterName_, "");
  samples_ = info->GetInt(key(".samples").c_str(), 0);
  coverageSamples_ = info->GetInt(key(".coverage_samples").c_str(), 16);
  stencil_ = info->GetBool(key(".stencil").c_str(), false);
  targetWidth_ = info->GetInt(key(".fbo_width").c_str(), 0);
  targetHeight_ = info->GetInt(key(".fbo_height").c_str(), 0);
  WorldSceneHost *host =
      renderer_ && renderer_->GetScene() ? renderer_->GetScene()->GetHost() : nullptr;
  // A size of 0 means the host's output size, or 640 x 480 without a host. It is settled here
  // because the velocity target below is made with it.
  if (targetWidth_ == 0) targetWidth_ = host ? host->GetOutputWidth() : 640;
  if (targetHeight_ == 0) targetHeight_ = host ? host->GetOutputHeight() : 480;
  bool velocityMap = info->GetBool(key(".velocity_map").c_str(), false);
  viewWidthScale_ = info->GetFloat(key(".view_width_scale").c_str(), 1.0f);
  accumFactor_ = info->GetFloat(key(".accum_factor").c_str(), 1.0f);
  // Tests m because method_ still holds the earlier setting at this point. A target that exists is
  // kept when settings are loaded again.
  if (velocityMap && m == RENDER_TARGET && !velocityTarget_) {
    velocityTarget_ = new DFBOTexture(targetWidth_, targetHeight_, 0, 16);
    velocityTarget_->SetInternalFormat(0x8058);
    velocityTarget_->Create();
  }
  // Has to follow the reading of samples_, which it may set back to 0.
  SetMethod(m);
  if (!distorter_) distorter_ = new DDistorter();
  distorter_->LoadSettings(info, key(".distorter").c_str());
  if (distorter_->IsEnabled()) distorter_->Generate();
  if (!masker_) masker_ = new DMasker();
  masker_->LoadSettings(info, key(".masker").c_str());
  masker_->LoadImage();
}

void WorldMotionBlur::SetMethod(int m) {
  // A value out of range leaves the previous method in force.
  if (m > MAX_METHOD || m < 0) {
    qwarn("WorldMotionBlur:SetMethod(%d) out of range 0..%d", m, int(MAX_METHOD));
    return;
  }
  method_ = m;
  if (method_ != RENDER_TARGET) return;
  QGLContext *c = QGLContext::GetCurrent();
  if (!c || !c->IsSupported(QOpenGL::FBO)) {
    qwarn("WorldMotionBlur: method FBO (%d) not supported; no OpenGL EXT_framebuffer_object "
          "extension",
          m);
    // With OFF, BeginFrame binds no target and EndFrame composites nothing.
    method_ = OFF;
    return;
  }
  if (samples_ > 0 && !c->IsSupported(QOpenGL::FBO_MULTISAMPLE)) {
    qwarn("WorldMotionBlur: FBO multisampling not supported; no OpenGL EXT_framebuffer_multisample "
          "extension; set motion_blur.samples to 0");
    // MakeTarget reads this later, so the scene target is then made without multisampling.
    samples_ = 0;
  }
}

// Makes the target on request, so a caller need not wait for the first BeginFrame. The result can
// be null when the method is not RENDER_TARGET.
DFBOTexture *WorldMotionBlur::GetSceneTarget() {
  MakeSceneTarget();
  return sceneTarget_;
}

DFBOTexture *WorldMotionBlur::GetFilterTarget() {
  MakeSceneTarget();
  return filterTarget_;
}

// The programs are attached along with the scene target, so that has to be made before the handle
// means anything.
int WorldMotionBlur::GetFirstFilter() {
  MakeSceneTarget();
  return firstFilter_;
}

int WorldMotionBlur::GetSecondFilter() {
  MakeSceneTarget();
  return secondFilter_;
}

// Builds the scene target, the filter programs, the filter target and the exposure chain together.
// Once sceneTarget_ is set it returns at once, so a size, sample count or filter name loaded later
// does not reach what was built.
void WorldMotionBlur::MakeSceneTarget() {
  if (method_ != RENDER_TARGET || sceneTarget_) return;
  // With auto exposure the scene is kept in float colour, so brightness above 1 survives for the
  // measurement instead of being clamped.
  bool hdr = renderer_ && (renderer_->GetOptions() & WorldRenderer::AUTO_EXPOSURE);
  sceneTarget_ = MakeTarget(hdr ? 0x881A : GL_RGBA8);
  sceneTarget_->EnableStencilBuffer(stencil_);
  sceneTarget_->Create();
  qmsg("FBO Texture ID %d, AA ID %d, texID %d\n", int(sceneTarget_->fbo),
       int(sceneTarget_->fboMultisample), int(sceneTarget_->GetColorTexture(0)));
  DGPUShaderManager *manager = Manager();
  const char *folder = renderer_ ? renderer_->GetFullscreenShaderFolder() : "";
  for (int i = 0; i < 2; i++) {
    const qstring &name = i == 0 ? firstFilterName_ : secondFilterName_;
    if (name.IsEmpty()) continue;
    std::string path = std::string(folder) + "/" + name.GetCString();
    if (FileExists(path) && manager) {
      (i == 0 ? firstFilter_ : secondFilter_) = manager->AttachFragmentShader(path.c_str());
    } else {
      qwarn("WorldMotionBlur: requested full-screen dev filter (%s) but not found", path.c_str());
    }
    // Depends on the second name alone, so CompositeTarget checks secondFilter_ as well before it
    // draws into this target.
    if (i == 1 && !filterTarget_) {
      // Only the scene target holds float colour; the filter target keeps
      // the targets' default bytes, which also halves what both filter
      // passes read and blend.
      filterTarget_ = MakeTarget(GL_RGBA8);
      filterTarget_->Create();
    }
  }
  // The target is set, so asking the renderer comes straight back here.
  WorldAutoExposure *exposure = renderer_ ? renderer_->GetAutoExposure() : nullptr;
  // Slot 0 is null until Create has had a scene target, so the chain is set up only once from
  // here.
  if (exposure && !exposure->GetTarget(0)) exposure->Create(sceneTarget_, renderer_);
}

// For COPY_TEXTURE the render area shrinks to powers of two, 800 x 600 becoming 512 x 512, and
// CompositeCopy stretches it back over the view. Other methods render at the view itself.
void WorldMotionBlur::SetViewport(const QRect &view) {
  viewRect_ = view;
  if (method_ == COPY_TEXTURE)
    renderRect_ =
        QRect(0, 0, LargestPowerOfTwoAtMost(view.width), LargestPowerOfTwoAtMost(view.height));
  else
    renderRect_ = view;
  // At any other width there are no bitmaps, and IsFrameComplete then reports each frame as
  // complete.
  if (method_ == FRAME_MERGE && !mergeBitmaps_[0] && view.width == MERGE_WIDTH && view.height > 0) {
    mergeBitmaps_[0] = new QBitMap(32, view.width, view.height);
    mergeBitmaps_[1] = new QBitMap(32, view.width, view.height);
  }
}

void WorldMotionBlur::BeginFrame() {
  MakeSceneTarget();
  if (method_ != RENDER_TARGET || !sceneTarget_) return;
  if (QGLContext *c = QGLContext::GetCurrent()) c->BindFBO(sceneTarget_, 0);
}

void WorldMotionBlur::EndFrame() {
  if (method_ == COPY_TEXTURE) {
    CompositeCopy();
  } else if (method_ == RENDER_TARGET && sceneTarget_) {
    // The window has to be bound before the composite samples the scene texture: drawing into a
    // target while reading from it is undefined in GL.
    if (QGLContext *c = QGLContext::GetCurrent()) c->BindFBO(nullptr, 0);
    CompositeTarget();
  }
}

void WorldMotionBlur::AdaptBlurAlpha(float fps) {
  // A lower frame rate shortens the trail: 0.5 configured gives 0.25 at 50 fps and stays 0.5 from
  // 100 fps up. The 0.99 limit keeps some weight for the new frame.
  blurAlpha_ = std::min(configuredBlurAlpha_, std::min(configuredBlurAlpha_ * fps * 0.01f, 0.99f));
}

void WorldMotionBlur::MergeBytes(uint8_t *dst, const uint8_t *src, int count) {
  // The sum is made in int and then limited, so it cannot wrap: 200 + 100 / 4 gives 225, and 250 +
  // 255 / 4 = 313 is stored as 255.
  for (int i = 0; i < count; i++) dst[i] = uint8_t(std::min(255, dst[i] + src[i] / 4));
}

// False asks the caller to render again toward the same displayed frame; methods that gather
// nothing return true at once.
bool WorldMotionBlur::IsFrameComplete() {
  if (method_ == ACCUMULATION) {
    if (passes_ <= 1) return true;
    // With 4 passes, four calls gather and return false, and the fifth writes the sum to the
    // colour buffer and starts over.
    if (currentPass_ >= passes_) {
      glAccum(GL_RETURN, 1.0f);
      currentPass_ = 0;
      return true;
    }
    // GL_LOAD on the first pass replaces the old sum, so no separate clear is needed. With factor
    // 1 and 4 passes each weighs 0.25, adding up to full brightness.
    glAccum(currentPass_ == 0 ? GL_LOAD : GL_ACCUM, accumFactor_ / float(passes_));
    currentPass_++;
    return false;
  }
  if (method_ != FRAME_MERGE) return true;
  if (viewRect_.width != MERGE_WIDTH || !mergeBitmaps_[0] || !mergeBitmaps_[1]) return true;
  qmsg("AFBM: viewRect %dx%d\n", int(MERGE_WIDTH), int(viewRect_.height));
  // Bitmap 0 holds the running sum and takes the first frame directly; later frames go through
  // bitmap 1 and are added to it.
  QBitMap *into = mergeFrame_ == 0 ? mergeBitmaps_[0] : mergeBitmaps_[1];
  // MergeBytes runs over the bitmap as one block of bytes, so the rows are read without gaps or
  // padding.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, viewRect_.width, viewRect_.height, GL_RGBA, GL_UNSIGNED_BYTE,
               into->GetPixelPointer(0, 0));
  if (mergeFrame_ > 0)
    MergeBytes(mergeBitmaps_[0]->GetPixelPointer(0, 0), mergeBitmaps_[1]->GetPixelPointer(0, 0),
               mergeBitmaps_[0]->GetByteSize());
  // Three renderings make one displayed frame: a pixel that stays at 100 ends as 100 + 25 + 25 =
  // 150.
  if (++mergeFrame_ < 3) return false;
  mergeFrame_ = 0;
  glClear(GL_COLOR_BUFFER_BIT);
  glViewport(0, 0, viewRect_.width, viewRect_.height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, viewRect_.width, 0, viewRect_.height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // The raster position passes through the matrices just set, so this is the lower left corner of
  // the view, where glDrawPixels starts.
  glRasterPos2i(0, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glDrawPixels(viewRect_.width, viewRect_.height, GL_RGBA, GL_UNSIGNED_BYTE,
               mergeBitmaps_[0]->GetPixelPointer(0, 0));
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  return true;
}

// Blends the previous result over the new frame, copies the blend back into the texture and draws
// it stretched over the view. Because the texture feeds on itself, older frames fade step by step:
// at blurAlpha_ 0.5 a frame weighs 0.5 in its own composite, 0.25 in the next and 0.125 after
// that.
void WorldMotionBlur::CompositeCopy() {
  if (renderRect_.width <= 0 || renderRect_.height <= 0) return;
  DPipe *pipe = renderer_ ? renderer_->GetPipe() : nullptr;
  if (!pipe) return;
  if (!copyTexture_) {
    copyTexture_ = new DTexture;
    copyTexture_->SetSize(renderRect_.width, renderRect_.height);
    copyTexture_->DisableCompression();
    copyTexture_->EnableMipmap(false);
    copyTexture_->CreateTexture();
    // The size of the texture as made; drawing and copying use it from now on, even if renderRect_
    // changes.
    copyWidth_ = renderRect_.width;
    copyHeight_ = renderRect_.height;
  }
  // Texture row 0 is the bottom of the copied image while ortho runs y downward, so t = 1 goes
  // with y = 0 to keep the picture upright.
  auto drawQuad = [](float w, float h) {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(0, 0);
    glTexCoord2f(0, 0);
    glVertex2f(0, h);
    glTexCoord2f(1, 0);
    glVertex2f(w, h);
    glTexCoord2f(1, 1);
    glVertex2f(w, 0);
    glEnd();
  };
  auto ortho = [](float w, float h) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  };
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glViewport(0, 0, copyWidth_, copyHeight_);
  ortho(float(copyWidth_), float(copyHeight_));
  pipe->SetTexUnit(0);
  glBindTexture(GL_TEXTURE_2D, copyTexture_->GetTextureID());
  pipe->Disable(DPipe::DEPTH_TEST);
  pipe->Enable(DPipe::BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // GL_MODULATE multiplies this alpha by the texture's own, which gives the weight of the old
  // image over the new frame.
  glColor4f(1, 1, 1, blurAlpha_);
  pipe->Disable(DPipe::LIGHTING);
  pipe->Enable(DPipe::TEXTURE_2D);
  pipe->SetTexEnvMode(GL_MODULATE);
  drawQuad(float(copyWidth_), float(copyHeight_));
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->Disable(DPipe::BLEND);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  // Has to stand between the two draws: it takes the blend just made into the texture still bound
  // on unit 0, before the stretched quad covers it.
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, copyWidth_, copyHeight_, 0);
  glViewport(viewRect_.x, viewRect_.y, viewRect_.width, viewRect_.height);
  ortho(float(viewRect_.width), float(viewRect_.height));
  // White leaves the texture's colours unchanged under GL_MODULATE, and blending is already off,
  // so this quad replaces the view.
  glColor4f(1, 1, 1, 1);
  pipe->Disable(DPipe::DEPTH_TEST);
  drawQuad(float(viewRect_.width), float(viewRect_.height));
  pipe->Enable(DPipe::DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void WorldMotionBlur::BindUnit(int unit, unsigned target, unsigned texture, bool forProgram) {
  // Also guards the index into boundUnits_ below.
  if (unit >= MAX_COMPOSITE_UNITS) return;
  // CompositeTarget goes by this record when it turns texturing off again.
  boundUnits_[unit] = texture;
  DPipe *pipe = renderer_->GetPipe();
  if (unit < DPipe::MAX_UNITS && unit < pipe->GetTextureUnitCount()) {
    pipe->SetTexUnit(unit);
    glBindTexture(target, texture);
    // Drawn without a program, an enabled unit would multiply the frame by
    // one texel of its input (the quad gives it no coordinates).
    if (target == GL_TEXTURE_2D && forProgram) {
      pipe->CurrentUnit().EnableTexture2D();
    } else {
      // A 3-D texture comes here too, as a program samples it through its binding and needs no 2-D
      // enable.
      pipe->CurrentUnit().DisableTexture2D();
    }
    return;
  }
  // Past the cache's eight units: programs sample them, so only the binding
  // is needed, and the cache's idea of the active unit is put back.
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(target, texture);
  // The distance from the start of the array is the index of the cache's active unit.
  glActiveTexture(GLenum(GL_TEXTURE0 + (&pipe->CurrentUnit() - pipe->units)));
}

// Unit 0 is left for the scene and unit 1 for velocity; bloom starts at 2, and warp, mask, depth,
// second colour and volume follow without gaps. Two bloom slots, a mask and depth take units 2, 3,
// 4 and 5, and 6 is the next free one.
void WorldMotionBlur::BindInputs(bool forProgram) {
  std::fill(std::begin(boundUnits_), std::end(boundUnits_), 0u);
  // Starts afresh, so an input switched off since the last composite does not keep its old unit.
  inputUnits_ = InputUnits();
  GLint maxUnits = 8;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &maxUnits);
  int limit = std::min<int>(maxUnits, MAX_COMPOSITE_UNITS);
  auto bind = [&](int unit, unsigned target, unsigned texture) {
    // PassInputUnits reads a negative unit as absent, so an input that finds no room is treated
    // like one that is switched off.
    if (unit >= limit) return -1;
    BindUnit(unit, target, texture, forProgram);
    return unit;
  };
  if (velocityTarget_)
    inputUnits_.velocity = bind(1, GL_TEXTURE_2D, velocityTarget_->GetColorTexture(0));
  int unit = 2;
  // Stops at the first empty slot, so slots have to be filled from 0 without holes; PassInputUnits
  // counts on one unbroken run from firstBloom.
  for (int i = 0; i < MAX_BLOOM_SLOTS && bloomSlots_[i] && unit <= 11; i++, unit++)
    if (bind(unit, GL_TEXTURE_2D, bloomSlots_[i]->GetColorTexture(0)) >= 0)
      inputUnits_.bloomCount++;
  auto textureId = [](DTexture *t) { return t ? t->GetTextureID() : 0u; };
  if (distorter_ && distorter_->IsEnabled())
    inputUnits_.warp = bind(unit++, GL_TEXTURE_2D, textureId(distorter_->GetTexture()));
  if (masker_ && masker_->IsEnabled())
    inputUnits_.mask = bind(unit++, GL_TEXTURE_2D, textureId(masker_->GetTexture()));
  if (sceneTarget_->GetDepthTexture())
    inputUnits_.depth = bind(unit++, GL_TEXTURE_2D, sceneTarget_->GetDepthTexture());
  if (sceneTarget_->GetColorTexture(1))
    inputUnits_.color1 = bind(unit++, GL_TEXTURE_2D, sceneTarget_->GetColorTexture(1));
  if (texture3D_) inputUnits_.volume = bind(unit++, GL_TEXTURE_3D, texture3D_);
  // Held to the last usable unit when the inputs have taken them all.
  inputUnits_.nextFree = std::min(unit, limit - 1);
  // The scene texture is filtered and painted next, and SetFiltering binds on whichever unit is
  // active.
  renderer_->GetPipe()->SetTexUnit(0);
}

// The units change with what is enabled, so the first filter learns them
// each composite instead of fixing them in its source.
void WorldMotionBlur::PassInputUnits(DGPUShader *shader, const QRect &rect) const {
  CGprogram program = shader->GetProgram();
  if (!program) return;
  auto setInt = [&](const char *name, int value) {
    // A name the program does not declare gives a null parameter and is skipped, so a filter
    // declares only the inputs it uses.
    if (CGparameter p = cgGetNamedParameter(program, name)) cgGLSetParameter1i(p, value);
  };
  const InputUnits &in = inputUnits_;
  // An absent 2-D input reads the scene's unit; the program checks "inputs"
  // before it uses one. A 3-D sampler must not share a unit with a 2-D one,
  // so without the 3-D texture it points at the first unused unit.
  auto unitOr = [](int unit, int otherwise) { return unit >= 0 ? unit : otherwise; };
  setInt("velocityMap", unitOr(in.velocity, 0));
  char bloomName[] = "bloomMap0";
  for (int i = 0; i < MAX_BLOOM_SLOTS; i++) {
    // Overwrites the final digit in place, which works for up to ten slots.
    bloomName[8] = char('0' + i);
    setInt(bloomName, i < in.bloomCount ? in.firstBloom + i : 0);
  }
  setInt("warpMap", unitOr(in.warp, 0));
  setInt("maskMap", unitOr(in.mask, 0));
  setInt("depthMap", unitOr(in.depth, 0));
  setInt("colorMap1", unitOr(in.color1, 0));
  setInt("volumeMap", unitOr(in.volume, in.nextFree));
  // Built from the units themselves, because the sampler values set above look valid even for
  // absent inputs.
  int inputs = (in.velocity >= 0 ? INPUT_VELOCITY : 0) | (in.warp >= 0 ? INPUT_WARP : 0) |
               (in.mask >= 0 ? INPUT_MASK : 0) | (in.depth >= 0 ? INPUT_DEPTH : 0) |
               (in.color1 >= 0 ? INPUT_COLOR1 : 0) | (in.volume >= 0 ? INPUT_VOLUME : 0);
  setInt("inputs", inputs);
  setInt("bloomCount", in.bloomCount);
  if (CGparameter p = cgGetNamedParameter(program, "edgeBlendWidth")) {
    float left = 0, right = 0;
    DEdgeBlend *e = renderer_->GetScene() ? renderer_->GetScene()->GetEdgeBlend() : nullptr;
    if (e && e->IsEnabled() && rect.width > 0 && e->GetWidth() > 0) {
      // The blend width as a share of the drawn width: 128 pixels on a rect 1024 wide give 0.125.
      // A side without blending gets 0.
      float w = float(e->GetWidth()) / float(rect.width);
      left = e->GetSides() & DEdgeBlend::SIDE_LEFT ? w : 0;
      right = e->GetSides() & DEdgeBlend::SIDE_RIGHT ? w : 0;
    }
    // Set even when blending is off, so the widths go back to 0 instead of keeping the values of
    // an earlier frame.
    cgGLSetParameter2f(p, left, right);
  }
}

// Paints the scene target to the window, or into filterTarget_ first when a second filter follows.
// The order matters: values for the first program, then the target to draw into, then the inputs,
// then the quad, and last the clean-up of programs and units.
void WorldMotionBlur::CompositeTarget() {
  if (!sceneTarget_ || !renderer_ || !renderer_->GetPipe()) return;
  DPipe *pipe = renderer_->GetPipe();
  DGPUShaderManager *manager = Manager();
  // Only the width is scaled: a scale of 0.5 draws a 1280 wide view 640 pixels wide.
  QRect rect(viewRect_.x, viewRect_.y, int(float(viewRect_.width) * viewWidthScale_),
             viewRect_.height);
  // The weight of the new frame, the rest being the trail: blurAlpha_ 0.25 gives 0.75.
  float alpha = 1 - blurAlpha_;
  if (firstFilter_ && manager) {
    manager->Bind(firstFilter_);
    if (DGPUShader *p = manager->GetGPUShader(firstFilter_)) {
      WorldEnvironment *env =
          renderer_->GetScene() ? renderer_->GetScene()->GetEnvironment() : nullptr;
      if (DGPUUniform *u = p->GetUniform(DGPUShader::EXPOSURE); u && env)
        u->Set1f(env->exposure * env->exposureFactor);
      if (DGPUUniform *u = p->GetUniform(DGPUShader::ALPHA)) u->Set1f(alpha);
      if (DEdgeBlend *e = renderer_->GetScene() ? renderer_->GetScene()->GetEdgeBlend() : nullptr) {
        if (DGPUUniform *u = p->GetUniform(DGPUShader::EDGE_BLEND_P)) u->Set1f(e->GetP());
        if (DGPUUniform *u = p->GetUniform(DGPUShader::EDGE_BLEND_GAMMA)) u->Set1f(e->GetGamma());
      }
    }
  }
  QGLContext *c = QGLContext::GetCurrent();
  // The first pass then lands in a texture that the second filter can sample.
  if (secondFilter_ && filterTarget_ && c) c->BindFBO(filterTarget_, 0);
  // The first filter needs its inputs whether or not a second one follows.
  bool program = firstFilter_ && manager;
  BindInputs(program);
  if (program)
    if (DGPUShader *p = manager->GetGPUShader(firstFilter_)) PassInputUnits(p, rect);
  // The quad has to cover the view whatever the depth buffer holds. Neither state is switched back
  // on in this method, so later drawing cannot count on them.
  pipe->Disable(DPipe::DEPTH_TEST);
  pipe->Disable(DPipe::DEPTH_WRITE);
  // Without a filter the texture is drawn as it is; a filter program may
  // sample anywhere (a warp, a blur) and keeps linear filtering.
  bool exact = !program && TexelForPixel(rect, sceneTarget_->GetWidth(), sceneTarget_->GetHeight());
  GLuint scene = sceneTarget_->GetColorTexture(0);
  if (exact) SetFiltering(scene, GL_NEAREST);
  sceneTarget_->Paint(rect, alpha, nullptr, false);
  // Linear again, as made: bloom and exposure scale the scene down.
  if (exact) SetFiltering(scene, GL_LINEAR);
  if (secondFilter_ && filterTarget_ && manager) {
    // The window is bound again before filterTarget_ is read as a texture, and the first program
    // gives way to the second.
    if (c) c->BindFBO(nullptr, 0);
    manager->Unbind();
    manager->Bind(secondFilter_);
    filterTarget_->Paint(rect, alpha, sceneTarget_, true);
    manager->Unbind();
  } else if (program) {
    manager->Unbind();
  }
  // The inputs are for the filters: what is drawn after the composite
  // without a program must not be textured by them.
  int cached = std::min<int>(DPipe::MAX_UNITS, pipe->GetTextureUnitCount());
  // Unit 0 is left out because it carries the scene. Units past the cache need nothing, since
  // BindUnit never enables texturing there.
  for (int unit = 1; unit < cached; unit++) {
    if (!boundUnits_[unit]) continue;
    pipe->SetTexUnit(unit);
    pipe->CurrentUnit().DisableTexture2D();
  }
  pipe->SetTexUnit(0);
}
