// The strip charts: the analyser's areas for a 1400 x 900 window, bands
// stacked with their gap and scaled (symmetric around zero, from zero for
// engine speed), the axes' label steps, the range rules of zooming and
// panning, the blinking cursor, and a picture of a lap read back.
#include "analysertest.h"

#include "platform/gl/pgltest.h"
#include "vaska/telemetry/pgraphvalues.h"
#include "vendax/app/qbutton.h"
#include "vendax/core/qcolor.h"

#include <functional>
#include <optional>

using namespace analysertest;

namespace {

class GraphViewTest : public AnalyserTest {
protected:
  // A run made in memory: each signal's samples as given, 0.1 s apart.
  PRun *MemoryRun(const std::vector<std::pair<const char *, std::vector<float>>> &signals) {
    PRun *run = analyser->GetRuns().AddRun();
    run->signals = new PSignals;
    for (const auto &[key, samples] : signals) {
      PSignal *s = run->signals->AddSignal(key, int(samples.size()));
      for (size_t i = 0; i < samples.size(); i++) s->Sample(samples[i], int(i + 1) * 100);
    }
    run->flags |= PRun::SELECTED;
    return run;
  }
  // An analyser with one run of saw-tooth throttle laps, each lap shifted
  // and scaled by its number, all laps shown.
  void OpenSawToothLaps(int laps) {
    Open();
    RunSpec spec;
    spec.laps = laps;
    spec.throttleByLap = true;
    MakeRunFile(host->Path("runs/r.kvx"), spec);
    ASSERT_NE(nullptr, analyser->AddRun("runs/r.kvx"));
    analyser->AddDefaultSignals(); // throttle: saw-tooths crossing the grid's rows
    analyser->ShowAllLaps();
  }
  // The window's pixels, rows from the bottom, after draw painted on white
  // with the analyser's 2-D set-up.
  std::vector<uint8_t> PaintedBy(const std::function<void()> &draw) {
    QCanvas *c = host->GetApp()->GetShell()->GetCanvas();
    c->Select();
    glViewport(0, 0, W, H);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    c->Set2D();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    c->SetFont(host->GetApp()->GetSystemFont());
    c->Blend(false);
    draw();
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }
  // The group's curves painted one by one, each with its grid, bar and
  // label before the next.
  std::vector<uint8_t> PaintedCurveByCurve(PSignalGroup *group, const char *key) {
    return PaintedBy([&] {
      PLapList &laps = analyser->GetLaps();
      for (int i = 0, curves = 0; i < laps.GetCount(); i++) {
        const PLap *lap = laps.Get(i);
        if (!lap->IsShown()) continue;
        PSignal *s = lap->run->signals->FindSignal(key);
        ASSERT_NE(s, nullptr);
        group->PaintSignal(s, i, curves++, lap->timeFrom);
      }
    });
  }
  static size_t Differ(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i++) n += a[i] != b[i];
    return n;
  }
};

TEST_F(GraphViewTest, PlacesTheAreasOfA1400By900Window) {
  Open();
  PGraphView *view = analyser->GetView();
  auto same = [](const QRect &r, int x, int y, int w, int h) {
    return r.x == x && r.y == y && r.width == w && r.height == h;
  };
  EXPECT_TRUE(same(view->rect, 350, 0, 700, 900));
  EXPECT_TRUE(same(analyser->GetRunArea(), 0, 0, 350, 100));
  EXPECT_TRUE(same(analyser->GetLapArea(), 0, 250, 350, 300));
  EXPECT_TRUE(same(analyser->GetSignalArea(), 1050, 0, 350, 900));
  EXPECT_TRUE(same(analyser->GetMiniMapRect(), 1050, 638, 350, 262));
  // The menu column, bottom up from 40 px above the window's edge.
  const struct {
    int button, y;
  } menu[] = {{PAnalyzer::BUTTON_ADD_LIVE, 860},
              {PAnalyzer::BUTTON_OPEN, 825},
              {PAnalyzer::BUTTON_GHOST, 790},
              {PAnalyzer::BUTTON_HTML, 755},
              {PAnalyzer::BUTTON_SWITCH, 580}};
  for (const auto &m : menu) {
    QButton *b = analyser->GetMenuButton(m.button);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(10, b->GetRelativeX());
    EXPECT_EQ(m.y, b->GetRelativeY()) << b->GetText().GetCString();
    EXPECT_EQ(330, b->GetWidth());
  }
  EXPECT_STREQ("Switch to distance-based view (D)",
               analyser->GetMenuButton(PAnalyzer::BUTTON_SWITCH)->GetText().GetCString());
  // The heat mode's minimap sits on the left.
  analyser.reset();
  Open(true);
  EXPECT_EQ(0, analyser->GetMiniMapRect().x);
}

TEST_F(GraphViewTest, StacksBandsWithTheirGapAndScalesThem) {
  Open();
  MemoryRun({{"sigA", {-2, 10}}, {"sigB", {0, 10}}, {"span50", {60, 70}}, {"rpm", {600, 800}}});
  PGraphView *view = analyser->GetView();
  view->SetRect(QRect(0, 0, 800, 640)); // a plot area 600 high
  for (const char *key : {"sigA", "sigB", "span50"}) ASSERT_NE(nullptr, view->AddSignalGroup(key));
  view->Layout();
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(20 + 200 * i, view->bands[i]->rect.y);
    EXPECT_EQ(188, view->bands[i]->rect.height);
    EXPECT_EQ(100, view->bands[i]->rect.x);
    EXPECT_EQ(650, view->bands[i]->rect.width);
  }
  struct Case {
    const char *key;
    float min, max, offset;
  } cases[] = {
      {"sigA", -10, 10, 10},    // symmetric around zero, the zero line drawn
      {"sigB", 0, 10, 0},       // as it is
      {"span50", 50, 100, -50}, // its minimum on the bottom row
      {"rpm", 0, 8000, 0},      // engine speed from zero
      {"nowhere", -99999, 99999, 99999},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    PGraphBand band(view);
    band.AddSignalGroup(c.key);
    band.Layout(QRect(0, 0, 100, 188));
    EXPECT_FLOAT_EQ(c.min, band.groups[0]->min);
    EXPECT_FLOAT_EQ(c.max, band.groups[0]->max);
    EXPECT_FLOAT_EQ(c.offset, band.groups[0]->offset);
    EXPECT_FLOAT_EQ(188 / (c.max - c.min), band.groups[0]->scale);
    EXPECT_EQ(188, band.ValueToY(c.min));
    EXPECT_EQ(0, band.ValueToY(c.max));
  }
  // One band a key; the 11th key finds no band.
  EXPECT_EQ(nullptr, view->AddSignalGroup("sigA"));
  for (int i = 3; i < 10; i++)
    ASSERT_NE(nullptr, view->AddSignalGroup(("k" + std::to_string(i)).c_str()));
  EXPECT_EQ(nullptr, view->AddSignalGroup("k10"));
  view->RemoveSignalGroup("sigB");
  EXPECT_EQ(9, view->CountBands());
  EXPECT_NE(nullptr, view->bands[1]->FindSignalGroup("span50"));
}

TEST_F(GraphViewTest, AFirstBandNeedsARun) {
  Open();
  EXPECT_EQ(nullptr, analyser->GetView()->AddSignalGroup("throttle"));
  EXPECT_FALSE(analyser->GetView()->HasBands());
}

TEST(GraphAxisSteps, FollowTheSpanShown) {
  const struct {
    float span, step;
    int decimals;
  } horizontal[] = {{20, 1, 0},
                    {7, 0.5f, 2},
                    {0.05f, 0.01f, 3},
                    {3000, 500, 0},
                    {0.001f, 0.001f, 4}},
    vertical[] = {{2, 0.5f, 1}, {10, 5, 0}, {9.9f, 1, 0}, {1, 0.2f, 1}, {0.0005f, 1, 1}};
  for (const auto &c : horizontal) {
    float step;
    int decimals;
    PHorizontalAxisStep(c.span, &step, &decimals);
    EXPECT_FLOAT_EQ(c.step, step) << c.span;
    EXPECT_EQ(c.decimals, decimals) << c.span;
  }
  for (const auto &c : vertical) {
    float step;
    int decimals;
    PVerticalAxisStep(c.span, &step, &decimals);
    EXPECT_FLOAT_EQ(c.step, step) << c.span;
    EXPECT_EQ(c.decimals, decimals) << c.span;
  }
}

TEST(GraphRange, IsOrderedNotBelowZeroAndAtLeastOneWide) {
  PGraphView view(nullptr);
  const struct {
    float a, b, from, to;
  } cases[] = {{5, 5, 5, 6}, {-3, 2, 0, 2}, {10, 4, 4, 10}, {-5, -2, 0, 1}};
  for (const auto &c : cases) {
    view.SetRange(c.a, c.b);
    EXPECT_FLOAT_EQ(c.from, view.from) << c.a << " " << c.b;
    EXPECT_FLOAT_EQ(c.to, view.to) << c.a << " " << c.b;
  }
  view.SetRange(0, 60);
  view.Pan(1); // up: would go below 0
  EXPECT_FLOAT_EQ(0, view.from);
  EXPECT_FLOAT_EQ(60, view.to);
  view.Pan(-1);
  EXPECT_FLOAT_EQ(6, view.from);
  EXPECT_FLOAT_EQ(66, view.to);
  view.rect = QRect(0, 0, 750, 400); // plot 600 wide from 100
  view.SetRange(0, 60);
  EXPECT_FLOAT_EQ(-1, view.PixelToValue(99));
  EXPECT_FLOAT_EQ(0, view.PixelToValue(100));
  EXPECT_FLOAT_EQ(30, view.PixelToValue(400));
  EXPECT_FLOAT_EQ(-1, view.PixelToValue(701));
  EXPECT_EQ(400, view.ValueToPixel(30));
  EXPECT_STREQ("time (s)", view.GetAxisName());
}

TEST_F(GraphViewTest, ZoomsWithinTheShownLaps) {
  Open();
  MakeRunFile(host->Path("runs/r.kvx"), RunSpec());
  ASSERT_NE(nullptr, analyser->AddRun("runs/r.kvx"));
  PLap *lap = analyser->GetLaps().Get(0);
  lap->Show(); // 5 s long
  PGraphView *view = analyser->GetView();
  ASSERT_NE(nullptr, view->AddSignalGroup("throttle"));
  view->SetRange(0, 4);
  view->mark = 3.5f;
  view->ZoomIn(); // 3 wide around 3.5, cut at the lap's end
  EXPECT_FLOAT_EQ(2, view->from);
  EXPECT_FLOAT_EQ(5, view->to);
  view->ZoomOut();
  EXPECT_FLOAT_EQ(0.5f, view->from);
  EXPECT_FLOAT_EQ(5, view->to);
  view->ZoomOutFull();
  EXPECT_FLOAT_EQ(0, view->from);
  EXPECT_FLOAT_EQ(5, view->to);
  view->mark = 1, view->position = 3;
  view->ZoomToSelection();
  EXPECT_FLOAT_EQ(1, view->from);
  EXPECT_FLOAT_EQ(3, view->to);
}

TEST_F(GraphViewTest, PaintsTheShownLapAndABlinkingCursor) {
  Open();
  MakeRunFile(host->Path("runs/r.kvx"), RunSpec());
  ASSERT_NE(nullptr, analyser->AddRun("runs/r.kvx"));
  analyser->AddDefaultSignals();      // throttle
  analyser->GetLaps().Get(2)->Show(); // green: nothing red but the cursor
  PGraphView *view = analyser->GetView();
  view->SetRange(0, 5);
  analyser->SetCursor(2.5f);
  const QRect band = [&] {
    view->Layout();
    return view->bands[0]->rect;
  }();
  const int cursorX = view->rect.x + view->ValueToPixel(2.5f);
  // The blink phase is the blink timer's: visible for 511 of 1024 ms.
  const int phase = analyser->GetBlinkMilliseconds() & 1023;
  RTestHost::Advance((1024 - phase) % 1024 + 100);
  std::vector<uint8_t> on = Picture();
  QColor lapColor;
  PGetRunColor(2, lapColor);
  const uint32_t rgb = lapColor.GetRGB();
  EXPECT_GT(Count(on, band.x, band.y, band.x + band.width, band.y + band.height, int(rgb >> 16),
                  int(rgb >> 8 & 255), int(rgb & 255)),
            100);
  EXPECT_GT(Count(on, band.x, band.y, band.x + band.width, band.y + band.height, 255, 255, 255),
            band.width * 10);
  EXPECT_GT(Count(on, cursorX, band.y, cursorX + 1, band.y + band.height, 255, 0, 0),
            band.height / 2);
  // The grey view around the bands, and the lap's square in its run colour.
  EXPECT_GT(Count(on, view->rect.x + 2, view->rect.y + 2, view->rect.x + 90, view->rect.y + 10, 208,
                  208, 208),
            300);
  RTestHost::Advance(600);
  std::vector<uint8_t> off = Picture();
  EXPECT_EQ(0, Count(off, cursorX, band.y, cursorX + 1, band.y + band.height, 255, 0, 0));
}

// Each lap's curve comes with the band's grid over the curves before it.
// The group draws that grid once, before its last curve: the window shows
// the same colours as when every curve draws it.
TEST_F(GraphViewTest, ManyLapsShowTheSamePictureWithTheGridDrawnOnce) {
  OpenSawToothLaps(8);
  PGraphView *view = analyser->GetView();
  view->SetRange(0, 5);
  view->Layout();
  PSignalGroup *group = view->bands[0]->groups[0];
  ASSERT_NE(group, nullptr);
  const std::vector<uint8_t> once = PaintedBy([&] { group->Paint(); });
  EXPECT_GE(analyser->GetLaps().CountShown(), 8);
  EXPECT_EQ(Differ(once, PaintedCurveByCurve(group, "throttle")), 0u);
  // And the grid is there: grey dots on its rows.
  const QRect &r = group->rect;
  int grey = 0;
  for (int x = r.x; x < r.x + r.width; x++) {
    const uint8_t *p = &once[(size_t(H - 1 - (r.y + r.height / 6)) * W + size_t(x)) * 3];
    grey += p[0] == 208 && p[1] == 208 && p[2] == 208;
  }
  EXPECT_GT(grey, r.width / 4);
}

// A curve's read-out bar is drawn once the curves after it have passed it
// by, just before a later line or label that would touch it: the picture
// is the one of the curves drawn one by one, wherever the cursor puts the
// bars under the lines and the labels of the laps after them.
TEST_F(GraphViewTest, BarsDrawnAfterLaterCurvesShowTheCurveByCurvePicture) {
  OpenSawToothLaps(8);
  PGraphView *view = analyser->GetView();
  // Ten bands: the laps' labels reach down over the bottom rows, where
  // the saw-tooths put their bars.
  for (int i = 1; i < 10; i++) view->AddSignalGroup(("k" + std::to_string(i)).c_str());
  view->SetRange(0, 5);
  view->Layout();
  PSignalGroup *group = view->bands[0]->FindSignalGroup("throttle");
  ASSERT_NE(group, nullptr);
  for (float at : {0.15f, 0.45f, 0.8f, 1.3f, 2.05f, 3.5f}) {
    SCOPED_TRACE(at);
    view->position = at;
    const std::vector<uint8_t> batched = PaintedBy([&] { group->Paint(); });
    EXPECT_EQ(Differ(batched, PaintedCurveByCurve(group, "throttle")), 0u);
  }
}

// A frame of a view that did not change shows the charts from the picture
// the last frame kept: the window is the same to the byte, the blinking
// cursor still drawn on top. The picture is blitted where the driver offers
// it and drawn as a textured quad where it doesn't.
// Blits onto the window, and into the picture, while it lives; the others
// go through.
class WindowBlits {
public:
  WindowBlits() : replaced_(&Blit) { original_ = replaced_.Original(), onWindow_ = toPicture_ = 0; }
  int OnWindow() const { return onWindow_; }
  int ToPicture() const { return toPicture_; }

private:
  static void Blit(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1,
                   GLint dy1, GLbitfield mask, GLenum filter) {
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &draw);
    (draw ? toPicture_ : onWindow_)++;
    original_(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
  }
  PGLReplace<&PGLDispatch::BlitFramebufferEXT> replaced_;
  static inline PFNGLBLITFRAMEBUFFEREXTPROC original_ = nullptr;
  static inline int onWindow_ = 0, toPicture_ = 0;
};

TEST_F(GraphViewTest, AnUnchangedViewShowsTheSamePictureFrameAfterFrame) {
  RunSpec spec;
  spec.throttleByLap = true;
  MakeRunFile(host->Path("runs/r.kvx"), spec);
  // A blit that fails: the picture it kept is then drawn as a quad.
  auto failing = [](GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum) {
    glEnable(GLenum(0)); // an error
  };
  enum Mode { BLITTED, QUAD, BLIT_FAILS_LATER };
  for (const Mode mode : {BLITTED, QUAD, BLIT_FAILS_LATER}) {
    SCOPED_TRACE(mode == BLITTED ? "blitted" : mode == QUAD ? "drawn as a quad" : "blit fails");
    std::optional<WindowBlits> blits;
    std::optional<PGLReplace<&PGLDispatch::BlitFramebufferEXT>> noBlit;
    if (mode == BLITTED)
      blits.emplace();
    else if (mode == QUAD)
      noBlit.emplace(nullptr);
    analyser.reset();
    Open();
    ASSERT_NE(nullptr, analyser->AddRun("runs/r.kvx"));
    analyser->AddDefaultSignals();
    analyser->ShowAllLaps();
    analyser->GetView()->SetRange(0, 5);
    analyser->SetCursor(2.5f);
    const int phase = analyser->GetBlinkMilliseconds() & 1023;
    RTestHost::Advance((1024 - phase) % 1024 + 100); // the cursor shows
    const std::vector<uint8_t> drawn = Picture();
    if (mode == BLIT_FAILS_LATER) noBlit.emplace(+failing);
    const std::vector<uint8_t> kept = Picture();
    ASSERT_EQ(drawn.size(), kept.size());
    size_t differ = 0;
    for (size_t i = 0; i < drawn.size(); i++) differ += drawn[i] != kept[i];
    EXPECT_EQ(differ, 0u);
    if (blits) {
      EXPECT_EQ(blits->OnWindow(), 1);
      EXPECT_EQ(blits->ToPicture(), 1);
    }
    RTestHost::Advance(600); // the cursor hides over the kept picture
    const std::vector<uint8_t> off = Picture();
    const int cursorX = analyser->GetView()->rect.x + analyser->GetView()->ValueToPixel(2.5f);
    const QRect &band = analyser->GetView()->bands[0]->rect;
    EXPECT_GT(Count(kept, cursorX, band.y, cursorX + 1, band.y + band.height, 255, 0, 0),
              band.height / 2);
    // (a red lap's curve may cross the column)
    EXPECT_LT(Count(off, cursorX, band.y, cursorX + 1, band.y + band.height, 255, 0, 0),
              band.height / 8);
  }
}

// Whatever the charts are drawn from changes the next frame: each change
// below shows on the window, and the frame after it again shows the same.
TEST_F(GraphViewTest, AChangeToWhatTheChartsShowIsDrawnAtOnce) {
  OpenSawToothLaps(RunSpec().laps);
  PGraphView *view = analyser->GetView();
  view->SetRange(0, 5);
  // The cursor: the curves' read-out bars (dark red) leave its old column.
  analyser->SetCursor(2.5f);
  Picture();
  Picture(); // kept
  analyser->SetCursor(3.5f);
  const std::vector<uint8_t> moved = Picture();
  const QRect band = view->bands[0]->rect;
  auto bars = [&](float at) {
    const int x = view->rect.x + view->ValueToPixel(at);
    return Count(moved, x - 5, band.y, x + 6, band.y + band.height, 128, 0, 0);
  };
  EXPECT_EQ(bars(2.5f), 0);
  EXPECT_GT(bars(3.5f), 10);
  const std::pair<const char *, std::function<void()>> changes[] = {
      {"the range", [&] { view->SetRange(1, 4); }},
      {"a lap hidden", [&] { analyser->GetLaps().Get(1)->Hide(); }},
      {"the band's scale", [&] { view->bands[0]->SetScale(view->bands[0]->groups[0]->scale * 2); }},
      {"the axis", [&] { analyser->SwitchAxis(PAnalyzer::AXIS_DISTANCE); }},
      {"the view type", [&] { analyser->SetViewType(PAnalyzer::VIEW_BY_RUN); }},
  };
  std::vector<uint8_t> before = Picture();
  for (const auto &[what, change] : changes) {
    SCOPED_TRACE(what);
    Picture(); // kept
    change();
    const std::vector<uint8_t> after = Picture();
    EXPECT_NE(after, before);
    EXPECT_EQ(Picture(), after);
    before = after;
  }
}

// A cursor move draws the read-outs that changed over the kept picture
// instead of every chart again: the window is the same to the byte as a
// new analyser's whole paint at the new position, and nothing of the old
// position is left. Many laps stack their labels over the bands below, into
// the gaps and off the window; the first read-outs stand at the plot's left
// edge and on the bands' bottom rows.
TEST_F(GraphViewTest, ACursorMoveDrawsOnlyTheChangedReadOutsAsAWholePaintWould) {
  const std::string settings = "view\n{\n  default_signals=throttle velocity pos_x pos_z time "
                               "distance lap\n}\n";
  RunSpec spec;
  spec.laps = 14;
  spec.throttleByLap = true;
  spec.lapStartMs.clear();
  for (int i = 0; i <= spec.laps; i++) spec.lapStartMs.push_back(1000 + i * 5000);
  struct Case {
    const char *what;
    int viewType;
    float from, to;
  };
  const Case cases[] = {{"by lap", PAnalyzer::VIEW_BY_LAP, 0.02f, 2.35f},
                        {"by lap, back", PAnalyzer::VIEW_BY_LAP, 3.1f, 1.0f},
                        {"by run", PAnalyzer::VIEW_BY_RUN, 0.3f, 12.6f}};
  // The analyser as the user left it, its cursor at x and showing.
  auto open = [&](const Case &k, float x) {
    analyser.reset();
    Open(false, settings);
    EXPECT_NE(nullptr, analyser->AddRun("runs/r.kvx"));
    analyser->AddDefaultSignals();
    analyser->ShowAllLaps();
    analyser->SetViewType(k.viewType);
    analyser->GetView()->SetRange(0, k.viewType == PAnalyzer::VIEW_BY_LAP ? 5 : 20);
    analyser->SetCursor(x);
  };
  auto showCursor = [&] {
    const int phase = analyser->GetBlinkMilliseconds() & 1023;
    RTestHost::Advance((1024 - phase) % 1024 + 100);
  };
  MakeRunFile(host->Path("runs/r.kvx"), spec);
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    open(k, k.from);
    PGraphView *view = analyser->GetView();
    ASSERT_EQ(view->CountBands(), 7);
    Picture();
    const unsigned paints = view->GetPaintCount();
    showCursor();
    const std::vector<uint8_t> before = Picture();
    // The first frame laid the bands out: its picture is kept all the same.
    EXPECT_EQ(view->GetPaintCount(), paints);
    analyser->SetCursor(k.to);
    showCursor();
    const std::vector<uint8_t> moved = Picture();
    EXPECT_EQ(view->GetPaintCount(), paints); // no chart drawn again
    const std::vector<uint8_t> again = Picture();
    const int oldX = view->rect.x + view->ValueToPixel(k.from);
    const int newX = view->rect.x + view->ValueToPixel(k.to);
    const QRect band = view->bands[0]->rect;
    auto bars = [&](const std::vector<uint8_t> &p, int x) {
      return Count(p, x - 5, band.y, x + 6, band.y + band.height + 2, 128, 0, 0);
    };
    EXPECT_GT(bars(before, oldX), 3);
    EXPECT_EQ(bars(moved, oldX), 0);
    EXPECT_GT(bars(moved, newX), 3);
    // The blinking line left the old column (a lap's red curve may cross it).
    EXPECT_GE(Count(before, oldX, band.y, oldX + 1, band.y + band.height, 255, 0, 0) -
                  Count(moved, oldX, band.y, oldX + 1, band.y + band.height, 255, 0, 0),
              band.height / 2);
    open(k, k.to);
    showCursor();
    const std::vector<uint8_t> whole = Picture();
    ASSERT_EQ(moved.size(), whole.size());
    size_t differ = 0;
    for (size_t i = 0; i < moved.size(); i++) differ += moved[i] != whole[i];
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(again, moved); // the picture kept follows the move
  }
}

// Small moves draw again only the columns a bar left or reached along its
// row and the letters of a value after those it keeps: the window is still
// the same to the byte as a whole paint at the new position. Zoomed in,
// at both edges of the plot, past the end of a lap's data (its bar goes)
// and with the laps of two runs.
TEST_F(GraphViewTest, SmallCursorMovesDrawOnlyWhatChangedAsAWholePaintWould) {
  RunSpec first, second;
  first.laps = second.laps = 6;
  first.throttleByLap = second.throttleByLap = true;
  first.lapStartMs.clear();
  for (int i = 0; i <= first.laps; i++) first.lapStartMs.push_back(1000 + i * 5000);
  second.lapStartMs = first.lapStartMs;
  second.lapSamples = 53; // its laps end apart from the first run's
  MakeRunFile(host->Path("runs/a.kvx"), first);
  MakeRunFile(host->Path("runs/b.kvx"), second);
  struct Case {
    const char *what;
    float low, high; // the range shown
    float from, to;  // the cursor's move
    bool twoRuns;
    const char *signals = "throttle pos_x time distance";
  };
  const Case cases[] = {{"zoomed in, a column on", 1.0f, 1.7f, 1.3f, 1.3012f, false},
                        {"zoomed in, back", 1.0f, 1.7f, 1.52f, 1.47f, false},
                        {"at the left edge", 0, 5, 0, 0.01f, false},
                        {"at the right edge", 0, 5, 4.97f, 4.99f, false},
                        {"past the end of a lap", 0, 8, 4.93f, 5.61f, false},
                        {"two runs", 0, 5, 2.01f, 2.04f, true},
                        // the speed holds within a lap: every bar slides along its row
                        {"bars along their rows", 1.0f, 1.7f, 1.31f, 1.315f, true, "velocity"}};
  auto open = [&](const Case &k, float x) {
    analyser.reset();
    Open(false, std::string("view\n{\n  default_signals=") + k.signals + "\n}\n");
    EXPECT_NE(nullptr, analyser->AddRun("runs/a.kvx"));
    if (k.twoRuns) {
      EXPECT_NE(nullptr, analyser->AddRun("runs/b.kvx"));
    }
    analyser->AddDefaultSignals();
    analyser->ShowAllLaps();
    analyser->GetView()->SetRange(k.low, k.high);
    analyser->SetCursor(x);
    const int phase = analyser->GetBlinkMilliseconds() & 1023;
    RTestHost::Advance((1024 - phase) % 1024 + 100); // the cursor shows
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    open(k, k.from);
    PGraphView *view = analyser->GetView();
    Picture();
    const unsigned paints = view->GetPaintCount();
    analyser->SetCursor(k.to);
    const std::vector<uint8_t> moved = Picture();
    EXPECT_EQ(view->GetPaintCount(), paints); // drawn over the kept picture
    open(k, k.to);
    const std::vector<uint8_t> whole = Picture();
    ASSERT_EQ(moved.size(), whole.size());
    size_t differ = 0;
    for (size_t i = 0; i < moved.size(); i++) differ += moved[i] != whole[i];
    EXPECT_EQ(differ, 0u);
  }
}

} // namespace
