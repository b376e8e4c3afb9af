/*
 * Tests mesh geometry, the frame rate counter and the clipping quad batch, mostly on the computed
 * numbers alone. The tests on DMeshGLTest need a GL context: they paint a mesh and read pixels
 * back to prove matrix order, texture orientation and blending. Several tests change process-wide
 * settings, such as the tick source or the destination alpha switch, and put them back at the end
 * so that later tests start from the usual state.
 */
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dfps.h"
#include "kzm/gl/dmesh.h"
#include "kzm/gl/dquadbatch.h"
#include "kzmgltest.h"
#include "platform/gl/pgltest.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qrandom.h"
#include "vendax/core/qtimer.h"
#include "vendax/image/qbitmap.h"

using vtest::MessageCapture;

TEST(DMeshTest, AddRectCornersAndThePoolOfSix) {
  DMesh mesh;
  EXPECT_TRUE(mesh.AddRect(101, 51, 0, 0));
  DPoly *p = mesh.GetPoly(0);
  ASSERT_NE(p, nullptr);
  // Half sizes are whole numbers: 101 / 2 gives 50 and 51 / 2 gives 25, so the rectangle is 100 by
  // 50. The corners run counter-clockwise from the lower left.
  const float expected[4][4] = {{-50, -25, 0, 0}, {50, -25, 1, 0}, {50, 25, 1, 1}, {-50, 25, 0, 1}};
  for (int i = 0; i < 4; i++) {
    const DPolyVertex *v = p->GetVertex(i);
    EXPECT_EQ(v->x, expected[i][0]);
    EXPECT_EQ(v->y, expected[i][1]);
    EXPECT_EQ(v->u, expected[i][2]);
    EXPECT_EQ(v->v, expected[i][3]);
  }
  EXPECT_EQ(mesh.GetPoly(1), nullptr);
  EXPECT_EQ(mesh.GetPoly(-1), nullptr);
  // A pair takes two polygons, here 1 and 2. With the first rectangle and the three added below,
  // that fills all six.
  EXPECT_TRUE(mesh.AddRectPair(10, 10, 5, 5));
  EXPECT_EQ(mesh.GetPoly(2)->GetVertex(0)->x, 0); // corner 3
  EXPECT_EQ(mesh.GetPoly(2)->GetVertex(0)->y, 10);
  EXPECT_FLOAT_EQ(mesh.GetPoly(2)->GetVertex(1)->v, 0.1f);
  for (int i = 3; i < 6; i++) EXPECT_TRUE(mesh.AddRect(2, 2, 0, 0));
  MessageCapture messages;
  EXPECT_FALSE(mesh.AddRect(2, 2, 0, 0));
  EXPECT_EQ(mesh.GetPolyCount(), 6);
  EXPECT_TRUE(messages.contains("DMesh:AddRect(); all 6 polygons are in use"));
}

TEST(DMeshTest, PolyShapeAndTextureRect) {
  kzmtest::GlobalReset reset;
  DMesh mesh;
  mesh.AddRect(15, 10, 12, 5); // x 5..19
  DPoly *p = mesh.GetPoly(0);
  // Changing the width keeps the left edge at 5 and moves the right one from 19 to 15.
  p->SetWidth(10);
  EXPECT_EQ(p->GetVertex(0)->x, 5);
  EXPECT_EQ(p->GetVertex(1)->x, 15);
  EXPECT_EQ(p->GetWidth(), 10);
  DTexture t;
  t.SetSize(256, 128);
  p->SetTextureRect(&t, QRect(0, 0, 128, 64), 0, 0);
  // v is flipped against image rows: the top 64 of 128 rows are v 0.5 to 1, and 128 of 256 columns
  // are u 0 to 0.5.
  const float uv[4][2] = {{0, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, 1}};
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(p->GetVertex(i)->u, uv[i][0]);
    EXPECT_FLOAT_EQ(p->GetVertex(i)->v, uv[i][1]);
  }
  MessageCapture messages;
  p->Enable(DPoly::FLAG_OBSOLETE_BLEND);
  EXPECT_TRUE(messages.contains("DPoly:Enable: obsolete attempt to set blend mode using Enable"));
  // The obsolete flag is warned about but still stored.
  EXPECT_EQ(p->GetFlags(), DPoly::FLAG_OBSOLETE_BLEND);
}

TEST(DFPSTest, FiguresWithAnInjectedTimer) {
  // Static, because the lambda must capture nothing to be usable as a plain function pointer.
  static uint32_t tick = 1000;
  QSetTickSource([]() { return tick; });
  {
    DFPS average(1);
    for (int i = 0; i < 60; i++) {
      tick += 20;
      average.AddFrame();
    }
    // Each frame takes 20 ms, and 1000 / 20 is 50.
    EXPECT_FLOAT_EQ(average.GetFPS(), 50);
  }
  {
    DFPS counting(0);
    EXPECT_EQ(counting.GetFPS(), 0);
    tick += 200;
    for (int i = 0; i < 10; i++) counting.AddFrame();
    // Ten frames in 200 ms make 50 a second.
    EXPECT_FLOAT_EQ(counting.GetFPS(), 50);
    // The count was halved to 5 and the timer moved back 100 ms: 5 frames
    // in the 100 ms kept, plus one now.
    counting.AddFrame();
    EXPECT_FLOAT_EQ(counting.GetFPS(), 60);
  }
  MessageCapture messages;
  DFPS odd(7);
  EXPECT_TRUE(messages.contains("DFPS: unknown method (7)"));
  EXPECT_EQ(odd.GetFPS(), 0);
  // Restores the default tick source, since the lambda would otherwise freeze time for the tests
  // that follow.
  QSetTickSource(nullptr);
}

class DMeshGLTest : public kzmtest::GLTest {};

// The object translates, then rotates, then scales: a 10 x 2 bar scaled
// twice in x and turned 90 degrees about z stands 20 pixels high.
TEST_F(DMeshGLTest, ObjectPaintsInMatrixOrder) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  DPolySetDestinationAlpha(false);
  DMesh mesh;
  mesh.AddRect(10, 2, 0, 0);
  mesh.SetFlags(DObject::NO_CANVAS);
  mesh.SetPosition(32, 24, 0);
  mesh.SetRotation(0, 0, 90);
  mesh.SetScale(2, 1, 1);
  glColor4f(1, 1, 1, 1);
  PGLCallCounter<&PGLDispatch::Rotatef> rotations;
  PGLCallCounter<&PGLDispatch::Scalef> scales;
  mesh.Paint();
  // Only z has an angle, so the zero x and y rotations are expected to make no GL call.
  EXPECT_EQ(rotations.Count(), 1);
  EXPECT_EQ(scales.Count(), 1);
  auto white = gltest::Pixel{255, 255, 255, 255};
  // The bar covers x 31 to 33 and y 14 to 34, so 8 pixels up or down is inside and 12 up is
  // outside. Scaling after the rotation would give 4 by 10 pixels, and both white checks would
  // fail.
  EXPECT_EQ(gltest::ReadPixel(32, 24 + 8), white);
  EXPECT_EQ(gltest::ReadPixel(32, 24 - 8), white);
  EXPECT_EQ(gltest::ReadPixel(32 + 4, 24), gltest::BLACK);
  EXPECT_EQ(gltest::ReadPixel(32, 24 + 12), gltest::BLACK);
  mesh.Hide();
  glClear(GL_COLOR_BUFFER_BIT);
  mesh.Paint();
  EXPECT_EQ(gltest::ReadPixel(32, 24 + 8), gltest::BLACK);
  DPolySetDestinationAlpha(true);
}

TEST_F(DMeshGLTest, TexturedRectShowsItsTexelsAndAlphaBlends) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  QBitMap bitmap(32, 2, 2);
  bitmap.SetColorAt(0, 0, QColor(255, 0, 0, 255)); // top left
  bitmap.SetColorAt(1, 0, QColor(0, 255, 0, 255));
  bitmap.SetColorAt(0, 1, QColor(0, 0, 255, 255));
  bitmap.SetColorAt(1, 1, QColor(255, 255, 255, 255));
  auto *t = new DBitMapTexture(&bitmap);
  // Nearest filtering keeps the four texels unmixed, so the pixels read back are pure colours.
  t->SetMinFilter(GL_NEAREST);
  t->SetMagFilter(GL_NEAREST);
  DMesh mesh;
  mesh.SetFlags(DObject::NO_CANVAS);
  mesh.AddRect(20, 20, 20, 20);
  mesh.GetPoly(0)->SetTextureRect(t, QRect(0, 0, 2, 2));
  mesh.Paint();
  // The rectangle covers 10 to 30 and each texel 10 by 10 pixels. GL's y runs upwards, so y 27
  // shows the bitmap's top row.
  EXPECT_EQ(gltest::ReadPixel(13, 27), gltest::RED);  // upper left
  EXPECT_EQ(gltest::ReadPixel(13, 13), gltest::BLUE); // lower left
  mesh.GetPoly(0)->SetBlendMode(1);
  mesh.GetPoly(0)->SetAlpha(0.5f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Texturing is switched off beforehand, so Paint has to enable it for itself and switch it off
  // again afterwards.
  glDisable(GL_TEXTURE_2D);
  mesh.Paint();
  auto p = gltest::ReadPixel(13, 27);
  // Half of red 255 over black is about 128.
  EXPECT_NEAR(p[0], 128, 2);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)); // restored
  // True means no counted reference is left, which makes the delete the caller's job.
  EXPECT_TRUE(t->Detach());
  delete t;
}

TEST(DQuadBatchTest, ClipsRejectsAndFillsUp) {
  // Room for 8 vertices and 4 triangles, which is two quads.
  DQuadBatch batch(8, 4);
  batch.SetClip(0, 100, 100, 0);
  EXPECT_FALSE(batch.AddQuad(-50, 50, 20, 10, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0)); // wholly left
  EXPECT_EQ(batch.GetVertexCount(), 0);
  // Half over the right edge: cut to 10 wide, du halved.
  EXPECT_TRUE(batch.AddQuad(90, 50, 20, 10, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0));
  const DQuadVertex *v = batch.GetVertices();
  EXPECT_FLOAT_EQ(v[1].x, 100);
  EXPECT_FLOAT_EQ(v[1].u, 0.5f);
  EXPECT_FLOAT_EQ(v[2].y, 40);
  EXPECT_EQ(batch.GetTriangleCount(), 2);
  // The second triangle starts again at vertex 0 and ends at 3, sharing the quad's diagonal with
  // the first.
  EXPECT_EQ(batch.GetTriangles()[3], 0u);
  EXPECT_EQ(batch.GetTriangles()[5], 3u);
  // The rejected quad used no space, so this second stored quad gets vertices 4 to 7 and the batch
  // is full.
  EXPECT_TRUE(batch.AddQuad(10, 50, 5, 5, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0));
  EXPECT_FALSE(batch.AddQuad(10, 50, 5, 5, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0)); // full
  batch.FadeEdges(20, 0, 0, 0);
  EXPECT_FLOAT_EQ(batch.GetVertices()[4].a, 0.5f); // x 10 of a 20 fade
  DQuadBatch shatter(4, 2, 0.1f, 3);               // room for 4 x 24 vertices
  // A fixed seed makes the random cuts repeatable.
  QRandomSeed(7);
  EXPECT_TRUE(shatter.AddQuad(0, 10, 10, 10, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0));
  EXPECT_EQ(shatter.GetVertexCount(), 8 * 4); // three cuts deep: eight pieces
  EXPECT_EQ(shatter.GetTriangleCount(), 16);
}
