// The console box on a real window: its size from the line count, the
// translucent box, its text and the cursor read back from the frame.
#include "engine/scripting/tests/scriptingtest.h"

#include "engine/core/vkscreen.h"
#include "kzm/gl/dtexfont.h"
#include "platform/gl/pgl.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"

namespace {

constexpr int W = 800, H = 600; // one window pixel a virtual unit

class PaintTest : public stest::ScriptingTest {
protected:
  void SetUp() override {
    ScriptingTest::SetUp();
    // A skip in SetUp still runs TearDown, so TearDown has to cope with an app_ that was never
    // made. Resetting an empty unique_ptr does nothing.
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    vkResetScreenScale();
    app_ = std::make_unique<QApp>("consoletest", nullptr);
    app_->NoBC();
    QRect r{0, 0, W, H};
    app_->SetWindowRect(&r);
    ASSERT_TRUE(app_->Create());
    fontFile_ = dir_.file("font");
    ASSERT_TRUE(font_.Create("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 24, 256, 256, 32,
                             127, fontFile_.c_str(), 1, 1));
    ASSERT_TRUE(font_.Load(fontFile_.c_str()));
    font_.SetScale(0.7f, 0.7f); // as the manager scales its default font
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the consoles go while the window they paint on
    // still exists, then the app, then the scripting fixture.
    DeleteConsoles();
    app_.reset();
    vkResetScreenScale();
    ScriptingTest::TearDown();
  }
  void Clear() {
    // The canvas is selected first so that the clear acts on it. Mid grey lies between the dark
    // box and the white text, so both stand out from it.
    app_->GetShell()->GetCanvas()->Select();
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The red of one pixel, y counted from the top.
  static int Red(int x, int y) {
    uint8_t p[4];
    // OpenGL counts rows from the bottom, so the top row, y = 0, is read as row 599.
    glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return p[0];
  }
  static int White(int x, int y, int w, int h) { // from the top
    std::vector<uint8_t> p(size_t(w) * h * 4);
    // The rectangle is named by its lower edge: for the whole window that is 600 - 0 - 600 = 0.
    // Four bytes a pixel keep the rows free of padding.
    glReadPixels(x, H - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    int n = 0;
    // A pixel counts only with all three channels above 200, which leaves out the background (128)
    // and the box over it (about 73).
    for (size_t i = 0; i < p.size(); i += 4) n += p[i] > 200 && p[i + 1] > 200 && p[i + 2] > 200;
    return n;
  }

  vtest::TempDir dir_;
  std::string fontFile_;
  DTexFont font_;
  std::unique_ptr<QApp> app_;
};

TEST_F(PaintTest, TheBoxFollowsTheLineCountNotItsOwnHeight) {
  RConsole *ten = MakeConsole(RConsole::PAINTED, 10);
  // Twelve units a line and eight more: 10 lines give 128, and the 30 lines below give 368.
  EXPECT_EQ(ten->GetHeight(), int(vkScaleY(128)));
  EXPECT_EQ(ten->GetWidth(), int(vkScaleWidth(480)));
  RConsole a(QRect(0, 600, 480, 10), 50, 0, "", 0, 0, "", RConsole::PAINTED);
  // The same request in a rectangle 500 high instead of 10. Both ask for 50 lines, get 30, and
  // must come out equally tall.
  RConsole b(QRect(0, 600, 480, 500), 50, 0, "", 0, 0, "", RConsole::PAINTED);
  EXPECT_EQ(a.GetLineCount(), 30);
  EXPECT_EQ(a.GetHeight(), int(vkScaleY(368)));
  EXPECT_EQ(b.GetHeight(), a.GetHeight());
}

TEST_F(PaintTest, TheBoxIsTranslucentGreyWithItsLinesAndCursor) {
  RConsole *console = MakeConsole(RConsole::PAINTED | RConsole::ENABLED);
  console->SetFont(&font_);
  int boxBottom = console->GetHeight(); // the top edge is the window's top
  Clear();
  console->Paint();
  // (50, 50, 50) at 180/255 over the grey of 128.
  EXPECT_NEAR(Red(150, boxBottom / 2), 73, 3);
  EXPECT_NEAR(Red(console->GetWidth() + 20, boxBottom / 2), 128, 1);
  EXPECT_NEAR(Red(150, boxBottom + 20), 128, 1);
  // The count for the empty box is the base line, so the text is measured by what it adds.
  int empty = White(0, 0, W, H);

  console->Printf("WWWW WWWW");
  Clear();
  console->Paint();
  int withText = White(0, 0, W, H);
  EXPECT_GT(withText, empty + 100);

  console->StartInput(0);
  Clear();
  console->Paint();
  // The printed text stays on display above the input line, so the prompt and the cursor can only
  // add white to it.
  EXPECT_GT(White(0, 0, W, H), withText);
}

TEST_F(PaintTest, NothingIsPaintedWhileHiddenOrWithoutAFont) {
  RConsole *console = MakeConsole(RConsole::PAINTED | RConsole::ENABLED);
  vtest::MessageCapture messages;
  Clear();
  console->Paint();
  // Without a font Paint gives a message and leaves the whole box out, not just the text.
  EXPECT_TRUE(messages.contains("RConsole:Paint(); no font defined"));
  EXPECT_NEAR(Red(150, 10), 128, 1);

  console->SetFont(&font_);
  console->Hide();
  // Sliding out of sight takes 322 ms, so one update after 1000 ms finishes it.
  Advance(1000); // gone past the top
  console->UpdateSlide();
  Clear();
  console->Paint();
  EXPECT_NEAR(Red(150, 10), 128, 1);
  RConsole *off = MakeConsole(RConsole::PAINTED);
  off->SetFont(&font_);
  // No Clear before this one: the hidden console left the frame grey, so any paint here would
  // still show. This console lacks ENABLED and so paints nothing.
  off->Paint();
  EXPECT_NEAR(Red(150, 10), 128, 1);
}

} // namespace
