// The small logs under data/dump in the host's private tree and on its
// manual clock: the statistics lines of an event word for word, the quick
// log's files and the names it refuses, and the obsolete real-time
// telemetry's one error.
#include "engine/manager/rsmalllogs.h"
#include "engine/manager/tests/managertest.h"
#include "vendax/core/qdate.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using mtest::Problems;

// Reads in binary, so the comparisons see the exact bytes and line ends. A file that can't be
// opened gives an empty string, not an error.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test gets its own host, but no test here starts a manager: the logs need only the folder
// tree and the clock. Options() is static because it runs in the initializer list, before host_
// exists.
class SmallLogsTest : public ::testing::Test {
protected:
  SmallLogsTest() : host_(Options()) {}
  static RTestHost::Options Options() {
    RTestHost::Options o;
    o.shippedData = false;
    return o;
  }
  RTestHost host_; // the private tree and the manual clock
};

TEST_F(SmallLogsTest, AnEventsStatisticsLines) {
  const std::string date = QGetDateString("%Y_%m_%d"), timeOfDay = QGetTimeString("%H_%M");
  {
    RLogStats stats;
    // The first line sets the log's zero, so the later stamps count from here: after the advance
    // of 1000 the session starts at 0:01:000.
    stats.EventStart("Velkor_server", "oval", "Grand_Prix", 1);
    RTestHost::Advance(1000);
    stats.SessionStart("RACE", 10000, 0);
    // The country is passed before the car, but the JOIN line has them the other way round.
    stats.Join("Ann", "Team X", "The Netherlands", "coupe");
    RTestHost::Advance(82456);
    stats.Lap("Ann", 83456, 0, 1); // at 1:23:456
    stats.PitStop();
    // Brings the clock to 75 * 60000 = 4500000 since the event's start. The stamp is 75:00:000, as
    // minutes don't roll over into hours.
    RTestHost::Advance(75 * 60000 - 83456);
    stats.Lap("Ann", 75 * 60000, 0, 2);
    // SessionEnd takes no arguments, yet its line repeats RACE,10000,0, so the log has to keep
    // what SessionStart was given.
    stats.SessionEnd();
    stats.SessionEnd(); // no session any more: nothing
    stats.EventEnd();
    stats.EventEnd();
  }
  // The whole file is compared, so a line from the second SessionEnd or EventEnd would fail the
  // test.
  EXPECT_EQ(ReadFile(RLogStats::PATH), "0:00:000,EVENTSTART,Velkor_server,oval,Grand_Prix,1," +
                                           date + "," + timeOfDay +
                                           "\n"
                                           "0:01:000,SESSIONSTART,RACE,10000,0\n"
                                           "0:01:000,JOIN,Ann,Team X,coupe,The Netherlands\n"
                                           "1:23:456,LAP,Ann,1:23:456,0:00:000,1\n"
                                           "1:23:456,PITSTOP\n"
                                           "75:00:000,LAP,Ann,75:00:000,0:00:000,2\n"
                                           "75:00:000,SESSIONEND,RACE,10000,0\n"
                                           "75:00:000,EVENTEND,Velkor_server,oval,Grand_Prix,1\n");

  // A new run empties the file at its first line; its clock starts there.
  RTestHost::Advance(5000);
  RLogStats next;
  next.SessionStart("QUALIFY", 10000, 0);
  EXPECT_EQ(ReadFile(RLogStats::PATH), "0:00:000,SESSIONSTART,QUALIFY,10000,0\n");
}

TEST_F(SmallLogsTest, AnUnwritableStatisticsFileLosesOnlyTheLine) {
  std::filesystem::create_directories(
      std::string(RLogStats::PATH)); // a folder where the file should be
  Problems problems;
  RLogStats stats;
  stats.PitStop();
  EXPECT_TRUE(problems.contains("RLogStats:Open(data/dump/velkor_gpcos.txt); can't open file"));
  // The folder is empty, so remove can take it away. The same log object must then open its file
  // at the next call, and its first written line is stamped 0:00:000.
  std::filesystem::remove(RLogStats::PATH);
  stats.PitStop();
  EXPECT_EQ(ReadFile(RLogStats::PATH), "0:00:000,PITSTOP\n");
}

TEST_F(SmallLogsTest, QuickLogFilesByName) {
  Problems problems;
  {
    RQuickLog log;
    // A successful call gives zero or more and a refused one -1.
    EXPECT_GT(log.addFloat("speed", 1.5f), 0);
    log.addFloat("rpm", 7000);
    log.addFloat("speed", -2.25f);
    // "speed" and "rpm" hold two slots, the second "speed" having reused its own, so counting from
    // 2 fills the table exactly.
    for (int i = 2; i < RQuickLog::MAX_FILES; i++)
      EXPECT_GE(log.addFloat(("v" + std::to_string(i)).c_str(), 1), 0);
    EXPECT_EQ(problems.count(), 0u) << problems.all();
    EXPECT_EQ(log.addFloat("one_too_many", 1), -1);
    EXPECT_TRUE(problems.contains("RQuickLog:Create(one_too_many); out of log files"));
  }
  // Read after the block has destroyed the log, which keeps its files in FILE pointers while it
  // lives. Both speeds are there in call order, with six decimals.
  EXPECT_EQ(ReadFile("data/dump/ql_speed.log"), "1.500000\n-2.250000\n");
  EXPECT_EQ(ReadFile("data/dump/ql_rpm.log"), "7000.000000\n");
  EXPECT_FALSE(std::filesystem::exists("data/dump/ql_one_too_many.log"));
}

TEST_F(SmallLogsTest, QuickLogNamesStayInTheDumpFolder) {
  // A name of exactly MAX_NAME characters is already too long.
  const std::string longName(RQuickLog::MAX_NAME, 'a');
  const char *const names[] = {"../escape", "sub/dir",     "..",        "",
                               "a\\b",      "/etc/passwd", "tab\tname", longName.c_str()};
  // One log takes all the names, so the slot check at the end covers every refusal together.
  RQuickLog log;
  for (const char *name : names) {
    SCOPED_TRACE(name);
    Problems problems;
    EXPECT_EQ(log.addFloat(name, 1), -1);
    EXPECT_EQ(problems.count(), 1u) << problems.all();
  }
  // Null is tried apart from the list, since the loop also hands each name to SCOPED_TRACE.
  EXPECT_EQ(log.addFloat(nullptr, 1), -1);
  EXPECT_FALSE(std::filesystem::exists("data/ql_escape.log"));
  EXPECT_FALSE(std::filesystem::exists("ql_escape.log"));
  // Every slot is still free.
  for (FILE *f : log.files) EXPECT_EQ(f, nullptr);
}

TEST_F(SmallLogsTest, TheObsoleteRealTimeTelemetrySaysSo) {
  host_.WriteFile("t.ini", "telemetry_rt\n{\n  enable=1\n}\n");
  QInfo on("t.ini");
  Problems problems;
  RTelemetryRT telemetry(&on);
  EXPECT_TRUE(problems.contains("RTelemetryRT: telemetry_rt.enable was 1 but is obsolete."));
  // Even with enable=1, Open must refuse and leave no file behind.
  EXPECT_FALSE(telemetry.Open("test.run"));
  EXPECT_FALSE(std::filesystem::exists("test.run"));
  // Cleared so that the last count covers only the disabled case, which must say nothing.
  problems.clear();
  host_.WriteFile("u.ini", "telemetry_rt\n{\n  enable=0\n}\n");
  QInfo off("u.ini");
  RTelemetryRT quiet(&off);
  EXPECT_EQ(problems.count(), 0u);
}

} // namespace
