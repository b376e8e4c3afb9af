// The manager's live view in its log mode, painted on an 800 x 600 frame
// and read back: with no run being logged only the title and the status
// line in dark red on the translucent panel; with a log of 36 signals the
// names in dark red and the values in black, the 36th signal at the top of
// the second column; hidden, nothing at all.
#include "engine/testing/rcontrolstest.h"
#include "engine/testing/rscreentest.h"

#include "engine/controls/dashboards/rliveview.h"
#include "engine/core/rscopedview.h"
#include "engine/testing/rpassingviews.h"

#include <string>

namespace {

using screentest::ScreenTest;

// The manager's controls' host with a log of 36 signals.
class ThirtySixSignals : public RPassingControlsHost {
public:
  bool LiveLogState(RLiveLogState *out) override {
    out->hasLog = true;
    out->enabled = true;
    out->outputType = 2;
    out->outputTypeName = "KVX";
    out->count = 36;
    out->name = &ctest::SignalName;
    out->value = &ctest::SignalValue;
    return true;
  }
};

bool IsRed(const uint8_t *p) { return p[0] > 90 && p[1] < 70 && p[2] < 70; }
bool IsDark(const uint8_t *p) { return p[0] < 70 && p[1] < 70 && p[2] < 70; }

class LiveViewPaintTest : public ScreenTest {
protected:
  RLiveView *View() { return m_->liveView; }
  const RLiveView::Line *Find(const std::string &text) {
    for (const RLiveView::Line &l : View()->GetLines())
      if (text == l.text) return &l;
    return nullptr;
  }
  // 40 x 6 pixels of a line's text, below the reach of the line above
  // (the rows are closer than the font is high).
  std::vector<uint8_t> Under(const RLiveView::Line *l) { return Read(l->x, l->y + 4, 40, 6); }
  void Paint() {
    ClearBlack();
    View()->Paint();
  }
};

TEST_F(LiveViewPaintTest, NoRunLoggedShowsOnlyTheStatus) {
  ASSERT_TRUE(Start());
  ASSERT_NE(View(), nullptr);
  View()->SetMode(RLiveView::LOG_SIGNALS);
  View()->Show();
  Paint();
  ASSERT_EQ(View()->GetLines().size(), 2u);
  const RLiveView::Line *title = Find("Log signals live view");
  const RLiveView::Line *status = Find("** Logging only available while driving");
  ASSERT_TRUE(title && status);
  EXPECT_GT(Count(Under(title), &IsDark), 10);
  EXPECT_EQ(Count(Under(title), &IsRed), 0);
  EXPECT_GT(Count(Under(status), &IsRed), 10);
  // The panel: white at 220 of 255 over the black frame, in its corner and
  // far from the text; the frame outside it stays black.
  const std::vector<uint8_t> panel = Pixel(700, 500);
  EXPECT_NEAR(panel[0], 220, 4);
  EXPECT_NEAR(panel[2], 220, 4);
  EXPECT_TRUE(IsDark(Pixel(20, 20).data()));

  View()->Hide();
  Paint();
  EXPECT_TRUE(IsDark(Pixel(700, 500).data())) << "hidden: no panel";
}

TEST_F(LiveViewPaintTest, SignalsInColumnsOfThirtyFive) {
  ASSERT_TRUE(Start());
  ThirtySixSignals log;
  RScopedView<RControlsHost> logInstalled(&log);
  View()->SetMode(RLiveView::LOG_SIGNALS);
  View()->Show();
  Paint();
  const RLiveView::Line *count = Find("Number of signals: 36");
  const RLiveView::Line *s0 = Find("sig0"), *v0 = Find("0.0000");
  const RLiveView::Line *s34 = Find("sig34"), *s35 = Find("sig35"), *v35 = Find("17.5000");
  ASSERT_TRUE(count && s0 && v0 && s34 && s35 && v35);
  EXPECT_EQ(s35->y, s0->y) << "the 36th signal heads the second column";
  EXPECT_GT(s35->x, v0->x);
  EXPECT_GT(s34->y, s0->y);
  for (const RLiveView::Line *name : {s0, s34, s35}) {
    EXPECT_GT(Count(Under(name), &IsRed), 10) << name->text;
    EXPECT_EQ(Count(Under(name), &IsDark), 0) << name->text;
  }
  for (const RLiveView::Line *value : {count, v0, v35}) {
    EXPECT_GT(Count(Under(value), &IsDark), 10) << value->text;
    EXPECT_EQ(Count(Under(value), &IsRed), 0) << value->text;
  }
  // Below the 36th signal the second column is empty panel.
  const std::vector<uint8_t> below = Read(s35->x, s35->y + 4 + (s34->y - s0->y) / 34 * 2, 40, 6);
  EXPECT_EQ(Count(below, &IsRed) + Count(below, &IsDark), 0);
}

} // namespace
