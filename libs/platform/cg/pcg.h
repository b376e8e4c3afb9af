// GPU programs in the shape of a small Cg runtime, over GLSL. Programs are
// GLSL source files (entry point main), compiled per stage into separable
// programs and bound into one program pipeline per context; a stage with no
// program (or a disabled profile) falls back to fixed function.
//
// Program files declare annotations as lines
//     #pragma annotation <name> <int>[, <int> ...]
// which appear as annotations of the pseudo-parameter "Annotations".
//
// Errors: every call records the last error of the calling thread
// (cgGetError clears it); a failed compile or link also keeps the compiler's
// listing (cgGetLastListing). Texts are our own.
#pragma once

#include "platform/gl/pgl.h"

typedef struct PCgContext *CGcontext;
typedef struct PCgProgram *CGprogram;
typedef struct PCgParameter *CGparameter;
typedef struct PCgAnnotation *CGannotation;

enum CGprofile {
  CG_PROFILE_UNKNOWN = 0,
  CG_PROFILE_GLSLV = 1, // vertex
  CG_PROFILE_GLSLF = 2, // fragment
  CG_PROFILE_GLSLG = 3, // geometry (GL 3.2 and later)
};

enum CGGLenum {
  CG_GL_VERTEX = 0,
  CG_GL_FRAGMENT = 1,
  CG_GL_GEOMETRY = 2,
  // state matrices
  CG_GL_MODELVIEW_MATRIX = 10,
  CG_GL_PROJECTION_MATRIX,
  CG_GL_TEXTURE_MATRIX,
  CG_GL_MODELVIEW_PROJECTION_MATRIX,
  // their transforms
  CG_GL_MATRIX_IDENTITY = 20,
  CG_GL_MATRIX_TRANSPOSE,
  CG_GL_MATRIX_INVERSE,
  CG_GL_MATRIX_INVERSE_TRANSPOSE,
};

enum CGenum { CG_SOURCE = 1 };

enum CGtype {
  CG_UNKNOWN_TYPE = 0,
  CG_FLOAT,
  CG_FLOAT2,
  CG_FLOAT3,
  CG_FLOAT4,
  CG_FLOAT4x4,
  CG_INT,
  CG_BOOL,
  CG_SAMPLER, // any sampler type; bound to a unit by the program itself
  CG_OTHER,   // a GLSL type this layer has no setter for
};

enum CGerror {
  CG_NO_ERROR = 0,
  CG_COMPILER_ERROR,
  CG_FILE_READ_ERROR,
  CG_INVALID_CONTEXT_HANDLE_ERROR,
  CG_INVALID_PROGRAM_HANDLE_ERROR,
  CG_INVALID_PARAMETER_ERROR,
  CG_INVALID_PROFILE_ERROR,
  CG_INVALID_ENUMERANT_ERROR,
  CG_PARAMETER_TYPE_ERROR, // a setter that doesn't fit the declared type
  CG_PROGRAM_NOT_LOADED_ERROR,
  CG_INVALID_OPTION_ERROR,
  CG_NO_GL_SUPPORT_ERROR, // no GL context, or no separable programs
  CG_ARRAY_RANGE_ERROR,
};

// Context: needs a current GL context offering separable programs (GL 4.1
// or GL_ARB_separate_shader_objects). Null and CG_NO_GL_SUPPORT_ERROR
// otherwise. Destroying it destroys its programs and its pipeline.
CGcontext cgCreateContext();
void cgDestroyContext(CGcontext context);
void cgGLSetDebugMode(bool on); // accepted; this layer has no debug mode

// Profiles of the current GL context; CG_PROFILE_UNKNOWN for geometry below
// GL 3.2 or while PCgForceNoGeometryProfile is on.
CGprofile cgGLGetLatestProfile(CGGLenum stage);
void cgGLSetOptimalOptions(CGprofile profile); // accepted; nothing to tune
bool cgGLIsProfileSupported(CGprofile profile);
void PCgForceNoGeometryProfile(bool on); // tests: pretend a card without one

// Programs. args: null-terminated options; "-DNAME" and "-DNAME=VALUE" become
// defines after the #version line, other options starting with '-' are
// accepted and ignored. Compiles and links: null on failure, with the listing.
CGprogram cgCreateProgramFromFile(CGcontext context, CGenum type, const char *file,
                                  CGprofile profile, const char *entry, const char **args);
CGprogram cgCreateProgram(CGcontext context, CGenum type, const char *source, CGprofile profile,
                          const char *entry, const char **args);
void cgDestroyProgram(CGprogram program); // unbound first when bound
void cgGLLoadProgram(CGprogram program);
bool cgGLIsProgramLoaded(CGprogram program);
CGprofile cgGetProgramProfile(CGprogram program);
GLuint cgGLGetProgramID(CGprogram program); // the GL program object

// Binding per stage in the context's pipeline. A bound program draws only
// while its stage's profile is enabled.
void cgGLEnableProfile(CGprofile profile);
void cgGLDisableProfile(CGprofile profile);
void cgGLBindProgram(CGprogram program);
void cgGLUnbindProgram(CGprofile profile);
CGprogram cgGLGetBoundProgram(CGcontext context, CGprofile profile);

// Parameters: the program's active uniforms by name (an array by its bare
// name), plus the pseudo-parameter "Annotations".
CGparameter cgGetNamedParameter(CGprogram program, const char *name);
CGtype cgGetParameterType(CGparameter param);
int cgGetArraySize(CGparameter param, int dimension); // 0 for a single value
const char *cgGetParameterName(CGparameter param);
CGprogram cgGetParameterProgram(CGparameter param);

// Setters check the declared type (and array bounds) and refuse a mismatch
// with CG_PARAMETER_TYPE_ERROR before any GL call.
void cgGLSetParameter1f(CGparameter param, float x);
void cgGLSetParameter2f(CGparameter param, float x, float y);
void cgGLSetParameter3f(CGparameter param, float x, float y, float z);
void cgGLSetParameter4f(CGparameter param, float x, float y, float z, float w);
void cgGLSetParameter4fv(CGparameter param, const float *v);
void cgGLSetParameter1i(CGparameter param, int x);                // int, bool or sampler unit
void cgGLSetMatrixParameterfc(CGparameter param, const float *m); // column-major 4x4
void cgGLSetParameterArray4f(CGparameter param, long offset, long count, const float *v);
void cgGLSetMatrixParameterArrayfc(CGparameter param, long offset, long count, const float *m);
// GL's current matrix (modelview, projection, texture, or modelview times
// projection), transformed, computed on the CPU from GL's matrices.
void cgGLSetStateMatrixParameter(CGparameter param, CGGLenum matrix, CGGLenum transform);

// Annotations of the "Annotations" pseudo-parameter.
CGannotation cgGetNamedParameterAnnotation(CGparameter param, const char *name);
const int *cgGetIntAnnotationValues(CGannotation annotation, int *count);

// Errors of the calling thread.
CGerror cgGetError(); // and clears it
const char *cgGetErrorString(CGerror error);
const char *cgGetLastListing(CGcontext context); // "" when none
