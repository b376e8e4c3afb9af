// Scripts with the steps on the "Physics" thread: group 2 runs there while
// the main thread paints group 1, loads, compiles and removes scripts and
// packs the shared variables; a script's reset and exit reach the main
// thread with the next frame. Run under ThreadSanitizer too.
#include "engine/scripting/tests/scriptenginetest.h"

#include "engine/scripting/vkexeccommand.h"
#include "ulmo/qnmessage.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"

#include <string>
#include <vector>

namespace {

using stest::Recorded;
using stest::ScriptEngineTest;
using Strings = std::vector<std::string>;

class ScriptThreadsTest : public ScriptEngineTest {
protected:
  void StartAsync() {
    StartEngine("physics.async=1\n");
    ASSERT_TRUE(m_->physics->IsAsync());
  }
  void TearDown() override {
    if (m_ && m_->physics) m_->physics->Stop();
    ScriptEngineTest::TearDown();
  }
};

TEST_F(ScriptThreadsTest, ScriptsComeAndGoWhileTheirGroupRunsOnThePhysicsThread) {
  StartAsync();
  const std::string step =
      Compile("step", "shared int $n\nint $i = 0\n"
                      "while $i < 100000000 do $i++ {\n  $n = $i\n  record 2\n  wait 0\n}\n");
  const std::string once = Compile("once", "record 0\n");
  const std::string paint = Compile("paint", "record 1\n");
  Unpause();
  RProblems problems;
  size_t runs = 0;
  for (int round = 0; round < 40; round++) {
    scripts_->AddScript(2, step.c_str());
    scripts_->AddScript(0, once.c_str());
    scripts_->AddScript(1, paint.c_str());
    host_->RunFor(30);
    m_->scene->Paint();
    QNMessage message;
    message.Clear();
    scripts_->PackSharedVariables(&message, false);
    if (round % 4 == 3) vkExecCommand("remove scripts");
    if (round % 10 == 5) Compile("again", "record 3\n");
    runs += Recorded::Take().size();
  }
  EXPECT_GT(runs, 40u * 30u) << "group 2 ran in the thread's steps";
  EXPECT_GE(m_->physics->GetStepCount(), 40 * 30 - 200);
  for (auto &p : stest::Problems(problems)) EXPECT_EQ(p.find("Error"), std::string::npos) << p;
}

TEST_F(ScriptThreadsTest, ResetAndExitFromAStepWaitForTheNextFrame) {
  StartAsync();
  host_->WriteFile("data/scripts/onreset.rex", "echo reset ran\n");
  Add(2, "session", "exit\nreset\nwait 100000\n");
  const int queued = QEventCount();
  Unpause();
  host_->RunFor(50);
  ASSERT_EQ(QEventCount(), queued + 1) << "the Escape key, queued by the frame";
  QEvent e;
  for (int i = 0; i <= queued; i++) QEventNext(&e);
  EXPECT_EQ(e.key, QK_ESCAPE);
  EXPECT_TRUE(Said("reset ran"));
}

} // namespace
