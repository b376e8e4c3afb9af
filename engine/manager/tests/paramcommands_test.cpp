// The console's parameter and settings commands on the engine: line -> what
// changed in the parameter system or the settings files -> what the console
// said. Reading and setting parameters by path, the HTML export, the
// statistics pages, keys set in the main settings and in settings files of
// the data folder (and the names refused), the main settings file's car and
// track, the telemetry export without a log.
#include "engine/controls/debug/rdebugstats.h"
#include "engine/manager/tests/managertest.h"
#include "engine/scripting/rparamcommands.h"
#include "engine/testing/rcommandoutput.h"
#include "vaska/params/psystem.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Feeds single console lines to a started engine and compares the exact text that comes back, then
// looks past the text at what the line did to variables, settings or files. The fixture writes a
// small main settings file, starts the host and keeps its manager in m_. The tests then work on
// state shared with the engine: the parameter tree under RCTX, the settings held in memory and the
// files in the host's folder. Rows within a table run in order on the same state, so a later row
// can depend on an earlier one.
class ParamCommandsTest : public EngineManagerTest {
protected:
  // The base SetUp may skip the test, and a skip only leaves that function, so IsSkipped() has to
  // be asked here before host_ is used. If Start() fails, the assertion returns with m_ still
  // null, and googletest does not run the test body after a fatal failure in SetUp.
  void SetUp() override {
    EngineManagerTest::SetUp();
    if (IsSkipped()) return;
    // Written before Start() so that the engine starts with these values.
    // ShowCarAndTrackReadTheMainSettingsFile relies on coupe and oval being in the file.
    host_->WriteSettings("console.maxline=30\nrace.car=coupe\nrace.track=oval\n");
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
  }
  RManager *m_ = nullptr;
};

TEST_F(ParamCommandsTest, ParametersAreReadAndSetByPath) {
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  // Hung under the engine's root as "probe", so its members answer to paths such as probe.mass. It
  // binds the addresses of the locals below, and a successful set writes straight into them.
  PSystem probe("probe", RCTX->parameterRoot);
  float mass = 1200, level = 0.5f;
  int gears = 5, count = 3;
  probe.AddParameterFloat("mass", "kg", &mass);
  probe.AddParameterInt("gears", "-", &gears);
  // Signals show up in the listing of the system, but a path to one is refused by get, as the
  // probe.level row shows.
  probe.AddSignalFloat("level", "m", &level);
  probe.AddSignalInt("count", "", &count);
  struct Case {
    const char *line;
    Lines said;
  } cases[] = {
      {"get probe",
       {"System 'probe', 2 parameters, 2 signals\n", "Parameter 1: mass (1200.000000)\n",
        "Parameter 2: gears (5)\n", "Signal 1: level (0.500000)\n",
        "Signal 2: count (unknown type)\n"}},
      {"get probe.mass", {"probe.mass = 1200.000000 kg\n"}},
      {"get probe.gears", {"probe.gears = 5 -\n"}},
      {"get probe.level",
       {"Can't get probe.level: Path 'probe.level' found but not parameter 'level'\n"}},
      {"get nothing", {"Can't get nothing: need a valid path (at least one '.')\n"}},
      {"set probe.mass 950.25", {"Set probe.mass to 950.250\n"}},
      {"set probe.gears 6.9", {"Set probe.gears to 6\n"}},
      {"set probe.gears -2.5", {"Set probe.gears to -2\n"}},
      {"set nosuch.mass 3", {"Can't set nosuch.mass to 3.000: path 'nosuch.mass' not found\n"}},
      {"set car.mass", {"** 'set' requires path and value\n"}},
      {"set probe.mass 1 2", {"** 'set' requires path and value\n"}},
      {"set", {RNotUnderstood("set")}},
  };
  // The order of the rows matters: the get rows expect the starting values 1200 and 5, which the
  // later set rows overwrite. Problems is made anew for each row, so a report from one line cannot
  // satisfy the check of another.
  for (const Case &c : cases) {
    Problems problems;
    EXPECT_EQ(RCommandOutput(c.line), c.said) << c.line;
    // rfind with position 0 matches only at the start, so this picks the rows that expect the
    // usage message. Those must be reported as a problem too, not just printed on the console.
    if (c.said[0].rfind("** 'set'", 0) == 0) {
      EXPECT_TRUE(problems.contains("** 'set' requires path and value")) << c.line;
    }
  }
  // The last accepted values remain. The later "set probe.mass 1 2" was refused and left 950.25
  // alone, and integers are cut towards zero: 6.9 gave 6, then -2.5 gave -2.
  EXPECT_FLOAT_EQ(mass, 950.25f);
  EXPECT_EQ(gears, -2);
  // probe lives on the stack, so it must leave the engine's tree before the test returns, or the
  // root would keep a pointer to a dead object.
  RCTX->parameterRoot->RemoveChild(&probe);
}

TEST_F(ParamCommandsTest, SystemExportPausesWritesAndOpensThePage) {
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  PSystem probe("probe", RCTX->parameterRoot);
  float mass = 1200;
  probe.AddParameterFloat("mass", "kg", &mass);
  // Starts from a running engine, so that the pause seen after the command can only come from the
  // command.
  m_->Pause(false);
  ASSERT_FALSE(m_->IsPaused());
  EXPECT_TRUE(RCommandOutput("system export").empty());
  EXPECT_TRUE(m_->IsPaused()) << "and it stays so";
  const std::string page = vtest::ReadFileBytes(host_->Path(VK_SYSTEM_PAGE));
  EXPECT_NE(page.find("PSystem export"), std::string::npos);
  EXPECT_NE(page.find("probe"), std::string::npos);
  // Comparing the whole list proves that the page was opened exactly once and nothing else was
  // opened with it.
  EXPECT_EQ(RTestHost::GetShellOpened(), std::vector<std::string>{VK_SYSTEM_PAGE});
  RCTX->parameterRoot->RemoveChild(&probe);
}

TEST_F(ParamCommandsTest, DebugPagesComeWithATrack) {
  // The page number is global and outlives the fixture, so it is set to 0 here for a known start
  // and again at the end for the tests that follow.
  RDebugSetStatsPage(0, 0);
  EXPECT_EQ(RCommandOutput("debug 3"), Lines{RNotUnderstood("debug 3")});
  EXPECT_EQ(RDebugGetStatsPage(), 0);
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  EXPECT_TRUE(RCommandOutput("debug 3").empty());
  EXPECT_EQ(RDebugGetStatsPage(), 3);
  RCommandOutput("debug 99");
  EXPECT_EQ(RDebugGetStatsPage(), 10) << "clamped";
  RDebugSetStatsPage(0, 0);
}

TEST_F(ParamCommandsTest, IniSetsKeysOfSettingsFilesInsideTheDataFolderOnly) {
  // Taken before any command runs, to compare byte for byte once the ini rows are through.
  const std::string mainFile = vtest::ReadFileBytes(host_->Path("velkor.ini"));
  fs::create_directories(host_->Path("data/tuning"));
  struct Case {
    const char *line;
    Lines said;
  } cases[] = {
      // The main settings: in memory only.
      {"ini race.track $", {"ini: set race.track= in <velkor.ini>\n"}},
      {"ini race.car big$red$car", {"ini: set race.car=big red car in <velkor.ini>\n"}},
      // A settings file of the data folder, made or changed.
      {"ini data/tuning/t.ini gear.ratio 3.5", {"ini: set gear.ratio=3.5 in data/tuning/t.ini\n"}},
      {"ini data/tuning/t.ini gear.name $", {"ini: set gear.name= in data/tuning/t.ini\n"}},
      {"ini data/tuning/t.ini gear.ratio 3.5 extra",
       {"ini: set gear.ratio=3.5 in data/tuning/t.ini\n"}},
      // Refused: not a settings file, or outside the data folder.
      {"ini my.txt a b", {"ini: <inifile> arg must contain .ini"}},
      {"ini my.ini.txt a b", {"ini: <inifile> must be a .ini file inside the data folder\n"}},
      {"ini ../escape.ini a b", {"ini: <inifile> must be a .ini file inside the data folder\n"}},
      {"ini data/../../escape.ini a b",
       {"ini: <inifile> must be a .ini file inside the data folder\n"}},
      {"ini /tmp/escape.ini a b", {"ini: <inifile> must be a .ini file inside the data folder\n"}},
      {"ini data\\tuning\\t.ini a b",
       {"ini: <inifile> must be a .ini file inside the data folder\n"}},
  };
  // The three accepted rows for t.ini build on one file: the first sets the ratio, the second adds
  // an empty name, and the third sets the ratio again with a surplus word that is ignored.
  for (const Case &c : cases) EXPECT_EQ(RCommandOutput(c.line), c.said) << c.line;
  // The default "?" tells a missing key from an empty one. In a value, $ stands for a space, so
  // big$red$car becomes "big red car", while a lone $ gives the empty string.
  EXPECT_STREQ(m_->info->GetStringTemp("race.track", "?"), "");
  EXPECT_STREQ(m_->info->GetStringTemp("race.car", "?"), "big red car");
  EXPECT_EQ(vtest::ReadFileBytes(host_->Path("velkor.ini")), mainFile) << "the file is not written";
  // A separate QInfo reads the file from disk, which shows that the values were really written
  // there.
  QInfo tuning(host_->Path("data/tuning/t.ini").c_str());
  EXPECT_STREQ(tuning.GetStringTemp("gear.ratio", "?"), "3.5");
  EXPECT_STREQ(tuning.GetStringTemp("gear.name", "?"), "");
  // The refusal text alone would not prove that nothing was written, so the paths themselves are
  // checked too.
  for (const char *file : {"my.txt", "my.ini.txt", "../escape.ini", "/tmp/escape.ini"})
    EXPECT_FALSE(fs::exists(host_->Path(file))) << file;
  // Never from a remote console.
  EXPECT_EQ(RCommandOutput("ini race.track oval", true),
            Lines{RRemoteRefused("ini race.track oval")});
  // Still empty from the first row of the table; had the remote line run, this would read "oval".
  EXPECT_STREQ(m_->info->GetStringTemp("race.track", "?"), "");
}

TEST_F(ParamCommandsTest, ShowCarAndTrackReadTheMainSettingsFile) {
  // The file on disk, not the settings in memory.
  RCommandOutput("ini race.car other");
  // Memory now says "other", yet the answer is the coupe that SetUp wrote to disk.
  EXPECT_EQ(RCommandOutput("show car"), Lines{"coupe\n"});
  EXPECT_EQ(RCommandOutput("show track"), Lines{"oval\n"});
  fs::remove(host_->Path("velkor.ini"));
  // With the file gone the answer is "?", so the command reads the file each time and keeps no
  // earlier result.
  EXPECT_EQ(RCommandOutput("show track"), Lines{"?\n"});
}

TEST_F(ParamCommandsTest, DarabExportWithoutATelemetryLogFails) {
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  EXPECT_EQ(RCommandOutput("log export darab data/dump/run.dat"), Lines{"Export DARAB failed!\n"});
  // A failed export must not leave an empty or partial file behind.
  EXPECT_FALSE(fs::exists(host_->Path("data/dump/run.dat")));
}

} // namespace
