/*
 * Changes fixed-function OpenGL state through a cached copy, so that a repeated request costs a
 * compare and no OpenGL call. Server-side bits go through the CAPS table into `enable`, texture
 * bits into the active unit's flag word, and client arrays into `arrays` or, for texture
 * coordinates, into the unit. The copy holds only while changes go through the pipe: after a
 * direct OpenGL call, a setter can skip work that is still needed. SyncCheck compares the copy
 * with OpenGL and runs Sync when they differ. Whatever reaches OpenGL here needs a current
 * context.
 */
#include "kzm/gl/dpipe.h"

#include "vendax/core/log.h"

#include <algorithm>
#include <cmath>

namespace {

// The server-side bits kept in the enable word.
struct CapBit {
  int bit;
  GLenum cap;
};
// EnableSlow searches this table, and a bit without a row falls through to the depth mask, the
// texture bits or the warning. DEPTH_WRITE has no row because glDepthMask switches it, not
// glEnable.
constexpr CapBit CAPS[] = {
    {DPipe::LIGHTING, GL_LIGHTING},
    {DPipe::LIGHT0, GL_LIGHT0},
    {DPipe::DEPTH_TEST, GL_DEPTH_TEST},
    {DPipe::CULL_FACE, GL_CULL_FACE},
    {DPipe::POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_FILL},
    {DPipe::ALPHA_TEST, GL_ALPHA_TEST},
    {DPipe::BLEND, GL_BLEND},
    {DPipe::FOG, GL_FOG},
    {DPipe::ALPHA_TO_COVERAGE, GL_SAMPLE_ALPHA_TO_COVERAGE_ARB},
};

// Index k goes with the unit flag 1 << k: entry 2 is GL_TEXTURE_GEN_R and GEN_R is 0x4. The order
// must stay S, T, R, Q.
constexpr GLenum TEXGEN[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                              GL_TEXTURE_GEN_Q};

bool IsOn(GLenum cap) { return glIsEnabled(cap) == GL_TRUE; }

void SetBit(uint32_t &word, uint32_t bit, bool on) {
  if (on)
    word |= bit;
  else
    word &= ~bit;
}

} // namespace

// Only the unit count is queried. The other fields start at the class defaults, so a context whose
// state has already been changed needs a Sync first.
DPipe::DPipe() {
  GLint n = 0;
  glGetIntegerv(0x8872, &n); // GL_MAX_TEXTURE_IMAGE_UNITS
  // A failed query leaves n at 0, which becomes 1 unit; a driver that reports 16 gives 8, the size
  // of `units`.
  textureUnits = std::clamp<int>(n, 1, MAX_UNITS);
}

// Takes one bit at a time. A combined mask such as LIGHTING | LIGHT0 matches no row and no case,
// so it ends in the warning with nothing changed.
void DPipe::EnableSlow(int bit, bool on) {
  for (const CapBit &c : CAPS) {
    if (c.bit != bit) continue;
    // The != 0 is needed for the compare with a bool: for BLEND the masked value is 0x80, and 0x80
    // == true is false.
    if (((enable & bit) != 0) == on) return;
    if (on)
      glEnable(c.cap);
    else
      glDisable(c.cap);
    SetBit(enable, bit, on);
    return;
  }
  if (bit == DEPTH_WRITE) {
    if (((enable & bit) != 0) == on) return;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
    SetBit(enable, bit, on);
    return;
  }
  // Texture targets and texgen belong to the active unit in OpenGL, so their bits live in that
  // unit's flags and not in `enable`. SetTexUnit stores whatever number it gets, hence the range
  // test; outside it these bits end in the warning.
  if (curTexUnit >= 0 && curTexUnit < MAX_UNITS) {
    TexUnit &u = units[curTexUnit];
    switch (bit) {
      case TEXGEN_S:
        on ? u.Enable(0) : u.Disable(0);
        return;
      case TEXGEN_T:
        on ? u.Enable(1) : u.Disable(1);
        return;
      case TEXGEN_R:
        on ? u.Enable(2) : u.Disable(2);
        return;
      case TEXGEN_Q:
        on ? u.Enable(3) : u.Disable(3);
        return;
      case TEXTURE_2D:
        u.Set(TexUnit::TEX2D, GL_TEXTURE_2D, on);
        return;
      case TEXTURE_CUBE_MAP:
        u.Set(TexUnit::CUBE_MAP, GL_TEXTURE_CUBE_MAP, on);
        return;
      default:
        break;
    }
  }
  if (on)
    qwarn("DPipe:Enable(%d) unknown", bit);
  else
    qwarn("DPipe:Disable(%d) unknown", bit);
}

// The range test protects both the table and the flags: a coord of 4 would read past TEXGEN and
// give 1 << 4 = 0x10, which is COORD_ARRAY.
void DPipe::TexUnit::Enable(int coord) {
  if (coord < 0 || coord > 3) {
    qwarn("DPipe:TexUnit:Enable(%d) unknown", coord);
    return;
  }
  Set(1u << coord, TEXGEN[coord], true);
}

void DPipe::TexUnit::Disable(int coord) {
  if (coord < 0 || coord > 3) {
    qwarn("DPipe:TexUnit:Disable(%d) unknown", coord);
    return;
  }
  Set(1u << coord, TEXGEN[coord], false);
}

// Client arrays follow the client active unit, which OpenGL keeps apart from the active unit for
// glEnable. SetTexUnit moves both, so this reaches the same unit as the texture flags.
void DPipe::TexUnit::EnableTexCoordArray() {
  if (flags & COORD_ARRAY) return;
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  flags |= COORD_ARRAY;
}

void DPipe::TexUnit::DisableTexCoordArray() {
  if (!(flags & COORD_ARRAY)) return;
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  flags &= ~COORD_ARRAY;
}

void DPipe::SetMatrixMode(int mode) {
  if (mode == matrixMode) return;
  glMatrixMode(mode);
  matrixMode = mode;
}

void DPipe::SetCullFace(int mode) {
  if (mode == cullFace) return;
  glCullFace(mode);
  cullFace = mode;
}

// Nothing is cached here. glFrustum multiplies the current matrix, so the caller must first select
// the matrix mode and load the matrix to build on.
void DPipe::Frustum(float left, float right, float bottom, float top, float nearZ, float farZ) {
  glFrustum(left, right, bottom, top, nearZ, farZ);
}

void DPipe::Perspective(float fov, float aspect, float nearZ, float farZ, float x0, float x1,
                        float y0, float y1) {
  // Dividing by 360 and not 180 gives half the angle in radians: a fov of 90 yields tan(45
  // degrees) = 1, so h equals nearZ.
  float h = std::tan(fov * float(M_PI) / 360.0f) * nearZ;
  float w = h * aspect;
  // Maps 0..1 onto -w..w and -h..h. With w = 2, x0 = 0 and x1 = 0.5 become -2 and 0, the left half
  // of the view; tiles made this way share their edges.
  glFrustum(-w + 2 * w * x0, -w + 2 * w * x1, -h + 2 * h * y0, -h + 2 * h * y1, nearZ, farZ);
}

void DPipe::SetTexEnvMode(int mode) {
  // CurrentUnit indexes the array directly, so curTexUnit has to be within 0 to 7 here.
  TexUnit &u = CurrentUnit();
  if (mode == u.texEnvMode) return;
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
  u.texEnvMode = mode;
}

// One OpenGL call carries both values, so a change in either sends the pair.
void DPipe::SetAlphaFunc(int func, float ref) {
  if (func == alphaFunc && ref == alphaRef) return;
  glAlphaFunc(func, ref);
  alphaFunc = func;
  alphaRef = ref;
}

void DPipe::SetShininess(int value) {
  if (value == shininess) return;
  glMaterialiv(GL_FRONT_AND_BACK, GL_SHININESS, &value);
  shininess = value;
}

// `cache` must be the array that belongs to `what`: it is both the value compared and the memory
// handed to OpenGL. The exact float compare can only cost an extra call for a tiny difference,
// never drop a change. Setting front and back together is what lets Sync read the front face
// alone.
void DPipe::SetMaterial(float *cache, GLenum what, float r, float g, float b, float a) {
  if (cache[0] == r && cache[1] == g && cache[2] == b && cache[3] == a) return;
  cache[0] = r;
  cache[1] = g;
  cache[2] = b;
  cache[3] = a;
  glMaterialfv(GL_FRONT_AND_BACK, what, cache);
}

void DPipe::SetMaterialAmbient(float r, float g, float b, float a) {
  SetMaterial(ambient, GL_AMBIENT, r, g, b, a);
}
void DPipe::SetMaterialDiffuse(float r, float g, float b, float a) {
  SetMaterial(diffuse, GL_DIFFUSE, r, g, b, a);
}
void DPipe::SetMaterialSpecular(float r, float g, float b, float a) {
  SetMaterial(specular, GL_SPECULAR, r, g, b, a);
}
void DPipe::SetMaterialEmission(float r, float g, float b, float a) {
  SetMaterial(emission, GL_EMISSION, r, g, b, a);
}

// Texture coordinates are tracked per unit and the tangent is a generic attribute, so those two
// cases return before the common compare below. Values without a case, INDEX_ARRAY among them, are
// ignored without a warning.
void DPipe::ClientArray(int array, bool on) {
  GLenum cap;
  switch (array) {
    case VERTEX_ARRAY:
      cap = GL_VERTEX_ARRAY;
      break;
    case COLOR_ARRAY:
      cap = GL_COLOR_ARRAY;
      break;
    case NORMAL_ARRAY:
      cap = GL_NORMAL_ARRAY;
      break;
    case TEXCOORD_ARRAY:
      if (curTexUnit < 0 || curTexUnit >= MAX_UNITS) return;
      if (on)
        units[curTexUnit].EnableTexCoordArray();
      else
        units[curTexUnit].DisableTexCoordArray();
      return;
    case TANGENT_ARRAY:
      if (((arrays & TANGENT_ARRAY) != 0) == on) return;
      // The ARB entry points can be null when the driver lacks the extension, so each is tested
      // before its call.
      if (on && glEnableVertexAttribArrayARB) glEnableVertexAttribArrayARB(TANGENT_ATTRIB);
      if (!on && glDisableVertexAttribArrayARB) glDisableVertexAttribArrayARB(TANGENT_ATTRIB);
      SetBit(arrays, TANGENT_ARRAY, on);
      return;
    default:
      return;
  }
  if (((arrays & array) != 0) == on) return;
  if (on)
    glEnableClientState(cap);
  else
    glDisableClientState(cap);
  SetBit(arrays, array, on);
}

void DPipe::SetDepthFunc(int func) {
  if (func == depthFunc) return;
  glDepthFunc(func);
  depthFunc = func;
}

void DPipe::Sync() {
  const CapBit first[] = {
      {ALPHA_TEST, GL_ALPHA_TEST}, {LIGHTING, GL_LIGHTING},
      {LIGHT0, GL_LIGHT0},         {DEPTH_TEST, GL_DEPTH_TEST},
      {CULL_FACE, GL_CULL_FACE},   {POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_FILL}};
  for (const CapBit &c : first) SetBit(enable, c.bit, IsOn(c.cap));
  // This changes OpenGL and does not merely read it: depth writes are on after Sync, and the query
  // below records that.
  glDepthMask(GL_TRUE);
  GLboolean mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
  SetBit(enable, DEPTH_WRITE, mask == GL_TRUE);
  SetBit(enable, BLEND, IsOn(GL_BLEND));
  SetBit(enable, ALPHA_TO_COVERAGE, IsOn(GL_SAMPLE_ALPHA_TO_COVERAGE_ARB));
  for (int i = 0; i < textureUnits; i++) {
    // The texture queries below answer for the active unit, so each unit is selected before it is
    // read.
    SetTexUnit(i);
    uint32_t &w = units[i].flags;
    SetBit(w, TexUnit::TEX2D, IsOn(GL_TEXTURE_2D));
    SetBit(w, TexUnit::CUBE_MAP, IsOn(GL_TEXTURE_CUBE_MAP));
    // Bit 1 << k pairs with TEXGEN[k], the same rule that TexUnit::Enable uses.
    for (int k = 0; k < 4; k++) SetBit(w, 1u << k, IsOn(TEXGEN[k]));
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    units[i].texEnvMode = mode;
  }
  // Unit 0 stays active afterwards, whatever unit was chosen before; a caller that needs another
  // one has to select it again.
  SetTexUnit(0);
  SetBit(enable, FOG, IsOn(GL_FOG));
  GLint v = 0;
  glGetIntegerv(GL_MATRIX_MODE, &v);
  matrixMode = v;
  GLfloat f[4];
  glGetMaterialfv(GL_FRONT, GL_SHININESS, f);
  // OpenGL returns a float, while the copy is an int. Whole numbers, as SetShininess sends them,
  // survive the truncation.
  shininess = int(f[0]);
  glGetMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glGetMaterialfv(GL_FRONT, GL_EMISSION, emission);
  glGetIntegerv(GL_CULL_FACE_MODE, &v);
  cullFace = v;
  glGetIntegerv(GL_DEPTH_FUNC, &v);
  depthFunc = v;
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &v);
  alphaFunc = v;
  glGetFloatv(GL_ALPHA_TEST_REF, &alphaRef);
}

namespace {

// whenGLOn is the text for a state that is on in OpenGL but clear in the pipe, whenGLOff the text
// for the reverse. Agreement prints nothing.
struct CheckedCap {
  GLenum cap; // 0: the depth write mask
  int bit;
  const char *whenGLOn, *whenGLOff;
};

constexpr CheckedCap CHECKED[] = {
    {GL_ALPHA_TEST, DPipe::ALPHA_TEST, "DPipe: GL_ALPHA_TEST expected to be off",
     "DPipe: GL_ALPHA_TEST expected to be on"},
    {GL_LIGHTING, DPipe::LIGHTING, "DPipe: GL_LIGHTING expected to be off",
     "DPipe: GL_LIGHTING expected to be on"},
    {GL_LIGHT0, DPipe::LIGHT0, "DPipe: GL_LIGHT0 expected to be off",
     "DPipe: GL_LIGHT0 expected to be on"},
    {GL_DEPTH_TEST, DPipe::DEPTH_TEST, "DPipe: GL_DEPTH_TEST expected to be off",
     "DPipe: GL_DEPTH_TEST expected to be on"},
    {GL_CULL_FACE, DPipe::CULL_FACE, "DPipe: GL_CULL_FACE expected to be off",
     "DPipe: GL_CULL_FACE expected to be on"},
    {GL_POLYGON_OFFSET_FILL, DPipe::POLYGON_OFFSET_FILL,
     "DPipe: GL_POLYGON_OFFSET_FILL expected to be off",
     "DPipe: GL_POLYGON_OFFSET_FILL expected to be on"},
    {0, DPipe::DEPTH_WRITE, "DPipe: glDepthMask(TRUE) was expected",
     "DPipe: glDepthMask(FALSE) was expected"},
    {GL_BLEND, DPipe::BLEND, "DPipe: GL_BLEND was expected to be off",
     "DPipe: GL_BLEND was expected to be on"},
    {GL_SAMPLE_ALPHA_TO_COVERAGE_ARB, DPipe::ALPHA_TO_COVERAGE,
     "DPipe: GL_SAMPLE_ALPHA_TO_COVERAGE_ARB was expected to be off",
     "DPipe: GL_SAMPLE_ALPHA_TO_COVERAGE_ARB was expected to be on"},
};

// These texts are format strings for snprintf in SyncCheck, which passes one int, the unit number.
// A new row must therefore contain exactly one %d.
struct CheckedUnitCap {
  GLenum cap;
  uint32_t bit;
  const char *whenGLOn, *whenGLOff;
};

constexpr CheckedUnitCap UNIT_CHECKED[] = {
    {GL_TEXTURE_2D, DPipe::TexUnit::TEX2D, "DPipe: GL_TEXTURE_2D expected to be off for unit %d",
     "DPipe: GL_TEXTURE_2D expected to be on for unit %d"},
    {GL_TEXTURE_CUBE_MAP, DPipe::TexUnit::CUBE_MAP,
     "DPipe: GL_TEXTURE_CUBE_MAP expected to be off for unit %d",
     "DPipe: GL_TEXTURE_CUBE_MAP expected to be on for unit %d"},
    {GL_TEXTURE_GEN_S, DPipe::TexUnit::GEN_S,
     "DPipe: GL_TEXTURE_GEN_S expected to be off for unit %d",
     "DPipe: GL_TEXTURE_GEN_S expected to be on for unit %d"},
    {GL_TEXTURE_GEN_T, DPipe::TexUnit::GEN_T,
     "DPipe: GL_TEXTURE_GEN_T expected to be off for unit %d",
     "DPipe: GL_TEXTURE_GEN_T expected to be On for unit %d"},
    {GL_TEXTURE_GEN_R, DPipe::TexUnit::GEN_R,
     "DPipe: GL_TEXTURE_GEN_R expected to be off for unit %d",
     "DPipe: GL_TEXTURE_GEN_R expected to be On for unit %d"},
    {GL_TEXTURE_GEN_Q, DPipe::TexUnit::GEN_Q,
     "DPipe: GL_TEXTURE_GEN_Q expected to be off for unit %d",
     "DPipe: GL_TEXTURE_GEN_Q expected to be on for unit %d"},
};

} // namespace

// Returns true only if nothing differed. Each difference is logged with `where`, and the repair
// waits until the end, so that one run reports them all before Sync overwrites the copy.
bool DPipe::SyncCheck(const char *where) {
  bool ok = true;
  char text[160];
  // Clearing `ok` here is what later triggers the Sync, so every mismatch has to pass through this
  // lambda.
  auto problem = [&](const char *t) {
    qwarn("DPipe:SyncCheck(): %s (%s)", t, where);
    ok = false;
  };
  for (const CheckedCap &c : CHECKED) {
    bool gl;
    if (c.cap) {
      gl = IsOn(c.cap);
    } else {
      GLboolean mask = GL_FALSE;
      glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
      gl = mask == GL_TRUE;
    }
    bool pipe = (enable & c.bit) != 0;
    if (gl && !pipe)
      problem(c.whenGLOn);
    else if (!gl && pipe)
      problem(c.whenGLOff);
  }
  for (int i = 0; i < textureUnits; i++) {
    SetTexUnit(i);
    for (const CheckedUnitCap &c : UNIT_CHECKED) {
      bool gl = IsOn(c.cap), pipe = (units[i].flags & c.bit) != 0;
      if (gl == pipe) continue;
      snprintf(text, sizeof text, gl ? c.whenGLOn : c.whenGLOff, i);
      problem(text);
    }
    // glIsEnabled answers for the client active unit here, which SetTexUnit has just moved along
    // with the server one.
    int glArray = IsOn(GL_TEXTURE_COORD_ARRAY) ? 1 : 0;
    int pipeArray = (units[i].flags & TexUnit::COORD_ARRAY) ? 1 : 0;
    if (glArray != pipeArray) {
      snprintf(text, sizeof text,
               "GL_TEXTURE_COORD_ARRAY state not as expected: GL %d vs pipe %d (texUnit %d)",
               glArray, pipeArray, i);
      problem(text);
    }
    // Stays 0 where the entry point is null, so the attribute then counts as disabled.
    GLint attrib = 0;
    if (glGetVertexAttribiv)
      glGetVertexAttribiv(TANGENT_ATTRIB, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &attrib);
    int pipeTangent = (arrays & TANGENT_ARRAY) ? 1 : 0;
    if ((attrib ? 1 : 0) != pipeTangent) {
      snprintf(text, sizeof text,
               "GL_TANGENT_ARRAY state not as expected: GL %d vs pipe %d (texUnit %d)",
               attrib ? 1 : 0, pipeTangent, i);
      problem(text);
    }
  }
  bool fog = IsOn(GL_FOG), pipeFog = (enable & FOG) != 0;
  if (fog && !pipeFog)
    problem("DPipe: GL_FOG was expected to be off");
  else if (!fog && pipeFog)
    problem("DPipe: GL_FOG was expected to be on");

  GLint v = 0;
  glGetIntegerv(GL_MATRIX_MODE, &v);
  if (v != matrixMode) {
    // `problem` takes finished text, so the fixed word marks the failure and the two values follow
    // in a log call of their own.
    problem("Trouble");
    qwarn("DPipe: unexpected matrixmode: pipe had %d, OpenGL has %d\n", matrixMode, v);
  }
  GLfloat f[4] = {0, 0, 0, 0};
  glGetMaterialfv(GL_FRONT, GL_SHININESS, f);
  if (int(f[0]) != shininess) {
    problem("Trouble");
    qwarn("Dpipe: unexpected shininess; pipe had %d, OpenGL has %d\n", shininess, int(f[0]));
  }
  struct IntCheck {
    GLenum what;
    int cached;
    const char *fmt;
  };
  const IntCheck ints[] = {
      {GL_CULL_FACE_MODE, cullFace,
       "DPipe: GL_CULL_FACE_MODE not as expected; OpenGL has %d, pipe has %d"},
      {GL_DEPTH_FUNC, depthFunc,
       "DPipe: GL_DEPTH_FUNC not as expected; OpenGL has %d, pipe has %d"},
      {GL_ALPHA_TEST_FUNC, alphaFunc,
       "DPipe: GL_ALPHA_TEST_FUNC not as expected; OpenGL has %d, pipe has %d"},
  };
  for (const IntCheck &c : ints) {
    glGetIntegerv(c.what, &v);
    if (v == c.cached) continue;
    problem("Trouble");
    qwarn(c.fmt, v, c.cached);
  }
  GLfloat ref = 0;
  glGetFloatv(GL_ALPHA_TEST_REF, &ref);
  if (ref != alphaRef) {
    problem("Trouble");
    qwarn("DPipe: GL_ALPHA_TEST_REF not as expected; OpenGL has %.3f, pipe has %.3f", ref,
          alphaRef);
  }
  struct ArrayCheck {
    GLenum cap;
    uint32_t bit;
    const char *fmt;
  };
  const ArrayCheck arrayChecks[] = {
      {GL_VERTEX_ARRAY, VERTEX_ARRAY, "GL_VERTEX_ARRAY state not as expected: GL %d vs pipe %d"},
      {GL_NORMAL_ARRAY, NORMAL_ARRAY, "GL_NORMAL_ARRAY state not as expected: GL %d vs pipe %d"},
      {GL_COLOR_ARRAY, COLOR_ARRAY, "GL_COLOR_ARRAY state not as expected: GL %d vs pipe %d"},
  };
  for (const ArrayCheck &c : arrayChecks) {
    int gl = IsOn(c.cap) ? 1 : 0, pipe = (arrays & c.bit) ? 1 : 0;
    if (gl == pipe) continue;
    snprintf(text, sizeof text, c.fmt, gl, pipe);
    problem(text);
  }
  // Runs on success too, so a check also changes the active unit.
  SetTexUnit(0);
  if (!ok) {
    qmsg("DPipe:SyncCheck(): fixing state by called Sync()\n");
    Sync();
  }
  return ok;
}

// Prints the copy and asks OpenGL nothing, so the output shows what the pipe believes. The unit
// loops run over all MAX_UNITS, including those beyond textureUnits.
void DPipe::DbgPrint(const char *title) const {
  qmsg("DPipe (%p): %s\n", (const void *)this, title);
  qmsg("  arrays: 0x%x, enable 0x%x, matrixMode %d\n", arrays, enable, matrixMode);
  qmsg("  cullFace %d, curTexUnit %d\n", cullFace, curTexUnit);
  qmsg("  texture units: %d\n", textureUnits);
  qmsg("  arrays enabled: %s %s %s %s %s ", (arrays & VERTEX_ARRAY) ? "VERTEX_ARRAY" : "",
       (arrays & COLOR_ARRAY) ? "COLOR_ARRAY" : "", (arrays & NORMAL_ARRAY) ? "NORMAL_ARRAY" : "",
       (arrays & INDEX_ARRAY) ? "INDEX_ARRAY" : "",
       (arrays & TANGENT_ARRAY) ? "TANGENT_ARRAY" : "");
  for (int i = 0; i < MAX_UNITS; i++)
    if (units[i].flags & TexUnit::COORD_ARRAY) qmsg("TEXCOORD_ARRAY[%d] ", i);
  qmsg("\n");
  qmsg("  texunits tex2D enabled: ");
  for (int i = 0; i < MAX_UNITS; i++)
    if (units[i].flags & TexUnit::TEX2D) qmsg("unit%d", i);
  qmsg("----\n");
}
