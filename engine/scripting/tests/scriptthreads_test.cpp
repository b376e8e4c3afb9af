// Scripts with the steps on the "Physics" thread: group 2 runs there while
// the main thread paints group 1, loads, compiles and removes scripts and
// packs the shared variables; a script's reset, exit and console commands,
// and those of the trigger lines a car crosses, reach the main thread with
// the next frame, in order. Run under ThreadSanitizer too.
#include "engine/scripting/tests/scriptenginetest.h"

#include "engine/car/rcar.h"
#include "engine/manager/vkloadingimage.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtriggerline.h"
#include "platform/gl/pgl.h"
#include "ulmo/qnmessage.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"
#include "vendax/core/qcolor.h"
#include "vendax/image/qbitmap.h"

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using stest::Recorded;
using stest::ScriptEngineTest;
using Strings = std::vector<std::string>;

// The notes (qmsg) and warnings (qwarn) printed while it lives, each with
// the thread that printed it. Made before the engine starts its threads,
// gone after they ended.
class NoteThreads {
public:
  NoteThreads() {
    main_ = std::this_thread::get_id();
    Notes().clear();
    old_ = qmsg_set_output(&Note);
    oldWarn_ = qwarn_set_output(&Note);
  }
  ~NoteThreads() {
    qmsg_set_output(old_);
    qwarn_set_output(oldWarn_);
  }
  NoteThreads(const NoteThreads &) = delete;
  NoteThreads &operator=(const NoteThreads &) = delete;

  static void Clear() {
    std::lock_guard<std::mutex> lock(Mutex());
    Notes().clear();
  }
  // Of the notes that hold one of the texts: which, in order, and "main" or
  // "other" after it for the thread that printed it.
  static Strings Seen(const Strings &texts) {
    std::lock_guard<std::mutex> lock(Mutex());
    Strings seen;
    for (const auto &[onMain, note] : Notes())
      for (const std::string &t : texts)
        if (note.find(t) != std::string::npos) seen.push_back(t + (onMain ? " main" : " other"));
    return seen;
  }

private:
  static void Note(const char *text) {
    std::lock_guard<std::mutex> lock(Mutex());
    Notes().emplace_back(std::this_thread::get_id() == main_, text);
  }
  static std::vector<std::pair<bool, std::string>> &Notes() {
    static std::vector<std::pair<bool, std::string>> notes;
    return notes;
  }
  static std::mutex &Mutex() {
    static std::mutex m;
    return m;
  }
  static inline std::thread::id main_;
  QOutputFunc old_, oldWarn_;
};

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

TEST_F(ScriptThreadsTest, CommandsSentFromAStepRunInTheNextFrameInTheirOrder) {
  NoteThreads notes;
  StartAsync();
  RCar *car = new RCar("coupe", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(m_->scene->AddCar(car));
  car->WarpToGridOrPit(0, 0);
  ASSERT_EQ(RCTX->GetFocusCar(), car);
  // The car's parts and the track go while steps go on; the commands must
  // find no step under way, and the track's loading draws.
  Add(2, "commands",
      "record 1\n"
      "send \"reload car\" to console\n"
      "send \"track load strip\" to console\n"
      "send \"echo sent last\" to console\n"
      "record 2\n"
      "wait 100000\n");
  NoteThreads::Clear();
  Unpause();
  host_->RunFor(50);
  EXPECT_EQ(Recorded::Take(), (Strings{"1", "2"})) << "the script ran on without waiting";
  EXPECT_EQ(NoteThreads::Seen(
                {"QObjects (Car reload pre)", "QObjects (Car reload post)", "RTrackVRML:Load()"}),
            (Strings{"QObjects (Car reload pre) main", "QObjects (Car reload post) main",
                     "RTrackVRML:Load() main"}));
  ASSERT_NE(m_->GetTrack(), nullptr);
  EXPECT_STREQ(m_->GetTrack()->GetName(), "strip");
  EXPECT_TRUE(Said("sent last"));
  // The steps go on with the reloaded car on the new track.
  const int steps = m_->physics->GetStepCount();
  host_->RunFor(50);
  EXPECT_GT(m_->physics->GetStepCount(), steps);
}

// A car rolls over two trigger lines in a step on the physics thread: the
// first names a picture that isn't there, the second one that is (its
// loading is GL work, which only the main thread's context can take). Both
// run on the main thread in the frame after the steps, in order with what
// the step's script sent before and after the crossing, and the picture
// paints there.
TEST_F(ScriptThreadsTest, TriggerLinesCrossedInAStepRunTheirCommandsInTheNextFrame) {
  NoteThreads notes;
  StartAsync();
  QBitMap picture(32, 64, 32); // red on its left half, blue on its right
  picture.FillRect(QRect(0, 0, 32, 32), QColor(255, 0, 0, 255));
  picture.FillRect(QRect(32, 0, 32, 32), QColor(0, 0, 255, 255));
  ASSERT_TRUE(picture.Write(host_->Path("data/images/halves.tga").c_str(), QBitMap::FORMAT_TGA));
  RCar *car = new RCar("coupe", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(m_->scene->AddCar(car));
  car->WarpToGridOrPit(0, 0);
  Unpause();
  host_->RunFor(300); // on its springs
  m_->Pause(true);

  // Both lines 0.3 m ahead of the first wheel, across the car's way; it
  // rolls at 10 m/s, so it crosses them some 30 ms on.
  DVector3 ahead;
  car->ConvertBodyToWorldDir(DVector3(0, 0, 1), ahead);
  ahead.y = 0;
  ahead.Normalize();
  const DVector3 side(-ahead.z, 0, ahead.x), at = car->wheelPos + ahead * 0.3f;
  for (const char *command : {"image data/images/crossed.tga", "image data/images/halves.tga"}) {
    auto *line = new RTriggerLine(at - side * 5.0f, at + side * 5.0f);
    line->SetCommand(command);
    ASSERT_TRUE(m_->GetTrack()->AddTriggerLine(line));
  }
  car->SetVelocity(ahead * 10.0f);
  Add(2, "around",
      "send \"image data/images/before.tga\" to console\n"
      "wait 100\n"
      "send \"after the crossing\" to console\n"
      "wait 100000\n");
  NoteThreads::Clear();
  Unpause();
  host_->RunFor(200, 200); // one frame: all of its steps, then what they left
  const Strings traces = {"can't load 'data/images/before.tga'",
                          "can't load 'data/images/crossed.tga'",
                          "** Did not understand console command 'after the crossing'"};
  EXPECT_EQ(NoteThreads::Seen(traces),
            (Strings{traces[0] + " main", traces[1] + " main", traces[2] + " main"}));

  // The picture loaded last is the crossed line's, in the main thread's
  // context.
  ASSERT_TRUE(vkShowImage(nullptr, false, 0, 1));
  auto colour = [](int x) {
    uint8_t p[4];
    glReadPixels(x, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    if (p[0] > 200 && p[1] < 50 && p[2] < 50) return "red";
    if (p[2] > 200 && p[0] < 50 && p[1] < 50) return "blue";
    return "other";
  };
  EXPECT_STREQ(colour(40), "red");
  EXPECT_STREQ(colour(280), "blue");
  vkFreeShownImage();
}

} // namespace
