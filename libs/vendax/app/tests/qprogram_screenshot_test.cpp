// A small windowed program with a dialog, its title bar, a button, radio
// buttons, a progress bar, a scroll bar, tabs and the state manager's tape
// buttons, photographed
// under the test display. The picture of the display is kept in the build
// folder's "artifacts"; the program's own screenshot key is pressed too, but
// Xvfb's GL has no front buffer to read back, so its file only has the shape.
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qdialog.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qprogress.h"
#include "vendax/app/qradio.h"
#include "vendax/app/qscrollbar.h"
#include "vendax/app/qtabcontrol.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/qstring.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qimage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void Frame() {
  app->GetShell()->Paint(nullptr);
  app->GetWindowManager()->PaintAll();
  app->GetShell()->Swap();
}

bool Near(const uint8_t *p, int r, int g, int b, int tolerance) {
  return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
         std::abs(p[2] - b) <= tolerance;
}

TEST(SmallProgram, TakesAScreenshotOfItsWidgets) {
  if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
  const std::string artifact = std::string(VELKOR_BINARY_DIR) + "/artifacts/app_small_program.png";
  std::filesystem::create_directories(std::filesystem::path(artifact).parent_path());
  std::filesystem::remove(artifact);
  vtest::TempDir dir(true);

  const int W = 640, H = 700;
  auto *a = new QApp("smallprogram", "A small program");
  a->NoBC();
  a->NoStateManager(false);
  QRect r{0, 0, W, H};
  a->SetWindowRect(&r);
  ASSERT_TRUE(a->Create());
  {
    QRect dr{20, 20, 320, 230};
    QDialog dialog(a->GetShell(), &dr, "Small program", QDialog::DRAGGABLE);
    QRect br{20, 40, 90, 30};
    QButton ok(&dialog, &br, "OK");
    QRect rr{20, 90, 100, 16};
    QRadio fast(&dialog, &rr, "Fast", 1);
    rr.y = 110;
    QRadio slow(&dialog, &rr, "Slow", 1);
    fast.SetState(true);
    QRect pr{20, 150, 280, 24};
    QProgress progress(&dialog, &pr, "Loading");
    progress.SetProgress(3, 4, false);
    QRect sr{20, 190, 280, 16};
    QScrollBar scroll(&dialog, &sr, QScrollBar::HORIZONTAL);
    QRect tr{380, 40, 220, 160};
    QTabControl tabs(a->GetShell(), &tr);
    tabs.AddTab(qstring("First"), 1);
    tabs.AddTab(qstring("Second"), 2);
    tabs.SetCurrentTab(0);

    a->SetIdleProc(Frame);
    for (int i = 0; i < 3; i++) a->Step();
    while (QEventPending()) a->Step();
    for (int i = 0; i < 2; i++) a->Step();
    // Ctrl+Alt+F11 photographs the main window.
    const int keys[3] = {17, 18, 122};
    for (int k : keys) {
      QEvent e;
      e.type = QEVENT_KEY_PRESS, e.key = k, e.target = a->GetShell();
      QEventPush(&e);
    }
    while (QEventPending()) a->Step();
    a->SetModifiers(0);
    // The display's picture: kept as PNG, checked as raw RGB rows from the top.
    std::string crop =
        " -window root -crop " + std::to_string(W) + "x" + std::to_string(H) + "+0+0 +repage ";
    std::string out;
    ASSERT_EQ(vtest::RunCommand("import" + crop + "'" + artifact + "' 2>&1", &out), 0) << out;
    ASSERT_EQ(vtest::RunCommand("import" + crop + "-depth 8 rgb:shot.rgb 2>&1", &out), 0) << out;
  }
  delete a;
  QImage own("t/ui00001.tga");
  ASSERT_TRUE(own.IsOK());
  EXPECT_EQ(own.GetWidth(), W);
  EXPECT_EQ(own.GetHeight(), H);

  const std::string shot = vtest::ReadFileBytes("shot.rgb");
  ASSERT_EQ(shot.size(), size_t(W * H * 3));
  auto at = [&](int x, int y) {
    return reinterpret_cast<const uint8_t *>(shot.data()) + (y * W + x) * 3;
  };
  // The title bar's dark top, the bar of three quarters and its trough, the
  // radios' dots, the shell's face.
  EXPECT_TRUE(Near(at(20 + 200, 20 + 3), 10, 36, 106, 30));
  EXPECT_TRUE(Near(at(40 + 10, 170 + 12), 255, 255, 255, 3));
  EXPECT_TRUE(Near(at(40 + 250, 170 + 12), 140, 140, 140, 3));
  EXPECT_TRUE(Near(at(40 + 6, 110 + 8), 0, 0, 0, 3));
  EXPECT_TRUE(Near(at(40 + 6, 130 + 8), 255, 255, 255, 3));
  EXPECT_TRUE(Near(at(600, 400), 212, 208, 200, 3));
  // The scroll bar's left arrow, knob and track; the tab control's frame and
  // its first tab's outline.
  EXPECT_TRUE(Near(at(47, 218), 0, 0, 0, 3));
  EXPECT_TRUE(Near(at(100, 218), 212, 208, 200, 3));
  EXPECT_TRUE(Near(at(240, 218), 128, 128, 128, 3));
  EXPECT_TRUE(Near(at(380, 120), 192, 192, 192, 3));
  EXPECT_TRUE(Near(at(599, 120), 192, 192, 192, 3));
  EXPECT_TRUE(Near(at(380, 50), 70, 70, 70, 3));
}

} // namespace
