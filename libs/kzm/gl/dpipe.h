// A shadow copy of the fixed-function OpenGL state the renderer changes most.
// Every setter compares with the copy and calls OpenGL only on a change; the
// fields are public because hot callers do the same compare inline. Sync
// re-reads OpenGL after foreign code may have changed it; SyncCheck reports
// every difference and then syncs.
#pragma once

#include "platform/gl/pgl.h"

#include <cstdint>

class DPipe {
public:
  enum {
    LIGHTING = 0x1,
    LIGHT0 = 0x2,
    DEPTH_TEST = 0x4,
    CULL_FACE = 0x8,
    POLYGON_OFFSET_FILL = 0x10,
    ALPHA_TEST = 0x20,
    DEPTH_WRITE = 0x40, // glDepthMask
    BLEND = 0x80,
    FOG = 0x100,
    TEXGEN_S = 0x200, // of the active unit, like the texture bits below
    TEXGEN_T = 0x400,
    TEXGEN_R = 0x800,
    TEXGEN_Q = 0x1000,
    ALPHA_TO_COVERAGE = 0x2000,
    TEXTURE_2D = 0x10000,
    TEXTURE_CUBE_MAP = 0x20000,
  };
  enum { FLAG_MIRROR = 0x1 }; // flags
  enum { MAX_UNITS = 8 };
  // arrays bits (EnableClientState takes these plus 0x2, the texcoord array)
  enum {
    VERTEX_ARRAY = 0x1,
    TEXCOORD_ARRAY = 0x2,
    COLOR_ARRAY = 0x4,
    NORMAL_ARRAY = 0x8,
    INDEX_ARRAY = 0x10,
    TANGENT_ARRAY = 0x20, // generic vertex attribute 14
  };
  enum { TANGENT_ATTRIB = 14 };

  // One texture unit's flag word. The unit must be the active one.
  struct TexUnit {
    enum {
      GEN_S = 0x1,
      GEN_T = 0x2,
      GEN_R = 0x4,
      GEN_Q = 0x8,
      COORD_ARRAY = 0x10,
      TEX2D = 0x20,
      CUBE_MAP = 0x40,
    };
    uint32_t flags = 0;
    int texEnvMode = GL_MODULATE; // GL_TEXTURE_ENV_MODE is kept per unit by GL

    void Enable(int coord); // 0..3 = texgen S, T, R, Q
    void Disable(int coord);
    void EnableTexture2D() { Set(TEX2D, GL_TEXTURE_2D, true); }
    void DisableTexture2D() { Set(TEX2D, GL_TEXTURE_2D, false); }
    void EnableCubeMap() { Set(CUBE_MAP, GL_TEXTURE_CUBE_MAP, true); }
    void DisableCubeMap() { Set(CUBE_MAP, GL_TEXTURE_CUBE_MAP, false); }
    void EnableTexCoordArray();
    void DisableTexCoordArray();
    bool IsTexCoordArrayEnabled() const { return flags & COORD_ARRAY; }
    bool IsTexture2DEnabled() const { return flags & TEX2D; }

    inline void Set(uint32_t bit, GLenum cap, bool on);
  };

  DPipe(); // needs a current GL context (queries the unit count)

  inline void Enable(int bit);
  inline void Disable(int bit);
  inline void SetTexUnit(int unit);
  void SetMatrixMode(int mode);
  int GetMatrixMode() const { return matrixMode; }
  void SetCullFace(int mode);
  void Frustum(float left, float right, float bottom, float top, float nearZ, float farZ);
  // Vertical fov in degrees; x0..x1, y0..y1 pick a part of the view (0, 1, 0, 1 all).
  void Perspective(float fov, float aspect, float nearZ, float farZ, float x0 = 0, float x1 = 1,
                   float y0 = 0, float y1 = 1);
  void SetTexEnvMode(int mode); // of the active unit
  void SetAlphaFunc(int func, float ref);
  void SetShininess(int value);
  void SetMaterialAmbient(float r, float g, float b, float a);
  void SetMaterialDiffuse(float r, float g, float b, float a);
  void SetMaterialSpecular(float r, float g, float b, float a);
  void SetMaterialEmission(float r, float g, float b, float a);
  inline void EnableClientState(int array);
  inline void DisableClientState(int array);
  void SetDepthFunc(int func);

  void Sync();
  bool SyncCheck(const char *where);
  void DbgPrint(const char *title) const;

  TexUnit &CurrentUnit() { return units[curTexUnit]; }
  int GetTextureUnitCount() const { return textureUnits; }

  uint32_t flags = 0;
  TexUnit units[MAX_UNITS];
  uint32_t arrays = 0;
  uint32_t enable = 0;
  int matrixMode = GL_MODELVIEW;
  int cullFace = GL_BACK;
  int curTexUnit = 0;
  int depthFunc = GL_LEQUAL;
  int alphaFunc = GL_ALWAYS;
  float alphaRef = 0;
  int shininess = 0;
  float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  float diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  float specular[4] = {0, 0, 0, 1};
  float emission[4] = {0, 0, 0, 1};
  int textureUnits = 1;

private:
  void EnableSlow(int bit, bool on); // texture bits and unknown values
  void SetMaterial(float *cache, GLenum what, float r, float g, float b, float a);
  void ClientArray(int array, bool on);
};

inline void DPipe::TexUnit::Set(uint32_t bit, GLenum cap, bool on) {
  if (((flags & bit) != 0) == on) return;
  if (on) {
    glEnable(cap);
    flags |= bit;
  } else {
    glDisable(cap);
    flags &= ~bit;
  }
}

// The common server-side bits are a compare and at most one call.
inline void DPipe::Enable(int bit) {
  if (bit <= ALPHA_TO_COVERAGE && bit != 0 && (bit & (bit - 1)) == 0 &&
      !(bit & (TEXGEN_S | TEXGEN_T | TEXGEN_R | TEXGEN_Q))) {
    if (enable & bit) return;
  }
  EnableSlow(bit, true);
}

inline void DPipe::Disable(int bit) {
  if (bit <= ALPHA_TO_COVERAGE && bit != 0 && (bit & (bit - 1)) == 0 &&
      !(bit & (TEXGEN_S | TEXGEN_T | TEXGEN_R | TEXGEN_Q))) {
    if (!(enable & bit)) return;
  }
  EnableSlow(bit, false);
}

// The arrays kept in `arrays` are a compare when unchanged; the block loop
// switches several of them for every draw.
inline void DPipe::EnableClientState(int array) {
  if ((array == VERTEX_ARRAY || array == COLOR_ARRAY || array == NORMAL_ARRAY ||
       array == TANGENT_ARRAY) &&
      (arrays & uint32_t(array)))
    return;
  ClientArray(array, true);
}

inline void DPipe::DisableClientState(int array) {
  if ((array == VERTEX_ARRAY || array == COLOR_ARRAY || array == NORMAL_ARRAY ||
       array == TANGENT_ARRAY) &&
      !(arrays & uint32_t(array)))
    return;
  ClientArray(array, false);
}

inline void DPipe::SetTexUnit(int unit) {
  if (unit == curTexUnit) return;
  curTexUnit = unit;
  if (glActiveTextureARB) glActiveTextureARB(GL_TEXTURE0 + unit);
  if (glClientActiveTextureARB) glClientActiveTextureARB(GL_TEXTURE0 + unit);
}
