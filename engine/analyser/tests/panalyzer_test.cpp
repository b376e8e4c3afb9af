// The analyser as a user opens it: the console's command over the engine's
// display (painted and updated by the frames, its keys first), a missing
// background picture (an error and a white background), and track names
// from runs and packets that name no plain folder (no minimap).
#include "analysertest.h"

#include "engine/testing/rcommandoutput.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rminimap.h"
#include "platform/gl/pgltest.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qkeys.h"
#include "vendax/image/qbitmap.h"

#include <unistd.h>

using namespace analysertest;

namespace {

class AnalyserOpenTest : public AnalyserTest {};

TEST_F(AnalyserOpenTest, TheConsoleOpensItOverTheDisplayAndClosesIt) {
  host->WriteFile("analyser.ini", "view\n{\n  default_time_range=90\n}\n");
  EXPECT_TRUE(RSaid(RCommandOutput("analyser"), "Data analyser opened."));
  PAnalyzer *a = RTestHost::GetAnalyzer();
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(a, PGetAnalyzer());
  EXPECT_FALSE(a->IsHeatMode());
  EXPECT_EQ(W, a->GetArea().width);
  EXPECT_EQ(H, a->GetArea().height);
  EXPECT_TRUE(RSaid(RCommandOutput("analyser"), "Data analyser already open."));
  // Frames paint and update it; a key reaches it before the engine's own.
  a->AddLiveRun(0);
  const int port = a->GetRuns().FindLiveRun(0)->GetLivePort();
  SendData(port, Packet(2, 3000));
  for (int i = 0; i < 20 && a->GetRuns().Get(0)->liveTime == 0; i++) {
    host->RunFor(10);
    usleep(2000);
  }
  EXPECT_FLOAT_EQ(3, a->GetRuns().Get(0)->liveTime);
  QEvent key;
  key.type = QEVENT_KEY_PRESS;
  key.key = 82; // R: by run
  EXPECT_TRUE(vkAnalyzerEvent(&key));
  EXPECT_EQ(PAnalyzer::VIEW_BY_RUN, a->GetViewType());
  EXPECT_TRUE(RSaid(RCommandOutput("analyser off"), "Data analyser closed."));
  EXPECT_EQ(nullptr, RTestHost::GetAnalyzer());
  EXPECT_EQ(nullptr, PGetAnalyzer());
  EXPECT_FALSE(vkAnalyzerEvent(&key));
  RCommandOutput("analyser heat");
  ASSERT_NE(nullptr, RTestHost::GetAnalyzer());
  EXPECT_TRUE(RTestHost::GetAnalyzer()->IsHeatMode());
  host->RunFor(20); // the manager deletes it at its end
}

TEST_F(AnalyserOpenTest, AMissingBackgroundIsAnErrorAndAWhiteBackground) {
  RProblems problems;
  Open();
  EXPECT_FALSE(analyser->HasBackground());
  EXPECT_TRUE(problems.contains("Can't load menu background image (images/bgr.tga)"));
  std::vector<uint8_t> plain = Picture();
  EXPECT_GT(Count(plain, 0, 120, 340, 240, 255, 255, 255), 340 * 110);
  // With the picture it lies under the lists.
  analyser.reset();
  QBitMap bm(32, 8, 8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      uint8_t *p = bm.GetPixelPointer(x, y);
      p[0] = 20, p[1] = 40, p[2] = 120, p[3] = 255;
    }
  std::filesystem::create_directories(host->Path("images"));
  ASSERT_TRUE(bm.Write(host->Path("images/bgr.tga").c_str(), 1));
  Open();
  EXPECT_TRUE(analyser->HasBackground());
  std::vector<uint8_t> pictured = Picture();
  EXPECT_GT(Count(pictured, 0, 120, 340, 240, 20, 40, 120), 340 * 100);
}

TEST_F(AnalyserOpenTest, TrackNamesThatAreNoPlainFolderMakeNoMinimap) {
  Open();
  const struct {
    const char *name;
    bool plain;
  } names[] = {{"oval", true},  {"../oval", false}, {"a/b", false},
               {"a\\b", false}, {"..", false},      {"", false}};
  for (const auto &n : names) EXPECT_EQ(n.plain, PIsPlainName(n.name)) << n.name;
  RDashData d;
  d.Clear();
  memset(d.trackName, 'x', sizeof d.trackName); // no end inside the field
  char track[33];
  EXPECT_TRUE(PPacketTrackName(d, track));
  EXPECT_EQ(32u, strlen(track));
  memcpy(d.trackName, "../../x", 8);
  EXPECT_FALSE(PPacketTrackName(d, track));
  // A run file naming "../oval" as its track: painted without a minimap.
  RunSpec spec;
  spec.track = "../oval";
  MakeRunFile(host->Path("runs/r.kvx"), spec);
  ASSERT_NE(nullptr, analyser->AddRun("runs/r.kvx"));
  Picture();
  EXPECT_EQ(nullptr, analyser->GetMiniMap());
  // "oval" of the shipped data makes one, in the frame that needs it.
  analyser.reset();
  Open(false, "external\n{\n  velkor=.\n}\n");
  spec.track = "oval";
  MakeRunFile(host->Path("runs/o.kvx"), spec);
  ASSERT_NE(nullptr, analyser->AddRun("runs/o.kvx"));
  Picture();
  ASSERT_NE(nullptr, analyser->GetMiniMap());
  EXPECT_GT(analyser->GetTrackLength(), 1);
}

// The labels of a lap list longer than the window: each one drawn stands
// on the window, the rows below it draw nothing, and the row across its
// bottom edge is still drawn (its colour square's black frame shows).
std::vector<float> labelRows; // the window rows of the lap labels drawn
decltype(pgl.CallLists) callLists = nullptr;

void RecordLabel(GLsizei n, GLenum type, const void *lists) {
  const auto *text = static_cast<const unsigned char *>(lists);
  bool blank = true;
  for (GLsizei i = 0; type == GL_UNSIGNED_BYTE && i < n; i++) blank = blank && text[i] == ' ';
  if (!blank && type == GL_UNSIGNED_BYTE && n > 4 && memcmp(text, "Run ", 4) == 0) {
    GLfloat at[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, at);
    labelRows.push_back(float(H) - at[1]);
  }
  callLists(n, type, lists);
}

TEST_F(AnalyserOpenTest, ALongLapListDrawsTheRowsOnTheWindowOnly) {
  Open();
  RunSpec spec;
  spec.laps = 40; // rows 18 px apart from 286: past the window's bottom
  spec.lapStartMs.clear();
  for (int i = 0; i <= spec.laps; i++) spec.lapStartMs.push_back(1000 + i * 5000);
  MakeRunFile(host->Path("runs/r.kvx"), spec);
  ASSERT_NE(nullptr, analyser->AddRun("runs/r.kvx"));
  analyser->ShowAllLaps();
  ASSERT_GE(analyser->GetLaps().GetCount(), 40);
  labelRows.clear();
  std::vector<uint8_t> p;
  {
    callLists = pgl.CallLists;
    PGLReplace<&PGLDispatch::CallLists> record(&RecordLabel);
    RScopedValue listsOnly(QCanvas::glyphQuads, false);
    p = Picture();
  }
  EXPECT_GE(labelRows.size(), 30u);
  for (float row : labelRows) EXPECT_LT(row, float(H + 40));
  // The lap whose row starts 2 px above the bottom edge.
  const QRect area = analyser->GetLapArea();
  EXPECT_GT(Count(p, area.x + 22, H - 1, area.x + 30, H, 0, 0, 0), 4); // its square's frame
}

} // namespace
