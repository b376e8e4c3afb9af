/*
 * Tests the named parameters of a program: lookup, types, setters, state matrices and annotations.
 * The fixture builds a fresh program from one vertex shader for each test, after the base class
 * has made the window and contexts. Values go in through the cg setters and are read back from the
 * GL program itself, so a setter passes only if its value arrived. Refused calls are checked by
 * their error code and by counting GL calls.
 */
#include "platform/cg/tests/pcgtest.h"
#include "platform/gl/pgltest.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace pcgtest;

const char *PARAMS_V = "#version 450 compatibility\n"
                       "#pragma annotation adjacency 1\n"
                       "#pragma annotation vertOut 4, 7\n"
                       "# pragma annotation empty\n"
                       "uniform mat4 modelViewProj;\n"
                       "uniform vec4 Kd;\n"
                       "uniform float time;\n"
                       "uniform vec2 cloudSpeed;\n"
                       "uniform vec3 center;\n"
                       "uniform int mode;\n"
                       "uniform vec4 boneMatrixArray[6];\n"
                       "uniform mat4 smTexMatArray[4];\n"
                       "uniform float unused;\n"
                       "layout(binding = 3) uniform sampler2D layer;\n"
                       "void main() {\n"
                       "  vec4 s = boneMatrixArray[0] + boneMatrixArray[5] + smTexMatArray[3][0];\n"
                       "  gl_Position = modelViewProj * gl_Vertex + Kd * time + s;\n"
                       "  gl_FrontColor = vec4(cloudSpeed, center.x, float(mode)) +"
                       " textureLod(layer, vec2(0.0), 0.0);\n"
                       "}\n";

class CgParameter : public CgTest {
protected:
  void SetUp() override {
    CgTest::SetUp();
    // A skip or a failed assertion in the base SetUp returns from that function only, so without
    // this check the program would be made with no context.
    if (IsSkipped() || HasFatalFailure()) return;
    program_ = Make(PARAMS_V, CG_PROFILE_GLSLV);
    ASSERT_TRUE(program_) << cgGetLastListing(context_);
  }
  // The count n has to match the uniform's full size, 16 for a mat4, because glGetUniformfv writes
  // all its components whatever the vector holds. The -1 fill keeps entries that were not written
  // from passing as zeros.
  std::vector<float> Read(const char *name, int n) {
    std::vector<float> v(size_t(n), -1.0f);
    GLuint id = cgGLGetProgramID(program_);
    glGetUniformfv(id, glGetUniformLocation(id, name), v.data());
    return v;
  }
  CGprogram program_ = nullptr;
};

// Arrays report the type of one element: boneMatrixArray[6] of vec4 is CG_FLOAT4 with size 6. Size
// 0 marks a parameter that is not an array.
TEST_F(CgParameter, DeclaredUniformsWithTheirTypes) {
  struct Case {
    const char *name;
    CGtype type;
    int arraySize;
  } cases[] = {
      {"modelViewProj", CG_FLOAT4x4, 0},
      {"Kd", CG_FLOAT4, 0},
      {"time", CG_FLOAT, 0},
      {"cloudSpeed", CG_FLOAT2, 0},
      {"center", CG_FLOAT3, 0},
      {"mode", CG_INT, 0},
      {"boneMatrixArray", CG_FLOAT4, 6},
      {"smTexMatArray", CG_FLOAT4x4, 4},
      {"layer", CG_SAMPLER, 0},
  };
  for (const Case &c : cases) {
    CGparameter p = cgGetNamedParameter(program_, c.name);
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(cgGetParameterType(p), c.type) << c.name;
    EXPECT_EQ(cgGetArraySize(p, 0), c.arraySize) << c.name;
    EXPECT_STREQ(cgGetParameterName(p), c.name);
    EXPECT_EQ(cgGetParameterProgram(p), program_);
  }
  // "modelView" is the start of a real name, so a lookup by prefix would wrongly find it. Arrays
  // go by their bare name, without "[0]".
  for (const char *absent : {"unused", "modelView", "boneMatrixArray[0]", "gl_ModelViewMatrix", ""})
    EXPECT_EQ(cgGetNamedParameter(program_, absent), nullptr) << absent;
}

TEST_F(CgParameter, SettersMatchingTheTypeReachTheProgram) {
  cgGLSetParameter4f(cgGetNamedParameter(program_, "Kd"), 1, 2, 3, 4);
  EXPECT_EQ(Read("Kd", 4), (std::vector<float>{1, 2, 3, 4}));
  const float v[4] = {5, 6, 7, 8};
  cgGLSetParameter4fv(cgGetNamedParameter(program_, "Kd"), v);
  EXPECT_EQ(Read("Kd", 4), (std::vector<float>{5, 6, 7, 8}));
  cgGLSetParameter1f(cgGetNamedParameter(program_, "time"), 2.5f);
  EXPECT_EQ(Read("time", 1)[0], 2.5f);
  cgGLSetParameter2f(cgGetNamedParameter(program_, "cloudSpeed"), 1, -1);
  EXPECT_EQ(Read("cloudSpeed", 2), (std::vector<float>{1, -1}));
  cgGLSetParameter3f(cgGetNamedParameter(program_, "center"), 1, 2, 3);
  EXPECT_EQ(Read("center", 3), (std::vector<float>{1, 2, 3}));
  // Two rows written from offset 4 land in elements 4 and 5, so reading element 5 shows that the
  // second row reached the end of the array.
  float rows[8] = {1, 1, 1, 1, 2, 2, 2, 2};
  cgGLSetParameterArray4f(cgGetNamedParameter(program_, "boneMatrixArray"), 4, 2, rows);
  EXPECT_EQ(Read("boneMatrixArray[5]", 4), (std::vector<float>{2, 2, 2, 2}));
  float m[16];
  for (int i = 0; i < 16; i++) m[i] = float(i);
  // One matrix at offset 3 fills the last element. Its entry 7 is column 1, row 3, and m holds 7
  // there.
  cgGLSetMatrixParameterArrayfc(cgGetNamedParameter(program_, "smTexMatArray"), 3, 1, m);
  EXPECT_EQ(Read("smTexMatArray[3]", 16)[7], 7.0f);
  cgGLSetMatrixParameterfc(cgGetNamedParameter(program_, "modelViewProj"), m);
  EXPECT_EQ(Read("modelViewProj", 16)[12], 12.0f); // column-major: translation x
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);
}

// A setter of another shape, or past an array's end, is refused before GL.
TEST_F(CgParameter, WrongShapesAreRefused) {
  CGparameter kd = cgGetNamedParameter(program_, "Kd");
  CGparameter time = cgGetNamedParameter(program_, "time");
  CGparameter bones = cgGetNamedParameter(program_, "boneMatrixArray");
  CGparameter mvp = cgGetNamedParameter(program_, "modelViewProj");
  // Large enough for whatever the cases below ask of it, so a setter that failed to refuse would
  // still read within bounds.
  float m[16 * 8] = {};
  PGLCallCounter<&PGLDispatch::ProgramUniform1f> f1;
  PGLCallCounter<&PGLDispatch::ProgramUniform3f> f3;
  PGLCallCounter<&PGLDispatch::ProgramUniform4f> f4;
  PGLCallCounter<&PGLDispatch::ProgramUniform4fv> f4v;
  PGLCallCounter<&PGLDispatch::ProgramUniformMatrix4fv> matrices;
  // Setters differ in their arguments, so each case wraps its call in a function. Writing two rows
  // at offset 5 would need element 6, one past the last of boneMatrixArray, and offset -1 lies
  // before the first. Both are range errors, while a mismatch of shape is a type error.
  struct Case {
    const char *what;
    std::function<void()> set;
    CGerror error;
  } cases[] = {
      {"1f on float4", [&] { cgGLSetParameter1f(kd, 1); }, CG_PARAMETER_TYPE_ERROR},
      {"3f on float4", [&] { cgGLSetParameter3f(kd, 1, 2, 3); }, CG_PARAMETER_TYPE_ERROR},
      {"4f on float", [&] { cgGLSetParameter4f(time, 1, 2, 3, 4); }, CG_PARAMETER_TYPE_ERROR},
      {"matrix on float4", [&] { cgGLSetMatrixParameterfc(kd, m); }, CG_PARAMETER_TYPE_ERROR},
      {"4fv on matrix", [&] { cgGLSetParameter4fv(mvp, m); }, CG_PARAMETER_TYPE_ERROR},
      {"single on array", [&] { cgGLSetParameter4f(bones, 1, 2, 3, 4); }, CG_PARAMETER_TYPE_ERROR},
      {"array on single", [&] { cgGLSetParameterArray4f(kd, 0, 1, m); }, CG_PARAMETER_TYPE_ERROR},
      {"past the end", [&] { cgGLSetParameterArray4f(bones, 5, 2, m); }, CG_ARRAY_RANGE_ERROR},
      {"negative offset", [&] { cgGLSetParameterArray4f(bones, -1, 1, m); }, CG_ARRAY_RANGE_ERROR},
      {"state matrix on float",
       [&] { cgGLSetStateMatrixParameter(time, CG_GL_MODELVIEW_MATRIX, CG_GL_MATRIX_IDENTITY); },
       CG_PARAMETER_TYPE_ERROR},
      {"1i on float", [&] { cgGLSetParameter1i(time, 1); }, CG_PARAMETER_TYPE_ERROR},
      {"null parameter", [&] { cgGLSetParameter1f(nullptr, 1); }, CG_INVALID_PARAMETER_ERROR},
  };
  for (const Case &c : cases) {
    c.set();
    // Reading the error also clears it, so each case starts clean and can't pass on the error of
    // the one before.
    EXPECT_EQ(cgGetError(), c.error) << c.what;
  }
  // The right error code alone would not show that the call stopped before GL; a total of zero
  // does.
  EXPECT_EQ(f1.Count() + f3.Count() + f4.Count() + f4v.Count() + matrices.Count(), 0);
}

// State matrices are GL's own, transformed on the CPU.
TEST_F(CgParameter, StateMatrices) {
  // GL multiplies each new matrix on the right, so the modelview scales a vertex by (1, 2, 4)
  // first and then moves it by (1, 2, 3). The translation therefore stays unscaled in elements 12
  // to 14.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glScalef(2, 2, 2);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(1, 2, 3);
  glScalef(1, 2, 4);
  CGparameter mvp = cgGetNamedParameter(program_, "modelViewProj");
  // The inverse undoes the move and then the scale, giving the translation -1/1, -2/2, -3/4, or
  // -1, -1, -0.75. The projection doubles x, y and z, so the combined matrix has the scale 2, 4, 8
  // and the translation 2, 4, 6. The texture matrix is not touched here and keeps GL's initial
  // identity.
  struct Case {
    CGGLenum matrix, transform;
    std::vector<float> expected; // column-major
  } cases[] = {
      {CG_GL_MODELVIEW_MATRIX,
       CG_GL_MATRIX_IDENTITY,
       {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}},
      {CG_GL_MODELVIEW_MATRIX,
       CG_GL_MATRIX_TRANSPOSE,
       {1, 0, 0, 1, 0, 2, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1}},
      {CG_GL_MODELVIEW_MATRIX,
       CG_GL_MATRIX_INVERSE,
       {1, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.25f, 0, -1, -1, -0.75f, 1}},
      {CG_GL_MODELVIEW_MATRIX,
       CG_GL_MATRIX_INVERSE_TRANSPOSE,
       {1, 0, 0, -1, 0, 0.5f, 0, -1, 0, 0, 0.25f, -0.75f, 0, 0, 0, 1}},
      {CG_GL_PROJECTION_MATRIX,
       CG_GL_MATRIX_IDENTITY,
       {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}},
      {CG_GL_MODELVIEW_PROJECTION_MATRIX,
       CG_GL_MATRIX_IDENTITY,
       {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 2, 4, 6, 1}},
      {CG_GL_TEXTURE_MATRIX,
       CG_GL_MATRIX_IDENTITY,
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    cgGLSetStateMatrixParameter(mvp, c.matrix, c.transform);
    std::vector<float> got = Read("modelViewProj", 16);
    for (int i = 0; i < 16; i++)
      EXPECT_NEAR(got[size_t(i)], c.expected[size_t(i)], 1e-6)
          << c.matrix << "/" << c.transform << " [" << i << "]";
  }
}

// Annotations hang off a parameter named "Annotations", which the shader does not declare as a
// uniform.
TEST_F(CgParameter, AnnotationsFromPragmaLines) {
  CGparameter a = cgGetNamedParameter(program_, "Annotations");
  ASSERT_TRUE(a);
  int n = -1;
  const int *v = cgGetIntAnnotationValues(cgGetNamedParameterAnnotation(a, "adjacency"), &n);
  // Has to be an ASSERT: it ends the test before v is read if the values are absent.
  ASSERT_EQ(n, 1);
  EXPECT_EQ(v[0], 1);
  v = cgGetIntAnnotationValues(cgGetNamedParameterAnnotation(a, "vertOut"), &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(v[0], 4);
  EXPECT_EQ(v[1], 7);
  // The count still holds 2 from the call above, so the 0 expected next proves that it is written
  // even when the result is null.
  EXPECT_EQ(cgGetIntAnnotationValues(cgGetNamedParameterAnnotation(a, "empty"), &n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(cgGetNamedParameterAnnotation(a, "missing"), nullptr);
  CGprogram plain = Make(PASS_V, CG_PROFILE_GLSLV);
  EXPECT_EQ(cgGetNamedParameter(plain, "Annotations"), nullptr);
}

} // namespace
