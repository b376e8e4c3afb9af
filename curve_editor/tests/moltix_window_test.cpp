// The program's application object started in this process on a display of
// its own: it opens a curve named on its command line, shows it, takes a
// click through the X server and saves the new point.
#include "moltixapp.h"
#include "moltixdoc.h"
#include "moltixview.h"

#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "platform/wx/toolkitleaks.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <poll.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

extern "C" const char *__lsan_default_suppressions() { return VELKOR_TOOLKIT_LEAK_SUPPRESSIONS; }

namespace {

// An Xvfb server of this test alone, so that no other test's window can
// cover the one under test. The server takes the first free display number
// itself and writes it back (-displayfd): two test runs starting at once
// never pick the same one. Without Xvfb the display of the run is used.
struct PrivateDisplay {
  pid_t pid = -1;
  PrivateDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM); // gone with the test, even when it crashes
      close(fds[0]);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", (char *)nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    for (int i = 0; pid > 0 && i < 500 && number.find('\n') == std::string::npos;
         i++) { // up to 10 s
      pollfd p = {fds[0], POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[16];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break; // it ended without a display
      number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (pid <= 0) return;
    if (number.find('\n') == std::string::npos) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
      return;
    }
    setenv("DISPLAY", (":" + number.substr(0, number.find('\n'))).c_str(), 1);
  }
  ~PrivateDisplay() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

// Runs the main loop, calling step every 20 ms until it returns true or the
// time is up; then the main frame is closed, which ends the loop.
bool RunSteps(std::function<bool()> step, int timeoutMs = 60000) {
  struct Driver : wxEvtHandler {
    std::function<bool()> step;
    std::chrono::steady_clock::time_point deadline;
    wxTimer timer{this};
    bool finished = false;
    void OnTimer(wxTimerEvent &) {
      bool late = std::chrono::steady_clock::now() > deadline;
      if (!late && !step()) return;
      finished = !late;
      timer.Stop();
      wxGetApp().GetTopWindow()->Close(true);
    }
  } driver;
  driver.step = std::move(step);
  driver.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  driver.Bind(wxEVT_TIMER, &Driver::OnTimer, &driver);
  driver.timer.Start(20);
  wxTheApp->OnRun();
  return driver.finished;
}

// The window's area of the screen, read back from the X server by ImageMagick
// (the toolkit's own screen copy may show a window as it was painted first).
wxImage Shot(wxWindow *w, const std::string &png) {
  std::string cmd = "import -window root '" + png + "'";
  if (system(cmd.c_str()) != 0) return wxImage();
  wxImage screen;
  if (!screen.LoadFile(png, wxBITMAP_TYPE_PNG)) return wxImage();
  wxRect r = w->GetScreenRect().Intersect(wxRect(screen.GetSize()));
  wxImage img = screen.GetSubImage(r);
  img.SaveFile(png, wxBITMAP_TYPE_PNG);
  return img;
}

bool Is(const wxImage &img, int x, int y, int r, int g, int b) {
  return x >= 0 && y >= 0 && x < img.GetWidth() && y < img.GetHeight() && img.GetRed(x, y) == r &&
         img.GetGreen(x, y) == g && img.GetBlue(x, y) == b;
}

// The toolkit smooths lines: a red line is red at its heart, shades beside it.
bool Reddish(const wxImage &img, int x, int y) {
  return x >= 0 && y >= 0 && x < img.GetWidth() && y < img.GetHeight() && img.GetRed(x, y) > 200 &&
         img.GetGreen(x, y) < 140 && img.GetBlue(x, y) < 140;
}
int DarkAround(const wxImage &img, int cx, int cy, int r) {
  int n = 0;
  for (int y = cy - r; y <= cy + r; y++)
    for (int x = cx - r; x <= cx + r; x++)
      n += x >= 0 && y >= 0 && x < img.GetWidth() && y < img.GetHeight() &&
           img.GetRed(x, y) < 100 && img.GetGreen(x, y) < 100 && img.GetBlue(x, y) < 100;
  return n;
}

TEST(MoltixWindow, OpensShowsAddsAPointAndSaves) {
  const std::string artifact = std::string(VELKOR_BINARY_DIR) + "/artifacts/moltix_window.png";
  std::filesystem::create_directories(std::filesystem::path(artifact).parent_path());
  const std::string clickArtifact = std::string(VELKOR_BINARY_DIR) + "/artifacts/moltix_click.png";
  std::filesystem::remove(artifact);
  std::filesystem::remove(clickArtifact);

  vtest::TempDir dir(true); // moltix.ini, the log and the profile stay in here
  setenv("HOME", dir.path().c_str(), 1);
  setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  const std::string crv = dir.file("torque.crv");
  std::filesystem::copy_file(VELKOR_TEST_DIR "/data/torque.crv", crv);
  vtest::WriteFileBytes(dir.file("moltix.ini"), "dev\n{\n  log_last=0\n}\n");

  PrivateDisplay display;
  static char name[] = "moltix";
  std::string arg = crv;
  char *argv[] = {name, arg.data(), nullptr};
  int argc = 2;
  wxApp::SetInstance(new CMoltixApp);
  ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display";
  ASSERT_TRUE(wxTheApp->CallOnInit());
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);

  wxDocManager *docs = wxGetApp().GetDocManager();
  auto *doc = static_cast<CMoltixDoc *>(docs->GetCurrentDocument());
  ASSERT_NE(doc, nullptr);
  auto *view = static_cast<CMoltixView *>(doc->GetFirstView());
  MoltixCanvas *canvas = view->GetCanvas();
  ASSERT_EQ(doc->GetCurve()->GetCount(), 5);

  // Curve x 0..10000 and y -0.5..1.5: 9 rpm and 1/300 a pixel.
  wxImage before, after;
  int phase = 0, wait = 0;
  wxPoint click, o; // in the canvas; o: where the scrolled area starts
  int count = 0;
  QCurvePoint clicked{}, added{};
  bool modifiedAfterSave = true;
  bool done = RunSteps([&] {
    switch (phase) {
      case 0: // shown and painted
        if (!canvas->IsShownOnScreen() || wait++ < 25) return false;
        canvas->Update();
        before = Shot(canvas, artifact);
        o = canvas->CalcScrolledPosition(wxPoint(0, 0));
        // A point between the fourth (7000, 0.9) and fifth (9000, 0.3).
        click = canvas->CalcScrolledPosition(wxPoint(50 + 720, 650 - 300));
        {
          wxUIActionSimulator sim;
          sim.MouseMove(canvas->ClientToScreen(click));
          sim.MouseClick();
        }
        phase = 1;
        wait = 0;
        return false;
      case 1: // the click arrives
        if (doc->GetCurve()->GetCount() == 5 && wait++ < 250) return false;
        if (doc->GetCurve()->GetCount() == 6) clicked = *doc->GetCurve()->GetPoint(4);
        {
          wxUIActionSimulator sim; // the new point is selected: nudged right and up
          sim.Char(WXK_RIGHT);
          sim.Char(WXK_UP);
        }
        phase = 2;
        wait = 0;
        return false;
      case 2: // and is painted
        if (wait++ < 15) return false;
        canvas->Update();
        after = Shot(canvas, clickArtifact);
        count = doc->GetCurve()->GetCount();
        if (count == 6) added = *doc->GetCurve()->GetPoint(4);
        {
          wxCommandEvent save(wxEVT_MENU, wxID_SAVE);
          wxGetApp().GetTopWindow()->ProcessWindowEvent(save);
        }
        modifiedAfterSave = doc->IsModified();
        return true;
    }
    return false;
  });
  EXPECT_TRUE(done);

  // The screenshot: the red curve, the black axes, the grey zero line.
  ASSERT_TRUE(before.IsOk());
  ASSERT_TRUE(std::filesystem::exists(artifact));
  int red = 0;
  for (int y = 0; y < before.GetHeight(); y++)
    for (int x = 0; x < before.GetWidth(); x++) red += Reddish(before, x, y);
  EXPECT_GT(red, 800);
  // Red at the middle of the line from (1000, 0.2) to (3000, 0.8): (140, 440) to (320, 260).
  bool onLine = false;
  for (int dy = -2; dy <= 2; dy++) onLine |= Reddish(before, o.x + 230, o.y + 350 + dy);
  EXPECT_TRUE(onLine);
  int axisX = 0, axisY = 0, zero = 0;
  for (int x = 60; x < 940; x++) {
    axisX += Is(before, o.x + x, o.y + 650, 0, 0, 0);
    zero += Is(before, o.x + x, o.y + 650 - 150, 192, 192, 192); // y = 0
  }
  for (int y = 60; y < 640; y++) axisY += Is(before, o.x + 50, o.y + y, 0, 0, 0);
  EXPECT_GT(axisX, 850);
  EXPECT_GT(axisY, 560);
  EXPECT_GT(zero, 400);
  EXPECT_TRUE(Is(before, o.x + 500, o.y + 100, 255, 255, 255)); // background

  // The click added a point there, selected in a 7 x 7 box.
  ASSERT_EQ(count, 6);
  EXPECT_NEAR(clicked.x, 8000, 12);
  EXPECT_NEAR(clicked.y, 0.5, 0.004);
  EXPECT_EQ(clicked.type, 1);
  // The keys moved it by a thousandth of each range.
  EXPECT_NEAR(added.x, clicked.x + 10, 0.01);
  EXPECT_NEAR(added.y, clicked.y + 0.002f, 1e-5);
  EXPECT_EQ(added.type, 1);
  ASSERT_TRUE(after.IsOk());
  EXPECT_EQ(DarkAround(before, o.x + 770, o.y + 350, 5), 0);
  EXPECT_GE(DarkAround(after, o.x + 770, o.y + 350, 5), 16);

  // And saving wrote it.
  EXPECT_FALSE(modifiedAfterSave);
  {
    QInfo saved(crv.c_str(), 0);
    EXPECT_EQ(saved.GetInt("curve.points"), 6);
    EXPECT_NEAR(saved.GetFloat("curve.point4.x"), added.x, 0.001);
    EXPECT_NEAR(saved.GetFloat("curve.point4.y"), added.y, 0.00001);
    EXPECT_EQ(saved.GetInt("curve.point2.type"), 2);
    EXPECT_STREQ(saved.GetStringTemp("curve.xname"), "Engine RPM");
  }

  wxTheApp->OnExit();
  wxEntryCleanup();
}

} // namespace
