// The canvas on a real window under the test display, pixels read back; the
// bitmap-target mode without any GL.
#include "platform/gl/pgl.h"
#include "platform/gl/pgltest.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qblitqueue.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qfontchars.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qxwindow.h"
#include "vendax/image/qbitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

using Px = std::pair<int, int>; // x, y from the top
using PxSet = std::set<Px>;

// Half-open on both axes: RectPx(10, 5, 7, 4) holds x 10..16 and y 5..8. A width or height of 0
// gives the empty set.
PxSet RectPx(int x, int y, int w, int h) {
  PxSet s;
  for (int j = y; j < y + h; j++)
    for (int i = x; i < x + w; i++) s.insert({i, j});
  return s;
}

// Sets up a bare 64 x 48 window with a canvas on it, without an application object. Tests draw
// into the back buffer and compare sets of pixels, with y counted from the top.
class CanvasTest : public ::testing::Test {
protected:
  static constexpr int W = 64, H = 48;
  void SetUp() override {
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    window_ = std::make_unique<QXWindow>(nullptr, 0, 0, W, H);
    ASSERT_TRUE(window_->Create());
    canvas_ = std::make_unique<QCanvas>(window_.get());
    canvas_->SetGLContext(window_->GetGLContext());
    // The context has to be selected before the direct GL calls that follow, which act on the
    // current one.
    canvas_->Select();
    glClearColor(0, 0, 0, 1);
    canvas_->Clear();
  }
  void TearDown() override {
    // The canvas was built on the window's pointer and context, so it goes first.
    canvas_.reset();
    window_.reset();
  }
  // The back buffer, rows from the top, RGBA.
  std::vector<uint32_t> Grab() {
    std::vector<uint8_t> raw(W * H * 4);
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    std::vector<uint32_t> out(W * H);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        // GL delivers the bottom row first, so output row 0 comes from raw row 47.
        const uint8_t *p = &raw[((H - 1 - y) * W + x) * 4];
        // Red ends up in the highest byte, so opaque red is 0xFF0000FF. The cast matters: a byte
        // of 128 or more shifted by 24 would not fit a signed int.
        out[y * W + x] = uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
      }
    return out;
  }
  // Every pixel of the given colour.
  PxSet Where(uint32_t rgba) {
    // The match includes alpha, unlike Lit, which looks at the colour channels alone.
    PxSet s;
    auto px = Grab();
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (px[y * W + x] == rgba) s.insert({x, y});
    return s;
  }
  // Pixels that aren't black. Alpha is masked out because the cleared background is 0x000000FF and
  // would otherwise count as lit.
  PxSet Lit() {
    PxSet s;
    auto px = Grab();
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if ((px[y * W + x] & 0xFFFFFF00u) != 0) s.insert({x, y});
    return s;
  }
  std::unique_ptr<QXWindow> window_;
  std::unique_ptr<QCanvas> canvas_;
};

constexpr uint32_t WHITE = 0xFFFFFFFF;

TEST_F(CanvasTest, RectfillCoversExactlyItsPixels) {
  struct Case {
    const char *name;
    int x, y, w, h;
    bool clip;
    PxSet want;
  } cases[] = {
      {"plain", 10, 5, 7, 4, false, RectPx(10, 5, 7, 4)},
      {"one pixel", 0, 0, 1, 1, false, RectPx(0, 0, 1, 1)},
      {"cut at the bottom", 20, 44, 5, 10, false, RectPx(20, 44, 5, 4)},
      {"empty width", 20, 10, 0, 5, false, {}},
      {"clipped", 8, 4, 10, 10, true, RectPx(12, 6, 3, 8)},
      {"outside the clip", 40, 30, 5, 5, true, {}},
  };
  // Clipped row: x 8..17 and y 4..13 meet the clip box x 12..14 and y 6..13, which leaves 3 x 8
  // pixels at (12, 6). For the bottom cut, rows 44..47 remain of the ten.
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    canvas_->Clear();
    // The flag stays set from one row of the table to the next, so it is taken off before each.
    canvas_->ClearFlags(QCanvas::CLIP);
    if (c.clip) {
      canvas_->SetClipRect(12, 6, 3, 8);
      canvas_->SetFlags(QCanvas::CLIP);
    }
    canvas_->SetColor(PX_WHITE);
    canvas_->Rectfill(c.x, c.y, c.w, c.h);
    EXPECT_EQ(Lit(), c.want);
  }
}

TEST_F(CanvasTest, OffsetMovesShapes) {
  canvas_->SetOffset(3, 2);
  canvas_->SetColor(PX_RED);
  canvas_->Rectfill(1, 1, 2, 2);
  // The offset is added to the position and leaves the size alone: (1, 1) + (3, 2) = (4, 3).
  EXPECT_EQ(Where(0xFF0000FF), RectPx(4, 3, 2, 2));
}

TEST_F(CanvasTest, RectangleIsAOnePixelFrame) {
  canvas_->SetColor(PX_WHITE);
  canvas_->Rectangle(5, 6, 8, 5);
  PxSet want = RectPx(5, 6, 8, 5);
  // Taking the 6 x 3 interior out of 8 x 5 leaves a frame of 40 - 18 = 22 pixels.
  for (auto p : RectPx(6, 7, 6, 3)) want.erase(p);
  EXPECT_EQ(Lit(), want);
}

TEST_F(CanvasTest, OutlineRingsAndHighlight) {
  canvas_->Outline(4, 4, 12, 10);
  // The given size is the outermost one: the rings are 12 x 10 and 10 x 8, and 8 x 6 remains
  // inside at (6, 6).
  PxSet outer = RectPx(4, 4, 12, 10), ring2 = RectPx(5, 5, 10, 8);
  for (auto p : ring2) outer.erase(p);
  EXPECT_EQ(Where(0x464646FF), outer);
  PxSet inner = RectPx(6, 6, 8, 6), second = ring2;
  for (auto p : inner) second.erase(p);
  EXPECT_EQ(Where(0xA4A4A4FF), second);
  // The highlight is two rows along the top and two columns down the left, ending at row 10; row
  // 11, the last of the interior, has none. The parts overlap in row 7, which a set counts once.
  PxSet light = RectPx(6, 6, 8, 2);
  for (auto p : RectPx(6, 7, 2, 4)) light.insert(p);
  EXPECT_EQ(Where(0xFCFCFCFF), light);
  // The colour stays at the last one used.
  EXPECT_EQ(canvas_->GetColor()->GetRGBA(), 0xFCFCFCFFu);
}

TEST_F(CanvasTest, LinesLightFromTheFirstPixelToBeforeTheLast) {
  canvas_->SetColor(PX_WHITE);
  canvas_->Line(2, 3, 9, 3);
  // The end point is left out: x 2 to 9 lights 2..8, seven pixels.
  EXPECT_EQ(Lit(), RectPx(2, 3, 7, 1));
  canvas_->Clear();
  canvas_->Line(30, 40, 30, 44);
  EXPECT_EQ(Lit(), RectPx(30, 40, 1, 4));
  canvas_->Clear();
  // A closed frame from four lines.
  canvas_->LineRect(10, 10, 6, 4);
  PxSet want = RectPx(10, 10, 6, 4);
  for (auto p : RectPx(11, 11, 4, 2)) want.erase(p);
  EXPECT_EQ(Lit(), want);
}

TEST_F(CanvasTest, ClearOfARectangle) {
  // The rectangle is cleared to white so that it shows against the black window; the rest must
  // stay untouched.
  glClearColor(1, 1, 1, 1);
  canvas_->Clear(QRect(7, 9, 5, 3));
  glClearColor(0, 0, 0, 1);
  EXPECT_EQ(Lit(), RectPx(7, 9, 5, 3));
}

TEST_F(CanvasTest, UnknownColourCodeIsGreen) {
  vtest::MessageCapture msgs;
  canvas_->SetColor(6);
  EXPECT_TRUE(msgs.contains("QCanvas::SetColor(6) unknown PX_xxx"));
  // An unknown code still sets a colour, so later shapes are drawn in green and not in the
  // previous colour.
  EXPECT_EQ(canvas_->GetColor()->GetRGBA(), 0x00FF00FFu);
}

// A 5 x 3 bitmap whose pixel (x, y from the top) is red x*40, green y*80.
std::unique_ptr<QBitMap> Pattern(int w = 5, int h = 3) {
  auto bm = std::make_unique<QBitMap>(32, w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Bitmap rows are stored from the bottom up, so picture row 0 of three goes to stored row 2.
      uint8_t *p = bm->GetPixelPointer(x, h - 1 - y);
      // At 5 x 3 the largest values are 4 * 40 = 160 and 2 * 80 = 160, which fit a byte. Blue at
      // 255 makes even pixel (0, 0) count as lit.
      p[0] = uint8_t(x * 40), p[1] = uint8_t(y * 80), p[2] = 255, p[3] = 255;
    }
  return bm;
}
// The same formula in Grab's byte order: pixel (2, 1) is red 80, green 80, so 0x5050FFFF.
uint32_t PatternAt(int x, int y) {
  return uint32_t(x * 40) << 24 | uint32_t(y * 80) << 16 | 0xFFFF;
}

TEST_F(CanvasTest, BlitDrawsTheWholeBitmapTopRowFirst) {
  auto bm = Pattern();
  canvas_->Blit(bm.get(), 10, 20);
  auto px = Grab();
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++)
      EXPECT_EQ(px[(20 + y) * W + 10 + x], PatternAt(x, y)) << x << "," << y;
  EXPECT_EQ(Lit(), RectPx(10, 20, 5, 3));
}

TEST_F(CanvasTest, BlitWithClippingShiftsTheSource) {
  auto bm = Pattern();
  canvas_->SetClipRect(12, 21, 20, 20);
  canvas_->SetFlags(QCanvas::CLIP);
  canvas_->Blit(bm.get(), 10, 20);
  // The clip box cuts two columns and one row from the 5 x 3 picture at (10, 20), leaving 3 x 2.
  // The source start moves by the same amount, so the first visible pixel is (2, 1) of the pattern
  // and not (0, 0).
  EXPECT_EQ(Lit(), RectPx(12, 21, 3, 2));
  auto px = Grab();
  EXPECT_EQ(px[21 * W + 12], PatternAt(2, 1));
  EXPECT_EQ(px[22 * W + 14], PatternAt(4, 2));
}

TEST_F(CanvasTest, OddWidthRgbRowsHaveNoPadding) {
  // 3 bytes a pixel, 5 pixels: 15-byte rows that a 4-byte alignment misreads.
  QBitMap bm(24, 5, 2);
  // Writes through both rows as one run of 3-byte pixels. Pixel 5 starts stored row 1, the top
  // one, with green 100 (0x64); pixel 4 ends the bottom row with green 80 (0x50).
  for (int i = 0; i < 5 * 2; i++) {
    uint8_t *p = bm.GetPixelPointer(0, 0) + i * 3;
    p[0] = 255, p[1] = uint8_t(i * 20), p[2] = 0;
  }
  canvas_->Blit(&bm, 0, 0);
  auto px = Grab();
  // Top row = stored row 1 (pixels 5..9).
  EXPECT_EQ(px[0 * W + 0], 0xFF6400FFu);
  EXPECT_EQ(px[1 * W + 4], 0xFF5000FFu);
}

TEST_F(CanvasTest, QueuedBlitsWaitForFlush) {
  auto bm = Pattern();
  canvas_->SetFlags(QCanvas::QUEUED_BLITS);
  canvas_->Blit(bm.get(), 1, 1);
  // The arguments are target position, size, then source position: a 2 x 2 piece starting at
  // pattern pixel (1, 1) goes to (30, 30).
  canvas_->Blit(bm.get(), 30, 30, 2, 2, 1, 1);
  // Queued blits leave no trace in the window before Flush.
  EXPECT_TRUE(Lit().empty());
  ASSERT_EQ(canvas_->GetBlitQueue()->GetCount(), 2);
  canvas_->Flush();
  PxSet want = RectPx(1, 1, 5, 3);
  for (auto p : RectPx(30, 30, 2, 2)) want.insert(p);
  EXPECT_EQ(Lit(), want);
  EXPECT_EQ(Grab()[30 * W + 30], PatternAt(1, 1));
}

TEST_F(CanvasTest, ReadPixelsBackIntoABitmap) {
  canvas_->SetColor(PX_RED);
  canvas_->Rectfill(3, 4, 2, 1);
  QBitMap bm(32, 4, 4);
  // Window position (2, 4) becomes the bitmap's top left, so the red pixel at x 3 is found at (1,
  // 0). Below it, (1, 1) is window row 5, which is black.
  canvas_->ReadPixels(&bm, 2, 4);
  QColor c;
  bm.GetColorAt(1, 0, &c);
  EXPECT_EQ(c.GetRGBA(), 0xFF0000FFu);
  bm.GetColorAt(0, 0, &c);
  EXPECT_EQ(c.GetRGBA(), 0x000000FFu);
  bm.GetColorAt(1, 1, &c);
  EXPECT_EQ(c.GetRGBA(), 0x000000FFu);
}

// ---- text ------------------------------------------------------------------

class TextTest : public CanvasTest {
protected:
  void SetUp() override {
    CanvasTest::SetUp();
    // A skip in the base SetUp returns from that function alone; without this check the font would
    // be created with no window or context.
    if (IsSkipped()) return;
    font_ = std::make_unique<QFont>("Arial", 16, 1, 0, 0);
    ASSERT_TRUE(font_->Create());
    canvas_->SetFont(font_.get());
    canvas_->SetColor(PX_WHITE);
  }
  void TearDown() override {
    // The font is released while the window's GL context still exists, as its glyph lists live
    // there.
    font_.reset();
    CanvasTest::TearDown();
  }
  // The ink's bounds: left, top, right, bottom (inclusive).
  std::array<int, 4> Ink() {
    // The bounds start inside out, so the first lit pixel sets all four. With nothing lit, left
    // stays 64 and right -1.
    std::array<int, 4> b = {W, H, -1, -1};
    for (auto [x, y] : Lit())
      b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    return b;
  }
  std::unique_ptr<QFont> font_;
};

TEST_F(TextTest, InkSitsOnTheBaseline) {
  EXPECT_GT(font_->GetAscent(), 10);
  EXPECT_EQ(font_->GetHeight(), font_->GetAscent() + font_->GetDescent());
  canvas_->Text("H", 10, 5);
  auto ink = Ink();
  // The y given to Text is the top of the line, and the baseline is one ascent below it. Capitals
  // have no descender, so their last ink row is directly above the baseline.
  int baseline = int(font_->GetAscent() + 5); // the first row below the ink
  EXPECT_EQ(ink[3], baseline - 1);
  EXPECT_GE(ink[0], 10);
  EXPECT_LE(ink[0], 12);
  // DejaVu's capitals are about 0.73 of the em.
  EXPECT_NEAR(ink[3] - ink[1] + 1, 12, 1);
  EXPECT_LE(ink[2], 10 + int(font_->GetCharWidth('H')));
}

TEST_F(TextTest, WidthsAddUpAndMatchTheInk) {
  float h = font_->GetCharWidth('H');
  EXPECT_GT(h, 8);
  EXPECT_FLOAT_EQ(font_->GetWidth("HHH", -1), 3 * h);
  // A length of -1 measures up to the terminator, while 2 stops after two characters.
  EXPECT_FLOAT_EQ(font_->GetWidth("HHH", 2), 2 * h);
  EXPECT_EQ(font_->GetWidth("", -1), 0);
  // The cast picks the overload for narrow text; a bare nullptr would fit the wide one too.
  EXPECT_EQ(font_->GetWidth(static_cast<const char *>(nullptr), -1), 0);
  EXPECT_LT(font_->GetCharWidth('i'), h);
  canvas_->Text("HH", 10, 5);
  auto one = Ink();
  canvas_->Clear();
  canvas_->Text("H", 10, 5);
  auto single = Ink();
  // The second glyph is the same ink moved by one advance.
  EXPECT_EQ(one[2] - single[2], int(h));
  const unsigned short wide[] = {'H', 'H', 0};
  EXPECT_FLOAT_EQ(font_->GetWidth(wide, -1), 2 * h);
}

TEST_F(TextTest, NegativeStartStillDraws) {
  // In GL a raster position outside the view is invalid and bitmaps drawn from it are dropped.
  // Text starting left of the window must still show the part that reaches in.
  canvas_->Text("HHHH", -6, 5);
  auto ink = Ink();
  EXPECT_EQ(ink[0], 0);
  EXPECT_GT(ink[2], 20);
  canvas_->Clear();
  // A baseline below the window's top still puts the lower part in.
  canvas_->Text("H", 10, -8);
  // The baseline is at ascent - 8, and the last ink row is one above it, even though the line
  // began outside the window.
  EXPECT_EQ(Ink()[3], int(font_->GetAscent()) - 8 - 1);
}

TEST_F(TextTest, WideTextDrawsTheSameGlyphs) {
  const unsigned short wide[] = {'H', 'i', 0};
  canvas_->Text(wide, 10, 5);
  auto a = Lit();
  canvas_->Clear();
  canvas_->Text("Hi", 10, 5);
  EXPECT_EQ(a, Lit());
  // Guards the comparison: two empty pictures would be equal as well.
  EXPECT_FALSE(a.empty());
}

// Text through the glyph atlas or the lists until the scope ends.
struct GlyphQuads {
  // Keeps the former value and restores it at the end of the scope, because the switch is static
  // and applies to canvases in other tests too.
  explicit GlyphQuads(bool on) : was(QCanvas::glyphQuads) { QCanvas::glyphQuads = on; }
  ~GlyphQuads() { QCanvas::glyphQuads = was; }
  bool was;
};

// Text drawn as quads from the glyph atlas and through the display lists:
// the same pixels, the same raster position after, the state as before.
TEST_F(TextTest, GlyphQuadsDrawWhatTheListsDraw) {
  std::string all;
  // Starts at 1 since code 0 would end the text, so index i holds code i + 1: substr(39) begins at
  // code 40 and substr(160) at 161.
  for (int c = 1; c < 256; c++) all += char(c);
  struct Case {
    const char *what;
    std::string text;
    int x, y;
    QColor color;
    bool blend, scissor;
  } cases[] = {
      {"every code, control codes without glyphs among them", all.substr(0, 40), -3, 2,
       QColor(255, 255, 255, 255), false, false},
      {"codes from 40 on", all.substr(39, 60), -200, 20, QColor(10, 200, 30, 255), false, false},
      {"Latin-1 codes", all.substr(160), -500, 30, QColor(255, 128, 0, 255), false, false},
      {"half off the top and the right", "Wgjy|[]", 40, -7, QColor(200, 200, 255, 255), false,
       false},
      {"translucent over a fill, blended", "Blend 0.75", 2, 12, QColor(40, 90, 250, 130), true,
       false},
      {"within a scissor box", "Scissored text", 1, 20, QColor(255, 255, 0, 255), false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> pictures[2];
    GLfloat raster[2][4] = {};
    // Pass 0 draws through the lists, pass 1 through the atlas, with the same background and
    // settings, so a difference can come only from the path.
    for (int quads = 0; quads < 2; quads++) {
      GlyphQuads mode(quads == 1);
      canvas_->Clear();
      canvas_->SetColor(90, 20, 20);
      canvas_->Rectfill(0, 0, W, H / 2);
      canvas_->SetColor(&c.color);
      canvas_->Blend(c.blend);
      if (c.scissor) {
        glEnable(GL_SCISSOR_TEST);
        // GL counts the box from the bottom: rows 5..34 are rows 13..42 from the top.
        glScissor(7, 5, 20, 30);
      }
      PGLCallCounter<&PGLDispatch::CallLists> lists;
      canvas_->Text(c.text.c_str(), c.x, c.y, int(c.text.size()));
      // Proves which path ran. If both passes took the same one, equal pictures would say nothing.
      EXPECT_EQ(lists.Count(), quads ? 0 : 1);
      glGetFloatv(GL_CURRENT_RASTER_POSITION, raster[quads]);
      // glClear is limited by the scissor box, so leaving it on would keep the next pass from
      // clearing the whole window.
      glDisable(GL_SCISSOR_TEST);
      canvas_->Blend(false);
      pictures[quads] = Grab();
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    // A picture in one flat colour would mean that nothing was drawn in either pass.
    EXPECT_NE(pictures[0], std::vector<uint32_t>(pictures[0].size(), pictures[0][0]));
    EXPECT_EQ(raster[0][0], raster[1][0]);
    EXPECT_EQ(raster[0][1], raster[1][1]);
  }
}

TEST_F(TextTest, GlyphQuadsLeaveTheStateAsTheyFoundIt) {
  // Gives the texture matrix, texture coordinates, alpha test, texture mode and binding unusual
  // values, so that a text call resetting one to its default is noticed.
  glMatrixMode(GL_TEXTURE);
  glTranslatef(0.25f, 0.5f, 0);
  glMatrixMode(GL_MODELVIEW);
  glTexCoord4f(0.1f, 0.2f, 0.3f, 0.4f);
  glAlphaFunc(GL_LESS, 0.25f);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  auto state = [] {
    // Three matrices of 16 floats, four texture coordinates at 48..51 and six single values at
    // 52..57.
    std::vector<float> v(16 * 3 + 4 + 6);
    glGetFloatv(GL_PROJECTION_MATRIX, &v[0]);
    glGetFloatv(GL_MODELVIEW_MATRIX, &v[16]);
    glGetFloatv(GL_TEXTURE_MATRIX, &v[32]);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, &v[48]);
    GLint i = 0;
    glGetIntegerv(GL_MATRIX_MODE, &i), v[52] = float(i);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &i), v[53] = float(i);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &i), v[54] = float(i);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &i), v[55] = float(i);
    glGetFloatv(GL_ALPHA_TEST_REF, &v[56]);
    // Two switches in one number: 1 for texturing, 2 for the alpha test, 3 for both.
    v[57] = glIsEnabled(GL_TEXTURE_2D) + 2 * glIsEnabled(GL_ALPHA_TEST);
    return v;
  };
  const auto before = state();
  PGLCallCounter<&PGLDispatch::CallLists> lists;
  canvas_->Text("State", 3, 3);
  EXPECT_EQ(lists.Count(), 0);
  EXPECT_EQ(state(), before);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_FALSE(Lit().empty());
  // Under state a quad would not draw as a bitmap does, the lists draw.
  glEnable(GL_TEXTURE_2D);
  // The counter stood at 0 after the first text; with texturing enabled, this call brings it to 1.
  canvas_->Text("State", 3, 3);
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(lists.Count(), 1);
  glDeleteTextures(1, &texture);
}

TEST_F(TextTest, MultiLineTextCentresLines) {
  QRect r(0, 0, W, H);
  canvas_->TextML("i\ni", &r, 1 | 2);
  auto ink = Ink();
  int lh = int(font_->GetHeight());
  // The block of two lines is centred as a whole: with a line height of 19 it would start at (48 -
  // 38) / 2 = 5. The ink is tested against the block's bounds, since an "i" needn't fill its line.
  int top = (H - 2 * lh) / 2;
  EXPECT_GE(ink[1], top);
  EXPECT_LE(ink[3], top + 2 * lh);
  EXPECT_NEAR((ink[0] + ink[2]) / 2.0, W / 2.0, 2);
}

TEST_F(TextTest, RefusalsAndMessages) {
  vtest::MessageCapture msgs;
  canvas_->SetFont(nullptr);
  canvas_->Text("x", 0, 0);
  EXPECT_TRUE(msgs.contains("QCanvas:Text(); no font selected"));
  msgs.clear();
  const unsigned short wide[] = {'x', 0};
  canvas_->Text(wide, 0, 0);
  // Without a font the narrow call leaves a message, while the wide one does nothing and stays
  // silent.
  EXPECT_EQ(msgs.count(), 0u);
  canvas_->SetFont(font_.get());
  // A text this long is dropped whole, not cut to fit, so the window stays empty.
  std::string big(1024, 'a');
  QRect r(0, 0, W, H);
  canvas_->TextML(big.c_str(), &r, 0);
  EXPECT_TRUE(msgs.contains("QCanvas::TextML(); text>temp buffer"));
  EXPECT_TRUE(Lit().empty());
  msgs.clear();
  std::string thirty;
  for (int i = 0; i < 30; i++) thirty += "i\n";
  // Drops the last line break, leaving exactly 30 lines.
  thirty.pop_back();
  canvas_->TextML(thirty.c_str(), &r, 0);
  // Twenty lines are over the limit, yet the message comes once, not once a line.
  EXPECT_EQ(msgs.count(), 1u);
  EXPECT_TRUE(msgs.contains("QCanvas::TextML() max #lines reached (10)"));
}

} // namespace

// ---- bitmap target (no display needed) ---------------------------------------

TEST(CanvasBitmapTarget, BlitsIntoTheTargetWithoutGL) {
  QBitMap target(32, 8, 6);
  QCanvas canvas(nullptr);
  canvas.UseBM(&target);
  EXPECT_TRUE(canvas.IsBM());
  auto bm = Pattern();
  canvas.Blit(bm.get(), 2, 1);
  QColor c;
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 8; x++) {
      target.GetColorAt(x, y, &c);
      // The 5 x 3 picture at (2, 1) covers x 2..6 and y 1..3. Pixels outside must still hold the
      // zeros of a new bitmap.
      bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
      EXPECT_EQ(c.GetRGBA(), inside ? PatternAt(x - 2, y - 1) : 0u) << x << "," << y;
    }
  // Clipped: the source moves with the cut.
  target.Clear();
  canvas.SetClipRect(4, 2, 10, 10);
  canvas.SetFlags(QCanvas::CLIP);
  canvas.Blit(bm.get(), 2, 1);
  target.GetColorAt(4, 2, &c);
  // The clip box starts two columns and one row into the picture, so its corner shows pattern
  // pixel (2, 1). The neighbours at (3, 2) and (4, 1) lie under the picture but outside the box,
  // and stay clear.
  EXPECT_EQ(c.GetRGBA(), PatternAt(2, 1));
  target.GetColorAt(3, 2, &c);
  EXPECT_EQ(c.GetRGBA(), 0u);
  target.GetColorAt(4, 1, &c);
  EXPECT_EQ(c.GetRGBA(), 0u);
}

TEST(CanvasModes, FlagWordsAndCentring) {
  QCanvas canvas(nullptr);
  canvas.UseX();
  EXPECT_TRUE(canvas.IsX());
  QBitMap bm(32, 2, 2);
  canvas.UseBM(&bm);
  // UseBM adds its bit and leaves the earlier X mode in place, so both are set until UseGL.
  EXPECT_EQ(canvas.GetFlags(), QCanvas::USEX | QCanvas::BITMAP_TARGET);
  canvas.UseGL();
  EXPECT_TRUE(canvas.IsGL());
  vtest::MessageCapture msgs;
  canvas.UseX();
  canvas.Line(0, 0, 1, 1);
  EXPECT_TRUE(msgs.contains("Canvas:Line not supported for X"));
}

// ---- fonts -------------------------------------------------------------------

// The Cyrillic and Greek list: 656 lists, codes 0..654 at their own offsets,
// each a glyph that draws.
TEST_F(CanvasTest, CyrillicGreekListDrawsItsCodes) {
  unsigned base = QFUC_GenCyrillicGreekList(nullptr, "Arial", 16, 400);
  ASSERT_NE(base, 0u);
  int count = 0;
  const float *advances = QFUC_GetAdvances(&count);
  // One more than the highest code plus one: list 655 is reserved without a code and has advance
  // 0.
  EXPECT_EQ(count, 656);
  EXPECT_TRUE(glIsList(base + 654));
  EXPECT_GT(advances[0x100], 5) << "A with macron";
  EXPECT_GT(advances[654], 0);
  EXPECT_EQ(advances[655], 0) << "reserved, no code";
  QFUCTextMetrics m;
  QFUC_GetTextMetrics(&m);
  EXPECT_GT(m.ascent, 10);
  EXPECT_STREQ(QFUC_GetFont(), QFontFacePath("Arial", 400));
  for (int code : {0x48, 0x100, 0x1F4}) {
    canvas_->Clear();
    glRasterPos2i(10, 30);
    // A code is its own offset from the base, so no table is needed to find its list.
    glCallList(base + unsigned(code));
    EXPECT_GT(Lit().size(), 10u) << code;
  }
  // The lists were generated directly and not by a QFont, so the test deletes them itself, with
  // the full count.
  glDeleteLists(base, 656);
  unsigned short *wide = QFUC_ToWide("A\xE9");
  EXPECT_EQ(wide[0], 0x41);
  // The byte must widen to 0xE9; sign extension of a signed char would give 0xFFE9.
  EXPECT_EQ(wide[1], 0xE9);
  EXPECT_EQ(wide[2], 0);
  // The converted text is allocated for the caller, who has to free it.
  free(wide);
}

// A face that doesn't load: a warning naming the list, the lists reserved
// all the same, and the font made.
TEST_F(CanvasTest, AFaceThatDoesNotLoadStillReservesItsLists) {
  vtest::TempDir empty;
  // An empty folder makes the lookup fail for any face. The setting is shared by later tests, so
  // the nullptr call at the end restores the default, which the last check confirms.
  QFontSetFaceFolder(empty.path().c_str());
  vtest::MessageCapture msgs;
  QFont f("Arial", 16, 1, 0, 0);
  EXPECT_TRUE(f.Create());
  EXPECT_TRUE(msgs.contains("QFUC_GenDefaultList; can't create font Arial/16 (Win error 2)"));
  EXPECT_NE(f.GetListBase(), 0u);
  EXPECT_EQ(f.GetListCount(), 256);
  EXPECT_TRUE(glIsList(f.GetListBase() + 255));
  // The lists exist but hold no glyphs, so text measures 0 and drawing with the font stays
  // possible.
  EXPECT_EQ(f.GetWidth("H", -1), 0);
  unsigned base = QFUC_GenCyrillicGreekList(nullptr, "Arial", 16, 400);
  EXPECT_NE(base, 0u);
  EXPECT_TRUE(msgs.contains("QFUC_GenCyrillicGreekList; can't create font Arial/16 (Win error 2)"));
  glDeleteLists(base, 656);
  QFontSetFaceFolder(nullptr);
  EXPECT_STREQ(QFontFacePath("Arial", 0), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
}

TEST(Font, UnknownTypeFailsAndOwnsNothing) {
  vtest::MessageCapture msgs;
  QFont f("Arial", 12, 1, 0, 0);
  f.SetFontType(7);
  EXPECT_FALSE(f.Create());
  EXPECT_TRUE(msgs.contains("QFont:Create(): unknown fontType (7)"));
  EXPECT_EQ(f.GetListBase(), 0u);
  EXPECT_EQ(f.GetListCount(), 0);
  // A failed Create leaves the marker at 0, so the font still counts as not created.
  EXPECT_EQ(*f.GetCreatedMarker(), 0);
}

TEST(Font, TextureFontThatDoesNotLoadFails) {
  vtest::TempDir dir;
  // The constructor with a single name makes a texture font, loaded from that path; the folder is
  // new, so the file can't exist.
  QFont f((dir.path() + "/missing").c_str());
  EXPECT_FALSE(f.Create());
  EXPECT_EQ(f.GetTexFont(), nullptr);
  EXPECT_EQ(f.GetHeight(), 0);
}

TEST(Font, ScaleOnlyForTextureFonts) {
  vtest::MessageCapture msgs;
  QFont f("Arial", 12, 1, 0, 0);
  f.SetScale(2, 2);
  // The refused scale of 2 is not stored, and the getter answers 1 with a message of its own.
  EXPECT_EQ(f.GetScaleX(), 1);
  EXPECT_TRUE(msgs.contains("QFont:SetScale(); only useful for texture fonts"));
  EXPECT_TRUE(msgs.contains("QFont:GetScaleX(); only useful for texture fonts"));
}

TEST(Font, ResolutionLockedAfterCreate) {
  vtest::MessageCapture msgs;
  QFont f("x");
  f.SetResX(5);
  EXPECT_EQ(msgs.count(), 0u);
  *f.GetCreatedMarker() = 1;
  // The marker was set by hand in place of a real Create, so the lock can be tested without a GL
  // context.
  f.SetResY(5);
  EXPECT_TRUE(msgs.contains("QFont::SetResY(); can't modify after Create()"));
}

TEST(Font, NamedFacesMapToDejaVu) {
  EXPECT_STREQ(QFontFacePath("Arial", 0), "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // Weight 700 selects the bold file, while 0 and 400 give the regular one.
  EXPECT_STREQ(QFontFacePath("Courier New", 700),
               "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf");
  EXPECT_STREQ(QFontFacePath("Times New Roman", 400),
               "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
}

TEST(Font, HexTextConversions) {
  vtest::MessageCapture msgs;
  char qc[32];
  // Each byte becomes four hex digits, so H and 0xE9 give 0048 and 00e9.
  QFontASCII2QC("H\xE9", qc, sizeof qc);
  EXPECT_STREQ(qc, "004800e9");
  char small[8];
  // Two codes need 8 digits and a terminator, 9 bytes; in 8 bytes just the first code fits and the
  // rest is reported.
  QFontASCII2QC("ab", small, sizeof small);
  EXPECT_STREQ(small, "0061");
  EXPECT_TRUE(msgs.contains("destination (d) isn't big enough"));
  unsigned short uc[4];
  QFontQC2UC("00410042", uc, sizeof uc);
  EXPECT_EQ(uc[0], 0x41);
  EXPECT_EQ(uc[1], 0x42);
  EXPECT_EQ(uc[2], 0);
  // The size is in bytes, not codes: 6 bytes hold two codes and the terminator, so the third code
  // is dropped.
  QFontQC2UC("004100420043", uc, 6); // room for two codes and the end
  EXPECT_EQ(uc[1], 0x42);
  EXPECT_EQ(uc[2], 0);
  const unsigned short list[] = {'a', 0, 'b', 0};
  unsigned short out[4];
  const unsigned short *next = QFontCopyUC(list, out);
  // The list is a run of zero-terminated texts. Copying one returns the start of the next, two
  // elements on, past 'a' and its terminator.
  EXPECT_EQ(next, list + 2);
  EXPECT_EQ(out[0], 'a');
}
