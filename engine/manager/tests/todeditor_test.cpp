// The time-of-day editor in the running engine on the oval: "edit tod" opens
// it once on the thirteen curves, the keys reach it through the
// application's keyboard handlers and the pointer through the event
// procedure (as a host passes them), an edit reaches the sun at noon once a
// frame has rebuilt the tables, the brackets move the sun, N asks for a
// value, Escape and a new track close it.
#include "engine/controls/dashboards/pmoltix.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rsun.h"
#include "engine/manager/rtod.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/testing/rprobeto.h"
#include "platform/window/psystem.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/qcurve.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

// An 800 x 600 window: the graph at (40, 40), 720 x 520.
constexpr int TOD_GX = 40, TOD_GW = 720, TOD_GH = 520;
int HourX(float hour) { return TOD_GX + int(hour * TOD_GW / 24); }

std::vector<std::string> &TodOverlays() {
  static std::vector<std::string> painted;
  return painted;
}
void TodRecord(const char *name) { TodOverlays().push_back(name); }

class TODEditorTest : public EngineManagerTest {
protected:
  void SetUp() override {
    options_.width = 800, options_.height = 600;
    EngineManagerTest::SetUp();
    if (IsSkipped()) return;
    host_->WriteSettings(
        "limits.max_sim_time_per_frame=200\nresolution.width=800\nresolution.height=600\n");
    ASSERT_TRUE(host_->Start(0));
    m_ = host_->GetManager();
    ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
    ASSERT_NE(m_->sun, nullptr);
    tod_ = m_->timeOfDay;
    // What a host's event procedure does for the editor: it may pass every
    // event, keys included, without the keys arriving twice.
    app->SetEventProc(&RTOD::EditorPointerEvent);
    Settle();
  }
  void TearDown() override {
    if (app) app->SetEventProc(nullptr);
    EngineManagerTest::TearDown();
  }
  static void Settle() {
    while (QEventPending()) app->Step();
  }
  static void Push(int type, int key, int x = 0, int y = 0) {
    QEvent e;
    e.type = type, e.key = key, e.x = e.nativeX = x, e.y = e.nativeY = y;
    QWindow *focus = app->GetWindowManager()->GetFocus();
    e.target = focus && type != QEVENT_MOTION && type != QEVENT_BUTTON_PRESS &&
                       type != QEVENT_BUTTON_RELEASE
                   ? focus
                   : app->GetShell();
    QEventPush(&e);
  }
  // Queued with Shift around it when asked, as the keyboard delivers it.
  static void QueueKey(int key) {
    if (key & QKEY_SHIFT) Push(QEVENT_KEY_PRESS, QK_SHIFT);
    Push(QEVENT_KEY_PRESS, key & 0xFFFF);
    Push(QEVENT_KEY_RELEASE, key & 0xFFFF);
    if (key & QKEY_SHIFT) Push(QEVENT_KEY_RELEASE, QK_SHIFT);
  }
  static void Key(int key) {
    QueueKey(key);
    Settle();
  }
  static void Pointer(int type, int x, int y) {
    Push(type, 1, x, y);
    Settle();
  }
  std::string LastLine() const { return m_->console->GetLastLine(); }
  PMoltix *OpenEditor() {
    vkExecCommand("edit tod");
    return m_->curveSet;
  }
  // The screen row of a value of the editor's current curve.
  int Row(float value) const { return int(m_->curveSet->ToScreenY(value) + 0.5f); }

  RManager *m_ = nullptr;
  RTOD *tod_ = nullptr;
};

TEST_F(TODEditorTest, EditTodOpensOneEditorOnTheThirteenCurves) {
  PMoltix *editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(LastLine(), "TOD editor started.\n");
  ASSERT_EQ(editor->GetCurveCount(), RTOD::COUNT);
  for (int i = 0; i < RTOD::COUNT; i++) EXPECT_EQ(editor->GetGhost(i), tod_->GetCurve(i)) << i;
  EXPECT_EQ(editor->GetCurve(), tod_->GetCurve(RTOD::EXPOSURE));
  EXPECT_EQ(editor->GetCurrentIndex(), 0);
  EXPECT_EQ(editor->GetGraphWidth(), TOD_GW);
  EXPECT_EQ(editor->GetGraphHeight(), TOD_GH);

  EXPECT_EQ(OpenEditor(), editor);
  EXPECT_EQ(LastLine(), "TOD editor already active.\n");

  // Its lines go to the console and into the log.
  Problems problems;
  Key(QK_SPACE);
  EXPECT_EQ(LastLine(), "Hiding editor - SPACE to show again\n\n");
  EXPECT_TRUE(problems.noted("Hiding editor - SPACE to show again"));
  EXPECT_EQ(editor->GetFlags() & PMoltix::OPAQUE, 0);

  // Painted in its place among the overlays, each frame.
  m_->scene->SetCamMode(RScene::CAM_TRACK, -1, 0);
  TodOverlays().clear();
  {
    RProbeTo probe;
    probe.overlay = &TodRecord;
    m_->scene->Paint();
  }
  auto at = [](const char *name) {
    return int(std::find(TodOverlays().begin(), TodOverlays().end(), name) - TodOverlays().begin());
  };
  ASSERT_LT(at("curves"), int(TodOverlays().size()));
  EXPECT_EQ(at("curves"), at("liveviews") + 1);
  EXPECT_EQ(at("scripts"), at("curves") + 1);
}

TEST_F(TODEditorTest, AnEditReachesTheSunAtNoonOnceAFrameRebuildsTheTables) {
  m_->sun->SetTimeOfDay(12 * 3600, true);
  const float before = tod_->GetValue(RTOD::SUN_AMBIENT_R, 12);
  EXPECT_NEAR(before, 0.45f, 1e-4);
  EXPECT_NEAR(m_->sun->ambient[0], before, 1e-6);
  PMoltix *editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  for (int i = 0; i < RTOD::SUN_AMBIENT_R; i++) Key(QK_RIGHT);
  ASSERT_EQ(editor->GetCurve(), tod_->GetCurve(RTOD::SUN_AMBIENT_R));
  host_->RunFor(10);
  EXPECT_FLOAT_EQ(editor->GetTimeCursor(), 12.0f) << "the cursor on the sun's time";

  // A click at noon, 0.5 high, adds a point there.
  Pointer(QEVENT_MOTION, HourX(12), Row(0.5f));
  Pointer(QEVENT_BUTTON_PRESS, HourX(12), Row(0.5f));
  Pointer(QEVENT_BUTTON_RELEASE, HourX(12), Row(0.5f));
  EXPECT_TRUE(editor->IsChanged());
  EXPECT_EQ(tod_->GetValue(RTOD::SUN_AMBIENT_R, 12), before) << "not before the frame";
  host_->RunFor(10);
  EXPECT_FALSE(editor->IsChanged());
  const float after = tod_->GetValue(RTOD::SUN_AMBIENT_R, 12);
  EXPECT_NEAR(after, 0.5f, 0.01f);
  EXPECT_NEAR(m_->sun->ambient[0], after, 1e-6);
  EXPECT_EQ(m_->sun->GetTimeOfDay(), 12 * 3600) << "no point dragged: the time stays";

  // While a point is dragged the sun stands at its hour.
  const QCurvePoint *nine = editor->GetCurve()->GetPoint(2);
  ASSERT_FLOAT_EQ(nine->x, 9.0f);
  Pointer(QEVENT_MOTION, HourX(9), Row(nine->y));
  Pointer(QEVENT_BUTTON_PRESS, HourX(9), Row(nine->y));
  Pointer(QEVENT_MOTION, HourX(9), Row(0.3f));
  host_->RunFor(10);
  EXPECT_EQ(m_->sun->GetTimeOfDay(), 9 * 3600);
  EXPECT_NEAR(m_->sun->ambient[0], 0.3f, 0.01f);
  Pointer(QEVENT_BUTTON_RELEASE, HourX(9), Row(0.3f));
}

TEST_F(TODEditorTest, BracketsMoveTheSunAndEscapeClosesTheEditor) {
  PMoltix *editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  struct Case {
    int key, from, to;
  };
  const Case cases[] = {
      {QK_BRACKET_OPEN, 43200, 43140},
      {QK_BRACKET_CLOSE, 43200, 43260},
      {QK_BRACKET_OPEN | QKEY_SHIFT, 43200, 39600},
      {QK_BRACKET_CLOSE | QKEY_SHIFT, 43200, 46800},
      {QK_BRACKET_OPEN, 30, 86370},
      {QK_BRACKET_CLOSE | QKEY_SHIFT, 85000, 2200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    m_->sun->SetTimeOfDay(c.from, true);
    Key(c.key);
    EXPECT_EQ(m_->sun->GetTimeOfDay(), c.to);
  }

  QEvent escape;
  escape.type = QEVENT_KEY_PRESS, escape.key = QK_ESCAPE;
  EXPECT_TRUE(RTOD::EditorKeyEvent(&escape));
  EXPECT_EQ(m_->curveSet, nullptr);
  EXPECT_EQ(LastLine(), "Exiting TOD editor\n");
  EXPECT_FALSE(RTOD::EditorKeyEvent(&escape)) << "no editor: not taken";
  m_->sun->SetTimeOfDay(43200, true);
  Key(QK_BRACKET_CLOSE);
  EXPECT_EQ(m_->sun->GetTimeOfDay(), 43200)
      << "the brackets are the editor's only while it is open";
  host_->RunFor(10);

  // A new track's curves close an open editor: it points at the old ones.
  ASSERT_NE(OpenEditor(), nullptr);
  ASSERT_TRUE(m_->LoadTrack("strip", nullptr));
  EXPECT_EQ(m_->curveSet, nullptr);
  host_->RunFor(10);
  EXPECT_NE(OpenEditor(), nullptr) << "and opens again on the new ones";
  EXPECT_EQ(m_->curveSet->GetGhost(0), tod_->GetCurve(0));
}

// The value dialog's field gets its keys once the dialog runs: a marker key
// queued behind N types them.
constexpr int TOD_MARKER = QK_F1 + 5;
bool todSawOtherIdle = false;
bool TypeIntoDialog(QEvent *e) {
  if (e->type != QEVENT_KEY_PRESS || e->key != TOD_MARKER) return false;
  todSawOtherIdle = app->GetIdleProc() != nullptr;
  QWindow *field = app->GetWindowManager()->GetFocus();
  for (int key : {int('0'), 190 /* . */, int('3'), int('2'), int('5'), QK_ENTER}) {
    QEvent k;
    k.type = QEVENT_KEY_PRESS, k.key = key, k.target = field;
    QEventPush(&k);
    k.type = QEVENT_KEY_RELEASE;
    QEventPush(&k);
  }
  return true;
}

TEST_F(TODEditorTest, NAsksForTheSelectedPointsValue) {
  PMoltix *editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  QCurve *curve = editor->GetCurve();
  const QCurvePoint *p = curve->GetPoint(1);
  const float y = p->y;
  {
    // Without a selected point there is nothing to ask.
    Problems problems;
    Key('N');
    EXPECT_FALSE(problems.noted("[Enter Y value]"));
  }

  ASSERT_TRUE(app->AddKeyboardHandler(&TypeIntoDialog));
  const QApp::Proc idle = app->GetIdleProc();
  Pointer(QEVENT_MOTION, HourX(p->x), Row(p->y));
  ASSERT_EQ(editor->GetSelectedPoint(), 1);
  struct Case {
    const char *what;
    int answer;
    bool typed;
    float y;
    bool changed;
  };
  const Case cases[] = {
      {"cancelled: nothing changes", PMB_IDCANCEL, false, y, false},
      {"typed and confirmed", PMB_IDOK, true, 0.325f, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    editor->ClearChanged();
    todSawOtherIdle = false;
    Problems problems;
    {
      const int old = PMessageBoxSetHeadlessAnswer(c.answer);
      RScopeExit answerBack([old] { PMessageBoxSetHeadlessAnswer(old); });
      QueueKey('N');
      if (c.typed) QueueKey(TOD_MARKER);
      Settle();
    }
    EXPECT_EQ(problems.noted("[Enter Y value] -> Cancel"), !c.typed)
        << "the preset answer, unless typed";
    EXPECT_FLOAT_EQ(curve->GetPoint(1)->y, c.y);
    EXPECT_EQ(editor->IsChanged(), c.changed);
    EXPECT_EQ(todSawOtherIdle, c.typed) << "the frame goes on under the dialog";
    EXPECT_EQ(app->GetIdleProc(), idle);
    EXPECT_EQ(m_->curveSet, editor) << "Escape or the dialog's keys never reach the editor";
  }
  app->RemoveKeyboardHandler(&TypeIntoDialog);
}

} // namespace
