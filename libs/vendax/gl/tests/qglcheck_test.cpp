/*
 * Checks the GL error report, the state snapshot and the state dump by causing known errors and
 * state changes and capturing the messages that follow. All but the first test run in a real
 * window's context, because pending errors and state belong to a context.
 */
#include "glwindow.h"

#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcheck.h"
#include "vendax/gl/qglstate.h"

namespace {

using namespace gltest;

TEST(QCheckGLErrors, WithoutAContextFalseAndSilent) {
  QGLContext::SetCurrent(nullptr);
  vtest::MessageCapture messages;
  EXPECT_FALSE(QCheckGLErrors("nothing"));
  EXPECT_EQ(messages.count(), 0u);
}

class QGLCheckTest : public GLWindowTest {};

// GL keeps an error pending until it is read, so each check must use up what it reports. The count
// going from 1 to 2 shows that the first error is not reported again, and the last check finds
// nothing left.
TEST_F(QGLCheckTest, ReportsEachPendingError) {
  vtest::MessageCapture messages;
  EXPECT_FALSE(QCheckGLErrors("clean"));
  EXPECT_EQ(messages.count(), 0u);
  glEnable(0x1234); // invalid enum
  EXPECT_TRUE(QCheckGLErrors("here"));
  EXPECT_TRUE(messages.contains("here: OpenGL error (1280): invalid enumerant"));
  EXPECT_EQ(messages.count(), 1u);
  glLineWidth(-1); // invalid value
  EXPECT_TRUE(QCheckGLErrors("there"));
  EXPECT_TRUE(messages.contains("there: OpenGL error (1281): invalid value"));
  EXPECT_EQ(messages.count(), 2u);
  EXPECT_FALSE(QCheckGLErrors("after")); // all read
}

// Snapshot a stays the baseline while b is read again after each change and each undo. An undo
// must restore exactly the value a saw, or the cases after it would compare unequal for the wrong
// reason.
TEST_F(QGLCheckTest, StateSnapshotsCompareEqualUntilStateChanges) {
  QGLState a, b;
  a.Get();
  b.Get();
  EXPECT_TRUE(a.Equals(b));
  EXPECT_EQ(a.unpackAlignment, 4);
  EXPECT_TRUE(a.misc & QGLState::RGBA);
  struct Change {
    void (*apply)();
    void (*undo)();
  } changes[] = {
      {[] { glEnable(GL_BLEND); }, [] { glDisable(GL_BLEND); }},
      {[] { glEnable(GL_LIGHTING); }, [] { glDisable(GL_LIGHTING); }},
      {[] { glPixelStorei(GL_PACK_ALIGNMENT, 1); }, [] { glPixelStorei(GL_PACK_ALIGNMENT, 4); }},
      {[] { glPixelZoom(2, 1); }, [] { glPixelZoom(1, 1); }},
      {[] { glColor4f(0.5f, 0, 0, 1); }, [] { glColor4f(1, 1, 1, 1); }},
      {[] { glShadeModel(GL_FLAT); }, [] { glShadeModel(GL_SMOOTH); }},
  };
  for (const Change &c : changes) {
    c.apply();
    b.Get();
    EXPECT_FALSE(a.Equals(b));
    c.undo();
    b.Get();
    EXPECT_TRUE(a.Equals(b));
  }
}

TEST_F(QGLCheckTest, DumpPrintsTheRecordThenChecksErrors) {
  vtest::MessageCapture messages;
  // The error is left pending on purpose, so that the check inside the dump has something to
  // report after the state lines.
  glEnable(0x1234);
  QDumpGLState("dump");
  const auto &t = messages.texts();
  // A fatal assertion, because the fixed indexes below, up to 12, would otherwise read past the
  // end of a shorter list.
  ASSERT_GE(t.size(), 14u);
  EXPECT_EQ(t[0].find("OpenGL state: (context 0x"), 0u) << t[0];
  EXPECT_NE(t[0].find(") (dump)\n"), std::string::npos);
  EXPECT_EQ(t[3], "Raster position valid: 1\n");
  EXPECT_EQ(t[11].find("RGBA mode: 1, double buffer: "), 0u) << t[11];
  EXPECT_NE(t[12].find("dump: OpenGL error (1280)"), std::string::npos) << t[12];
  EXPECT_EQ(t.back(), "----------------\n");
}

} // namespace
