/*
 * Checks against a live GL context how the shader manager compiles, shares, binds, reloads and
 * releases GPU programs. The tests write small GLSL sources or use shipped ones, attach them
 * through manager_ to get an integer reference, and use that reference for binding, lookup and
 * release. Results are judged by reading back a drawn pixel, by counting GL calls through the
 * dispatch table, or by captured messages. A reference of 0 means no program, and Release takes
 * the reference by pointer so that it can clear it.
 */
#include "kzm/shader/tests/shadertest.h"
#include "platform/gl/pgltest.h"

namespace {

using namespace shadertest;

// Draws a quad over the window through the bound programs; the centre pixel.
gltest::Pixel Draw(DGPUShader *vertex) {
  // The colours tell the cases apart: black means nothing was drawn, blue (the glColor below)
  // means no fragment program replaced the colour, and the tests' own fragment programs write red
  // or green.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Null is passed when no vertex program is bound; the fixed-function transform then places the
  // quad, so there is no uniform to fill.
  if (vertex)
    vertex->GetUniform(DGPUShader::MODEL_VIEW_PROJ)
        ->SetStateMatrix(CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
  glColor4f(0, 0, 1, 1);
  glBegin(GL_QUADS);
  glVertex2f(0, 0), glVertex2f(64, 0), glVertex2f(64, 48), glVertex2f(0, 48);
  glEnd();
  return gltest::ReadPixel(32, 24);
}

// Attaching one name twice compiles once and counts two references. The first Release leaves the
// program alive for the other holder; the last one frees the slot.
TEST_F(ShaderTest, SharedByNameWithReferences) {
  kzmGetDGlobal()->shaderPath->Add(ShippedFolder("shaders").c_str());
  int a = manager_->AttachFragmentShader("standard_f.cg");
  int b = manager_->AttachFragmentShader("standard_f.cg");
  ASSERT_NE(a, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(manager_->GetRefCount(a), 2);
  DGPUShader *s = manager_->GetGPUShader(a);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetKind(), DGPUShader::FRAGMENT);
  // The stored name is the full path found through shaderPath, not the short name passed to the
  // attach call.
  EXPECT_EQ(std::string(s->GetName()), ShippedFolder("shaders") + "/standard_f.cg");
  manager_->Release(&b);
  EXPECT_EQ(manager_->GetRefCount(a), 1);
  manager_->Release(&a);
  EXPECT_EQ(a, 0);
  vtest::MessageCapture messages;
  // Two different refusals: 1 is a valid index whose slot is now empty, while 0 is outside the
  // valid range because it stands for no program. Both return null.
  EXPECT_EQ(manager_->GetGPUShader(1), nullptr);
  EXPECT_TRUE(messages.contains("DGPUShaderManager:GetGPUShader(ref=1) gives 0-pointer"));
  EXPECT_EQ(manager_->GetGPUShader(0), nullptr);
  EXPECT_TRUE(messages.contains("DGPUShaderManager:GetGPUShader(ref=0) out of range"));
}

// A uniform that the program doesn't declare has a null handle, so callers must test the handle
// before setting it. Indexes just outside the table, -1 and UNIFORM_COUNT, also give null instead
// of reading past it.
TEST_F(ShaderTest, HandlesOnlyForDeclaredUniforms) {
  int ref = manager_->AttachVertexShader(Write("v.cg", PASS_V).c_str());
  DGPUShader *s = manager_->GetGPUShader(ref);
  ASSERT_TRUE(s);
  for (int u = 0; u < DGPUShader::UNIFORM_COUNT; u++)
    EXPECT_EQ(s->GetUniform(u) != nullptr, u == DGPUShader::MODEL_VIEW_PROJ)
        << DGPUShader::UniformName(u);
  EXPECT_EQ(s->GetUniform(-1), nullptr);
  EXPECT_EQ(s->GetUniform(DGPUShader::UNIFORM_COUNT), nullptr);
  manager_->Release(&ref);
}

TEST_F(ShaderTest, SetIfChangedAndArraysOncePerFrame) {
  // Each uniform feeds gl_Position because a GLSL linker may drop unused ones, which would leave
  // their handles null. Indexing element 5 keeps the six-element array at its full size.
  int ref = manager_->AttachVertexShader(
      Write("u_v.cg", "#version 450 compatibility\n"
                      "uniform mat4 modelViewProj; uniform vec4 Kd; uniform float time;\n"
                      "uniform vec4 boneMatrixArray[6];\n"
                      "void main() { gl_Position = modelViewProj * gl_Vertex + Kd * time"
                      " + boneMatrixArray[5]; }\n")
          .c_str());
  DGPUShader *s = manager_->GetGPUShader(ref);
  ASSERT_TRUE(s);
  DGPUUniform *kd = s->GetUniform(DGPUShader::KD), *time = s->GetUniform(DGPUShader::TIME);
  DGPUUniform *bones = s->GetUniform(DGPUShader::BONE_MATRIX_ARRAY);
  ASSERT_TRUE(kd && time && bones);
  PGLCallCounter<&PGLDispatch::ProgramUniform4fv> sent4;
  PGLCallCounter<&PGLDispatch::ProgramUniform1f> sent1;
  kd->Set4f(0, 0, 0, 0); // what a new program holds already
  time->Set1f(0);
  EXPECT_EQ(sent4.Count() + sent1.Count(), 0);
  // Of these three identical settings only the first is sent, whether the values come as floats or
  // as a pointer. Changing the last component to 5 then makes the count 2.
  kd->Set4f(1, 2, 3, 4);
  kd->Set4f(1, 2, 3, 4);
  const float v[4] = {1, 2, 3, 4};
  kd->Set4fv(v);
  EXPECT_EQ(sent4.Count(), 1);
  kd->Set4f(1, 2, 3, 5);
  EXPECT_EQ(sent4.Count(), 2);
  // 0.5 is sent, its repeat is dropped, and going back to 0 is sent again: two calls. The
  // comparison is with the last value set, not with the initial one.
  time->Set1f(0.5f), time->Set1f(0.5f), time->Set1f(0);
  EXPECT_EQ(sent1.Count(), 2);
  sent4.Reset();
  float rows[24] = {};
  // Arrays are keyed on the first argument, the frame number, and not on their contents: the zeros
  // go out for frame 7 although the program starts with zeros, the repeat is skipped, and frame 8
  // sends the same rows again.
  bones->SetArray4f(7, 6, rows);
  bones->SetArray4f(7, 6, rows);
  EXPECT_EQ(sent4.Count(), 1);
  bones->SetArray4f(8, 6, rows);
  EXPECT_EQ(sent4.Count(), 2);
  // A setter of the wrong shape is refused with a warning and sends nothing.
  vtest::MessageCapture messages;
  // Four mismatches: a vec4 set as one float, a float set as a vec4, an array set as a single
  // vec4, and a single vec4 set as an array. Both counts below must stay at 2; sent1 was never
  // reset, so its 2 are the two time updates above.
  kd->Set1f(3);
  time->Set4f(1, 1, 1, 1);
  bones->Set4f(1, 1, 1, 1);
  kd->SetArray4f(9, 1, rows);
  EXPECT_EQ(messages.count(), 4u) << messages.all();
  EXPECT_TRUE(messages.contains("parameter 'Kd' doesn't take 1 float"));
  EXPECT_EQ(sent4.Count(), 2);
  EXPECT_EQ(sent1.Count(), 2);
  manager_->Release(&ref);
}

// A failed reload keeps the last working program and logs the listing.
TEST_F(ShaderTest, ReloadKeepsTheLastWorkingProgram) {
  int v = manager_->AttachVertexShader(Write("pass_v.cg", PASS_V).c_str());
  std::string fragment = Write("colour_f.cg", SolidF("1, 0, 0, 1"));
  int f = manager_->AttachFragmentShader(fragment.c_str());
  ASSERT_TRUE(v && f);
  manager_->Bind(v), manager_->Bind(f);
  EXPECT_EQ(Draw(manager_->GetGPUShader(v)), gltest::RED);
  // The same path is overwritten because ReloadAll reads the sources again from disk. The missing
  // parenthesis is on the second source line, hence the "0:2(" looked for in the listing.
  Write("colour_f.cg", "#version 450 compatibility\nvoid main() { gl_FragColor = vec4(0, 1; }\n");
  {
    vtest::MessageCapture messages;
    manager_->ReloadAll();
    EXPECT_TRUE(messages.contains("Could not load new shader (" + fragment +
                                  "). Velkor will continue with the last working shader."));
    EXPECT_TRUE(messages.contains("0:2(")) << messages.all(); // the compiler's listing
  }
  manager_->Bind(v), manager_->Bind(f);
  EXPECT_EQ(Draw(manager_->GetGPUShader(v)), gltest::RED);
  // A failed reload must not cut the program off from its file: once the source is valid again,
  // the next ReloadAll picks it up and the quad turns green.
  Write("colour_f.cg", SolidF("0, 1, 0, 1"));
  manager_->ReloadAll();
  manager_->Bind(v), manager_->Bind(f);
  EXPECT_EQ(Draw(manager_->GetGPUShader(v)), (gltest::Pixel{0, 255, 0, 255}));
  manager_->Unbind();
  EXPECT_EQ(Draw(nullptr), gltest::BLUE); // fixed function again
  manager_->Release(&v), manager_->Release(&f);
}

TEST_F(ShaderTest, OptionsReachTheProgram) {
  std::string path = Write("opt_f.cg", "#version 450 compatibility\nvoid main() {\n"
                                       "#ifdef CSM\n gl_FragColor = vec4(1, 0, 0, 1);\n#else\n"
                                       " gl_FragColor = vec4(0, 0, 1, 1);\n#endif\n}\n");
  // Options must be added before the attach, since they take effect when the program is compiled.
  // With CSM defined the red branch is built; without it the pixel would be blue.
  EXPECT_TRUE(manager_->AddCompilerOption("-DCSM"));
  EXPECT_TRUE(manager_->AddCompilerOption("-O3"));
  int f = manager_->AttachFragmentShader(path.c_str());
  ASSERT_NE(f, 0);
  manager_->Bind(f);
  EXPECT_EQ(Draw(nullptr), gltest::RED);
  manager_->Release(&f);
  // The two options from above are cleared first, so exactly MAX_OPTIONS fit and the next one is
  // refused with a message.
  manager_->ClearOptions();
  for (int i = 0; i < DGPUShaderManager::MAX_OPTIONS; i++)
    EXPECT_TRUE(manager_->AddCompilerOption(("-DO" + std::to_string(i)).c_str()));
  vtest::MessageCapture messages;
  EXPECT_FALSE(manager_->AddCompilerOption("-DLAST"));
  EXPECT_TRUE(messages.contains("DGPUShaderManager:AddCompilerOption(-DLAST) out of space"));
}

TEST_F(ShaderTest, BindingTheCurrentProgramAgainMakesNoCall) {
  int v = manager_->AttachVertexShader(Write("b_v.cg", PASS_V).c_str());
  manager_->Bind(v);
  // The counters are created after the first Bind, so they see only the repeated one.
  PGLCallCounter<&PGLDispatch::UseProgramStages> stages;
  PGLCallCounter<&PGLDispatch::BindProgramPipeline> pipelines;
  manager_->Bind(v);
  EXPECT_EQ(stages.Count() + pipelines.Count(), 0);
  vtest::MessageCapture messages;
  // 0 is no way to switch programs off; Unbind does that.
  manager_->Bind(0);
  EXPECT_TRUE(messages.contains("DGPUShaderManager:Bind(0) is not accepted"));
  manager_->Release(&v);
}

// A printf format: %d receives the vertOut annotation. With triangles_adjacency input the even
// vertices 0, 2 and 4 form the triangle and the odd ones belong to its neighbours, so the loop
// steps by two and emits three vertices.
const char *GEOMETRY = "#version 450 compatibility\n"
                       "#pragma annotation adjacency 1\n"
                       "#pragma annotation vertOut %d\n"
                       "layout(triangles_adjacency) in;\n"
                       "layout(triangle_strip, max_vertices = 6) out;\n"
                       "void main() { for (int i = 0; i < 6; i += 2) {"
                       " gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }\n";

TEST_F(ShaderTest, GeometryAnnotationsAndMissingProfile) {
  struct Case {
    // A positive vertOut is taken as it is; zero and negative values fall back to 3, one triangle.
    int vertOut, expected;
  } cases[] = {{6, 6}, {0, 3}, {-2, 3}};
  for (const Case &c : cases) {
    char text[1024];
    snprintf(text, sizeof text, GEOMETRY, c.vertOut);
    // Programs are shared by name, so each case gets its own file: g6_g.cg, g0_g.cg and g-2_g.cg.
    std::string name = "g" + std::to_string(c.vertOut) + "_g.cg";
    int g = manager_->AttachGeometryShader(Write(name, text).c_str());
    ASSERT_NE(g, 0);
    DGPUShader *s = manager_->GetGPUShader(g);
    EXPECT_TRUE(s->NeedsAdjacency());
    EXPECT_EQ(s->GetVerticesOut(), c.expected) << c.vertOut;
    manager_->Release(&g);
  }
  // Without annotations the defaults hold: no adjacency and three vertices out.
  int v = manager_->AttachVertexShader(Write("plain_v.cg", PASS_V).c_str());
  EXPECT_FALSE(manager_->GetGPUShader(v)->NeedsAdjacency());
  EXPECT_EQ(manager_->GetGPUShader(v)->GetVerticesOut(), 3);
  manager_->Release(&v);
}

// Per-vertex inputs a program takes are stated by annotations; the shipped
// particle program takes velocity and colour.
TEST_F(ShaderTest, InputsFromAnnotations) {
  // The annotations go in after the first newline because GLSL wants #version ahead of everything
  // but comments and white space. A value of 0 counts as not taken, the same as an input that
  // isn't mentioned.
  std::string text = std::string(PASS_V).insert(std::string(PASS_V).find('\n') + 1,
                                                "#pragma annotation IN.velocity 1\n"
                                                "#pragma annotation IN.color 0\n");
  int v = manager_->AttachVertexShader(Write("in_v.cg", text).c_str());
  ASSERT_NE(v, 0);
  DGPUShader *s = manager_->GetGPUShader(v);
  EXPECT_TRUE(s->TakesInput("IN.velocity"));
  EXPECT_FALSE(s->TakesInput("IN.color"));
  EXPECT_FALSE(s->TakesInput("IN.normal"));
  manager_->Release(&v);
  int plain = manager_->AttachVertexShader(Write("plain_v.cg", PASS_V).c_str());
  EXPECT_FALSE(manager_->GetGPUShader(plain)->TakesInput("IN.velocity"));
  manager_->Release(&plain);
  kzmGetDGlobal()->shaderPath->Add(shadertest::ShippedFolder("shaders").c_str());
  int particles = manager_->AttachVertexShader("particles_v.cg");
  ASSERT_NE(particles, 0);
  EXPECT_TRUE(manager_->GetGPUShader(particles)->TakesInput("IN.velocity"));
  EXPECT_TRUE(manager_->GetGPUShader(particles)->TakesInput("IN.color"));
  manager_->Release(&particles);
}

TEST_F(ShaderTest, NoGeometryProfileAttachGivesZero) {
  // This switch outlives the manager's calls, so it has to be turned off again at the end or later
  // geometry tests would find no profile. The checks between are EXPECTs, which carry on after a
  // failure and so still reach the reset.
  PCgForceNoGeometryProfile(true);
  std::string path = Write("g_g.cg", "#version 450 compatibility\nlayout(triangles) in;\n"
                                     "layout(triangle_strip, max_vertices = 3) out;\n"
                                     "void main() {}\n");
  // A missing profile is not fatal, unlike a failed first compile: the attach returns 0 and the
  // caller goes on without a geometry program.
  EXPECT_EQ(manager_->AttachGeometryShader(path.c_str()), 0);
  EXPECT_EQ(manager_->GetProfile(DGPUShader::GEOMETRY), CG_PROFILE_UNKNOWN);
  PCgForceNoGeometryProfile(false);
}

// A program that never compiled ends the process with the listing.
TEST_F(ShaderTest, FirstCompileFailureIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process with its own GL context
  std::string path = Write("bad_f.cg", "#version 450 compatibility\nvoid main() { nope; }\n");
  // The attach runs in the child process; the parent checks for exit code 1 and for this text on
  // the child's stderr. A reload survives a compile error only because an older program exists to
  // fall back on.
  EXPECT_EXIT(manager_->AttachFragmentShader(path.c_str()), testing::ExitedWithCode(1),
              "can't create CG fragment shader program");
}

} // namespace
