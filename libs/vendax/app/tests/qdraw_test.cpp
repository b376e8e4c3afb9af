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
  bc_ = std::make_unique<QBC>(shell_.get(), 1, 45, 45, 0, 0);
  ASSERT_TRUE(bc_->Create());
  QCanvas *cv = bc_->GetCanvas();
  cv->Select();
  glClearColor(0, 0, 0, 1);
  cv->Clear();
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

TEST_F(BCTest, GuidesStayInsideTheSafeArea) {
  bc_ = std::make_unique<QBC>(shell_.get(), 1, 45, 45, 0, 0);
  ASSERT_TRUE(bc_->Create());
  QCanvas *cv = bc_->GetCanvas();
  cv->Select();
  glClearColor(0, 0, 0, 1);
  cv->Clear();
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
