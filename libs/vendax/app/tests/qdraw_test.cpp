// The shell and the BC window on the test display: the letterbox of field
// mode 1, and QBUGS making the BC soft.
#include "platform/gl/pgl.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qxwindow.h"
#include "vendax/image/qbitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class BCTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    wm_ = std::make_unique<QWindowManager>();
    QAppSetWindowManager(wm_.get());
    shell_ = std::make_unique<QShell>(nullptr, 0, 0, 860, 660);
    ASSERT_TRUE(shell_->Create());
    QAppSetShell(shell_.get());
  }
  void TearDown() override {
    bc_.reset();
    QAppSetShell(nullptr);
    shell_.reset();
    QAppSetWindowManager(nullptr);
    wm_.reset();
    unsetenv("QBUGS");
  }
  // A PAL-sized BC cleared to black; its canvas, null when it can't be made.
  QCanvas *ClearedBC() {
    bc_ = std::make_unique<QBC>(shell_.get(), 1, 45, 45, 0, 0);
    if (!bc_->Create()) return nullptr;
    QCanvas *cv = bc_->GetCanvas();
    cv->Select();
    glClearColor(0, 0, 0, 1);
    cv->Clear();
    return cv;
  }
  // Rows of the BC (from its top) whose first pixel is lit, as a bit per row.
  std::vector<bool> LitRows() {
    QCanvas *cv = bc_->GetCanvas();
    QBitMap bm(32, 1, bc_->GetHeight());
    cv->ReadPixels(&bm, 5, 0);
    std::vector<bool> rows;
    QColor c;
    for (int y = 0; y < bc_->GetHeight(); y++) {
      bm.GetColorAt(0, y, &c);
      rows.push_back((c.GetRGBA() & 0xFFFFFF00u) != 0);
    }
    return rows;
  }
  std::unique_ptr<QWindowManager> wm_;
  std::unique_ptr<QShell> shell_;
  std::unique_ptr<QBC> bc_;
};

TEST_F(BCTest, ShellShowsTheManagersBackgroundInARaisedFrame) {
  vtest::TempDir dir;
  // Left half red, right half blue; large tiles keep the blits few.
  QBitMap picture(32, 128, 256);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 128; x++)
      picture.SetColorAt(x, y, x < 64 ? QColor(255, 0, 0) : QColor(0, 0, 255));
  ASSERT_TRUE(picture.Write(dir.file("bg.tga").c_str(), QBitMap::FORMAT_TGA));
  ASSERT_TRUE(wm_->SetBackgroundImage(dir.file("bg.tga").c_str()));
  QCanvas *cv = shell_->GetCanvas();
  cv->Select();
  glClearColor(0, 0, 0, 1);
  cv->Clear();
  auto at = [&](int x, int y) {
    QBitMap bm(32, 1, 1);
    cv->ReadPixels(&bm, x, y);
    QColor c;
    bm.GetColorAt(0, 0, &c);
    return c.GetRGBA() | 0xFF;
  };
  shell_->Paint(nullptr);
  EXPECT_EQ(at(0, 0), 0x464646FFu);
  EXPECT_EQ(at(10, 10), 0xFF0000FFu);
  EXPECT_EQ(at(70, 10), 0x0000FFFFu);
  EXPECT_EQ(at(140, 600), 0xFF0000FFu);

  cv->Clear();
  shell_->Expose(100, 100, 10, 10);
  EXPECT_EQ(at(859, 300), 0x464646FFu) << "the frame is drawn whole";
  EXPECT_EQ(at(104, 105), 0x0000FFFFu);
  EXPECT_EQ(at(99, 105), 0x000000FFu) << "only the exposed area is cleared";
}

TEST_F(BCTest, TypeOneIsPalSizedAndHasItsOwnSurface) {
  bc_ = std::make_unique<QBC>(shell_.get(), 1, 45, 45, 0, 0);
  ASSERT_TRUE(bc_->Create());
  EXPECT_EQ(bc_->GetWidth(), 768);
  EXPECT_EQ(bc_->GetHeight(), 576);
  EXPECT_NE(bc_->GetOwnQXWindow(), nullptr);
  EXPECT_EQ(QBC::GetFieldMode(), 1);
  EXPECT_STREQ(bc_->ClassName(), "QBC");
}

TEST_F(BCTest, FieldModeOneLeavesTheLetterboxBarsCleared) {
  QCanvas *cv = ClearedBC();
  ASSERT_NE(cv, nullptr);
  cv->SetColor(PX_WHITE);
  cv->Rectfill(0, 0, 768, 576);
  bc_->FieldsBeforeSwap();
  auto rows = LitRows();
  for (int y = 0; y < 576; y++) {
    bool bar = y < 72 || y >= 504;
    ASSERT_EQ(rows[y], !bar) << "row " << y;
  }
}

TEST_F(BCTest, FieldModeOneSqueezesThreeLinesOfFour) {
  bc_ = std::make_unique<QBC>(shell_.get(), 1, 45, 45, 0, 0);
  ASSERT_TRUE(bc_->Create());
  QBC::SetLetterbox(false);
  QCanvas *cv = bc_->GetCanvas();
  cv->Select();
  glClearColor(0, 0, 0, 1);
  cv->Clear();
  cv->SetColor(PX_WHITE);
  for (int y = 0; y < 576; y += 8) cv->Rectfill(0, y, 768, 4); // 4 lit, 4 dark
  bc_->FieldsBeforeSwap();
  auto rows = LitRows();
  // Block i (rows 4i..4i+3) lands on rows 3i..3i+2; lit blocks are the even ones.
  for (int i = 1; i < 100; i++)
    for (int k = 0; k < 3; k++) ASSERT_EQ(rows[3 * i + k], i % 2 == 0) << i << "," << k;
  QBC::SetLetterbox(true);
}

// Every row of the picture in its own colour: red and green count the row,
// blue is full so that no painted row reads as cleared.
void PaintRowCodes(QCanvas *cv, int width, int height) {
  cv->Blend(false);
  for (int y = 0; y < height; y++) {
    cv->SetColor(y & 0xFF, y >> 8, 255, 255);
    cv->Rectfill(0, y, width, 1);
  }
}

// The row code read back from each row of the BC (-1 for a cleared row).
std::vector<int> RowCodes(QBC *bc) {
  QBitMap bm(32, 1, bc->GetHeight());
  bc->GetCanvas()->ReadPixels(&bm, 7, 0);
  std::vector<int> codes;
  QColor c;
  for (int y = 0; y < bc->GetHeight(); y++) {
    bm.GetColorAt(0, y, &c);
    uint32_t v = c.GetRGBA();
    codes.push_back((v >> 8 & 0xFF) == 255 ? int(v >> 24) + 256 * int(v >> 16 & 0xFF) : -1);
  }
  return codes;
}

class FieldTest : public BCTest {
protected:
  void TearDown() override {
    QBC::SetFieldMode(1);
    BCTest::TearDown();
  }
  // A PAL-sized BC in the field mode, its rows painted with their codes;
  // the codes as read back (empty when it could not be made).
  std::vector<int> StartFields(int mode) {
    QCanvas *cv = ClearedBC();
    if (!cv) return {};
    QBC::SetFieldMode(mode);
    PaintRowCodes(cv, 768, 576);
    return RowCodes(bc_.get());
  }
};

TEST_F(FieldTest, ModeZeroSpreadsTheLetterboxOverThePicture) {
  auto first = StartFields(0);
  ASSERT_FALSE(first.empty());
  QCanvas *cv = bc_->GetCanvas();
  bc_->FieldsBeforeSwap();
  auto rows = RowCodes(bc_.get());
  // Three lines of every four come from the letterbox rows 72..503; the
  // fourth stays cleared.
  for (int i = 0; 4 * i < 576; i++) {
    for (int k = 0; k < 3; k++) ASSERT_EQ(rows[4 * i + k], first[72 + 3 * i + k]) << i << "," << k;
    ASSERT_EQ(rows[4 * i + 3], -1) << i;
  }
  // After the swap the previous frame's capture is drawn whole: none yet.
  glClear(GL_COLOR_BUFFER_BIT);
  bc_->FieldsAfterSwap();
  EXPECT_EQ(RowCodes(bc_.get())[100], -1);
  // The second frame shows the first one's capture.
  cv->SetColor(PX_WHITE);
  cv->Rectfill(0, 0, 768, 576);
  bc_->FieldsBeforeSwap();
  glClear(GL_COLOR_BUFFER_BIT);
  bc_->FieldsAfterSwap();
  EXPECT_EQ(RowCodes(bc_.get()), first);
}

TEST_F(FieldTest, ModeTwoZoomsBeforeAndSpreadsAfter) {
  auto first = StartFields(2);
  ASSERT_FALSE(first.empty());
  QCanvas *cv = bc_->GetCanvas();
  bc_->FieldsBeforeSwap();
  auto rows = RowCodes(bc_.get());
  // The picture squeezed to three quarters into the bottom 432 rows, the
  // rows above untouched.
  for (int y = 0; y < 144; y++) ASSERT_EQ(rows[y], first[y]) << y;
  for (int j = 0; j < 432; j++) {     // OpenGL rows from the bottom
    int source = (2 * j + 1) * 2 / 3; // row whose zoomed span holds the centre
    ASSERT_NEAR(rows[575 - j], first[575 - source], 1) << j;
  }

  PaintRowCodes(cv, 768, 576);
  bc_->FieldsAfterSwap();
  rows = RowCodes(bc_.get());
  for (int i = 0; 144 + 3 * i < 576; i++) {
    for (int k = 0; k < 3; k++) ASSERT_EQ(rows[4 * i + k], first[144 + 3 * i + k]) << i << "," << k;
    ASSERT_EQ(rows[4 * i + 3], first[4 * i + 3]) << i;
  }
}

TEST_F(BCTest, AlphaViewShowsTheAlphaChannelAsGrey) {
  QCanvas *cv = ClearedBC();
  ASSERT_NE(cv, nullptr);
  cv->Blend(false);
  cv->SetColor(200, 10, 30, 77);
  cv->Rectfill(10, 10, 4, 4);
  QBitMap before(32, 1, 1), after(32, 1, 1);
  cv->ReadPixels(&before, 11, 11);
  bc_->DrawAlphaView();
  cv->ReadPixels(&after, 11, 11);
  QColor b, a;
  before.GetColorAt(0, 0, &b);
  after.GetColorAt(0, 0, &a);
  uint32_t alpha = b.GetRGBA() & 0xFF; // 77, or 255 on a surface without alpha
  uint32_t grey = alpha << 24 | alpha << 16 | alpha << 8;
  EXPECT_EQ(a.GetRGBA() & 0xFFFFFF00u, grey);
  EXPECT_NE(b.GetRGBA() & 0xFFFFFF00u, grey);
}

// Counts what the BC asks of it.
struct CountingDevice : QBCDevice {
  explicit CountingDevice(std::vector<std::string> *log) : log(log) {}
  ~CountingDevice() override { log->push_back("deleted"); }
  void Present() override {
    GLfloat c[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
    log->push_back(c[0] + c[1] + c[2] + c[3] == 0 ? "present black" : "present");
  }
  void Call(int a, int b) override {
    log->push_back("call " + std::to_string(a) + "," + std::to_string(b));
  }
  std::vector<std::string> *log;
};

TEST_F(BCTest, OutputDeviceFollowsPresentsAndEndsCleared) {
  std::vector<std::string> log;
  bc_ = std::make_unique<QBC>(shell_.get(), 2, 45, 45, 0, 0);
  ASSERT_TRUE(bc_->Create());
  bc_->CallDevice(1, 2); // no device: nothing
  bc_->SetDevice(new CountingDevice(&log));
  bc_->GetCanvas()->Select();
  glClearColor(0, 0, 0, 1);
  bc_->Swap();
  bc_->CallDevice(3, 4);
  EXPECT_EQ(log, (std::vector<std::string>{"present", "call 3,4"}));
  log.clear();
  bc_.reset();
  // Twenty presents cleared to black, then the device goes.
  ASSERT_EQ(log.size(), 21u);
  for (int i = 0; i < 20; i++) EXPECT_EQ(log[i], "present black");
  EXPECT_EQ(log[20], "deleted");
}

TEST_F(BCTest, GuidesStayInsideTheSafeArea) {
  QCanvas *cv = ClearedBC();
  ASSERT_NE(cv, nullptr);
  bc_->DrawGuides();
  QBitMap row(32, 768, 1);
  cv->ReadPixels(&row, 0, 32);
  QColor c;
  int lit = 0;
  for (int x = 0; x < 768; x++) {
    row.GetColorAt(x, 0, &c);
    if ((c.GetRGBA() & 0xFFFFFF00u) == 0) continue;
    lit++;
    EXPECT_TRUE((x >= 48 && x <= 768 - 49) || x == 384) << x;
  }
  EXPECT_GT(lit, 300); // stippled 0x3333: half of the pixels
  EXPECT_LT(lit, 500);
}

TEST_F(BCTest, OneGLMakesItSoft) {
  vtest::MessageCapture msgs;
  setenv("QBUGS", "XX ONEGL", 1);
  bc_ = std::make_unique<QBC>(shell_.get(), 1, 45, 45, 0, 0);
  EXPECT_TRUE(msgs.contains("QBC: Soft window for Banshee!"));
  ASSERT_TRUE(bc_->Create());
  EXPECT_EQ(bc_->GetOwnQXWindow(), nullptr);
  EXPECT_EQ(bc_->GetQXWindow(), shell_->GetOwnQXWindow());
  // It draws into the shell at its place.
  QCanvas *cv = bc_->GetCanvas();
  ASSERT_NE(cv, nullptr);
  cv->Select();
  glClearColor(0, 0, 0, 1);
  shell_->GetCanvas()->Clear();
  cv->SetColor(PX_RED);
  cv->Rectfill(0, 0, 2, 2);
  QBitMap bm(32, 3, 3);
  shell_->GetCanvas()->ReadPixels(&bm, 44, 44);
  QColor c;
  bm.GetColorAt(1, 1, &c);
  EXPECT_EQ(c.GetRGBA(), 0xFF0000FFu);
  bm.GetColorAt(0, 0, &c);
  EXPECT_NE(c.GetRGBA(), 0xFF0000FFu);
}

TEST_F(BCTest, SwitchToAlphaIsRefused) {
  bc_ = std::make_unique<QBC>(shell_.get(), 5, 10, 10, 100, 80);
  EXPECT_EQ(bc_->GetWidth(), 100);
  vtest::MessageCapture msgs;
  EXPECT_FALSE(bc_->SwitchToAlpha());
  EXPECT_TRUE(msgs.contains("QBC:SwitchToAlpha() only supported on SGI"));
}

} // namespace

#include "vendax/app/qdisplay.h"
#include "vendax/app/qfontlist.h"

TEST(SmallPieces, DisplayCursorAndFontList) {
  QDisplay d(0);
  EXPECT_EQ(d.Open(), 1234);
  QCursor c(1, 2);
  EXPECT_EQ(c.GetWidth(), 32);
  vtest::MessageCapture msgs;
  QFontList l;
  EXPECT_TRUE(msgs.contains("QFontList ctor nyi on Win32/MacCarbon"));
  EXPECT_EQ(l.GetItem(0), nullptr);
  EXPECT_EQ(l.GetItem2(-1), nullptr);
}
