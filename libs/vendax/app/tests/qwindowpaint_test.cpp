/*
 * Paints windows with OpenGL and reads single pixels of the shell's back buffer to check place and
 * colour. The fixture selects the shell's context and clears it to black, so a black pixel
 * normally means that nothing was drawn there. At() reads from whichever context is current, so a
 * test that selects another one must select the shell's again before it looks. Tests that paint
 * more than once clear the buffer in between, or old pixels would pass for new ones.
 */
#include "apptest.h"

#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/tests/kzmgltest.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdialog.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/image/qbitmap.h"

#include <array>

namespace {

using apptest::AppTest;
using apptest::Recorder;
using Pixel = std::array<int, 4>;

// Adds a GL context ready for drawing to the application fixture, and keeps the textures a test
// makes until its end.
class PaintTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    // A skip in the base SetUp() returns here like any other call, so without this check the lines
    // below would use a shell that may not exist.
    if (IsSkipped()) return;
    reset_ = std::make_unique<kzmtest::GlobalReset>();
    context_ = shell_->GetOwnQXWindow()->GetGLContext();
    context_->Select();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Undoes SetUp() in reverse: textures first, then the global state, then the base fixture. It
  // also works after a skip, when the list is empty and reset_ is null.
  void TearDown() override {
    for (DTexture *t : textures_)
      if (t->Detach()) delete t;
    reset_.reset();
    AppTest::TearDown();
  }
  // A texture of w x h texels, colours given from the top row down.
  DTexture *Texture(int w, int h, std::vector<QColor> colours) {
    QBitMap bitmap(32, w, h);
    // The index runs along the rows: with w = 2, entry 3 goes to column 1, row 1. The vector must
    // hold at least w * h colours.
    for (int i = 0; i < w * h; i++) bitmap.SetColorAt(i % w, i / w, colours[i]);
    auto *t = new DBitMapTexture(&bitmap);
    // Nearest filtering gives each texel a solid block of its exact colour. Linear filtering would
    // mix neighbours and break the exact comparisons.
    t->SetMinFilter(GL_NEAREST);
    t->SetMagFilter(GL_NEAREST);
    textures_.push_back(t);
    return t;
  }
  // The back buffer at (x, y) of the shell, y counted from the top.
  Pixel At(int x, int y) {
    unsigned char p[4] = {};
    glReadBuffer(GL_BACK);
    // GL counts rows from the bottom, so y = 0 reads row HEIGHT - 1. The alpha value is replaced
    // by 255, so comparisons rest on the three colours alone.
    glReadPixels(x, HEIGHT - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], 255};
  }
  std::unique_ptr<kzmtest::GlobalReset> reset_;
  QGLContext *context_ = nullptr;
  std::vector<DTexture *> textures_;
};

const QColor RED(255, 0, 0), GREEN(0, 255, 0), BLUE(0, 0, 255), WHITE(255, 255, 255);
// FACE is the background colour windows are cleared to; DARK is the black that glClear leaves, the
// mark of an untouched pixel.
const Pixel FACE{212, 208, 200, 255}, DARK{0, 0, 0, 255};

// Fills itself with one colour when painted; keeps what lies under it when
// asked to.
class Painter : public Recorder {
public:
  Painter(QWindow *parent, int x, int y, int w, int h, QColor colour, bool keep = false)
      : Recorder("painter", parent, x, y, w, h), colour_(colour) {
    if (keep) flags_ |= NO_BACKGROUND_CLEAR;
  }
  // Ignores the area it is given and fills the whole window, in coordinates that start at the
  // window's own corner.
  void Paint(QRect *) override {
    canvas_->SetColor(&colour_);
    canvas_->Rectfill(0, 0, width_, height_);
  }
  QColor colour_;
};

TEST_F(PaintTest, TextureRectangleOverTheWindowOrPartOfIt) {
  Recorder *child = Add("child", nullptr, 40, 30, 16, 8);
  DTexture *t = Texture(2, 2, {RED, GREEN, BLUE, WHITE});
  QRect all(0, 0, 2, 2);
  // Without a target rectangle the texture is stretched over the whole window: 2 x 2 texels on 16
  // x 8 pixels make blocks of 8 x 4.
  child->PaintTexture(t, &all, nullptr);
  // The source's first row lies at the window's bottom edge.
  EXPECT_EQ(At(41, 36), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(At(54, 36), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(At(41, 31), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(At(54, 31), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(At(39, 31), (Pixel{0, 0, 0, 255})) << "nothing outside the window";
  EXPECT_EQ(At(41, 38), (Pixel{0, 0, 0, 255}));

  // Source rows count from the bottom of the picture, so texel (0, 0) is BLUE, the third colour
  // given. The target counts from the window's corner: x = 8 is 48 in the shell.
  QRect texel(0, 0, 1, 1), right(8, 0, 8, 8);
  child->PaintTexture(t, &texel, &right);
  EXPECT_EQ(At(49, 31), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(At(54, 36), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(At(41, 31), (Pixel{255, 0, 0, 255})) << "left half untouched";
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

  vtest::MessageCapture messages;
  child->PaintTexture(nullptr, &all, nullptr);
  EXPECT_TRUE(messages.contains("QWindow:PaintTexture(); no texture"));
}

TEST_F(PaintTest, GridCellFadedWhenDisabled) {
  Recorder *child = Add("child", nullptr, 40, 30, 16, 8);
  vtest::MessageCapture messages;
  child->PaintTextureGrid();
  EXPECT_TRUE(messages.contains("QWindow:PaintTexture(); no texture"));
  DTexture *t = Texture(4, 2, {RED, RED, GREEN, GREEN, RED, RED, GREEN, GREEN});
  // The rectangle's width and height are the size of one cell in texels, so a width of 0 cannot
  // divide the texture and is refused with a message.
  QRect noCells(0, 0, 0, 2);
  child->SetTextureGrid(t, &noCells);
  child->PaintTextureGrid();
  EXPECT_TRUE(messages.contains("QWindow:PaintTexture(); texGrid.wid=0"));

  // Cells of 2 x 2 cut the 4 x 2 texture into a red cell 0 and a green cell 1.
  QRect cells(0, 0, 2, 2);
  child->SetTextureGrid(t, &cells);
  child->SetTextureCell(1);
  child->PaintTextureGrid();
  EXPECT_EQ(At(45, 33), (Pixel{0, 255, 0, 255}));
  glClear(GL_COLOR_BUFFER_BIT);
  child->SetTextureCell(0);
  child->Disable();
  child->PaintTextureGrid();
  Pixel faded = At(45, 33);
  // A disabled window is blended with what lies under it. Over black about 30 percent of the red
  // is left: 0.3 * 255 is roughly 77, with a margin of 2 for rounding.
  EXPECT_NEAR(faded[0], 77, 2);
  EXPECT_EQ(faded[1], 0);
}

TEST_F(PaintTest, SoftWindowsDrawAtTheirPlaceRealOnesOnTheirOwnSurface) {
  QCanvas *shellCanvas = shell_->GetCanvas();
  EXPECT_EQ(shellCanvas->GetDrawable(), shell_.get());
  EXPECT_EQ(shellCanvas->GetGLContext(), context_);
  EXPECT_EQ(shellCanvas->GetDrawBuffer(), 1);

  Recorder *child = Add("child", nullptr, 10, 20, 8, 8);
  Recorder *grandchild = Add("grandchild", child, 5, 5, 2, 2);
  // This window is left without Create(), to show that a canvas can be used before that.
  auto *unmade = new Recorder("unmade", child, 1, 1, 2, 2);
  owned_.emplace_back(unmade);
  for (QWindow *w : {(QWindow *)child, (QWindow *)grandchild, (QWindow *)unmade}) {
    ASSERT_NE(w->GetCanvas(), nullptr) << w->GetName();
    EXPECT_EQ(w->GetCanvas()->GetDrawable(), shell_.get()) << w->GetName();
    EXPECT_EQ(w->GetCanvas()->GetGLContext(), context_) << w->GetName();
  }
  // The expected corners are sums over the parents: 10 + 5 and 20 + 5 for grandchild, 10 + 1 and
  // 20 + 1 for unmade.
  struct Case {
    QWindow *w;
    int x, y; // where its corner lands in the shell
  } cases[] = {{child, 10, 20}, {grandchild, 15, 25}, {unmade, 11, 21}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.w->GetName());
    glClear(GL_COLOR_BUFFER_BIT);
    c.w->GetCanvas()->SetColor(&RED);
    c.w->GetCanvas()->Rectfill(0, 0, 1, 1);
    EXPECT_EQ(At(c.x, c.y), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(At(c.x - 1, c.y), DARK);
    EXPECT_EQ(At(c.x, c.y - 1), DARK);
  }
  // Moving takes the canvas along, before and after creation.
  child->Move(30, 40, false);
  // The parent has moved to (30, 40), so unmade ends up at (33, 43): its canvas follows both
  // moves.
  unmade->Move(3, 3, false);
  for (const Case &c : {Case{child, 30, 40}, Case{unmade, 33, 43}}) {
    SCOPED_TRACE(c.w->GetName());
    glClear(GL_COLOR_BUFFER_BIT);
    // No colour is set here; each canvas still has the red from the first loop.
    c.w->GetCanvas()->Rectfill(0, 0, 1, 1);
    EXPECT_EQ(At(c.x, c.y), (Pixel{255, 0, 0, 255}));
  }

  auto *real = new Recorder("real", shell_.get(), 50, 60, 40, 30);
  owned_.emplace_back(real);
  // Must come before Create(), which decides whether the window gets a surface of its own.
  real->MakeRealX();
  QCanvas *before = real->GetCanvas();
  EXPECT_EQ(before->GetDrawable(), shell_.get()) << "a copy of the parent's until created";
  ASSERT_TRUE(real->Create());
  QCanvas *own = real->GetCanvas();
  EXPECT_EQ(own->GetDrawable(), real);
  ASSERT_NE(own->GetGLContext(), nullptr);
  EXPECT_NE(own->GetGLContext(), context_);
  EXPECT_EQ(own->GetDrawBuffer(), 1);
  // Its own surface starts at its corner; moving it moves the region only.
  own->Select();
  // GL state belongs to a context, so the clear colour set in SetUp() does not apply to this one.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  own->SetColor(&GREEN);
  own->Rectfill(0, 0, 1, 1);
  // Back to the shell's context for At(). The fill at the window's own (0, 0) has to show up at
  // (50, 60) there.
  context_->Select();
  EXPECT_EQ(At(50, 60), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(At(49, 60), DARK);
}

TEST_F(PaintTest, BackgroundIsTheFaceColourUnlessKept) {
  Recorder *plain = Add("plain", nullptr, 10, 10, 6, 4);
  auto *kept = new Painter(shell_.get(), 30, 10, 6, 4, RED, true);
  owned_.emplace_back(kept);
  ASSERT_TRUE(kept->Create());
  plain->PaintBackground();
  kept->PaintBackground();
  for (int y = 9; y <= 14; y++)
    for (int x = 9; x <= 16; x++) {
      // The loops reach one pixel beyond the window on each side, so a fill that is too large
      // fails as well as one that is too small.
      bool inside = x >= 10 && x < 16 && y >= 10 && y < 14;
      ASSERT_EQ(At(x, y), inside ? FACE : DARK) << x << "," << y;
    }
  EXPECT_EQ(At(32, 12), DARK) << "a window without background clear keeps what is under it";

  // An X-style canvas draws nothing through GL.
  plain->GetCanvas()->UseX();
  glClear(GL_COLOR_BUFFER_BIT);
  plain->PaintBackground();
  EXPECT_EQ(At(12, 12), DARK);
}

TEST_F(PaintTest, BackgroundPictureIsTiledFromTheWindowCorner) {
  vtest::TempDir dir;
  // Six different colours in a 3 x 2 picture: a swapped axis, a flip or a shifted tile changes
  // some pixel.
  QBitMap picture(32, 3, 2);
  const QColor colours[6] = {RED, GREEN, BLUE, WHITE, QColor(255, 255, 0), QColor(0, 255, 255)};
  for (int i = 0; i < 6; i++) picture.SetColorAt(i % 3, i / 3, colours[i]);
  ASSERT_TRUE(picture.Write(dir.file("tile.tga").c_str(), QBitMap::FORMAT_TGA));
  ASSERT_TRUE(wm_->SetBackgroundImage(dir.file("tile.tga").c_str()));
  auto expected = [&](int x, int y) {
    // The picture repeats every 3 columns and 2 rows: (4, 1) gives index 1 * 3 + 1 = 4, the yellow
    // texel.
    QColor c = colours[(y % 2) * 3 + x % 3];
    uint32_t v = c.GetRGBA();
    return Pixel{int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), 255};
  };

  Recorder *w = Add("w", nullptr, 40, 30, 8, 5);
  w->PaintBackground();
  // 8 x 5 is not a multiple of 3 x 2, so the tiles at the right and bottom edges must be cut off.
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 8; x++) ASSERT_EQ(At(40 + x, 30 + y), expected(x, y)) << x << "," << y;
  EXPECT_EQ(At(48, 30), DARK);
  EXPECT_EQ(At(40, 35), DARK);

  // Part of the window: the tiles keep their place; nothing outside the area.
  glClear(GL_COLOR_BUFFER_BIT);
  // The area is in window coordinates. Its corner (2, 1) must show index 5; tiling that started
  // afresh at the area would show index 0 there.
  QRect area(2, 1, 4, 3);
  wm_->PaintBackground(w, &area);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 8; x++) {
      bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
      ASSERT_EQ(At(40 + x, 30 + y), inside ? expected(x, y) : DARK) << x << "," << y;
    }

  // A window that refuses the picture gets the face colour.
  w->SetBackgroundPicture(false);
  w->PaintBackground();
  EXPECT_EQ(At(41, 31), FACE);
  // Without a window there is nothing to paint; the test only needs the call to return.
  wm_->PaintBackground(nullptr, nullptr);
}

TEST_F(PaintTest, RepaintAllClearsTheShellAndDrawsTheTopmostLast) {
  auto make = [&](int x, int y, QColor c) {
    auto *p = new Painter(shell_.get(), x, y, 20, 20, c);
    owned_.emplace_back(p);
    EXPECT_TRUE(p->Create());
    return p;
  };
  make(10, 10, RED);
  make(20, 20, GREEN); // newer: on top where they overlap
  Painter *hidden = make(100, 100, BLUE);
  hidden->Hide();
  wm_->RepaintAll();
  EXPECT_EQ(At(12, 12), (Pixel{255, 0, 0, 255}));
  // (25, 25) lies in both squares, 10 to 29 and 20 to 39, so the later green one must be painted
  // last.
  EXPECT_EQ(At(25, 25), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(At(35, 35), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(At(105, 105), FACE) << "hidden windows are not painted";
  EXPECT_EQ(At(200, 5), FACE);
}

TEST_F(PaintTest, DialogPaintsFaceOrTextureInARaisedFrame) {
  QRect r(20, 20, 40, 30);
  QDialog dialog(shell_.get(), &r, "d", 0);
  dialog.Paint(nullptr);
  // The frame's left side goes inward in steps of one pixel: 70 at x = 20, 164 at 21, 252 at 22.
  // The face fills the middle, and x = 60 is already outside.
  EXPECT_EQ(At(20, 20), (Pixel{70, 70, 70, 255}));
  EXPECT_EQ(At(59, 49), (Pixel{70, 70, 70, 255}));
  EXPECT_EQ(At(21, 25), (Pixel{164, 164, 164, 255}));
  EXPECT_EQ(At(22, 25), (Pixel{252, 252, 252, 255}));
  EXPECT_EQ(At(40, 35), FACE);
  EXPECT_EQ(At(60, 35), DARK);

  glClear(GL_COLOR_BUFFER_BIT);
  DTexture *t = Texture(2, 1, {GREEN, BLUE});
  QRect cells(0, 0, 1, 1);
  dialog.SetTextureGrid(t, &cells);
  // With cells of one texel, cell 1 is the blue half. It replaces the face colour while the frame
  // stays.
  dialog.SetTextureCell(1);
  dialog.Paint(nullptr);
  EXPECT_EQ(At(40, 35), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(At(20, 20), (Pixel{70, 70, 70, 255}));
}

TEST_F(PaintTest, ButtonClearsItsBackgroundAndFillsItsInside) {
  QRect r(10, 10, 40, 20);
  QButton button(shell_.get(), &r, "");
  button.SetShadow();
  button.Paint(nullptr);
  // Above the drop shadow's right band only the background is drawn.
  EXPECT_EQ(At(10 + 37, 12), FACE);
  EXPECT_EQ(At(10 + 20, 10 + 9), FACE);
  glClear(GL_COLOR_BUFFER_BIT);
  button.SetFilled();
  button.Paint(nullptr);
  // Black here does mean drawing: the unfilled button above showed the face colour at this same
  // point.
  EXPECT_EQ(At(10 + 20, 10 + 9), DARK) << "the inside is filled with the fill colour";
}

TEST_F(PaintTest, TexturesDrawThroughTheCanvas) {
  Recorder *child = Add("child", nullptr, 40, 30, 16, 8);
  DTexture *t = Texture(1, 1, {RED});
  // Leaves the canvas in 3D mode on purpose: PaintTexture() has to switch it to 2D itself, or the
  // rectangle would not land on the window's pixels.
  child->GetCanvas()->Set3D();
  child->PaintTexture(t, nullptr, nullptr);
  EXPECT_TRUE(child->GetCanvas()->Is2D());
  EXPECT_EQ(child->GetCanvas()->GetBlending(), 1);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(At(47, 33), (Pixel{255, 0, 0, 255}));
}

} // namespace
