/*
 * Compiles one Cg program from a file, loads it into GL and finds the uniforms and annotations it
 * declares. LoadAndCreate swaps in the new program and calls Load, which rebuilds the uniform
 * handles and the values taken from annotations. A reload that doesn't compile leaves the previous
 * program and its handles in use. Cg errors are collected through QCheckCgError, which takes the
 * pending error, so each check has to follow closely on the calls it reports about.
 */
#include "kzm/shader/dgpushader.h"

#include "vendax/core/log.h"
#include "vendax/core/qstring.h"

namespace {

// Indexed by DGPUShader::Uniform, so both lists must keep the same order. The strings are the
// exact, case-sensitive names looked up in the programs. A name left out would shift the later
// ones and leave a null at the end.
const char *const UNIFORM_NAMES[DGPUShader::UNIFORM_COUNT] = {
    "modelViewProj",
    "modelView",
    "modelViewIT",
    "modelMatrix",
    "modelMatrixInv",
    "prevModelViewProj",
    "textureMatrix",
    "billBoardMatrix",
    "eyePosW",
    "time",
    "tangent",
    "lightDirection",
    "lightColor",
    "lightAmbient",
    "fogColor",
    "fogDensity",
    "extinctionFactor",
    "boneMatrixArray",
    "exposure",
    "atmosRayleigh",
    "atmosMie",
    "sunIntensity",
    "clouds",
    "cloudHeight",
    "cloudSpeed",
    "sunny",
    "night",
    "frustumNear",
    "frustumFar",
    "Ka",
    "Kd",
    "Ke",
    "Ks",
    "Kr",
    "shininess",
    "fresnelBias",
    "fresnelScale",
    "fresnelPower",
    "heat",
    "far",
    "center",
    "size",
    "dt",
    "texelSize",
    "edgeBlendP",
    "edgeBlendGamma",
    "scale",
    "offset",
    "alpha",
    "velocity",
    "forward",
    "smSplits",
    "smRes",
    "smCor",
    "smTexMatArray",
    "curDepthTex",
    "resolution",
};

// Indexed by kind. Each serves as a format on its own and, with "\n%s" added, as the fatal
// message, so each must keep exactly one %s.
const char *const CREATE_FAILED[3] = {
    "DGPUShaderManager:MakeObject(%s): can't create CG vertex shader program",
    "DGPUShaderManager:MakeObject(%s): can't create CG fragment shader program",
    "DGPUShaderManager:MakeObject(%s): can't create CG geometry shader program",
};

} // namespace

// Returns true when an error was pending. *text is written only in that case, so callers should
// pass an empty string if they read it regardless.
bool QCheckCgError(const char *label, CGcontext context, qstring *text) {
  CGerror error = cgGetError();
  if (error == CG_NO_ERROR) return false;
  qstring s;
  s = cgGetErrorString(error);
  qwarn("%s: %s", label, s.GetCString());
  if (error == CG_COMPILER_ERROR && context) {
    s += "\n";
    s += cgGetLastListing(context);
    qwarn("  %s", cgGetLastListing(context));
  }
  if (text) *text = s.GetCString();
  return true;
}

const char *DGPUShader::UniformName(int uniform) {
  return uniform >= 0 && uniform < UNIFORM_COUNT ? UNIFORM_NAMES[uniform] : "";
}

DGPUShader::DGPUShader() { SetName("GPUShader"); }

DGPUShader::~DGPUShader() {
  // The handles are built on parameters of the program, so they go before it.
  FreeHandles();
  if (program_) cgDestroyProgram(program_);
}

void DGPUShader::FreeHandles() {
  for (DGPUUniform *&h : handles_) {
    delete h;
    h = nullptr;
  }
}

bool DGPUShader::LoadAndCreate(int kind, CGcontext context, const char *path,
                               CGprofile vertexProfile, CGprofile fragmentProfile,
                               CGprofile geometryProfile, const char **options) {
  CGprogram previous = program_;
  // A kind outside 0..2 counts as vertex. The kind isn't stored here; the caller does that with
  // SetKind.
  int k = kind < 0 || kind > 2 ? 0 : kind;
  CGprofile profile = k == VERTEX     ? vertexProfile
                      : k == FRAGMENT ? fragmentProfile
                                      : geometryProfile;
  // The old program is held in previous until the new one has compiled, so that it can be put
  // back.
  program_ = nullptr;
  if (profile != CG_PROFILE_UNKNOWN)
    program_ = cgCreateProgramFromFile(context, CG_SOURCE, path, profile, "main", options);
  if (!program_ && profile != CG_PROFILE_UNKNOWN) {
    qwarn(CREATE_FAILED[k], GetName());
    qstring label, listing;
    label = "DGPUShader::LoadAndCreateFromFile[";
    label += GetName();
    label += "]";
    QCheckCgError(label.GetCString(), context, &listing);
    if (!previous) {
      qstring fatal;
      fatal = CREATE_FAILED[k];
      fatal += "\n%s";
      qfatal(fatal.GetCString(), GetName(), listing.GetCString());
    }
    qwarn("Could not load new shader (%s). Velkor will continue with the last working shader.",
          GetName());
    qlog(QLOG_WARN | QLOG_BOX, "%s", listing.GetCString());
    // Returns before Load, so the handles still match the restored program, and true tells the
    // caller that the object remains usable.
    program_ = previous;
    return true;
  }
  if (previous) cgDestroyProgram(previous);
  // Reached without a program only when the profile for this kind is unknown.
  if (!program_) return false;
  Load();
  qstring label;
  label = "DGPUShader::LoadAndCreateFromFile[";
  label += GetName();
  label += "]";
  QCheckCgError(label.GetCString(), context);
  return true;
}

void DGPUShader::Load() {
  cgGLLoadProgram(program_);
  qstring label;
  label = "DGPUShader:Load(";
  label += GetName();
  label += ")";
  QCheckCgError(label.GetCString());
  // Parameters belong to one program, so handles from before a reload can't be kept. Uniforms that
  // aren't declared stay null in the table.
  FreeHandles();
  for (int i = 0; i < UNIFORM_COUNT; i++)
    if (CGparameter p = cgGetNamedParameter(program_, UNIFORM_NAMES[i]))
      handles_[i] = new DGPUUniform(p);
  // Back to the defaults first, because a reloaded program may have dropped its annotations.
  programFlags_ = 0;
  verticesOut_ = 3;
  CGparameter annotations = cgGetNamedParameter(program_, "Annotations");
  int n = 0;
  const int *v =
      cgGetIntAnnotationValues(cgGetNamedParameterAnnotation(annotations, "adjacency"), &n);
  if (n > 0 && v[0] != 0) programFlags_ |= NEEDS_ADJACENCY;
  v = cgGetIntAnnotationValues(cgGetNamedParameterAnnotation(annotations, "vertOut"), &n);
  // A count of zero or less falls back to 3, one triangle.
  if (n > 0) verticesOut_ = v[0] > 0 ? v[0] : 3;
  // Left pending, the error would be reported by the check LoadAndCreate makes right after Load.
  cgGetError(); // a program without annotations is no error
}

bool DGPUShader::TakesInput(const char *name) const {
  if (!program_ || !name) return false;
  CGparameter annotations = cgGetNamedParameter(program_, "Annotations");
  int n = 0;
  // The lookup is made anew on each call. An absent annotation leaves n at 0, so v isn't read; a
  // value of 0 counts as no.
  const int *v = cgGetIntAnnotationValues(cgGetNamedParameterAnnotation(annotations, name), &n);
  cgGetError(); // a program without annotations is no error
  return n > 0 && v[0] != 0;
}

// Binds only: it neither enables a profile nor updates the manager's record of bound programs.
void DGPUShader::BindProgram() {
  if (program_) cgGLBindProgram(program_);
}
