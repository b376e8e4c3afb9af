// The live view's lines: the motion view without and with an E2M platform
// (the interlock columns, the brake balance) and the log view's status
// texts and signal columns.
#include "engine/testing/rcontrolstest.h"
#include "engine/testing/rmotiontest.h"

#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/dashboards/rliveview.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/core/vkscreen.h"

#include <gtest/gtest.h>

#include <string>

using ctest::ControlsFile;

namespace liveviewtest {

// What the live view reads of the controls' host, as the test sets it, for
// as long as it lives: the controller engine, and a log of 36 signals in
// one of four states (0 no log, 1 logging as KVX, 2 logging off, 3 logging
// as CSV).
class LiveSources : public RPassingControlsHost {
public:
  RControllerEngine *LiveViewEngine() override { return engine; }
  bool LiveLogState(RLiveLogState *out) override {
    out->hasLog = logCase > 0;
    out->enabled = logCase != 2;
    out->outputType = logCase == 3 ? 1 : 2;
    out->outputTypeName = "CSV";
    out->count = 36;
    out->name = &ctest::SignalName;
    out->value = &ctest::SignalValue;
    return true;
  }
  RControllerEngine *engine = nullptr;
  int logCase = 0;

private:
  RScopedView<RControlsHost> installed_{this};
};

const RLiveView::Line *Find(const RLiveView &v, const std::string &text) {
  for (const RLiveView::Line &l : v.GetLines())
    if (text == l.text) return &l;
  return nullptr;
}

// The panel's scales come from a main window.
struct Window {
  Window() {
    ok = host.OpenWindow();
    vkResetScreenScale();
  }
  ~Window() { vkResetScreenScale(); }
  RTestHost host;
  bool ok = false;
};

TEST(RLiveView, MotionViewWithoutAndWithAPlatform) {
  Window window;
  ASSERT_TRUE(window.ok);
  RLiveView view;
  LiveSources sources;
  view.Compose();
  ASSERT_EQ(view.GetLines().size(), 2u);
  EXPECT_NE(Find(view, "** No E2M motion platform connected (Moog platforms are not supported for "
                       "this screen) **"),
            nullptr);

  ControlsFile file("controllers.motione2m.enable=1\ncontrollers.motione2m.host=127.0.0.1\n"
                    "controllers.motione2m.port_read=0\n");
  RControllerEngine engine;
  engine.Load(file.info(), "controllers");
  sources.engine = &engine;
  mtest::Writer w;
  w.Int(QMotionPlatformE2M::PKT_STATUS).Int(QMotionPlatformE2M::ENGAGED).Ints(0, 10);
  for (int i = 0; i < 36; i++) w.Float(0);
  w.Int(0).Int(0).Float(0).Ints(0, 3).Int(0).Int(0).Int(1 << 17 | 1 << 1 | 1);
  vkFindMotionE2MController(&engine)->GetDriver()->ReadDatagram(w.bytes.data(),
                                                                int(w.bytes.size()));
  view.Compose();
  const RLiveView::Line *b0 = Find(view, "Interlock bit 0: ON"),
                        *b1 = Find(view, "Interlock bit 1: ON");
  const RLiveView::Line *b16 = Find(view, "Interlock bit 16: ---"),
                        *b17 = Find(view, "Interlock bit 17: ON");
  ASSERT_TRUE(b0 && b1 && b16 && b17);
  EXPECT_EQ(b17->y, b1->y) << "the second column's second row";
  EXPECT_EQ(b17->x - b1->x, b16->x - b0->x);
  EXPECT_GT(b16->x, b0->x);
  EXPECT_EQ(b16->a, 64);
  EXPECT_NE(Find(view, "- Seat"), nullptr);
  EXPECT_NE(Find(view, "- -- undefined --"), nullptr);
  EXPECT_NE(Find(view, "F 0.000, R 0.000 [0.000] - balance 50.0%"), nullptr);
}

TEST(RLiveView, LogViewStatusAndColumns) {
  Window window;
  ASSERT_TRUE(window.ok);
  RLiveView view;
  view.SetMode(RLiveView::LOG_SIGNALS);
  LiveSources sources;
  const char *status[] = {
      "** Logging only available while driving", nullptr, "** Logging disabled",
      "** Logging details only supported for KVX output (type=2, currently 1/CSV)"};
  for (int logCase = 0; logCase < 4; logCase++) {
    sources.logCase = logCase;
    view.Compose();
    if (status[logCase]) {
      EXPECT_NE(Find(view, status[logCase]), nullptr) << logCase;
      EXPECT_EQ(view.GetLines().size(), 2u);
    }
  }
  sources.logCase = 1;
  view.Compose();
  const RLiveView::Line *s0 = Find(view, "sig0"), *s34 = Find(view, "sig34"),
                        *s35 = Find(view, "sig35");
  ASSERT_TRUE(s0 && s34 && s35);
  EXPECT_EQ(s35->y, s0->y) << "the 36th signal starts the second column";
  EXPECT_GT(s34->y, s0->y);
  EXPECT_NE(Find(view, "17.5000"), nullptr);
  view.Show();
  view.Hide();
  EXPECT_EQ(view.GetMode(), RLiveView::LOG_SIGNALS) << "hiding keeps the mode";
}

} // namespace liveviewtest
