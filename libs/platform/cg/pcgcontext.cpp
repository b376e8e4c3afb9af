/*
 * Keeps the list of live contexts, the error and listing of each thread, and the match between a
 * context's pipeline and what is bound and enabled. Calls without a context argument act on the
 * newest live context, so destroying that one makes the one before it active again. Enabling or
 * disabling a profile only changes a flag; Apply then compares the wanted programs with those the
 * pipeline holds and calls GL for the differences. A context has to be created first, because
 * creation also fetches the GL entry points.
 */
#include "platform/cg/pcginternal.h"

#include <algorithm>
#include <cstring>

namespace {

thread_local CGerror lastError = CG_NO_ERROR;
// Kept per thread, not per context, so cgGetLastListing ignores its argument. cgGetError leaves it
// in place.
thread_local std::string lastListing;

// Contexts alive, the newest last: profile calls without a context act on it.
std::vector<PCgContext *> &Contexts() {
  static std::vector<PCgContext *> contexts;
  return contexts;
}

bool forceNoGeometry = false;

// Fetched by cgCreateContext before the first use; a further GL function used by this layer
// belongs here too.
const char *const ENTRIES[] = {
    "glCreateShader",        "glShaderSource",           "glCompileShader",
    "glGetShaderiv",         "glGetShaderInfoLog",       "glDeleteShader",
    "glCreateProgram",       "glAttachShader",           "glDetachShader",
    "glLinkProgram",         "glGetProgramiv",           "glGetProgramInfoLog",
    "glDeleteProgram",       "glProgramParameteri",      "glGetActiveUniform",
    "glGetUniformLocation",  "glProgramUniform1f",       "glProgramUniform2f",
    "glProgramUniform3f",    "glProgramUniform4f",       "glProgramUniform1fv",
    "glProgramUniform4fv",   "glProgramUniform1i",       "glProgramUniformMatrix4fv",
    "glGenProgramPipelines", "glDeleteProgramPipelines", "glBindProgramPipeline",
    "glUseProgramStages",    "glGetProgramPipelineiv",   "glGetUniformfv",
};

// Can be null when no GL context is current, hence the null tests in the callers.
const char *GLVersion() { return reinterpret_cast<const char *>(glGetString(GL_VERSION)); }

// Separable programs are core from GL 4.1 on; a 3.3 context passes only if it lists the extension.
bool OffersSeparablePrograms() {
  const char *version = GLVersion();
  if (!version) return false;
  if (PGLVersionAtLeast(version, 4, 1)) return true;
  return PGLVersionAtLeast(version, 2, 0) &&
         PGLFindExtension(reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS)),
                          "GL_ARB_separate_shader_objects");
}

// Same order as StageOf, since Apply uses one index for these bits and for the bound, enabled and
// applied arrays.
const GLbitfield STAGE_BITS[3] = {GL_VERTEX_SHADER_BIT, GL_FRAGMENT_SHADER_BIT,
                                  GL_GEOMETRY_SHADER_BIT};

// Brings the pipeline in line with what is bound and enabled, calling GL
// only for stages that change.
void Apply(PCgContext *c) {
  bool any = false;
  for (int s = 0; s < 3; s++) {
    // A disabled stage wants 0 but keeps its bound program, so enabling it again brings the
    // program back.
    GLuint want = c->enabled[s] && c->bound[s] ? c->bound[s]->glProgram : 0;
    if (want != c->applied[s]) {
      glUseProgramStages(c->pipeline, STAGE_BITS[s], want);
      c->applied[s] = want;
    }
    // Counts unchanged stages as well; otherwise a call that changes nothing would unbind a
    // pipeline in use.
    any = any || want != 0;
  }
  if (any != c->pipelineBound) {
    // With no program in any stage, pipeline 0 hands drawing back to fixed function. With only a
    // vertex program the pipeline stays bound and the other stages hold 0.
    glBindProgramPipeline(any ? c->pipeline : 0);
    c->pipelineBound = any;
  }
}

} // namespace

namespace pcg {

void SetError(CGerror error) { lastError = error; }
void SetListing(const std::string &listing) { lastListing = listing; }

PCgContext *ActiveContext() { return Contexts().empty() ? nullptr : Contexts().back(); }

// Callers must test for -1 before using the result as an array index.
int StageOf(CGprofile profile) {
  switch (profile) {
    case CG_PROFILE_GLSLV:
      return 0;
    case CG_PROFILE_GLSLF:
      return 1;
    case CG_PROFILE_GLSLG:
      return 2;
    default:
      return -1;
  }
}

// Opens Apply to the layer's other files: a change to bound reaches GL only through this call.
void ApplyPipeline(PCgContext *context) { Apply(context); }

} // namespace pcg

CGcontext cgCreateContext() {
  if (!OffersSeparablePrograms()) {
    pcg::SetError(CG_NO_GL_SUPPORT_ERROR);
    return nullptr;
  }
  // Has to come before glGenProgramPipelines, which is itself one of the fetched functions.
  for (const char *entry : ENTRIES) PGLFetch(entry);
  auto *c = new PCgContext;
  glGenProgramPipelines(1, &c->pipeline);
  Contexts().push_back(c);
  return c;
}

void cgDestroyContext(CGcontext context) {
  auto &all = Contexts();
  // Looks the handle up by address without reading through it, so null or a context already
  // removed gives an error instead of a bad access.
  auto it = std::find(all.begin(), all.end(), context);
  if (it == all.end()) {
    pcg::SetError(CG_INVALID_CONTEXT_HANDLE_ERROR);
    return;
  }
  all.erase(it);
  if (context->pipelineBound) glBindProgramPipeline(0);
  // PCgProgram has no destructor that frees the GL object, so it is deleted here, before the
  // records go with the context. The GL context must still be current.
  for (auto &p : context->programs) glDeleteProgram(p->glProgram);
  glDeleteProgramPipelines(1, &context->pipeline);
  delete context;
}

void cgGLSetDebugMode(bool) {}

CGprofile cgGLGetLatestProfile(CGGLenum stage) {
  const char *version = GLVersion();
  switch (stage) {
    case CG_GL_VERTEX:
      return version ? CG_PROFILE_GLSLV : CG_PROFILE_UNKNOWN;
    case CG_GL_FRAGMENT:
      return version ? CG_PROFILE_GLSLF : CG_PROFILE_UNKNOWN;
    case CG_GL_GEOMETRY:
      return !forceNoGeometry && PGLVersionAtLeast(version, 3, 2) ? CG_PROFILE_GLSLG
                                                                  : CG_PROFILE_UNKNOWN;
    default:
      pcg::SetError(CG_INVALID_ENUMERANT_ERROR);
      return CG_PROFILE_UNKNOWN;
  }
}

void cgGLSetOptimalOptions(CGprofile) {}

bool cgGLIsProfileSupported(CGprofile profile) {
  switch (profile) {
    case CG_PROFILE_GLSLV:
      // Each stage has just one profile, so it is supported exactly when it is also the latest.
      return cgGLGetLatestProfile(CG_GL_VERTEX) == profile;
    case CG_PROFILE_GLSLF:
      return cgGLGetLatestProfile(CG_GL_FRAGMENT) == profile;
    case CG_PROFILE_GLSLG:
      return cgGLGetLatestProfile(CG_GL_GEOMETRY) == profile;
    default:
      return false;
  }
}

void PCgForceNoGeometryProfile(bool on) { forceNoGeometry = on; }

void cgGLEnableProfile(CGprofile profile) {
  PCgContext *c = pcg::ActiveContext();
  int s = pcg::StageOf(profile);
  // A bad profile is reported ahead of a missing context when both apply.
  if (s < 0 || !c)
    return pcg::SetError(s < 0 ? CG_INVALID_PROFILE_ERROR : CG_INVALID_CONTEXT_HANDLE_ERROR);
  // Allowed before a program is bound: the wanted program is then still 0, and the flag takes
  // effect with a later bind.
  c->enabled[s] = true;
  Apply(c);
}

void cgGLDisableProfile(CGprofile profile) {
  PCgContext *c = pcg::ActiveContext();
  int s = pcg::StageOf(profile);
  if (s < 0 || !c)
    return pcg::SetError(s < 0 ? CG_INVALID_PROFILE_ERROR : CG_INVALID_CONTEXT_HANDLE_ERROR);
  c->enabled[s] = false;
  Apply(c);
}

// Only the newest error is kept, as SetError overwrites; a second call in a row gives CG_NO_ERROR.
CGerror cgGetError() {
  CGerror e = lastError;
  lastError = CG_NO_ERROR;
  return e;
}

const char *cgGetErrorString(CGerror error) {
  // Has no default case, so compilers can warn when a new CGerror value lacks a text; values
  // outside the enum reach the last return.
  switch (error) {
    case CG_NO_ERROR:
      return "no error";
    case CG_COMPILER_ERROR:
      return "the program did not compile or link";
    case CG_FILE_READ_ERROR:
      return "the program file can't be read";
    case CG_INVALID_CONTEXT_HANDLE_ERROR:
      return "not a live shader context";
    case CG_INVALID_PROGRAM_HANDLE_ERROR:
      return "not a live program";
    case CG_INVALID_PARAMETER_ERROR:
      return "not a parameter";
    case CG_INVALID_PROFILE_ERROR:
      return "profile not offered here";
    case CG_INVALID_ENUMERANT_ERROR:
      return "value not understood";
    case CG_PARAMETER_TYPE_ERROR:
      return "value does not fit the parameter's declared type";
    case CG_PROGRAM_NOT_LOADED_ERROR:
      return "program not loaded";
    case CG_INVALID_OPTION_ERROR:
      return "compiler option not understood";
    case CG_NO_GL_SUPPORT_ERROR:
      return "the GL context offers no separable GLSL programs";
    case CG_ARRAY_RANGE_ERROR:
      return "array elements out of range";
  }
  return "unknown error";
}

// The pointer refers to the thread's own string and goes stale when the next listing is stored.
const char *cgGetLastListing(CGcontext) { return lastListing.c_str(); }
