/*
 * Turns a linked program's active uniforms and the annotation lines of its source into parameter
 * records, and sets uniform values through them. ReadParameters and ReadAnnotations fill the lists
 * in the program, and cgGetNamedParameter hands out pointers into them, which last as long as the
 * program does. Setters first check the handle, the declared type and whether it is an array,
 * mostly through Single or Elements; a refusal records an error and leaves the uniform as it was.
 * Values go in through the glProgramUniform calls, which name their program, so it need not be
 * bound.
 */
#include "platform/cg/pcginternal.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Types not listed, such as GL_FLOAT_MAT3 or GL_INT_VEC2, become CG_OTHER and are refused by the
// setters. A further sampler type has to be added here before cgGLSetParameter1i takes it.
CGtype TypeOf(GLenum glType) {
  switch (glType) {
    case GL_FLOAT:
      return CG_FLOAT;
    case GL_FLOAT_VEC2:
      return CG_FLOAT2;
    case GL_FLOAT_VEC3:
      return CG_FLOAT3;
    case GL_FLOAT_VEC4:
      return CG_FLOAT4;
    case GL_FLOAT_MAT4:
      return CG_FLOAT4x4;
    case GL_INT:
      return CG_INT;
    case GL_BOOL:
      return CG_BOOL;
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_MULTISAMPLE:
      return CG_SAMPLER;
    default:
      return CG_OTHER;
  }
}

// The parameter when it is usable with the wanted type and no array, else
// null with the error set.
PCgParameter *Single(CGparameter p, CGtype want) {
  // The "Annotations" pseudo-parameter keeps location -1 and is turned away here. The comma
  // expression records the error and then yields null.
  if (!p || p->location < 0) return pcg::SetError(CG_INVALID_PARAMETER_ERROR), nullptr;
  // An array of one element has arraySize 1 and is refused too; it needs the array setters.
  if (p->type != want || p->arraySize) return pcg::SetError(CG_PARAMETER_TYPE_ERROR), nullptr;
  return p;
}

// The counterpart of Single for arrays. With arraySize 8, offset 6 and count 2 pass (6 + 2 = 8),
// while count 3 makes 9 and is out of range. A count of 0 passes, and the callers then skip GL.
PCgParameter *Elements(CGparameter p, CGtype want, long offset, long count) {
  if (!p || p->location < 0) return pcg::SetError(CG_INVALID_PARAMETER_ERROR), nullptr;
  if (p->type != want || !p->arraySize) return pcg::SetError(CG_PARAMETER_TYPE_ERROR), nullptr;
  if (offset < 0 || count < 0 || offset + count > p->arraySize)
    return pcg::SetError(CG_ARRAY_RANGE_ERROR), nullptr;
  return p;
}

// Element 0 has the stored location. For others GL is asked by name on each call, so "lights" at
// offset 3 is looked up as "lights[3]"; this works because the stored name has no "[0]".
GLint ElementLocation(PCgParameter *p, long offset) {
  if (offset == 0) return p->location;
  std::string name = p->name + "[" + std::to_string(offset) + "]";
  return glGetUniformLocation(p->program->glProgram, name.c_str());
}

// Column-major 4x4 helpers.
void Multiply(const float *a, const float *b, float *out) {
  // Gives a times b, so on a column vector b acts first. Column c, row r sits at c * 4 + r:
  // out[13] (column 3, row 1) sums a[k * 4 + 1] * b[12 + k]. out must not be a or b, since it is
  // written while both are still being read.
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) {
      float s = 0;
      for (int k = 0; k < 4; k++) s += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = s;
    }
}

void Transpose(const float *m, float *out) {
  // Swaps column and row, so m[1] lands in out[4]. Not for use in place: out must be a separate
  // array.
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) out[r * 4 + c] = m[c * 4 + r];
}

// General inverse by cofactors; a singular matrix gives the identity.
void Invert(const float *m, float *out) {
  // Collects the cofactors, already in transposed position but not yet divided by the determinant.
  // out is written only after the last read of m, so unlike in Multiply the two may be the same
  // array. The formula holds for row-major and column-major alike, as the inverse of a transpose
  // is the transpose of the inverse.
  double inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along m[0] to m[3], reusing cofactors from above. For a scale by 2 on x, y and z,
  // inv[0] is 2 * 2 * 1 = 4 and det is 2 * 4 = 8, so out[0] becomes 4 / 8 = 0.5.
  double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0) {
    // Multiples of 5 (0, 5, 10, 15) are the diagonal. Only a determinant of exactly 0 comes here.
    for (int i = 0; i < 16; i++) out[i] = i % 5 == 0 ? 1.0f : 0.0f;
    return;
  }
  for (int i = 0; i < 16; i++) out[i] = float(inv[i] / det);
}

} // namespace

namespace pcg {

// Needs a program that has linked, since GL lists the active uniforms from the link. Uniforms the
// linker dropped get no record, so looking them up gives null.
void ReadParameters(PCgProgram *program) {
  GLint count = 0, maxLength = 0;
  glGetProgramiv(program->glProgram, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(program->glProgram, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
  // The extra byte keeps the buffer from being empty when the program has no active uniforms and
  // maxLength is 0.
  std::string name(size_t(maxLength + 1), '\0');
  for (GLint i = 0; i < count; i++) {
    GLint size = 0;
    GLenum type = 0;
    GLsizei length = 0;
    glGetActiveUniform(program->glProgram, GLuint(i), GLsizei(name.size()), &length, &size, &type,
                       name.data());
    std::string n(name.data(), size_t(length));
    // GL reports an array under its first element: "lights[0]" with size 8 becomes "lights" with
    // arraySize 8. A struct member such as "l[0].pos" does not end in "[0]" and keeps its full
    // name.
    bool array = n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0;
    if (array) n.resize(n.size() - 3);
    GLint location = glGetUniformLocation(program->glProgram, n.c_str());
    if (location < 0) continue; // built-in state or a block member: nothing to set
    auto p = std::make_unique<PCgParameter>();
    p->program = program;
    p->name = n;
    p->type = TypeOf(type);
    // GL gives size 1 for a plain uniform as well, so the name suffix decides, and 0 marks a
    // single value.
    p->arraySize = array ? size : 0;
    p->location = location;
    program->parameters.push_back(std::move(p));
  }
}

void ReadAnnotations(PCgProgram *program, const std::string &source) {
  std::istringstream lines(source);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string hash, keyword, name;
    words >> hash;
    if (hash == "#") words >> hash, hash = "#" + hash; // "# pragma" is valid too
    // A line without a name is passed over silently, like other text.
    if (hash != "#pragma" || !(words >> keyword) || keyword != "annotation" || !(words >> name))
      continue;
    PCgAnnotation a;
    a.name = name;
    std::string rest;
    std::getline(words, rest);
    // Commas become blanks so that stream extraction can step over them. Reading stops at the
    // first word that is no number: "1, x, 3" gives just 1.
    for (char &c : rest)
      if (c == ',') c = ' ';
    std::istringstream numbers(rest);
    long v;
    while (numbers >> v) a.values.push_back(int(v));
    // Created with the first annotation, so a program without such lines keeps null here and
    // cgGetNamedParameter returns null for it.
    if (!program->annotations) {
      program->annotations = std::make_unique<PCgParameter>();
      program->annotations->program = program;
      program->annotations->name = "Annotations";
    }
    // Growing this vector can move its elements, and CGannotation handles point at them, so
    // parsing has to be finished before handles are given out.
    program->annotations->annotations.push_back(std::move(a));
  }
}

} // namespace pcg

CGparameter cgGetNamedParameter(CGprogram program, const char *name) {
  if (!program) return pcg::SetError(CG_INVALID_PROGRAM_HANDLE_ERROR), nullptr;
  if (!name) return nullptr;
  // Tested before the uniforms, so a uniform with this very name could not be reached.
  if (strcmp(name, "Annotations") == 0) return program->annotations.get();
  for (auto &p : program->parameters)
    if (p->name == name) return p.get();
  // An unknown name is no error: null comes back and the error record is untouched, which lets
  // callers probe for optional uniforms.
  return nullptr;
}

CGtype cgGetParameterType(CGparameter param) { return param ? param->type : CG_UNKNOWN_TYPE; }
int cgGetArraySize(CGparameter param, int dimension) {
  // Arrays have one dimension here, so other dimensions give 0, as does a null parameter.
  return param && dimension == 0 ? param->arraySize : 0;
}
const char *cgGetParameterName(CGparameter param) { return param ? param->name.c_str() : ""; }
CGprogram cgGetParameterProgram(CGparameter param) { return param ? param->program : nullptr; }

void cgGLSetParameter1f(CGparameter param, float x) {
  if (auto *p = Single(param, CG_FLOAT)) glProgramUniform1f(p->program->glProgram, p->location, x);
}

void cgGLSetParameter2f(CGparameter param, float x, float y) {
  if (auto *p = Single(param, CG_FLOAT2))
    glProgramUniform2f(p->program->glProgram, p->location, x, y);
}

void cgGLSetParameter3f(CGparameter param, float x, float y, float z) {
  if (auto *p = Single(param, CG_FLOAT3))
    glProgramUniform3f(p->program->glProgram, p->location, x, y, z);
}

void cgGLSetParameter4f(CGparameter param, float x, float y, float z, float w) {
  if (auto *p = Single(param, CG_FLOAT4))
    glProgramUniform4f(p->program->glProgram, p->location, x, y, z, w);
}

void cgGLSetParameter4fv(CGparameter param, const float *v) {
  if (auto *p = Single(param, CG_FLOAT4))
    glProgramUniform4fv(p->program->glProgram, p->location, 1, v);
}

void cgGLSetParameter1i(CGparameter param, int x) {
  if (!param || param->location < 0) return pcg::SetError(CG_INVALID_PARAMETER_ERROR);
  // Checked here instead of through Single because three declared types share this setter. For a
  // sampler, x is the texture unit.
  if ((param->type != CG_INT && param->type != CG_BOOL && param->type != CG_SAMPLER) ||
      param->arraySize)
    return pcg::SetError(CG_PARAMETER_TYPE_ERROR);
  glProgramUniform1i(param->program->glProgram, param->location, x);
}

void cgGLSetMatrixParameterfc(CGparameter param, const float *m) {
  // GL_FALSE means no transposing, as m is already column-major.
  if (auto *p = Single(param, CG_FLOAT4x4))
    glProgramUniformMatrix4fv(p->program->glProgram, p->location, 1, GL_FALSE, m);
}

void cgGLSetParameterArray4f(CGparameter param, long offset, long count, const float *v) {
  // v begins with the values for element offset, not for element 0. The name lookup and the GL
  // call are skipped when count is 0.
  if (auto *p = Elements(param, CG_FLOAT4, offset, count))
    if (count)
      glProgramUniform4fv(p->program->glProgram, ElementLocation(p, offset), GLsizei(count), v);
}

void cgGLSetMatrixParameterArrayfc(CGparameter param, long offset, long count, const float *m) {
  if (auto *p = Elements(param, CG_FLOAT4x4, offset, count))
    if (count)
      glProgramUniformMatrix4fv(p->program->glProgram, ElementLocation(p, offset), GLsizei(count),
                                GL_FALSE, m);
}

void cgGLSetStateMatrixParameter(CGparameter param, CGGLenum matrix, CGGLenum transform) {
  // Checked first, so GL's matrices are not read for a parameter that can't take the result.
  PCgParameter *p = Single(param, CG_FLOAT4x4);
  if (!p) return;
  float m[16], t[16];
  switch (matrix) {
    case CG_GL_MODELVIEW_MATRIX:
      glGetFloatv(GL_MODELVIEW_MATRIX, m);
      break;
    case CG_GL_PROJECTION_MATRIX:
      glGetFloatv(GL_PROJECTION_MATRIX, m);
      break;
    case CG_GL_TEXTURE_MATRIX:
      // GL returns the texture matrix of the active texture unit, so the caller selects the unit
      // beforehand.
      glGetFloatv(GL_TEXTURE_MATRIX, m);
      break;
    case CG_GL_MODELVIEW_PROJECTION_MATRIX: {
      float mv[16], proj[16];
      glGetFloatv(GL_MODELVIEW_MATRIX, mv);
      glGetFloatv(GL_PROJECTION_MATRIX, proj);
      // Projection on the left: a vertex goes through modelview first, then projection. The two
      // are read into their own arrays because Multiply can't write over its inputs.
      Multiply(proj, mv, m);
      break;
    }
    default:
      return pcg::SetError(CG_INVALID_ENUMERANT_ERROR);
  }
  switch (transform) {
    case CG_GL_MATRIX_IDENTITY:
      memcpy(t, m, sizeof m);
      break;
    case CG_GL_MATRIX_TRANSPOSE:
      Transpose(m, t);
      break;
    case CG_GL_MATRIX_INVERSE:
      Invert(m, t);
      break;
    case CG_GL_MATRIX_INVERSE_TRANSPOSE: {
      float inv[16];
      // The form normals need under a non-uniform scale. A singular matrix yields the identity
      // here too, since its transpose is the same.
      Invert(m, inv);
      Transpose(inv, t);
      break;
    }
    default:
      return pcg::SetError(CG_INVALID_ENUMERANT_ERROR);
  }
  glProgramUniformMatrix4fv(p->program->glProgram, p->location, 1, GL_FALSE, t);
}

CGannotation cgGetNamedParameterAnnotation(CGparameter param, const char *name) {
  if (!param) return pcg::SetError(CG_INVALID_PARAMETER_ERROR), nullptr;
  // Returns the address of the element inside the vector, so the handle belongs to the program and
  // must not be freed.
  for (auto &a : param->annotations)
    if (name && a.name == name) return &a;
  return nullptr;
}

const int *cgGetIntAnnotationValues(CGannotation annotation, int *count) {
  if (count) *count = annotation ? int(annotation->values.size()) : 0;
  // An annotation without numbers gives null and a count of 0, the same as a null annotation.
  // Otherwise the values stay owned by the annotation, and count is the caller's only bound.
  return annotation && !annotation->values.empty() ? annotation->values.data() : nullptr;
}
