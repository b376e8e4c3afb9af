// The curve editor on a real 800 x 600 window: events go through the
// application's queue and step as the input layer delivers them (modifier
// keys pressed before a key), reaching the editor through the event
// procedure as a host's does; its picture is read back from the window.
// Curves come from files in the host's private tree, so saving and
// reloading meet real files.
#include "engine/testing/rscreentest.h"

#include "engine/controls/dashboards/pmoltix.h"
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/testing/rpassingviews.h"
#include "engine/testing/rproblems.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/qcomm.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qinfo.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using screentest::H;
using screentest::ScreenTest;
using screentest::W;

// Graph at (40, 40), 720 x 520: x = 40 + 30 x hour, y = 560 - 520 x value.
constexpr int GX = 40, GY = 40, GW = 720, GH = 520;
// An hour is 30 pixels wide and the result is cut to a whole pixel: X(6) is 220 and X(13.5) is
// 445.
int X(float hour) { return GX + int(hour * GW / 24); }
// The height is cut to whole pixels before it is taken from the bottom row: 0 lands on row 560,
// 0.5 on 300 and 1 on 40. This holds for zoom 1 and a range of 0 to 1; the zoom test works out its
// rows itself.
int Y(float value) { return GY + GH - int(value * GH); }

// Builds the text of one "curve" block, the section name that Load and reread ask for. The x range
// is fixed at 0 to 24 hours; the top of the y range is the caller's.
std::string CurveText(const std::vector<std::pair<float, float>> &points, float ymax = 1) {
  std::string s = "curve\n{\n  xname=hour\n  yname=value\n  xmin=0\n  ymin=0\n  xmax=24\n  ymax=" +
                  std::to_string(ymax) + "\n  points=" + std::to_string(points.size()) + "\n";
  // Blocks are numbered from point0, in step with the count written above. std::to_string gives
  // six decimals, so a value below about 5e-7 would be written as zero.
  for (size_t i = 0; i < points.size(); i++)
    s += "  point" + std::to_string(i) + "\n  {\n    x=" + std::to_string(points[i].first) +
         "\n    y=" + std::to_string(points[i].second) + "\n  }\n";
  return s + "}\n";
}

// The tests' expected numbers rest on this shape. Point 1 sits at pixel (220, 300), point 2 at
// (400, 40) on the top row, and the segments between them are what the paint tests probe.
const std::vector<std::pair<float, float>> HILL = {
    {0, 0.2f}, {6, 0.5f}, {12, 1}, {18, 0.5f}, {24, 0.2f}};

// Deliver, Say and ConsoleLine are passed as plain functions without an object, so they share
// state with the tests through these globals. SetUp and TearDown must keep target in step with the
// editor's life.
PMoltix *target = nullptr;
bool lastTaken = false;
std::vector<std::string> consoleLines;

// The display's own pointer (Xvfb's, in the middle of the screen) moves
// over the window too; only the test's events reach the editor.
constexpr int FROM_TEST = 0x746f64;

// Stands in for the host's event procedure: it passes the test's events to the current editor and
// notes whether they were taken. With no editor set, nothing is taken.
bool Deliver(QEvent *e) {
  if (e->spare != FROM_TEST) return false;
  bool taken = target && target->HandleKey(e);
  // The low 16 bits hold the key itself, and the modifier flags lie outside them.
  const int code = e->key & 0xFFFF;
  const bool key = e->type == QEVENT_KEY_PRESS || e->type == QEVENT_KEY_RELEASE;
  // A key stroke arrives as several events. Key releases and the presses of Shift and Ctrl leave
  // lastTaken alone, so after Key() it still holds the answer to the press of the main key.
  // Pointer events always set it.
  if (!key || (e->type == QEVENT_KEY_PRESS && code != QK_SHIFT && code != QK_CTRL))
    lastTaken = taken;
  return taken;
}

std::vector<std::string> said;
void Say(const char *line) { said.push_back(line); }

void ConsoleLine(const char *line) { consoleLines.push_back(line); }

// Gives each test a new editor wired to the application's event procedure, with its messages and
// console lines collected. Pointer and Key drain the queue before they return, so a test can check
// the editor's state on the next line.
class PMoltixTest : public ScreenTest {
protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The base may skip the test, and googletest still calls TearDown then. That is why TearDown
    // tests app and why its other steps work on empty members.
    if (IsSkipped()) return;
    editor_ = std::make_unique<PMoltix>();
    target = editor_.get();
    editor_->SetComm(new QComm(&Say));
    // The collected lines are globals that outlive a test, so leftovers of the one before are
    // dropped here.
    said.clear();
    app->SetEventProc(&Deliver);
    consoleLines.clear();
    consoleInstalled_.emplace(&console_);
  }
  void TearDown() override {
    // Undone from the outside in: first no more events arrive, then target is cleared, then the
    // editor goes, and after it the curves it points to. Left to the destructor, curves_ would go
    // before editor_, as members are destroyed in reverse order of declaration.
    if (app) app->SetEventProc(nullptr);
    consoleInstalled_.reset();
    target = nullptr;
    editor_.reset();
    curves_.clear();
    ScreenTest::TearDown();
  }
  // A curve read from its own file, as the time-of-day curves are.
  QCurve *Load(const std::string &name, const std::vector<std::pair<float, float>> &points,
               float ymax = 1) {
    // The file is written anew on each call, so loading the same name again gives the original
    // points whatever was done to an earlier curve.
    host_->WriteFile(name, CurveText(points, ymax));
    auto curve = std::make_unique<QCurve>();
    QInfo info(host_->Path(name).c_str());
    curve->Load(&info, "curve");
    // The fixture owns the curve until TearDown. When the vector grows it moves the unique_ptrs
    // and not the curves, so pointers returned earlier stay valid.
    curves_.push_back(std::move(curve));
    return curves_.back().get();
  }
  // Steps until the queue is empty, including events that are not the test's; Deliver turns those
  // away.
  static void Run() {
    while (QEventPending()) app->Step();
  }
  static void Pointer(int type, int x, int y) {
    QEvent e;
    e.type = type, e.x = x, e.y = y, e.nativeX = x, e.nativeY = y, e.key = 1,
    e.target = app->GetShell();
    e.spare = FROM_TEST;
    QEventPush(&e);
    Run();
  }
  // Presses and releases the key with its modifier keys around it.
  static void Key(int key) {
    auto push = [](int type, int k) {
      QEvent e;
      e.type = type, e.key = k, e.target = app->GetShell(), e.spare = FROM_TEST;
      QEventPush(&e);
    };
    // The main key is pushed without its modifier bits, so a combination depends on this order:
    // modifiers go down before the key and come up after it.
    if (key & QKEY_SHIFT) push(QEVENT_KEY_PRESS, QK_SHIFT);
    if (key & QKEY_CTRL) push(QEVENT_KEY_PRESS, QK_CTRL);
    push(QEVENT_KEY_PRESS, key & 0xFFFF);
    push(QEVENT_KEY_RELEASE, key & 0xFFFF);
    if (key & QKEY_CTRL) push(QEVENT_KEY_RELEASE, QK_CTRL);
    if (key & QKEY_SHIFT) push(QEVENT_KEY_RELEASE, QK_SHIFT);
    Run();
  }
  // The editor's lines since the last call.
  static std::vector<std::string> Said() { return std::exchange(said, {}); }
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
  // returned.
  std::string FileOf(const QCurve *c) {
    std::string path = c->GetSourceName();
    return path.substr(path.find_last_of('/') + 1);
  }

  std::unique_ptr<PMoltix> editor_;
  RConsoleTo console_{&ConsoleLine};
  std::optional<RScopedView<RServices>> consoleInstalled_;
  std::vector<std::unique_ptr<QCurve>> curves_;
};

TEST_F(PMoltixTest, StartsOnThePanelAndRefusesTheHundredAndFirstCurve) {
  // The state of an editor that has been given nothing: -1 stands for no index or point, and a
  // null pointer for no curve.
  EXPECT_EQ(editor_->GetFlags(), PMoltix::OPAQUE);
  EXPECT_EQ(editor_->GetGraphX(), GX);
  EXPECT_EQ(editor_->GetGraphY(), GY);
  EXPECT_EQ(editor_->GetGraphWidth(), GW);
  EXPECT_EQ(editor_->GetGraphHeight(), GH);
  EXPECT_EQ(editor_->GetZoom(), 1.0f);
  EXPECT_EQ(editor_->GetCurve(), nullptr);
  EXPECT_EQ(editor_->GetCurrentIndex(), -1);
  EXPECT_EQ(editor_->GetSelectedPoint(), -1);
  EXPECT_EQ(editor_->GetDraggedPoint(), -1);

  // One curve more than fits: many[0] to many[99] fill the slots and many[100] is the one refused.
  // The vector is never resized, so the addresses handed to the editor hold for the whole test.
  std::vector<QCurve> many(PMoltix::MAX_CURVES + 1);
  for (int i = 0; i < PMoltix::MAX_CURVES; i++)
    ASSERT_TRUE(editor_->AddGhostCurve(&many[size_t(i)]));
  // Created after the slots are filled, just ahead of the call that has to report.
  RProblems problems;
  EXPECT_FALSE(editor_->AddGhostCurve(&many.back()));
  EXPECT_TRUE(problems.contains("PMoltix:AddGhostCurve(); out of space (max 100 curves)"))
      << problems.all();
  EXPECT_EQ(editor_->GetCurveCount(), PMoltix::MAX_CURVES);
  EXPECT_EQ(editor_->FindGhost(&many.back()), -1) << "the set is unchanged";
  EXPECT_EQ(editor_->FindGhost(&many[99]), 99);

  // Right on the last slot and Left on the first change nothing.
  editor_->SetCurve(&many[99]);
  EXPECT_EQ(editor_->GetCurrentIndex(), 99);
  Key(QK_RIGHT);
  EXPECT_EQ(editor_->GetCurve(), &many[99]);
  editor_->SetCurve(&many[0]);
  Key(QK_LEFT);
  EXPECT_EQ(editor_->GetCurve(), &many[0]);
  // A curve outside the set: no index; Right then takes slot 0.
  editor_->SetCurve(&many.back());
  EXPECT_EQ(editor_->GetCurrentIndex(), -1);
  Key(QK_RIGHT);
  EXPECT_EQ(editor_->GetCurrentIndex(), 0);
}

TEST_F(PMoltixTest, WithoutACurveNothingIsTaken) {
  for (int type : {QEVENT_MOTION, QEVENT_BUTTON_PRESS, QEVENT_BUTTON_RELEASE}) {
    // Preset to the opposite of what is expected, so a false has to come from this event.
    lastTaken = true;
    Pointer(type, X(6), Y(0.5f));
    EXPECT_FALSE(lastTaken) << type;
  }
  Key(QK_SPACE);
  EXPECT_FALSE(lastTaken);
  // Space would clear this flag if a curve were set, so the key had no effect either.
  EXPECT_EQ(editor_->GetFlags(), PMoltix::OPAQUE);
}

// Runs each row of the table as a short mouse session on a freshly read hill and compares the
// editor's state and one point afterwards. A motion comes before each press because the press acts
// on what the motion selected: it drags that point, or adds one if there is none.
TEST_F(PMoltixTest, TheMouseSelectsDragsAddsAndRemovesPoints) {
  struct Event {
    int type, x, y;
  };
  struct Case {
    const char *what;
    std::vector<Event> events;
    // The expected number of points, then the indices of the selected and the dragged point, -1
    // for none.
    int count, selected, dragged;
    bool outside, changed;
    int point;  // checked point, -1 none
    float x, y; // its place
    bool off;   // and whether it is switched off
  };
  const int M = QEVENT_MOTION, P = QEVENT_BUTTON_PRESS, R = QEVENT_BUTTON_RELEASE;
  // Row 170 is 390 rows above the bottom row 560, and 390 / 520 is 0.75.
  const float dragged = float(560 - 170) / 520;
  // Rows 20 and 580 lie just outside the graph, which spans 40 to 560. Indices shift with the
  // curve: once the point at hour 6 is removed, index 1 is the one at hour 12, and a point added
  // at hour 9 takes index 2. The selection limit is exclusive: an offset of (3, 4) is 5 pixels and
  // selects, one of exactly 10 does not.
  const Case cases[] = {
      {"a point within 10 pixels is selected",
       {{M, X(6) + 3, Y(0.5f) + 4}},
       5,
       1,
       -1,
       false,
       false,
       1,
       6,
       0.5f,
       false},
      {"none near clears the selection",
       {{M, X(6), Y(0.5f)}, {M, X(6) + 10, Y(0.5f)}},
       5,
       -1,
       -1,
       false,
       false,
       -1,
       0,
       0,
       false},
      {"a press drags the selected point",
       {{M, X(6), Y(0.5f)}, {P, X(6), Y(0.5f)}},
       5,
       1,
       1,
       false,
       false,
       1,
       6,
       0.5f,
       false},
      {"a drag moves y only",
       {{M, X(6), Y(0.5f)}, {P, X(6), Y(0.5f)}, {M, X(9), 170}},
       5,
       1,
       1,
       false,
       true,
       1,
       6,
       dragged,
       false},
      {"the release ends the drag",
       {{M, X(6), Y(0.5f)}, {P, X(6), Y(0.5f)}, {M, X(6), 170}, {R, X(6), 170}},
       5,
       -1,
       -1,
       false,
       true,
       1,
       6,
       dragged,
       false},
      {"dragged out below, the point is off",
       {{M, X(6), Y(0.5f)}, {P, X(6), Y(0.5f)}, {M, X(6), 580}},
       5,
       1,
       1,
       true,
       true,
       1,
       6,
       0,
       true},
      {"dragged out above, y stops at the top of the range",
       {{M, X(6), Y(0.5f)}, {P, X(6), Y(0.5f)}, {M, X(6), 20}},
       5,
       1,
       1,
       true,
       true,
       1,
       6,
       1,
       true},
      {"released outside, the point goes",
       {{M, X(6), Y(0.5f)}, {P, X(6), Y(0.5f)}, {M, X(6), 580}, {R, X(6), 580}},
       4,
       -1,
       -1,
       false,
       true,
       1,
       12,
       1,
       false},
      {"dragged back in first, it stays",
       {{M, X(6), Y(0.5f)}, {P, X(6), Y(0.5f)}, {M, X(6), 580}, {M, X(6), 400}, {R, X(6), 400}},
       5,
       -1,
       -1,
       false,
       true,
       1,
       6,
       float(560 - 400) / 520,
       false},
      {"a click on nothing adds a point and drags it",
       {{M, X(9), Y(0.5f)}, {P, X(9), Y(0.5f)}},
       6,
       -1,
       2,
       false,
       true,
       2,
       9,
       0.5f,
       false},
      {"the added point follows the mouse",
       {{M, X(9), Y(0.5f)}, {P, X(9), Y(0.5f)}, {M, X(9), 170}, {R, X(9), 170}},
       6,
       -1,
       -1,
       false,
       true,
       2,
       9,
       dragged,
       false},
      {"a click above the graph adds nothing",
       {{M, X(9), 20}, {P, X(9), 20}},
       5,
       -1,
       -1,
       false,
       false,
       -1,
       0,
       0,
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QCurve *curve = Load("hill.crv", HILL);
    editor_->SetCurve(curve);
    // Cleared after SetCurve, so the flag checked below reflects this row's events alone.
    editor_->ClearChanged();
    for (const Event &e : c.events) {
      lastTaken = false;
      Pointer(e.type, e.x, e.y);
      EXPECT_TRUE(lastTaken) << "every pointer event is the editor's";
    }
    EXPECT_EQ(curve->GetCount(), c.count);
    EXPECT_EQ(editor_->GetSelectedPoint(), c.selected);
    EXPECT_EQ(editor_->GetDraggedPoint(), c.dragged);
    EXPECT_EQ(editor_->IsDraggedOutside(), c.outside);
    EXPECT_EQ(editor_->IsChanged(), c.changed);
    // Rows with point -1 changed nothing worth looking up, so their check ends here.
    if (c.point < 0) continue;
    const QCurvePoint *p = curve->GetPoint(c.point);
    ASSERT_NE(p, nullptr);
    // The tolerances allow for whole pixels: 0.05 hours is 1.5 pixels across, and 0.003 is about
    // 1.6 rows.
    EXPECT_NEAR(p->x, c.x, 0.05f);
    EXPECT_NEAR(p->y, c.y, 0.003f);
    EXPECT_EQ((p->flags & QCurvePoint::DISABLED) != 0, c.off);
    // Holds for the row that adds a point and stops in mid-drag, where c.point is the new point.
    if (c.dragged >= 0 && c.count == 6) {
      EXPECT_EQ(p->type, 1) << "an added point";
    }
  }
}

// The rows run in order on one editor, each starting from the state the last one left, so they
// cannot be reordered. Z, Left and Right act on the editor and still come back as not taken; Space
// is taken.
TEST_F(PMoltixTest, KeysToggleZoomAndWalkTheSet) {
  QCurve *a = Load("a.crv", HILL), *b = Load("b.crv", HILL);
  editor_->AddGhostCurve(a);
  editor_->AddGhostCurve(b);
  editor_->SetCurve(a);
  struct Case {
    const char *what;
    int key;
    bool taken;
    int flags;
    float zoom;
    int index;
    std::vector<std::string> said;
  };
  const int OPAQUE = PMoltix::OPAQUE;
  const Case cases[] = {
      {"Space hides the background",
       QK_SPACE,
       true,
       0,
       1,
       0,
       {"Hiding editor - SPACE to show again\n"}},
      {"and shows it again, silently", QK_SPACE, true, OPAQUE, 1, 0, {}},
      {"Z: 5", 'Z', false, OPAQUE, 5, 0, {}},
      {"Z: 10", 'Z', false, OPAQUE, 10, 0, {}},
      {"Z: 100", 'Z', false, OPAQUE, 100, 0, {}},
      {"Z: 1000", 'Z', false, OPAQUE, 1000, 0, {}},
      {"Z: back to 1", 'Z', false, OPAQUE, 1, 0, {}},
      {"Left on the first curve", QK_LEFT, false, OPAQUE, 1, 0, {}},
      {"Right", QK_RIGHT, false, OPAQUE, 1, 1, {}},
      {"Right past the last curve of the set", QK_RIGHT, false, OPAQUE, 1, 1, {}},
      {"Left", QK_LEFT, false, OPAQUE, 1, 0, {}},
      {"a key of nobody's", 'Q', false, OPAQUE, 1, 0, {}},
      {"N is the owner's", 'N', false, OPAQUE, 1, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Set to the wrong answer first, so the check fails if the key never reaches the editor.
    lastTaken = !c.taken;
    Key(c.key);
    EXPECT_EQ(lastTaken, c.taken);
    EXPECT_EQ(editor_->GetFlags(), c.flags);
    EXPECT_EQ(editor_->GetZoom(), c.zoom);
    EXPECT_EQ(editor_->GetCurrentIndex(), c.index);
    EXPECT_EQ(editor_->GetCurve(), c.index == 0 ? a : b);
    // Said() also empties the list, so each row sees its own messages and silence shows as an
    // empty list.
    EXPECT_EQ(Said(), c.said);
  }
}

TEST_F(PMoltixTest, ReloadSaveAndSaveAllUseTheCurvesOwnFiles) {
  QCurve *a = Load("a.crv", HILL), *b = Load("b.crv", HILL);
  editor_->AddGhostCurve(a);
  editor_->AddGhostCurve(b);
  editor_->SetCurve(a);
  // Reads the file into a separate curve, which shows what is on disk and not what the editor
  // holds. A missing point gives -1, below any value used here.
  auto reread = [&](const char *name, int point) {
    QInfo info(host_->Path(name).c_str());
    QCurve c;
    c.Load(&info, "curve");
    return c.GetPoint(point) ? c.GetPoint(point)->y : -1.0f;
  };

  // Ctrl+L: the file's curve back, the edit forgotten.
  a->GetPoint(1)->y = 0.9f;
  // Selects the point at hour 12, so that the reload has a selection to clear.
  Pointer(QEVENT_MOTION, X(12), Y(1));
  ASSERT_EQ(editor_->GetSelectedPoint(), 2);
  Key('L' | QKEY_CTRL);
  EXPECT_TRUE(lastTaken);
  EXPECT_FLOAT_EQ(a->GetPoint(1)->y, 0.5f);
  // The flag is set after a reload even though the curve and its file agree again.
  EXPECT_TRUE(editor_->IsChanged());
  EXPECT_EQ(editor_->GetSelectedPoint(), -1);
  EXPECT_EQ(Said(), std::vector<std::string>{"Reloading curve...\n"});

  // Its file gone, a reload keeps the curve rather than emptying it.
  std::filesystem::rename(a->GetSourceName(), host_->Path("a.moved"));
  {
    RProblems problems;
    a->GetPoint(1)->y = 0.9f;
    Key('L' | QKEY_CTRL);
    EXPECT_EQ(a->GetCount(), 5);
    EXPECT_FLOAT_EQ(a->GetPoint(1)->y, 0.9f);
    // The reload attempt is reported while the edit of 0.9 stays in memory.
    EXPECT_GT(problems.count(), 0u) << "the unreadable file is reported";
  }
  // Put back before the saves below, and the lines of the failed reload are then thrown away so
  // that the next check sees the save's line alone.
  std::filesystem::rename(host_->Path("a.moved"), a->GetSourceName());
  Said();

  // Ctrl+S: only the current curve is written.
  a->GetPoint(1)->y = 0.75f;
  // This edit stays in memory through the single save: b.crv still reads 0.5 after Ctrl+S and
  // reads 0.25 once all curves are saved.
  b->GetPoint(1)->y = 0.25f;
  Key('S' | QKEY_CTRL);
  EXPECT_TRUE(lastTaken);
  EXPECT_FLOAT_EQ(reread("a.crv", 1), 0.75f);
  EXPECT_FLOAT_EQ(reread("b.crv", 1), 0.5f);
  EXPECT_EQ(Said(), std::vector<std::string>{"Saving single curve...\n"});

  // Ctrl+Shift+S: every curve, each named on the console.
  Key('S' | QKEY_CTRL | QKEY_SHIFT);
  EXPECT_TRUE(lastTaken);
  EXPECT_FLOAT_EQ(reread("b.crv", 1), 0.25f);
  EXPECT_EQ(Said(), std::vector<std::string>{"Saving ALL 2 curves...\n"});
  // Must hold before the two lines are indexed. consoleLines was last cleared in SetUp, so the
  // count also shows that the reloads and the single save printed nothing there.
  ASSERT_EQ(consoleLines.size(), 2u);
  EXPECT_EQ(consoleLines[0], "0: " + std::string(a->GetSourceName()) + "\n");
  EXPECT_EQ(consoleLines[1], "1: " + std::string(b->GetSourceName()) + "\n");
  EXPECT_EQ(FileOf(b), "b.crv");
}

class PMoltixPaintTest : public PMoltixTest {
protected:
  // The window is cleared to black first, so a black pixel means the editor drew nothing there, or
  // drew black.
  std::vector<uint8_t> Frame() {
    ClearBlack();
    editor_->Paint();
    return Read(0, 0, W, H);
  }
  // The frame's pixel at x, y from the top (the rows come bottom first).
  static const uint8_t *At(const std::vector<uint8_t> &f, int x, int y) {
    // Four bytes a pixel; row 0 from the top is row 599 of the data. There is no bounds check, and
    // the pointer leads into f, so it must be used before f is assigned a new frame.
    return &f[(size_t(H - 1 - y) * W + size_t(x)) * 4];
  }
  static bool IsRed(const uint8_t *p) { return p[0] > 240 && p[1] < 20 && p[2] < 20; }
  static bool IsBlack(const uint8_t *p) { return p[0] < 15 && p[1] < 15 && p[2] < 15; }
  static bool IsPanel(const uint8_t *p) {
    return std::abs(p[0] - 240) < 6 && std::abs(p[1] - 240) < 6 && std::abs(p[2] - 240) < 6;
  }
  // Some pixel of the 5 x 5 area around (x, y) red rather than grey.
  static bool Reddish(const std::vector<uint8_t> &f, int x, int y) {
    // The area absorbs a line passing a pixel or two off the computed spot. The test is on the
    // lead of red over the other two channels, so a line blended with the grey panel can still
    // count. The spot needs a margin of 2 pixels inside the window.
    for (int dy = -2; dy <= 2; dy++)
      for (int dx = -2; dx <= 2; dx++) {
        const uint8_t *p = At(f, x + dx, y + dy);
        if (p[0] > p[1] + 60 && p[0] > p[2] + 60) return true;
      }
    return false;
  }
};

TEST_F(PMoltixPaintTest, TheCurveItsPointsAndTheTimeCursorShow) {
  EXPECT_TRUE(IsBlack(At(Frame(), W / 2, H / 2))) << "nothing without a curve";

  QCurve *curve = Load("hill.crv", HILL);
  editor_->SetCurve(curve);
  editor_->SetTimeCursor(15);
  std::vector<uint8_t> f = Frame();
  // A spot of the panel away from grid, texts and curve.
  EXPECT_TRUE(IsPanel(At(f, X(13.5f), GY + 26 + 52 * 6)))
      << int(At(f, X(13.5f), GY + 26 + 52 * 6)[0]);
  EXPECT_TRUE(IsBlack(At(f, GX - 5, H / 2))) << "outside the panel";
  // The points at hours 0 and 24 lie on the graph's side edges, x 40 and 760, and are left out.
  for (auto [x, y] : HILL) {
    if (x > 0 && x < 24) {
      EXPECT_TRUE(IsRed(At(f, X(x), Y(y)))) << "point at hour " << x;
    }
  }
  // Half way between 0.2 and 0.5 is 0.35, on row 378. The next check looks 130 rows higher, where
  // no line passes.
  EXPECT_TRUE(Reddish(f, X(3), Y(0.35f))) << "the line from 0:00 to 6:00";
  EXPECT_FALSE(Reddish(f, X(3), Y(0.6f)));
  // At 15:00 the curve is at about 0.75, so a probe at 0.25 meets the cursor and not the curve.
  // The panel shows again 3 pixels to the right.
  const uint8_t *cursor = At(f, X(15), Y(0.25f));
  EXPECT_GT(cursor[0], cursor[1] + 40) << "the cursor's purple at 15:00";
  EXPECT_GT(cursor[2], cursor[1] + 40);
  EXPECT_TRUE(IsPanel(At(f, X(15) + 3, Y(0.25f))));

  // Selected black, dragged white; a point switched off is not drawn.
  Pointer(QEVENT_MOTION, X(6), Y(0.5f));
  f = Frame();
  EXPECT_TRUE(IsBlack(At(f, X(6), Y(0.5f))));
  Pointer(QEVENT_BUTTON_PRESS, X(6), Y(0.5f));
  f = Frame();
  const uint8_t *dragged = At(f, X(6), Y(0.5f));
  EXPECT_TRUE(dragged[0] > 240 && dragged[1] > 240 && dragged[2] > 240);
  EXPECT_TRUE(IsBlack(At(f, X(13.5f), GY + 26 + 52 * 6)))
      << "no background while a point is dragged";
  // Row 590 is below the graph but still in the window, so the spot under the pointer can be read
  // back.
  Pointer(QEVENT_MOTION, X(6), 590);
  f = Frame();
  EXPECT_FALSE(IsRed(At(f, X(6), 590 - 1)));
  EXPECT_TRUE(IsRed(At(f, X(18), Y(0.5f))));
  // 0:00 to 12:00 at 4:00: a third of the way from row 456 up to row 40.
  EXPECT_TRUE(Reddish(f, X(4), 456 - 416 / 3)) << "the line runs from 0:00 straight to 12:00";
  // The direct line is at 0.4 at hour 3, on row 352. The old line was on row 378, far beyond the 5
  // x 5 area.
  EXPECT_FALSE(Reddish(f, X(3), Y(0.35f))) << "not through the point switched off";
  // The release removes the point and ends the drag. Without it the background would be missing
  // because of the drag, and the check after Space would prove nothing.
  Pointer(QEVENT_BUTTON_RELEASE, X(6), 590);

  // Hidden background: the points over the scene alone.
  Key(QK_SPACE);
  f = Frame();
  EXPECT_TRUE(IsBlack(At(f, X(13.5f), GY + 26 + 52 * 6)));
  EXPECT_TRUE(IsRed(At(f, X(18), Y(0.5f))));
}

TEST_F(PMoltixPaintTest, ZoomShowsAFractionOfTheRangeButDragsReachAllOfIt) {
  // ymax 2 and zoom 10: the graph shows 0 .. 0.2.
  QCurve *curve = Load("low.crv", {{0, 0}, {6, 0.1f}, {12, 0.2f}, {18, 1.5f}}, 2);
  editor_->SetCurve(curve);
  // Two presses take the zoom from 1 through 5 to 10.
  for (int i = 0; i < 2; i++) Key('Z');
  ASSERT_EQ(editor_->GetZoom(), 10.0f);
  std::vector<uint8_t> f = Frame();
  EXPECT_TRUE(IsRed(At(f, X(6), GY + GH / 2))) << "0.1 half way up";
  EXPECT_TRUE(IsRed(At(f, X(12), GY + 1))) << "0.2 at the top";
  EXPECT_NEAR(editor_->FromScreenY(float(GY)), 0.2f, 1e-5);
  // Dragged above the graph the value is clamped to ymax, not to what shows.
  Pointer(QEVENT_MOTION, X(6), GY + GH / 2);
  Pointer(QEVENT_BUTTON_PRESS, X(6), GY + GH / 2);
  // The pointer has to go this far up for the limit to matter: row -6000 is 6560 rows above the
  // bottom, which at 0.2 per 520 rows would be about 2.52, more than ymax.
  Pointer(QEVENT_MOTION, X(6), -6000);
  EXPECT_FLOAT_EQ(curve->GetPoint(1)->y, 2.0f);
  Pointer(QEVENT_BUTTON_RELEASE, X(6), -6000);

  // A range far narrower than its points puts them out of any pixel's reach:
  // drawn off the window, not wrapped round into it.
  curve->ymax = 1e-20f;
  f = Frame();
  EXPECT_FALSE(IsRed(At(f, X(12), GY + 1)));
  EXPECT_FALSE(IsRed(At(f, X(12), GY + GH - 1)));
}

} // namespace
