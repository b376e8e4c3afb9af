// Command scripts (.rex) and the script commands on the engine: where a
// script is found, comments, long lines, nesting and its limit, what a
// remote line may run, loading compiled scripts into their groups by path,
// compiling, reloading, editing and waiting.
#include "engine/scripting/tests/scriptenginetest.h"

#include "engine/scripting/rscriptfile.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/track/rtrack.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qtimer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using stest::Recorded;
using stest::ScriptEngineTest;
using Strings = std::vector<std::string>;

// Narrows the console down to what the latest commands said, by writing a marker line into it and
// returning only what follows that marker.
class ScriptCommandsTest : public ScriptEngineTest {
protected:
  // The console's lines since the last call (or Forget): those after the
  // last mark line, which the display keeps while fewer than 30 follow.
  Strings NewLines() {
    Strings all = ConsoleLines();
    // If no mark is found, the whole console is returned. The loop runs on past earlier marks, so
    // the last one counts.
    size_t from = 0;
    for (size_t i = 0; i < all.size(); i++)
      if (all[i] == MARK) from = i + 1;
    // Marks the console again for the next call, so each line is handed out once. The copy in all
    // was taken before this, so the new mark cannot end up in the result.
    Forget();
    return Strings(all.begin() + long(from), all.end());
  }
  void Forget() { m_->console->AddText(MARK); }
  int Count(int group) const { return scripts_->GetScriptCount(group); }

  static constexpr const char *MARK = "--mark--";
};

TEST_F(ScriptCommandsTest, AScriptIsFoundByNameOrPathAndMissingOnesAreSaid) {
  StartEngine("console.maxline=30\n");
  host_->WriteFile("data/scripts/intro.rex", "; comment\n\n* also a comment\necho from data\n");
  host_->WriteFile("mine.rex", "echo from the working folder\n");
  Forget();
  RProblems problems;
  RScriptFile("intro", false);
  RScriptFile("mine.rex", false);
  EXPECT_EQ(NewLines(), (Strings{"from data", "from the working folder"}));
  EXPECT_EQ(problems.count(), 0u) << "comments and empty lines say nothing: " << problems.all();
  RScriptFile("nothere", false);
  EXPECT_EQ(NewLines(), Strings{"Can't find script 'nothere'"});
  EXPECT_EQ(stest::Problems(problems), Strings{"RScriptFile(); can't find script 'nothere'"});
  problems.clear();
  // With true a missing script adds no console line: the list compared below holds only the
  // message for 'data', which was run with false.
  RScriptFile("nothere", true);
  RScriptFile("data", false) /* a folder is no script */;
  EXPECT_EQ(NewLines(), Strings{"Can't find script 'data'"});
  // The command runs a command script by name.
  vkExecCommand("run intro");
  EXPECT_EQ(NewLines(), Strings{"from data"});
}

TEST_F(ScriptCommandsTest, ALongLineRunsAsPiecesOf1023Characters) {
  StartEngine("console.maxline=30\n");
  // "echo A" is 6 characters and 6 + 1017 = 1023, so the first piece ends exactly where "echo B"
  // begins. That second command then runs by itself although both stand on one line of the file.
  std::string first = "echo A" + std::string(1017, 'a'); // 1023 characters
  host_->WriteFile("data/scripts/long.rex", first + "echo B\r\n");
  Forget();
  RProblems problems;
  RScriptFile("long", false);
  Strings lines = NewLines();
  // Only the first and last lines are pinned down; how many console lines the long text takes is
  // left open.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front().substr(0, 3), "Aaa");
  EXPECT_EQ(lines.back(), "B");
  for (auto &l : lines) EXPECT_EQ(l.find("echo"), std::string::npos) << l;
  EXPECT_EQ(problems.count(), 0u) << problems.all();
}

TEST_F(ScriptCommandsTest, ScriptsNestSixteenDeepAndADeeperNestStopsWithOneMessage) {
  StartEngine("console.maxline=30\n");
  for (int i = 1; i <= 17; i++)
    host_->WriteFile("data/scripts/level" + std::to_string(i) + ".rex",
                     "echo " + std::to_string(i) + "\nrun level" + std::to_string(i + 1) + "\n");
  // Replaces the level17 written by the loop, which would have gone on to run a level18. The chain
  // now ends here.
  host_->WriteFile("data/scripts/level17.rex", "echo 17\n");
  Forget();
  RProblems problems;
  RScriptFile("level2", true); // 16 levels: 2 .. 17
  EXPECT_EQ(NewLines().size(), 16u);
  EXPECT_EQ(problems.count(), 0u) << problems.all();
  // A script that runs itself twice would run 2^16 times; it stops at once.
  host_->WriteFile("data/scripts/self.rex", "run self\nrun self\necho after\n");
  // One message and no "after" means that every level gives up, not just the deepest one. If only
  // the deepest run failed, each level above would go on to its second "run self".
  RScriptFile("self", false);
  EXPECT_EQ(NewLines(), Strings{"Script 'self' not run: command scripts nest deeper than 16"});
  EXPECT_EQ(stest::Problems(problems),
            Strings{"RScriptFile(); script 'self' not run: command scripts nest deeper than 16"});
  // The next script starts afresh.
  RScriptFile("level2", true);
  // The full 16 levels work again, so the stopped nest left nothing behind in the depth count.
  EXPECT_EQ(NewLines().size(), 16u);
}

TEST_F(ScriptCommandsTest, RemoteLinesRunCommandScriptsByNameWithTheRemoteRules) {
  StartEngine("console.maxline=30\n");
  // The compiled script has to exist, so that the refusals below come from the remote rules and
  // not from a missing file. The local run at the end does load it.
  Compile("data/scripts/x", "record 1\n");
  host_->WriteFile("data/scripts/remote.rex",
                   "echo safe\nrun data/scripts/x.rcx\nexitnow\necho still\n");
  Forget();
  RProblems problems;
  // The call returns true although two lines inside the script are refused. A refused line is
  // reported and skipped, and the script goes on to "still".
  EXPECT_TRUE(vkExecRemoteCommand("run remote"));
  EXPECT_EQ(NewLines(), (Strings{"safe", "** Remote console may not run 'run data/scripts/x.rcx'",
                                 "** Remote console may not run 'exitnow'", "still"}));
  EXPECT_EQ(Count(0), 0);
  // A path or a compiled script on the remote line itself.
  for (const char *line :
       {"run data/scripts/remote.rex", "run x.rcx", "run ..\\remote", "run track x.rcx",
        "runphys data/scripts/x.rcx", "compile data/scripts/x.rsx", "wait 10"}) {
    SCOPED_TRACE(line);
    vkExecRemoteCommand(line);
    EXPECT_EQ(NewLines(), Strings{std::string("** Remote console may not run '") + line + "'"});
  }
  EXPECT_EQ(Count(0) + Count(2), 0);
  // The same lines from the local console.
  vkExecCommand("run remote");
  EXPECT_EQ(NewLines(), (Strings{"safe", "still"}));
  EXPECT_EQ(Count(0), 1);
}

TEST_F(ScriptCommandsTest, CompiledScriptsLoadIntoTheirGroupsByPath) {
  StartEngine("console.maxline=30\n");
  const std::string dir = m_->GetTrack()->GetTrackDir();
  // One script lies in the track's folder and one in the working folder, so the cases can tell a
  // "track" path from a plain one.
  Compile(dir + "/x", "record 1\n");
  Compile("w", "record 2\n");
  Forget();
  struct {
    const char *line;
    int group; // that gains a script, -1 none
    // The one console line expected, or nullptr when the command must stay silent.
    const char *said;
  } cases[] = {
      {"run track x.rcx", 0, nullptr},
      {"run track /x.rcx", 0, nullptr},
      {"run track x.rsx", -1, "Can not load data/tracks/oval/x.rsx."},
      {"runpaint track x.rcx", 1, nullptr},
      {"runpaint track \\x.rcx", 1, nullptr},
      {"runpaint track x.rsx", -1, nullptr},
      {"runphys track x.rcx", 2, nullptr},
      {"runphys track x.rsx", -1, nullptr},
      {"run w.rcx", 0, nullptr},
      {"runpaint w.rcx", 1, nullptr},
      {"runphys w.rcx", 2, nullptr},
      {"runpaint w.rsx", -1, nullptr},
      {"runphys w", -1, nullptr},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.line);
    // Loaded scripts stay from case to case, so each case is measured against the counts before
    // it. A group of -1 equals no g, so all three counts must then stay the same.
    int before[3] = {Count(0), Count(1), Count(2)};
    vkExecCommand(c.line);
    for (int g = 0; g < 3; g++) EXPECT_EQ(Count(g), before[g] + (g == c.group)) << g;
    EXPECT_EQ(NewLines(), c.said ? Strings{c.said} : Strings{});
  }
  // A missing file: the script manager's own message, nothing added.
  RProblems problems;
  vkExecCommand("run nothere.rcx");
  EXPECT_EQ(stest::Problems(problems), Strings{"Error:No file loaded. nothere.rcx"});
}

TEST_F(ScriptCommandsTest, CompileReloadRemoveAndEdit) {
  StartEngine("console.maxline=30\n");
  const std::string dir = m_->GetTrack()->GetTrackDir();
  host_->WriteFile(dir + "/s.rsx", "record 1\n");
  // "record" without its argument does not compile.
  host_->WriteFile("bad.rsx", "record\n");
  Forget();
  vkExecCommand("compile track s.rsx");
  EXPECT_TRUE(QFileExists((dir + "/s.rcx").c_str()));
  EXPECT_EQ(NewLines(), Strings{"Compile succeeded " + dir + "/s.rsx."});
  RProblems problems;
  vkExecCommand("compile bad.rsx");
  Strings failed = NewLines();
  ASSERT_GE(failed.size(), 2u);
  EXPECT_EQ(failed[0], "Failed to compile bad.rsx :");
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // compiler's wording open.
  EXPECT_EQ(failed[1].rfind("ERROR : ", 0), 0u) << failed[1];
  EXPECT_EQ(failed.back().back(), '.');
  EXPECT_FALSE(QFileExists("bad.rcx"));
  EXPECT_EQ(problems.count(), 1u) << "the compiler's text as a warning";

  // The track's scripts from its folder; "reload scripts" starts them over.
  host_->WriteFile(dir + "/scripts/physics/lap.rsx", "record 3\n");
  ASSERT_TRUE(scripts_->Compile((dir + "/scripts/physics/lap.rsx").c_str(),
                                (dir + "/scripts/physics/lap.rcx").c_str()));
  vkExecCommand("run w");
  vkExecCommand("reload scripts");
  // Only the last line is compared, so it does not matter what "run w" said before it.
  EXPECT_EQ(NewLines().back(), "Scripts reloaded.");
  EXPECT_EQ(Count(2), 1);
  Steps(1);
  EXPECT_EQ(Recorded::Take(), Strings{"3"});
  vkExecCommand("remove scripts");
  EXPECT_EQ(NewLines(), Strings{"Scripts removed."});
  EXPECT_EQ(Count(2), 0);

  vkExecCommand("edit script nothere.rsx");
  vkExecCommand("edit script track nothere.rsx");
  vkExecCommand("edit script bad.rsx");
  Strings said = NewLines();
  // Three commands but two messages: bad.rsx exists, so editing it says nothing.
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0], "File nothere.rsx does not exist.");
  EXPECT_EQ(said[1].rfind("File /", 0), 0u);
  EXPECT_NE(said[1].find("/" + dir + "/nothere.rsx does not exist."), std::string::npos) << said[1];
}

// Counts the waiting thread's readings of the clock, so the test knows
// when it has looked at it.
std::atomic<int> clockReads{0};
// Set by the waiting thread before it runs its command. Until then it holds the id of no thread,
// so no reading is counted.
std::atomic<std::thread::id> waiterThread;
uint32_t CountingTick() {
  if (std::this_thread::get_id() == waiterThread.load()) clockReads++;
  return RTestHost::Now();
}

// Polls done every millisecond for up to 10 seconds and returns false when time runs out. It uses
// the real clock, since the engine's is moved by the test itself.
bool Until(const std::function<bool()> &done) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A second thread runs the wait while this one moves the clock by hand, to 999 ms and then to the
// full 2*500 = 1000.
TEST_F(ScriptCommandsTest, WaitHoldsItsCallerForTheExpressionsMilliseconds) {
  StartEngine();
  QTickFunc host = QSetTickSource(&CountingTick);
  std::atomic<bool> done{false};
  clockReads = 0;
  std::thread waiter([&] {
    waiterThread = std::this_thread::get_id();
    vkExecCommand("wait 2*500");
    done = true;
  });
  // The clock may move only after the wait has read its start time. A start read after the advance
  // would make the wait end 999 ms later than the test expects.
  ASSERT_TRUE(Until([] { return clockReads >= 2; })); // started, and looked once
  RTestHost::Advance(999);
  int reads = clockReads;
  // Two further readings show that the wait has seen 999 ms and gone round again, so done being
  // false is not just a matter of timing.
  ASSERT_TRUE(Until([&] { return clockReads >= reads + 2; }));
  EXPECT_FALSE(done);
  RTestHost::Advance(1);
  EXPECT_TRUE(Until([&] { return done.load(); }));
  // The thread uses done by reference and reads the clock through CountingTick, so it must end
  // before the old tick source returns.
  waiter.join();
  QSetTickSource(host);
  // Nothing to wait for: back at once, on this thread.
  vkExecCommand("wait 0");
  vkExecCommand("wait -3");
}

} // namespace
