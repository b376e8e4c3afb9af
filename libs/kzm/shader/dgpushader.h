// One compiled GPU program (vertex, fragment or geometry), named after its
// file, with a handle for each uniform of the fixed table that it declares.
#pragma once

#include "kzm/shader/dgpuuniform.h"
#include "platform/cg/pcg.h"
#include "vendax/core/qobject.h"
#include "vendax/core/qstring.h"

class DGPUShader : public QObject {
public:
  enum Kind { VERTEX = 0, FRAGMENT = 1, GEOMETRY = 2 };
  enum { NEEDS_ADJACENCY = 0x1 }; // programFlags

  // The uniforms every program is searched for; a program declares only
  // those it uses.
  enum Uniform {
    MODEL_VIEW_PROJ,
    MODEL_VIEW,
    MODEL_VIEW_IT,
    MODEL_MATRIX,
    MODEL_MATRIX_INV,
    PREV_MODEL_VIEW_PROJ,
    TEXTURE_MATRIX,
    BILLBOARD_MATRIX,
    EYE_POS_W,
    TIME,
    TANGENT,
    LIGHT_DIRECTION,
    LIGHT_COLOR,
    LIGHT_AMBIENT,
    FOG_COLOR,
    FOG_DENSITY,
    EXTINCTION_FACTOR,
    BONE_MATRIX_ARRAY,
    EXPOSURE,
    ATMOS_RAYLEIGH,
    ATMOS_MIE,
    SUN_INTENSITY,
    CLOUDS,
    CLOUD_HEIGHT,
    CLOUD_SPEED,
    SUNNY,
    NIGHT,
    FRUSTUM_NEAR,
    FRUSTUM_FAR,
    KA,
    KD,
    KE,
    KS,
    KR,
    SHININESS,
    FRESNEL_BIAS,
    FRESNEL_SCALE,
    FRESNEL_POWER,
    HEAT,
    FAR,
    CENTER,
    SIZE,
    DT,
    TEXEL_SIZE,
    EDGE_BLEND_P,
    EDGE_BLEND_GAMMA,
    SCALE,
    OFFSET,
    ALPHA,
    VELOCITY,
    FORWARD,
    SM_SPLITS,
    SM_RES,
    SM_COR,
    SM_TEX_MAT_ARRAY,
    CUR_DEPTH_TEX,
    RESOLUTION,
    UNIFORM_COUNT
  };
  static const char *UniformName(int uniform);

  DGPUShader();
  ~DGPUShader() override;
  const char *ClassName() const override { return "gpuShader"; }

  // Compiles the file for kind; a failed first compile ends the process, a
  // failed reload keeps the previous program. False when nothing was made
  // (a geometry program without geometry profile).
  bool LoadAndCreate(int kind, CGcontext context, const char *path, CGprofile vertexProfile,
                     CGprofile fragmentProfile, CGprofile geometryProfile, const char **options);
  void Load();
  void BindProgram();

  int GetKind() const { return kind_; }
  void SetKind(int k) { kind_ = k; }
  bool NeedsAdjacency() const { return programFlags_ & NEEDS_ADJACENCY; }
  int GetVerticesOut() const { return verticesOut_; }
  // Whether the program takes a per-vertex input such as "IN.velocity" or
  // "IN.color": GLSL has no such parameters to look up, so a program says so
  // with a non-zero annotation of that name ("#pragma annotation IN.color 1").
  bool TakesInput(const char *name) const;
  CGprogram GetProgram() const { return program_; }
  // Null when the program doesn't declare it.
  DGPUUniform *GetUniform(int uniform) const {
    return uniform >= 0 && uniform < UNIFORM_COUNT ? handles_[uniform] : nullptr;
  }

private:
  void FreeHandles();

  CGprogram program_ = nullptr;
  DGPUUniform *handles_[UNIFORM_COUNT] = {};
  int kind_ = VERTEX;
  int programFlags_ = 0;
  int verticesOut_ = 3;
};

// Prints "%s: %s" (label, error) when the layer reports an error; a
// compiler error with a context adds the listing. The text goes to *text.
bool QCheckCgError(const char *label, CGcontext context = nullptr, qstring *text = nullptr);
