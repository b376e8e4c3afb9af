/*
 * Exercises a GL context through a real window: its 2-D and 3-D views, its matrix work, its
 * selection, its framebuffer binding and its use of extensions. Results are checked against an
 * independent source, such as pixels read back, GLU's matrices, GL's own state or the number of
 * calls that pass through the dispatch table. The context keeps its own record of matrices,
 * bindings and the current context, so several tests change GL behind its back to show which of
 * the two a method relies on.
 */
#include "glwindow.h"

#include "platform/gl/pgltest.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qfbotarget.h"
#include "vendax/gl/qopengl.h"

namespace {

using namespace gltest;

class QGLContextTest : public GLWindowTest {};

void FilledRect(float x0, float y0, float x1, float y1, float z = 0) {
  glBegin(GL_QUADS);
  glVertex3f(x0, y0, z);
  glVertex3f(x1, y0, z);
  glVertex3f(x1, y1, z);
  glVertex3f(x0, y1, z);
  glEnd();
}

// Counts back-buffer pixels with full red and no blue; green and alpha are ignored. The literal 64
// x 48 must match the fixture's WIDTH and HEIGHT, or part of the window would go uncounted.
int CountRed() {
  std::vector<unsigned char> p(4 * 64 * 48);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  int n = 0;
  for (size_t i = 0; i < p.size(); i += 4) n += p[i] == 255 && p[i + 2] == 0;
  return n;
}

// Two unit squares in opposite corners must light exactly two pixels. A view that is scaled or
// shifted by a pixel would colour a neighbour or lose a corner, which the black checks and the
// total would catch.
TEST_F(QGLContextTest, Setup2DCountsPixelsFromTheBottomLeft) {
  context_->Setup2D();
  glClearColor(0, 0, 0, 1);
  context_->Clear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 0, 0);
  FilledRect(0, 0, 1, 1);                           // a corner at vertex (0, 0)
  FilledRect(WIDTH - 1, HEIGHT - 1, WIDTH, HEIGHT); // a corner at (width, height)
  EXPECT_EQ(ReadPixel(0, 0), RED);
  EXPECT_EQ(ReadPixel(1, 0), BLACK);
  EXPECT_EQ(ReadPixel(0, 1), BLACK);
  EXPECT_EQ(ReadPixel(WIDTH - 1, HEIGHT - 1), RED);
  EXPECT_EQ(ReadPixel(WIDTH - 2, HEIGHT - 1), BLACK);
  EXPECT_EQ(CountRed(), 2);
  int x, y, w, h;
  context_->GetViewport(&x, &y, &w, &h);
  EXPECT_EQ(w, WIDTH);
  EXPECT_EQ(h, HEIGHT);
}

TEST_F(QGLContextTest, Setup3DShowsTheZeroPlaneAtAPixelAUnit) {
  for (int distance : {100, 1000, 5000}) {
    context_->Setup2D(); // viewport
    context_->Setup3D(distance);
    glClearColor(0, 0, 0, 1);
    context_->Clear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 0, 0);
    // Pixel centres lie at half units, so a half-width of 10.2 takes in -9.5 to 9.5 and leaves out
    // 10.5: 20 columns, and likewise 10 rows, 200 pixels in all. The margin keeps the edges away
    // from the centres, where rounding could decide either way. With the window's centre at (32,
    // 24), the red columns run from 22 to 41, so column 42 is black.
    FilledRect(-10.2f, -5.2f, 10.2f, 5.2f); // covers the centres of 20 x 10 pixels
    EXPECT_EQ(CountRed(), 200) << distance;
    EXPECT_EQ(ReadPixel(WIDTH / 2 - 10, HEIGHT / 2 - 5), RED) << distance;
    EXPECT_EQ(ReadPixel(WIDTH / 2 + 10, HEIGHT / 2), BLACK) << distance;
  }
}

// Compares the context's kept matrix with the one GL holds, element by element, to show that the
// two stay in step.
void ExpectMatrix(GLenum which, const DMatrix4 &kept, const char *what) {
  float gl[16];
  glGetFloatv(which, gl);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(kept.m[i], gl[i], 1e-5f) << what << " element " << i;
}

TEST_F(QGLContextTest, PerspectiveAndLookAtMatchGLU) {
  struct Case {
    float fovy, aspect, nearZ, farZ;
    float eye[3], centre[3], up[3];
  } cases[] = {
      {45, 4.0f / 3, 0.1f, 100, {0, 0, 5}, {0, 0, 0}, {0, 1, 0}},
      {60, 1, 1, 1000, {3, 4, 5}, {-1, 2, 0.5f}, {0, 0, 1}},
      {90, 16.0f / 9, 0.5f, 50, {-2, 1, -7}, {1, 1, 1}, {0.3f, 1, 0.1f}},
  };
  for (const Case &c : cases) {
    context_->MatrixMode(GL_PROJECTION);
    context_->LoadIdentity();
    gluPerspective(c.fovy, c.aspect, c.nearZ, c.farZ);
    // gluPerspective changes GL's matrix directly, so it has to be stored before the kept copy can
    // serve as the reference. fromGLU is held by value and survives the reset that follows.
    context_->StoreProjection();
    DMatrix4 fromGLU = context_->GetProjection();
    context_->LoadIdentity();
    context_->Perspective(c.fovy, c.aspect, c.nearZ, c.farZ);
    ExpectMatrix(GL_PROJECTION_MATRIX, context_->GetProjection(), "perspective in GL");
    // The tolerance grows with the element once it exceeds 1, since float error grows with size:
    // an element of 2.4 may differ by 0.00024.
    for (int i = 0; i < 16; i++)
      EXPECT_NEAR(fromGLU.m[i], context_->GetProjection().m[i],
                  1e-4f * std::max(1.0f, std::abs(fromGLU.m[i])))
          << "perspective " << i;

    context_->MatrixMode(GL_MODELVIEW);
    context_->LoadIdentity();
    gluLookAt(c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.up[0], c.up[1],
              c.up[2]);
    context_->StoreModelView();
    DMatrix4 lookGLU = context_->GetModelView();
    context_->LoadIdentity();
    context_->LookAt(c.eye[0], c.eye[1], c.eye[2], c.centre[0], c.centre[1], c.centre[2], c.up[0],
                     c.up[1], c.up[2]);
    ExpectMatrix(GL_MODELVIEW_MATRIX, context_->GetModelView(), "look-at in GL");
    for (int i = 0; i < 16; i++)
      EXPECT_NEAR(lookGLU.m[i], context_->GetModelView().m[i], 1e-5f) << "look-at " << i;
  }
}

TEST_F(QGLContextTest, ProjectUsesTheKeptMatricesOnly) {
  context_->Viewport(10, 20, 200, 100);
  context_->MatrixMode(GL_PROJECTION);
  context_->LoadIdentity();
  context_->Perspective(60, 2, 1, 100);
  context_->MatrixMode(GL_MODELVIEW);
  context_->LoadIdentity();
  context_->LookAt(0, 0, 0, 0, 0, -1, 0, 1, 0);

  DVector3 nearCentre(0, 0, -1), window;
  context_->Project(&nearCentre, &window);
  // A point on the view axis lands in the middle of the viewport: 10 + 200 / 2 = 110 and 20 + 100
  // / 2 = 70. It lies on the near plane at distance 1, which maps to depth 0.
  EXPECT_NEAR(window.x, 110, 1e-3);
  EXPECT_NEAR(window.y, 70, 1e-3);
  EXPECT_NEAR(window.z, 0, 1e-5);

  DVector3 point(3, -2, -20), before, after;
  context_->Project(&point, &before);
  // These calls go straight to GL, so the context's kept matrices and viewport do not see them.
  // The second projection must therefore match the first exactly, not just closely.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glRotatef(30, 1, 0, 0);
  glViewport(0, 0, 5, 5);
  context_->Project(&point, &after);
  EXPECT_EQ(before, after);
}

TEST_F(QGLContextTest, UnProjectReversesProject) {
  context_->Viewport(0, 0, WIDTH, HEIGHT);
  context_->MatrixMode(GL_PROJECTION);
  context_->LoadIdentity();
  context_->Perspective(50, float(WIDTH) / HEIGHT, 0.5f, 200);
  context_->MatrixMode(GL_MODELVIEW);
  context_->LoadIdentity();
  context_->LookAt(4, 3, 10, 0, 0, 0, 0, 1, 0);
  for (DVector3 p : {DVector3(0, 0, 0), DVector3(1, -2, 3), DVector3(-5, 4, -20)}) {
    DVector3 window, back;
    context_->Project(&p, &window);
    context_->UnProject(&window, &back);
    // The allowed error grows with the coordinate: 0.002 at 0, but 0.042 at -20. Far points lose
    // the most precision, because perspective squeezes their depths together.
    EXPECT_NEAR(back.x, p.x, 2e-3f * (1 + std::abs(p.x)));
    EXPECT_NEAR(back.y, p.y, 2e-3f * (1 + std::abs(p.y)));
    EXPECT_NEAR(back.z, p.z, 2e-3f * (1 + std::abs(p.z)));
  }
  vtest::MessageCapture messages;
  glMatrixMode(GL_PROJECTION);
  // Loaded directly into GL, so the failure shows that UnProject works from GL's current
  // projection, unlike Project. The 9s in world prove that the result is overwritten with zeros
  // and not left as it was.
  glLoadMatrixf(DMatrix4(0.0f).m); // singular
  DVector3 window(1, 1, 0.5f), world(9, 9, 9);
  context_->UnProject(&window, &world);
  EXPECT_EQ(world, DVector3(0, 0, 0));
  EXPECT_TRUE(messages.contains("gluUnProject failed"));
}

TEST_F(QGLContextTest, SelectingTheCurrentContextAgainCostsNothing) {
  // Done before the counter exists, so that it is not counted. The first Select then makes the one
  // call; the second, Enable and Viewport find the context current and add none. Each forced
  // selection adds one, giving 3.
  QGLContext::SetCurrent(nullptr);
  PGLCallCounter<&PGLDispatch::MakeCurrent> makeCurrent;
  context_->Select();
  context_->Select();
  context_->Enable(GL_BLEND);
  context_->Viewport(0, 0, 1, 1);
  EXPECT_EQ(makeCurrent.Count(), 1);
  EXPECT_EQ(QGLContext::GetCurrent(), context_);
  context_->Select(nullptr, 0, QGLContext::SELECT_FORCE);
  context_->Select(nullptr, 0, QGLContext::SELECT_FORCE);
  EXPECT_EQ(makeCurrent.Count(), 3);
}

TEST_F(QGLContextTest, ForcedSelectionLeavesTheRecordAlone) {
  QXWindow other(nullptr, 0, 0, 16, 16);
  ASSERT_TRUE(other.Create());
  QGLContext *second = other.GetGLContext();
  context_->Select();
  // GL now has the second context current while the record still names the first. Enable trusts
  // the record, so it makes the second context current once more and corrects the record.
  second->Select(nullptr, 0, QGLContext::SELECT_FORCE);
  EXPECT_EQ(QGLContext::GetCurrent(), context_);
  PGLCallCounter<&PGLDispatch::MakeCurrent> makeCurrent;
  second->Enable(GL_BLEND); // not recorded current: selects itself
  EXPECT_EQ(makeCurrent.Count(), 1);
  EXPECT_EQ(QGLContext::GetCurrent(), second);
}

TEST_F(QGLContextTest, DeletingAnotherContextKeepsTheCurrentOneDrawing) {
  auto other = std::make_unique<QXWindow>(nullptr, 0, 0, 16, 16);
  ASSERT_TRUE(other->Create());
  // Creating the other window made its context current, so the first has to be selected again
  // before the other is deleted. The clear and the pixel read then show that GL still draws, not
  // merely that the record is right.
  context_->Select();
  other.reset();
  EXPECT_EQ(QGLContext::GetCurrent(), context_);
  context_->Setup2D();
  glClearColor(0, 0, 1, 1);
  context_->Clear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(ReadPixel(3, 3), BLUE);
}

TEST_F(QGLContextTest, BindFBOSwapsTargetsAndDrawsIntoThem) {
  ASSERT_TRUE(context_->IsSupported(QOpenGL::FBO));
  QFBOTarget target;
  GLuint texture;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glGenFramebuffersEXT(1, &target.fbo);

  // Each bind returns the target it replaces, with null standing for the window. The texture is
  // attached after the bind because the attach call acts on the bound framebuffer.
  EXPECT_EQ(context_->BindFBO(&target, 0), nullptr);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture,
                            0);
  EXPECT_STREQ(QGetFramebufferStatusName(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT)),
               "Framebuffer complete");
  glViewport(0, 0, 8, 8);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(context_->GetDrawFBO(), &target);
  EXPECT_EQ(context_->GetReadFBO(), &target);

  EXPECT_EQ(context_->BindFBO(nullptr, 0), &target); // the window again
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(context_->GetDrawFBO(), nullptr);

  // The 8 x 8 texture takes 4 * 64 bytes. Red in its first texel proves that the clear went into
  // the texture and not to the window.
  unsigned char p[4 * 64];
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[2], 0);

  // Multisampled only with the flag and samples above 0.
  target.fboMultisample = 77;
  // The flag is passed but the test sets no sample count, so the plain framebuffer must be bound
  // and not 77, a name that was never generated.
  context_->BindDrawFBO(&target, QGLContext::BIND_MULTISAMPLE);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(GLuint(bound), target.fbo);
  // The read side still has the window, hence null, while the draw side returns the target: the
  // two bindings are tracked apart.
  EXPECT_EQ(context_->BindReadFBO(nullptr, 0), nullptr);
  EXPECT_EQ(context_->BindDrawFBO(nullptr, 0), &target);
  glDeleteFramebuffersEXT(1, &target.fbo);
  glDeleteTextures(1, &texture);
}

// Offers a single extension and answers every other query, vendor and renderer included, with
// "2.1".
const GLubyte *NoSpecularString(GLenum name) {
  return reinterpret_cast<const GLubyte *>(name == GL_EXTENSIONS ? "GL_ARB_multitexture" : "2.1");
}

TEST_F(QGLContextTest, SeparateSpecularOnlyWithTheExtension) {
  QXWindow other(nullptr, 0, 0, 16, 16);
  {
    // The fake is needed only while Create probes the driver. The capabilities are kept from then
    // on, so the context still lacks the extension after the real driver is back.
    PGLReplace<&PGLDispatch::GetString> fake(&NoSpecularString);
    ASSERT_TRUE(other.Create()); // probed against the fake driver
  }
  QGLContext *c = other.GetGLContext();
  EXPECT_FALSE(c->IsSupported(QOpenGL::SEPARATE_SPECULAR));
  PGLCallCounter<&PGLDispatch::LightModeli> lightModel;
  c->SetSeparateSpecular(true);
  // Without the extension the request must not reach GL at all, so the same counter reads 1 after
  // the other context's call.
  EXPECT_EQ(lightModel.Count(), 0);
  if (context_->IsSupported(QOpenGL::SEPARATE_SPECULAR)) {
    context_->SetSeparateSpecular(true);
    EXPECT_EQ(lightModel.Count(), 1);
    GLint control = 0;
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &control);
    EXPECT_EQ(control, GL_SEPARATE_SPECULAR_COLOR);
  }
}

// Needs no window, as the names come from the status value alone. 0 is not a framebuffer status
// and gets the fallback text.
TEST(QGLContextNames, FramebufferStatusTexts) {
  EXPECT_STREQ(QGetFramebufferStatusName(0x8CD5), "Framebuffer complete");
  EXPECT_STREQ(QGetFramebufferStatusName(0x8CDD), "Unsupported framebuffer format");
  EXPECT_STREQ(QGetFramebufferStatusName(0x8CD9),
               "Framebuffer incomplete, attached images must have same dimensions\n");
  EXPECT_STREQ(QGetFramebufferStatusName(0), "<qopengl:err_unknown>");
}

} // namespace
