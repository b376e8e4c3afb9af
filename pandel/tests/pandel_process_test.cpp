// The pandel program itself, under the test display, in a data tree of its
// own (the shipped tree, which our generators make, and the shipped engine
// settings with ports of the test's choosing), driven by a test script of
// the window layer: key and pointer input at given frames, dialog answers,
// pictures and the HUD lines of every frame. What a user's work meets:
// edits asked for before they could go, a file read only in part, files
// saved unchanged and names in capitals.
#include "editortest.h"

#include "editor.h"
#include "editormodes.h"

#include "vendax/core/qinfo.h"
#include "vendax/core/tests/sourcedir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A 24-bit BMP as the seam writes it: rows bottom-up, BGR.
struct Picture {
  int width = 0, height = 0;
  std::string bytes;
  bool Load(const std::string &path) {
    bytes = vtest::ReadFileBytes(path);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    auto u32 = [&](int at) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; i--) v = (v << 8) | uint8_t(bytes[size_t(at + i)]);
      return v;
    };
    width = int(u32(18));
    height = int(u32(22));
    return bytes.size() >= 54 + size_t(Row()) * size_t(height);
  }
  int Row() const { return (width * 3 + 3) & ~3; }
  // (r, g, b) at x, y counted from the top.
  std::array<int, 3> At(int x, int y) const {
    const size_t at = 54 + size_t(height - 1 - y) * size_t(Row()) + size_t(x) * 3;
    return {uint8_t(bytes[at + 2]), uint8_t(bytes[at + 1]), uint8_t(bytes[at])};
  }
  // The share of a rectangle's pixels of a class.
  template <class F> double Share(int x0, int y0, int w, int h, F is) const {
    int n = 0;
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++) n += is(At(x, y)) ? 1 : 0;
    return double(n) / double(w * h);
  }
  // The share of a rectangle's pixels whose colour is not (r, g, b) within tol.
  double ShareNot(int x0, int y0, int w, int h, std::array<int, 3> rgb, int tol) const {
    int other = 0;
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++) {
        const auto p = At(x, y);
        if (std::abs(p[0] - rgb[0]) > tol || std::abs(p[1] - rgb[1]) > tol ||
            std::abs(p[2] - rgb[2]) > tol)
          other++;
      }
    return double(other) / double(w * h);
  }
};

// Colour classes of the oval's picture.
bool Sky(std::array<int, 3> p) { return p[2] > p[0] + 30 && p[2] >= p[1]; }
bool Grass(std::array<int, 3> p) { return p[1] > p[0] + 60 && p[1] > p[2] + 60; }
bool Road(std::array<int, 3> p) {
  return std::abs(p[0] - p[1]) < 15 && std::abs(p[1] - p[2]) < 15 && p[0] > 60 && p[0] < 160;
}
bool RedLine(std::array<int, 3> p) { return p[0] > 150 && p[1] < 80 && p[2] < 80; }
bool Text(std::array<int, 3> p) { return p[0] > 240 && p[1] > 240 && p[2] > 240; }

bool Near(std::array<int, 3> p, std::array<int, 3> want, int tol) {
  for (int i = 0; i < 3; i++)
    if (std::abs(p[i] - want[i]) > tol) return false;
  return true;
}

std::string Show(std::array<int, 3> p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) +
         ")";
}

// 255 x 230/255 + 192 x 25/255: the panels' white at alpha 230 over the grey.
const std::array<int, 3> GREY = {192, 192, 192}, PANEL_OVER_GREY = {249, 249, 249};

class PandelProgram : public ::testing::Test {
protected:
  void SetUp() override {
    std::string out;
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs the test display";
    const fs::path source = vtest::SourceDir();
    fs::copy(source / "data", Path("data"), fs::copy_options::recursive);
    fs::copy_file(source / "velkor.ini", Path("velkor.ini"));
    fs::copy_file(source / "server.ini", Path("server.ini"));
    QInfo settings(Path("velkor.ini").c_str());
    // The full-screen effects cost seconds a start on the software driver
    // and show nothing these tests look at.
    settings.SetInt("renderer.bloom.enable", 0);
    settings.SetInt("renderer.motion_blur.method", 0);
    for (const char *key : {"console.port", "console.port_mt", "multiplayer.port"}) {
      const int port = etest::FreeUdpPort();
      ports_.push_back(port);
      settings.SetInt(key, port);
    }
  }

  std::string Path(const std::string &name) const { return dir_.file(name); }

  // Runs pandel with the script's lines (the transcript and the frame
  // clock added) and returns its exit status; output has its standard
  // output and error.
  int Run(const std::string &script, std::string *output) {
    vtest::WriteFileBytes(Path("script.txt"),
                          "output " + Path("transcript.txt") + "\nframeclock 10\n" + script);
    return vtest::RunCommand("cd '" + dir_.path() + "' && VELKOR_TEST_SCRIPT='" +
                                 Path("script.txt") +
                                 "' ALSOFT_DRIVERS=null timeout 300 " VELKOR_PROGRAM " 2>&1",
                             output);
  }

  // The HUD lines of each frame of the transcript.
  std::map<int, std::vector<std::string>> Hud() const {
    std::map<int, std::vector<std::string>> frames;
    for (const std::string &line : etest::Lines(vtest::ReadFileBytes(Path("transcript.txt")))) {
      if (line.rfind("hud ", 0) != 0) continue;
      const size_t space = line.find(' ', 4);
      frames[std::stoi(line.substr(4, space - 4))].push_back(
          space == std::string::npos ? "" : line.substr(space + 1));
    }
    return frames;
  }
  std::vector<std::string> Dialogs() const {
    std::vector<std::string> dialogs;
    for (const std::string &line : etest::Lines(vtest::ReadFileBytes(Path("transcript.txt"))))
      if (line.rfind("dialog ", 0) == 0) dialogs.push_back(line.substr(line.find(' ', 7) + 1));
    return dialogs;
  }

  // What every run ends with: status 0, a log without errors (there is
  // one once something was logged), no sanitizer report and nothing left on
  // the ports it was given.
  void ExpectCleanEnd(int status, const std::string &output, bool logged) {
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    const std::string log = vtest::ReadFileBytes(Path("QLOG.txt"));
    EXPECT_EQ(log.empty(), !logged) << log;
    for (const std::string &line : etest::Lines(log)) {
      EXPECT_EQ(line.find("(ERR "), std::string::npos) << line;
      EXPECT_EQ(line.find("(FATAL"), std::string::npos) << line;
    }
    for (int port : ports_)
      EXPECT_TRUE(etest::UdpPortFree(port)) << "port " << port << " still held";
  }

  vtest::TempDir dir_;
  std::vector<int> ports_;
};

TEST_F(PandelProgram, FirstStartUsesTheDefaultsAndWritesItsSettingsAtExit) {
  std::string out;
  const int status = Run("at 3 picture " + Path("start.bmp") + "\nat 4 key Shift+Q\n", &out);
  ExpectCleanEnd(status, out, false);

  Picture p;
  ASSERT_TRUE(p.Load(Path("start.bmp"))) << out;
  EXPECT_EQ(p.width, EDITOR_DEFAULT_WIDTH);
  EXPECT_EQ(p.height, EDITOR_DEFAULT_HEIGHT);
  const QRect view{15, 32, 512, 512}; // the default view
  EXPECT_LT(p.ShareNot(view.x + 20, view.y + 40, view.width - 40, view.height - 60, GREY, 1), 0.001)
      << "no track: grey under the widgets";
  EXPECT_TRUE(Near(p.At(500, 700), PANEL_OVER_GREY, 2))
      << Show(p.At(500, 700)) << " the bottom panel";
  EXPECT_TRUE(Near(p.At(1000, 300), PANEL_OVER_GREY, 2))
      << Show(p.At(1000, 300)) << " the side panel";
  const QRect button = MenuButtonRect(view, 0);
  EXPECT_GT(p.ShareNot(button.x, button.y, button.width, button.height, PANEL_OVER_GREY, 2), 0.05)
      << "the menu buttons are drawn";
  EXPECT_TRUE(Hud().empty()) << "no HUD without a track";

  QInfo written(Path("pandel.ini").c_str());
  EXPECT_TRUE(written.FileExists());
  EXPECT_EQ(written.GetInt("settings.mode", -1), 0);
  EXPECT_STREQ(written.GetStringTemp("settings.transform", ""),
               "0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 50.000000");
  EXPECT_FALSE(written.PathExists("resolution")) << "defaults are not written";
}

TEST_F(PandelProgram, AMissingTrackAsksAgainUntilCancelled) {
  vtest::WriteFileBytes(Path("pandel.ini"),
                        "settings\n{\n  auto_load=1\n}\ntrack\n{\n  lasttrack=nowhere\n}\n");
  std::string out;
  const int status = Run("answer ok\n"
                         "answer ok ../tracks/oval\n"
                         "answer ok\n"
                         "answer cancel\n"
                         "at 3 key Shift+Q\n",
                         &out);
  ExpectCleanEnd(status, out, false);
  const std::vector<std::string> expected = {
      "Error | Track not found -> OK",
      "Select track | Enter the track name -> OK \"../tracks/oval\"",
      "Error | Track not found -> OK",
      "Select track | Enter the track name -> Cancel",
  };
  EXPECT_EQ(Dialogs(), expected) << "a name leading out of data/tracks is not a track";
  QInfo written(Path("pandel.ini").c_str());
  EXPECT_STREQ(written.GetStringTemp("track.lasttrack", ""), "nowhere");
}

// Keys typed on the display itself (xdotool through XTest) take the real
// way in: the desktop's events, the window layer, the application's queue.
TEST_F(PandelProgram, RealKeysOnTheDisplaySwitchTheModeAndQuit) {
  std::string out;
  if (vtest::RunCommand("command -v xdotool", &out) != 0) GTEST_SKIP() << "needs xdotool";
  // A picture of its second frame says when its main loop runs.
  vtest::WriteFileBytes(Path("script.txt"), "output " + Path("transcript.txt") + "\nat 2 picture " +
                                                Path("ready.bmp") + "\n");
  // Its window, found by its process; once it runs, the keyboard's focus
  // on it and F5 until its HUD shows the road-spline mode (a loaded machine
  // can lose a key), then Shift+Q until it has ended.
  const std::string shell =
      "cd '" + dir_.path() + "' && { VELKOR_TEST_SCRIPT='" + Path("script.txt") +
      "' ALSOFT_DRIVERS=null " VELKOR_PROGRAM " > run.txt 2>&1 & pid=$!; "
      "for i in $(seq 300); do grep -q '^picture' transcript.txt 2>/dev/null && break; sleep 0.1; "
      "done; "
      "w=$(xdotool search --pid $pid 2>/dev/null | head -1); "
      "for i in $(seq 10); do grep -q 'Spline count:' transcript.txt && break; "
      "xdotool windowfocus --sync \"$w\" key F5 >/dev/null 2>&1; "
      "for j in $(seq 20); do grep -q 'Spline count:' transcript.txt && break; sleep 0.1; done; "
      "done; "
      "for i in $(seq 10); do kill -0 $pid 2>/dev/null || break; "
      "xdotool windowfocus --sync \"$w\" key shift+q >/dev/null 2>&1; "
      "for j in $(seq 20); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; done; "
      "kill $pid 2>/dev/null; wait $pid; echo \"status=$?\"; }";
  ASSERT_EQ(vtest::RunCommand(shell, &out), 0) << out;
  EXPECT_NE(out.find("status=0"), std::string::npos)
      << out << vtest::ReadFileBytes(Path("run.txt"));
  QInfo written(Path("pandel.ini").c_str());
  EXPECT_EQ(written.GetInt("settings.mode", -1), MODE_ROAD_SPLINES) << "F5, then Shift+Q saved it";
}

// A box of the editor on the display itself, as a person meets it: asked in
// the editor's window (the screen read back from the display shows it with
// its text), answered by keys typed on the display, and gone afterwards.
TEST_F(PandelProgram, AMessageBoxShowsInTheWindowAndTakesRealKeys) {
  std::string out;
  if (vtest::RunCommand("command -v xdotool && command -v import", &out) != 0)
    GTEST_SKIP() << "needs xdotool and import";
  vtest::WriteFileBytes(Path("pandel.ini"),
                        "settings\n{\n  auto_load=1\n}\ntrack\n{\n  lasttrack=nowhere\n}\n");
  // Frames go on while the box waits: the third one says it is up.
  vtest::WriteFileBytes(Path("script.txt"), "output " + Path("transcript.txt") + "\nat 3 picture " +
                                                Path("ready.bmp") + "\n");
  // Each key again until the transcript has its answer (a loaded machine can
  // lose a key); the screen read after the box came up and after both
  // questions were answered.
  auto answer = [](const char *key, const char *noted) {
    return std::string("for i in $(seq 10); do grep -q '") + noted +
           "' transcript.txt && break; xdotool windowfocus --sync \"$w\" key " + key +
           " >/dev/null 2>&1; for j in $(seq 20); do grep -q '" + noted +
           "' transcript.txt && break; sleep 0.1; done; done; ";
  };
  const std::string shell =
      "cd '" + dir_.path() + "' && { env -u VELKOR_HEADLESS VELKOR_TEST_SCRIPT='" +
      Path("script.txt") +
      "' ALSOFT_DRIVERS=null " VELKOR_PROGRAM " > run.txt 2>&1 & pid=$!; "
      "for i in $(seq 300); do [ -f ready.bmp ] && break; sleep 0.1; done; "
      "w=$(xdotool search --pid $pid 2>/dev/null | head -1); "
      // The window read from the screen once the box's face is (=), or is
      // no longer (!=), in its middle; as it stands after five seconds.
      "shot() { for i in $(seq 50); do import -window \"$w\" -type TrueColor BMP3:$1; "
      "[ \"$(convert $1 -crop 1x1+" +
      std::to_string(EDITOR_DEFAULT_WIDTH / 2 + 128) + "+" +
      std::to_string(EDITOR_DEFAULT_HEIGHT / 2) +
      " -format '%[hex:p{0,0}]' info:)\" $2 D4D0C8 ] && break; sleep 0.1; done; }; "
      "shot asked.bmp =; " +
      answer("Return", "Track not found -> OK") + answer("Escape", "track name -> Cancel") +
      "shot answered.bmp '!='; "
      "for i in $(seq 10); do kill -0 $pid 2>/dev/null || break; "
      "xdotool windowfocus --sync \"$w\" key shift+q >/dev/null 2>&1; "
      "for j in $(seq 20); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; done; "
      "kill $pid 2>/dev/null; wait $pid; echo \"status=$?\"; }";
  ASSERT_EQ(vtest::RunCommand(shell, &out), 0) << out;
  const std::string run = vtest::ReadFileBytes(Path("run.txt"));
  EXPECT_NE(out.find("status=0"), std::string::npos) << out << run;
  const std::vector<std::string> expected = {
      "Error | Track not found -> OK",
      "Select track | Enter the track name -> Cancel",
  };
  EXPECT_EQ(Dialogs(), expected) << run;
  EXPECT_EQ(run.find("[Error] Track not found"), std::string::npos)
      << "the box was not left to the terminal: " << run;

  Picture asked, answered;
  ASSERT_TRUE(asked.Load(Path("asked.bmp"))) << out;
  ASSERT_TRUE(answered.Load(Path("answered.bmp"))) << out;
  ASSERT_EQ(asked.width, EDITOR_DEFAULT_WIDTH);
  ASSERT_EQ(asked.height, EDITOR_DEFAULT_HEIGHT);
  // The box's face down a column right of its text and button, centred on
  // the window.
  const std::array<int, 3> FACE = {212, 208, 200};
  const int column = asked.width / 2 + 128;
  int top = -1, bottom = -1;
  for (int y = 0, start = -1; y < asked.height; y++) {
    const bool face = Near(asked.At(column, y), FACE, 4);
    if (face && start < 0) start = y;
    if ((!face || y == asked.height - 1) && start >= 0) {
      if (y - start > bottom - top) top = start, bottom = y;
      start = -1;
    }
  }
  ASSERT_GT(bottom - top, 60) << "no box face down x=" << column;
  EXPECT_NEAR((top + bottom) / 2, asked.height / 2, 30) << top << ".." << bottom;
  // Its text, left in the box over the view: dark pixels above its button,
  // where the view alone has none.
  const int left = asked.width / 2 - 145, wide = 150, high = bottom - 45 - top;
  auto dark = [](std::array<int, 3> p) { return p[0] < 90 && p[1] < 90 && p[2] < 90; };
  EXPECT_GT(asked.Share(left, top, wide, high, dark), 0.005) << "the text in the box";
  EXPECT_EQ(answered.Share(left, top, wide, high, dark), 0.0) << "the box is gone";
  EXPECT_LT(
      answered.Share(left, top, wide, high, [&](std::array<int, 3> p) { return Near(p, FACE, 4); }),
      0.5);
}

// At 7 frames a second a tap of Up, pressed and released between two
// frames, still flies the view ahead; before it the view stands still.
TEST_F(PandelProgram, AShortTapOfUpAtALowFrameRateMovesTheView) {
  vtest::WriteFileBytes(Path("pandel.ini"),
                        "settings\n{\n  auto_load=1\n  transform=0 120 260 30 0 0 50\n}\n"
                        "track\n{\n  lasttrack=oval\n}\n");
  std::string out;
  const int status = Run("frameclock 143\nat 60 key Up\nat 64 key Shift+Q\n", &out);
  ExpectCleanEnd(status, out, true);
  const std::map<int, std::vector<std::string>> hud = Hud();
  auto position = [&](int frame) {
    const auto it = hud.find(frame);
    if (it == hud.end()) return std::string("(no frame)");
    for (const std::string &line : it->second)
      if (line.rfind("Camera pos: ", 0) == 0) return line;
    return std::string("(no line)");
  };
  EXPECT_EQ(position(60), "Camera pos: 0.00 120.00 260.00") << "standing before the tap";
  EXPECT_NE(position(63).find("Camera pos: "), std::string::npos) << position(63);
  EXPECT_NE(position(63), position(60)) << "the tap moved the view";
}

// Started where no display is (and no headless run asked for), it says so
// and ends at once instead of running where nobody sees it.
TEST_F(PandelProgram, WithoutADisplayItSaysSoAndFails) {
  std::string out;
  const int status = vtest::RunCommand(
      "cd '" + dir_.path() +
          "' && env -u DISPLAY -u WAYLAND_DISPLAY -u VELKOR_HEADLESS -u SDL_VIDEODRIVER "
          "ALSOFT_DRIVERS=null timeout 60 " VELKOR_PROGRAM " 2>&1",
      &out);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("pandel: no display to open the editor's window on (DISPLAY is not set).\n"),
            std::string::npos)
      << out;
  EXPECT_FALSE(fs::exists(Path("pandel.ini"))) << "nothing started";
}

// The oval, auto-loaded: the modes switched by keys, a mode button and M,
// the HUD of each against its golden lines, the text hidden while Shift and
// Ctrl are held and by Ctrl+V, pictures of the scene, and the mode saved.
TEST_F(PandelProgram, TheOvalInEveryModeWithItsHud) {
  vtest::WriteFileBytes(Path("pandel.ini"),
                        "settings\n{\n  auto_load=1\n  transform=0 120 260 30 0 0 50\n}\n"
                        "track\n{\n  lasttrack=oval\n}\n");
  const QRect view{15, 32, 512, 512};
  const QRect animButton = ModeButtonRect(view, MODE_ANIMATED_OBJECTS);
  std::string out;
  const int status = Run("at 12 picture " + Path("positions.bmp") +
                             "\n"
                             "at 13 key F2\n"
                             "at 16 key F3\n"
                             "at 19 key F4\n"
                             "at 22 key F5\n"
                             "at 24 picture " +
                             Path("splines.bmp") +
                             "\n"
                             "at 25 key F6\n"
                             "at 28 click " +
                             std::to_string(animButton.x + animButton.width / 2) + " " +
                             std::to_string(animButton.y + animButton.height / 2) +
                             "\n"
                             "at 31 key F8\n"
                             "at 34 key M\n"
                             "at 37 down Shift\n"
                             "at 37 down Ctrl\n"
                             "at 39 picture " +
                             Path("hidden.bmp") +
                             "\n"
                             "at 40 up Ctrl\n"
                             "at 40 up Shift\n"
                             "at 43 key Ctrl+V\n"
                             "at 46 key Ctrl+V\n"
                             "at 49 key F5\n"
                             "at 52 key Shift+Q\n",
                         &out);
  ExpectCleanEnd(status, out, true);

  // The golden file: "hud <frame> <line>" for the frames it names; a frame
  // named with no line shows no text.
  std::map<int, std::vector<std::string>> golden;
  for (const std::string &line :
       etest::Lines(vtest::ReadFileBytes(vtest::SourceDir() + "/pandel/tests/data/oval_hud.txt"))) {
    if (line.rfind("hud ", 0) != 0) continue;
    const size_t space = line.find(' ', 4);
    std::vector<std::string> &lines = golden[std::stoi(line.substr(4, space - 4))];
    if (space != std::string::npos) lines.push_back(line.substr(space + 1));
  }
  ASSERT_FALSE(golden.empty());
  const std::map<int, std::vector<std::string>> hud = Hud();
  for (const auto &[frame, lines] : golden) {
    const auto it = hud.find(frame);
    EXPECT_EQ(it == hud.end() ? std::vector<std::string>() : it->second, lines)
        << "frame " << frame;
  }

  Picture positions, splines, hidden;
  ASSERT_TRUE(positions.Load(Path("positions.bmp")));
  ASSERT_TRUE(splines.Load(Path("splines.bmp")));
  ASSERT_TRUE(hidden.Load(Path("hidden.bmp")));
  EXPECT_GT(positions.Share(300, 150, 200, 30, Sky), 0.9) << "the sky over the track";
  EXPECT_GT(positions.Share(20, 300, 480, 100, Grass), 0.5) << "the grass";
  EXPECT_GT(positions.Share(20, 220, 480, 320, Road), 0.02) << "the road";
  EXPECT_LT(positions.Share(20, 220, 480, 320, RedLine), 0.001);
  EXPECT_GT(splines.Share(20, 220, 480, 320, RedLine), 0.005)
      << "the road's cross-sections in mode 4";
  EXPECT_GT(positions.Share(25, 38, 435, 205, Text), 0.004) << "the HUD text";
  EXPECT_LT(hidden.Share(25, 38, 435, 205, Text), 0.0005)
      << "no HUD text while Shift and Ctrl are held";
  // The panels: white at alpha 230 over the sky.
  const auto sky = positions.At(480, 160);
  const std::array<int, 3> panel = {230 + sky[0] * 25 / 255, 230 + sky[1] * 25 / 255,
                                    230 + sky[2] * 25 / 255};
  EXPECT_TRUE(Near(positions.At(1000, 700), panel, 2))
      << Show(positions.At(1000, 700)) << " vs " << Show(panel);

  QInfo written(Path("pandel.ini").c_str());
  EXPECT_EQ(written.GetInt("settings.mode", -1), MODE_ROAD_SPLINES);
  EXPECT_STREQ(written.GetStringTemp("settings.transform", ""),
               "0.000000 120.000000 260.000000 30.000000 0.000000 0.000000 50.000000");
}

// Started without auto_load: Shift+S before any load writes nothing, Shift+L
// loads the last track, a Shift+click on the grass sets the pick line, and
// Shift+S then saves the track's files, which the program reads again.
TEST_F(PandelProgram, ShiftLLoadsTheLastTrackShiftClickPicksAndShiftSSaves) {
  vtest::WriteFileBytes(Path("pandel.ini"), "settings\n{\n  transform=0 120 260 30 0 0 50\n}\n"
                                            "track\n{\n  lasttrack=oval\n}\n");
  const std::string oval = Path("data/tracks/oval/");
  const auto specialTime = fs::last_write_time(oval + "special.ini");
  std::string out;
  const int status = Run("answer ok\n"
                         "at 3 key Shift+S\n"
                         "at 5 key Shift+L\n"
                         // Well after the load's own progress frames.
                         "at 100 down Shift\n"
                         "at 100 click 260 350\n"
                         "at 101 up Shift\n"
                         "at 103 key Shift+S\n"
                         "at 105 key Shift+Q\n",
                         &out);
  ExpectCleanEnd(status, out, true);
  EXPECT_EQ(Dialogs(), std::vector<std::string>{"Notice | Track saved. -> OK"})
      << "the first Shift+S, before any load, said nothing";
  const std::map<int, std::vector<std::string>> hud = Hud();
  ASSERT_FALSE(hud.empty()) << "Shift+L loaded the oval";
  EXPECT_GT(hud.begin()->first, 5) << "nothing shown before the load";
  auto pickLine = [&](int frame) {
    const auto it = hud.find(frame);
    if (it == hud.end()) return std::string("(no frame)");
    for (const std::string &line : it->second)
      if (line.rfind("Pick line: ", 0) == 0) return line;
    return std::string("(no line)");
  };
  EXPECT_EQ(pickLine(100),
            "Pick line: (0.00, 0.00, 0.00) - delta (0.00, 0.00, 0.00) - Length: 0.00");
  const std::string picked = pickLine(102);
  EXPECT_EQ(picked.rfind("Pick line: (", 0), 0u) << picked;
  EXPECT_EQ(picked.find("Pick line: (0.00, 0.00, 0.00)"), std::string::npos)
      << "the click on the grass moved the pick start: " << picked;
  EXPECT_NE(picked.find("Length: 0.00"), std::string::npos) << "a click: both ends together";

  EXPECT_NE(fs::last_write_time(oval + "special.ini"), specialTime) << "saved";
  EXPECT_FALSE(fs::exists(oval + "geometry_backupold.ini"));
  QInfo geometry((oval + "geometry.ini").c_str());
  EXPECT_STREQ(geometry.GetStringTemp("objects.ground.file", ""), "ground.dof");
}

// The oval split into cells of 100 m from the menu row, then the cells
// loaded as a track of their own: the view shows the same picture.
TEST_F(PandelProgram, TheSplitOvalDrawsTheSamePicture) {
  const std::string view = "  transform=0 120 260 30 0 0 50\n";
  vtest::WriteFileBytes(Path("pandel.ini"), "settings\n{\n  auto_load=1\n" + view +
                                                "}\ntrack\n{\n  lasttrack=oval\n}\n");
  const QRect viewRect{15, 32, 512, 512};
  const QRect splitter = MenuButtonRect(viewRect, 7);
  std::string out;
  int status =
      Run("answer ok 100\nanswer ok\nat 5 key Ctrl+V\nat 12 picture " + Path("before.bmp") +
              "\nat 13 click " + std::to_string(splitter.x + splitter.width / 2) + " " +
              std::to_string(splitter.y + splitter.height / 2) + "\nat 16 key Shift+Q\n",
          &out);
  ExpectCleanEnd(status, out, true);
  EXPECT_EQ(Dialogs(),
            (std::vector<std::string>{
                "Split track | Enter cellsize in meters -> OK \"100\"",
                "Success | Track has been split succesfully; check output/*.dof -> OK"}));

  const fs::path cells = Path("data/tracks/ovalcells");
  fs::copy(Path("data/tracks/oval"), cells, fs::copy_options::recursive);
  fs::remove(cells / "ground.dof");
  fs::remove_all(cells / "cache");
  int dofs = 0;
  for (const auto &e : fs::directory_iterator(Path("output"))) {
    fs::copy_file(e.path(), cells / e.path().filename(), fs::copy_options::overwrite_existing);
    dofs += e.path().extension() == ".dof";
  }
  EXPECT_GT(dofs, 4) << "the oval spans several cells";
  vtest::WriteFileBytes(Path("pandel.ini"), "settings\n{\n  auto_load=1\n" + view +
                                                "}\ntrack\n{\n  lasttrack=ovalcells\n}\n");
  // The cells' collision tree is built while loading: the picture after the
  // load's progress frames.
  status =
      Run("at 60 key Ctrl+V\nat 70 picture " + Path("after.bmp") + "\nat 71 key Shift+Q\n", &out);
  ExpectCleanEnd(status, out, true);

  Picture before, after;
  ASSERT_TRUE(before.Load(Path("before.bmp")));
  ASSERT_TRUE(after.Load(Path("after.bmp")));
  EXPECT_GT(before.Share(20, 300, 480, 100, Grass), 0.5) << "the picture shows the oval";
  int differ = 0;
  for (int y = viewRect.y; y < viewRect.y + viewRect.height; y++)
    for (int x = viewRect.x; x < viewRect.x + viewRect.width; x++)
      differ += !Near(before.At(x, y), after.At(x, y), 8);
  EXPECT_LE(differ, viewRect.width * viewRect.height / 500) << differ << " pixels differ";
  if (differ > viewRect.width * viewRect.height / 500)
    for (const char *name : {"before.bmp", "after.bmp"})
      fs::copy_file(Path(name), RTestHost::ArtifactPath((std::string("split_") + name).c_str()),
                    fs::copy_options::overwrite_existing);
  if (HasFailure()) ADD_FAILURE() << vtest::ReadFileBytes(Path("QLOG.txt"));
}

// The point at the middle of a widget's rectangle, as a script's "x y".
std::string At(const QRect &r) {
  return std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2);
}

const QRect VIEW{15, 32, 512, 512};
const std::string OVAL_VIEW = "settings\n{\n  auto_load=1\n  transform=0 120 260 30 0 0 50\n}\n"
                              "track\n{\n  lasttrack=oval\n}\n";
// A Shift+drag over the grass: the pick line from one point of it to another.
std::string PickDrag(int frame) {
  const std::string f = "at " + std::to_string(frame) + " ";
  const std::string g = "at " + std::to_string(frame + 1) + " ";
  return f + "down Shift\n" + f + "press 260 350\n" + g + "move 300 380\n" + g +
         "release 300 380\n" + g + "up Shift\n";
}

// Edits, then Shift+Q, the close box and Shift+L: each asks, and Cancel
// keeps the program running with the edits; the close box's Yes saves them
// and ends it. On the way: a place without direction refused, the index
// prompts of a full grid, the default sample that is not there.
TEST_F(PandelProgram, EditsAreAskedForBeforeTheyCouldGo) {
  vtest::WriteFileBytes(Path("pandel.ini"), OVAL_VIEW);
  const std::string special = vtest::ReadFileBytes(Path("data/tracks/oval/special.ini"));
  std::string out;
  const int status = Run("answer ok\n"    // the pick line's word
                         "answer ok 49\n" // goto
                         "answer ok\n"    // declare on a full grid: empty
                         "answer ok\n"    // the table is full
                         "answer ok 49\n" // place 49 replaced
                         "answer ok\n"    // the sample as offered
                         "answer ok\n"    // it is not there
                         "answer ok thunder1.wav\n"
                         "answer ok\n"     // a new source
                         "answer cancel\n" // Shift+Q
                         "answer cancel\n" // the close box
                         "answer cancel\n" // Shift+L
                         "answer ok\n"     // the close box: save
                         "answer ok\n"     // "Track saved."
                         "at 20 click " +
                             At(OpButtonRect(VIEW, 2)) + "\n" + PickDrag(22) + "at 26 click " +
                             At(OpButtonRect(VIEW, 1)) +
                             "\n"
                             "at 28 click " +
                             At(OpButtonRect(VIEW, 2)) +
                             "\n"
                             "at 30 key F6\n"
                             "at 32 click " +
                             At(OpButtonRect(VIEW, 0)) +
                             "\n"
                             "at 34 key Shift+Q\n"
                             "at 36 close\n"
                             "at 38 key Shift+L\n"
                             "at 42 close\n",
                         &out);
  ExpectCleanEnd(status, out, true);
  const std::vector<std::string> expected = {
      "Error | The pick line has no length: Shift+drag from where the car stands towards where "
      "it faces. -> OK",
      "Enter an index | Select grid position index (0..49) -> OK \"49\"",
      "Enter an index | Select grid position index (0..49) (full: no new one) -> OK \"\"",
      "Error | The table is full: give the index of one to replace. -> OK",
      "Enter an index | Select grid position index (0..49) (full: no new one) -> OK \"49\"",
      "Add audio source | Enter filename of sample -> OK \"ambient.wav\"",
      "Error | Sample ambient.wav not found in the track's folder or data/audio -> OK",
      "Add audio source | Enter filename of sample -> OK \"thunder1.wav\"",
      "Enter an index | Select audio index (none existing yet) -> OK \"\"",
      "Unsaved changes | The track oval has changes that are not saved. Save them before "
      "quitting? -> Cancel",
      "Unsaved changes | The track oval has changes that are not saved. Save them before "
      "quitting? -> Cancel",
      "Unsaved changes | The track oval has changes that are not saved. Save them before "
      "reloading? -> Cancel",
      "Unsaved changes | The track oval has changes that are not saved. Save them before "
      "quitting? -> Yes",
      "Notice | Track saved. -> OK",
  };
  EXPECT_EQ(Dialogs(), expected);
  const std::map<int, std::vector<std::string>> hud = Hud();
  const auto after = hud.find(41);
  ASSERT_NE(after, hud.end()) << "still running after three cancels";
  EXPECT_EQ(after->second.back(), "Current audio: #0 (thunder1.wav)") << "with the edits";

  QInfo saved(Path("data/tracks/oval/special.ini").c_str());
  EXPECT_EQ(saved.GetInt("audio.count", 0), 1);
  EXPECT_STREQ(saved.GetStringTemp("audio.source0.sample", ""), "thunder1.wav");
  EXPECT_EQ(saved.GetInt("grid.count", 0), 50);
  EXPECT_NE(saved.GetFloat("grid.pos49.to.x", 0), saved.GetFloat("grid.pos49.from.x", 0))
      << "place 49 from the drag";
  EXPECT_NE(vtest::ReadFileBytes(Path("data/tracks/oval/special.ini")), special);
}

// A special.ini cut short (the oval's, in its 19th grid place): told in the
// window at the load, with the file and the line; the HUD counts the 18
// places read; a save asks first, writes nothing on No, and on Yes keeps
// the file as it was beside the whole one it writes.
TEST_F(PandelProgram, AFileReadInPartIsToldAndWrittenOverOnlyAfterAYes) {
  vtest::WriteFileBytes(Path("pandel.ini"), OVAL_VIEW);
  const std::string path = Path("data/tracks/oval/special.ini");
  std::string cut = vtest::ReadFileBytes(path);
  size_t end = 0;
  for (int line = 0; line < 272; line++) end = cut.find('\n', end) + 1;
  cut.resize(end);
  vtest::WriteFileBytes(path, cut);
  std::string out;
  const int status = Run("answer ok\n" // the load's warning
                         "answer no\n" // the first save
                         "answer ok\n" // the second
                         "answer ok\n" // "Track saved."
                         "answer ok thunder1.wav\n"
                         "answer ok\n" // a new source
                         "answer no\n" // quit without it
                         "at 20 key Shift+S\n"
                         "at 22 key Shift+S\n"
                         "at 24 key F6\n"
                         "at 26 click " +
                             At(OpButtonRect(VIEW, 0)) +
                             "\n"
                             "at 28 key Shift+Q\n",
                         &out);
  EXPECT_EQ(status, 0) << out;
  const std::string partly = "These files of the track could be read only in part:   ";
  const std::string question =
      "Save track | " + partly +
      "special.ini (its reading stopped near line 273), kept as it is now as "
      "special_partial.ini Saving writes them whole with what was read. Save? -> ";
  const std::vector<std::string> expected = {
      "Warning | " + partly +
          "data/tracks/oval/special.ini (its reading stopped near line 273) Only what was read "
          "is shown; saving asks before writing over them. -> OK",
      question + "No",
      question + "Yes",
      "Notice | Track saved. -> OK",
      "Add audio source | Enter filename of sample -> OK \"thunder1.wav\"",
      "Enter an index | Select audio index (none existing yet) -> OK \"\"",
      "Unsaved changes | The track oval has changes that are not saved. Save them before "
      "quitting? -> No",
  };
  EXPECT_EQ(Dialogs(), expected);
  const std::map<int, std::vector<std::string>> hud = Hud();
  ASSERT_TRUE(hud.count(19));
  EXPECT_NE(std::find(hud.at(19).begin(), hud.at(19).end(), "Grid positions: 18"), hud.at(19).end())
      << "the places read, not the 50 the file names";

  EXPECT_EQ(vtest::ReadFileBytes(Path("data/tracks/oval/special_partial.ini")), cut);
  QInfo saved(path.c_str());
  EXPECT_EQ(saved.GetProblemLine(), 0) << "written whole";
  EXPECT_EQ(saved.GetInt("grid.count", 0), 18);
  EXPECT_FALSE(saved.PathExists("audio")) << "the source was not saved";
  QInfo held(Path("data/tracks/oval/special_partial.ini").c_str(), QInfo::NO_WARN_MISSING);
  for (int i = 0; i < 18; i++) {
    const std::string place = "grid.pos" + std::to_string(i) + ".to.z";
    EXPECT_EQ(saved.GetFloat(place.c_str(), 1), held.GetFloat(place.c_str(), 2)) << place;
  }
}

// The oval with models named in capitals (one written in another case in
// geometry.ini) and keys and comments the editor does not own. Saved with
// only a camera selected, every file keeps its bytes; a model imported with
// capitals (I) is saved under its own name and loads again after Shift+L,
// and geometry.ini gains its entry and nothing else.
TEST_F(PandelProgram, UnchangedFilesKeepTheirBytesAndModelNamesTheirCase) {
  vtest::WriteFileBytes(Path("pandel.ini"), OVAL_VIEW);
  const std::string oval = Path("data/tracks/oval/");
  for (const char *name : {"Crate.DOF", "POST.dof", "Barrel.DOF"})
    fs::copy_file(Path("data/models/box.dof"), oval + name);
  const std::string objects = "; Made by datamaker.\n"
                              "objects\n{\n"
                              "  ground\n  {\n    file=ground.dof\n    flags=6\n  }\n"
                              "  Crate\n  {\n    file=Crate.DOF\n    translate=1 2 3\n  }\n"
                              "  post\n  {\n    ; written where case did not count\n"
                              "    file=post.dof\n    flags=2\n  }\n";
  const std::string shadows = "}\nshadows\n{\n  ground\n  {\n    file=ground_shadow.dof\n  }\n}\n";
  vtest::WriteFileBytes(oval + "geometry.ini", objects + shadows);
  std::map<std::string, std::string> before;
  for (const char *name : {"special.ini", "spline.ini"})
    before[name] = vtest::ReadFileBytes(oval + name);
  std::string out;
  const int status = Run("answer ok\n"         // "Track saved."
                         "answer ok Barrel*\n" // the import's filter
                         "answer ok\n"         // "Track saved."
                         "at 20 key F2\n"
                         "at 21 key PageDown\n"
                         "at 23 key Shift+S\n"
                         "at 25 key I\n"
                         "at 27 key F4\n"
                         "at 29 key Shift+S\n"
                         "at 31 key Shift+L\n"
                         "at 40 key Shift+Q\n",
                         &out);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(Dialogs(), (std::vector<std::string>{
                           "Notice | Track saved. -> OK",
                           "Import DOF files | Enter filter expression: -> OK \"Barrel*\"",
                           "Notice | Track saved. -> OK",
                       }));
  const std::map<int, std::vector<std::string>> hud = Hud();
  auto objectLine = [&](int frame) {
    const auto it = hud.find(frame);
    if (it == hud.end()) return std::string("(no frame)");
    for (const std::string &line : it->second)
      if (line.rfind("Object: ", 0) == 0) return line;
    return std::string("(no line)");
  };
  ASSERT_TRUE(hud.count(22));
  EXPECT_EQ(hud.at(22).back(), "Current camera: #0") << "selected, so marked";
  EXPECT_EQ(objectLine(28), "Object: 0 nodes selected (out of 4)");
  EXPECT_EQ(objectLine(39), "Object: 0 nodes selected (out of 4)") << "all back after Shift+L";

  for (const auto &[name, text] : before)
    EXPECT_EQ(vtest::ReadFileBytes(oval + name), text) << name << " kept its bytes";
  EXPECT_FALSE(fs::exists(oval + "traffic.ini")) << "no waypoints, no file";
  EXPECT_EQ(vtest::ReadFileBytes(oval + "geometry.ini"),
            objects + "  Barrel\n  {\n    file=Barrel.DOF\n    flags=0\n  }\n" + shadows);
}

// The developer's start-up switch: with dev.test_asecut_ms the program cuts
// its fixed test file apart by sub-material into its fixed folder and ends
// before its main loop; without the file it ends with status 1 and says why.
TEST_F(PandelProgram, TheStartUpCutCutsTheTestFileAndEnds) {
  vtest::WriteFileBytes(Path("pandel.ini"), "dev\n{\n  test_asecut_ms=1\n}\n");
  const std::string fixtures = vtest::SourceDir() + "/pandel/modeltools/tests/data/";
  fs::copy_file(fixtures + "road.ase", Path(EDITOR_ASECUT_TEST_FILE));
  std::string out;
  // Were the main loop to run, it would take a picture and quit.
  int status = Run("at 1 picture " + Path("frame.bmp") + "\nat 2 key Shift+Q\n", &out);
  ExpectCleanEnd(status, out, false);
  EXPECT_FALSE(fs::exists(Path("frame.bmp"))) << "no frame: the main loop never ran";
  ASSERT_TRUE(fs::is_directory(Path(EDITOR_ASECUT_TEST_FOLDER)));
  std::vector<std::string> files;
  for (const auto &e : fs::directory_iterator(Path(EDITOR_ASECUT_TEST_FOLDER)))
    files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"asphalt_0_road.ase", "kerb_2_road.ase"}));
  EXPECT_EQ(vtest::ReadFileBytes(Path(std::string(EDITOR_ASECUT_TEST_FOLDER) + "/kerb_2_road.ase")),
            vtest::ReadFileBytes(fixtures + "road/kerb_2_road.ase"));

  fs::remove(Path(EDITOR_ASECUT_TEST_FILE));
  fs::remove(Path("QLOG.txt"));
  out.clear();
  status = Run("", &out);
  EXPECT_EQ(status, 1) << out;
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
  EXPECT_NE(vtest::ReadFileBytes(Path("QLOG.txt"))
                .find("pandel: dev.test_asecut_ms: can't cut 'test_asecut_ms.ase' apart"),
            std::string::npos)
      << vtest::ReadFileBytes(Path("QLOG.txt"));
}

} // namespace
