// The telemetry log's text and Pi Toolbox outputs: the text file's header
// and a line against a golden, a file that can't be opened, the Pi
// channels, blocks and markers through the recording writer, and a Pi file
// that can't be made.
#include "logtest.h"

#include "engine/testing/rinfotext.h"
#include "platform/pitoolbox/pirecorder.h"

#include <regex>

namespace {

using namespace logtest;

// The literals join into one string, and every setting ends in a newline, so the whole can follow
// other settings directly. The Pi test passes it too, including groups that output can't take, to
// draw out their warnings.
const char *const EVERY_GROUP =
    "log.groups.suspension=1\nlog.groups.slip_angle=1\nlog.groups.slip_ratio=1\n"
    "log.groups.tire_forces=1\nlog.groups.steering=1\nlog.groups.controls=1\n"
    "log.groups.orientation=1\nlog.groups.velocity=1\nlog.groups.angular_velocity=1\n"
    "log.groups.acceleration=1\nlog.groups.engine=1\nlog.groups.position=1\n"
    "log.groups.ai=1\nlog.groups.lap=1\nlog.groups.surface=1\n";

class LogTextTest : public LogTest {};

TEST_F(LogTextTest, TheHeaderAndALineOfEveryGroup) {
  Start(std::string("log.enable=1\nlog.type=0\n") + EVERY_GROUP);
  KnownState();
  // The clock is moved off zero before the one sample, so the golden line is taken at a known
  // state and a time other than the start.
  m->time->AddSimTime(120);
  log->Prepare();
  log->LogOne();
  log->Flush();
  EXPECT_TRUE(log->IsOpen());
  const std::vector<std::string> files = Files(".log");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0], std::regex(".*/data/dump/race_[0-9]{6}_[0-9]{6}\\.log")));
  EXPECT_NE(ReadText(host->Path("QLOG.txt")).find("Log filename is data/dump/race_"),
            std::string::npos);
  // WriteSignals closes the file, as the two IsOpen checks around it show. The text is read back
  // after that.
  log->WriteSignals();
  EXPECT_FALSE(log->IsOpen());
  const std::vector<std::string> lines = SplitLines(ReadText(files[0]));
  // Three lines are the dated header, the column names and one sample. The header holds the
  // clock's date and time, so it is matched by pattern; the other two are stable and come from the
  // golden.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::regex_match(
      lines[0],
      std::regex("# Velkor log, date=[0-9]{2}-[0-9]{2}-[0-9]{4} time=[0-9]{2}:[0-9]{2}:[0-9]{2} "
                 "track=oval car=Coupe driver=-")))
      << lines[0];
  const std::vector<std::string> golden = SplitLines(ReadText(Fixture("ascii_every_group.txt")));
  ASSERT_EQ(golden.size(), 2u);
  EXPECT_EQ(lines[1], golden[0]);
  EXPECT_EQ(lines[2], golden[1]);
}

TEST_F(LogTextTest, WithoutGroupsALineHoldsTheTimeOnly) {
  Start("log.enable=1\nlog.type=0\n");
  for (int i = 0; i < 3; i++) {
    log->Prepare();
    log->LogOne();
    // Time moves on after the sample is logged, so the three passes record 0, 10 and 20.
    m->time->AddSimTime(10);
  }
  log->Flush();
  log->WriteSignals();
  const std::vector<std::string> files = Files(".log");
  ASSERT_EQ(files.size(), 1u);
  const std::vector<std::string> lines = SplitLines(ReadText(files[0]));
  // The comparison starts at the second line to leave out the dated header. Each column is
  // followed by a space, hence the blank at the end of every expected line.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"time ", "0 ", "10 ", "20 "}));
}

// A file that can't be opened is said once and tried again later, less and
// less often; what came meanwhile is not written.
TEST_F(LogTextTest, AFileThatCannotBeOpenedIsSaidOnceAndTriedWithBackOff) {
  Start("log.enable=1\nlog.type=0\n");
  std::filesystem::remove_all(host->Path("data/dump"));
  // A plain file now bears the folder's name, so no path below data/dump can be opened. The folder
  // has to be removed first, as both can't have the same name.
  host->WriteFile("data/dump", "a file where the folder should be");
  RProblems problems;
  // Counts tries by the line each one leaves in QLOG.txt, whether or not the file then opens. The
  // search goes on one character past the last hit, or it would find the same one for ever.
  auto attempts = [this] {
    const std::string qlog = ReadText(host->Path("QLOG.txt"));
    int n = 0;
    for (size_t at = qlog.find("Log filename is"); at != std::string::npos;
         at = qlog.find("Log filename is", at + 1))
      n++;
    return n;
  };
  // Takes an absolute time, while AddSimTime takes a step: going from 1000 to 2999 adds 1999.
  // Calls must therefore come in rising order of time.
  auto sampleAt = [this](int ms) {
    m->time->AddSimTime(ms - m->time->GetSimTime());
    log->Prepare();
    log->LogOne();
    log->Flush();
  };
  // QLOG.txt may already hold such lines, so later counts are taken relative to this one.
  const int before = attempts();
  sampleAt(0);
  ASSERT_EQ(problems.count(), 1u);
  EXPECT_TRUE(std::regex_match(
      Said(problems)[0],
      std::regex("RLog:OpenASCII\\(data/dump/race_[0-9_]+\\.log\\); can't open file")))
      << problems.all();
  // Tried again after 1 s, then 2 s, then 4 s; said no more.
  struct Step {
    int time;
    // Counts include the first try at 0. The waits run from the last failure: 0 + 1000 = 1000,
    // 1000 + 2000 = 3000, 3000 + 4000 = 7000. The times 999, 2999 and 6999 check that no try comes
    // a millisecond early.
    int attempts;
  } steps[] = {{500, 1}, {999, 1}, {1000, 2}, {2999, 2}, {3000, 3}, {6999, 3}, {7000, 4}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.time);
    sampleAt(s.time);
    EXPECT_EQ(attempts() - before, s.attempts);
  }
  EXPECT_EQ(problems.count(), 1u);
  // The folder back: the next try opens, and only the lines from then on.
  std::filesystem::remove(host->Path("data/dump"));
  // Another doubling puts the next try at 7000 + 8000 = 15000. The sample that opens the file is
  // itself written, so 15000 is the first line. The test only removes the blocking file; the
  // folder is made again while logging.
  sampleAt(15000);
  sampleAt(15010);
  log->WriteSignals();
  const std::vector<std::string> files = Files(".log");
  ASSERT_EQ(files.size(), 1u);
  const std::vector<std::string> lines = SplitLines(ReadText(files[0]));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"time ", "15000 ", "15010 "}));
  EXPECT_EQ(problems.count(), 1u);
}

class LogPdsTest : public LogTest {
protected:
  void SetUp() override {
    LogTest::SetUp();
    // Pi calls made from here on land in the fixture's recording, where the tests can look them up
    // by kind.
    PiUseRecordingWriter(&recording);
  }
  void TearDown() override {
    // The writer is detached before the fixture goes, because recording is a member and a pointer
    // left behind would outlive it.
    PiUseRecordingWriter(nullptr);
    LogTest::TearDown();
  }
  PiRecording recording;
};

TEST_F(LogPdsTest, TheChannelsTheBlocksAndTheMarkers) {
  // Stands before Start so that warnings given at any point of opening are caught.
  RProblems problems;
  Start(std::string("log.enable=1\nlog.type=1\n") + EVERY_GROUP);
  // Full throttle is 1 here and must come out as 100 in the blocks below.
  RCTX->controls.value[RCTL_THROTTLE] = 1;
  // Opened by the first frame while the engine runs, which it still does.
  m->Pause(false);
  host->RunFor(10, 10);
  EXPECT_FALSE(m->IsPaused());
  EXPECT_TRUE(log->IsOpen());
  host->RunFor(240, 10);
  m->Pause(true);
  // The markers are given in milliseconds and recorded in units of 100 ns: 180 becomes 1800000,
  // and the sector's 190 becomes 1900000.
  log->OnLap(car, 180);
  log->OnSector(car, 190);
  log->WriteSignals();

  struct Channel {
    const char *name;
    int dataType, unit, fifth;
    const char *description;
  } expected[] = {
      {"Speed", PI_DATA_FLOAT, 3, 0, "Vehicle speed"},
      {"RPM", PI_DATA_FLOAT, 8, 0, "Engine RPM"},
      {"Gear", PI_DATA_INT, 0, -1, "Current gear"},
      {"Engine Torque", PI_DATA_FLOAT, 15, 0, "Engine output torque"},
      {"Accel Lateral", PI_DATA_FLOAT, 10, 0, "Lateral acceleration"},
      {"Accel Vertical", PI_DATA_FLOAT, 10, 0, "Heave"},
      {"Accel Longitudinal", PI_DATA_FLOAT, 10, 0, "Longitudinal acceleration"},
      {"Distance", PI_DATA_FLOAT, 1, 0, "Track distance"},
      {"Throttle", PI_DATA_FLOAT, 16, 1, "Throttle pedal"},
      {"Brakes", PI_DATA_FLOAT, 16, 1, "Brake pedal"},
      {"Clutch", PI_DATA_FLOAT, 16, 1, "Clutch pedal"},
      {"Steer1", PI_DATA_FLOAT, 7, 0, "Steer1"},
      {"Steer2", PI_DATA_FLOAT, 7, 0, "Steer2"},
      {"Steer3", PI_DATA_FLOAT, 7, 0, "Steer3"},
      {"Steer4", PI_DATA_FLOAT, 7, 0, "Steer4"},
      {"Steer Torque", PI_DATA_FLOAT, 15, 0, "Force feedback at steering wheel"},
      {"Susp1 Length", PI_DATA_FLOAT, 1, 0, "Susp1 Length"},
      {"Susp2 Length", PI_DATA_FLOAT, 1, 0, "Susp2 Length"},
      {"Susp3 Length", PI_DATA_FLOAT, 1, 0, "Susp3 Length"},
      {"Susp4 Length", PI_DATA_FLOAT, 1, 0, "Susp4 Length"},
      {"Wheel1 SlipAngle", PI_DATA_FLOAT, 7, 0, "Wheel1 SlipAngle"},
      {"Wheel2 SlipAngle", PI_DATA_FLOAT, 7, 0, "Wheel2 SlipAngle"},
      {"Wheel3 SlipAngle", PI_DATA_FLOAT, 7, 0, "Wheel3 SlipAngle"},
      {"Wheel4 SlipAngle", PI_DATA_FLOAT, 7, 0, "Wheel4 SlipAngle"},
      {"Wheel1 SlipRatio", PI_DATA_FLOAT, 0, 0, "Wheel1 SlipRatio"},
      {"Wheel2 SlipRatio", PI_DATA_FLOAT, 0, 0, "Wheel2 SlipRatio"},
      {"Wheel3 SlipRatio", PI_DATA_FLOAT, 0, 0, "Wheel3 SlipRatio"},
      {"Wheel4 SlipRatio", PI_DATA_FLOAT, 0, 0, "Wheel4 SlipRatio"},
  };
  const std::vector<const PiCall *> channels = recording.Of(PI_CREATE_CHANNEL);
  // The sizes must agree before the loop, which indexes expected by the channel's place. Order
  // counts as well: a new channel needs its row at the same position.
  ASSERT_EQ(channels.size(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < channels.size(); i++) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(channels[i]->texts[0], expected[i].name);
    EXPECT_EQ(channels[i]->numbers,
              (std::vector<int64_t>{expected[i].dataType, expected[i].unit, expected[i].fifth}));
    EXPECT_EQ(channels[i]->descriptionText, expected[i].description);
  }
  // The names are those the warning prints, which can differ from the setting:
  // log.groups.angular_velocity is reported as angvelocity.
  for (const char *group : {"tire_forces", "orientation", "angvelocity", "ai"})
    EXPECT_TRUE(problems.contains(std::string("RLog:Open(); '") + group +
                                  "' group unsupported for PDS files"));

  const std::vector<const PiCall *> files = recording.Of(PI_CREATE_FILE);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(
      std::regex_match(files[0]->texts[0], std::regex("data/dump/race_[0-9]{6}_[0-9]{6}\\.pds")));
  const std::vector<const PiCall *> outing = recording.Of(PI_SET_OUTING);
  ASSERT_EQ(outing.size(), 1u);
  EXPECT_EQ(outing[0]->texts,
            (std::vector<std::string>{"oval", "-", "Created by Velkor",
                                      "Created by Velkor Log feature", "Velkor 0.8.36", "Coupe"}));

  // 25 samples, 0 .. 240 ms: two blocks of ten, each from its first
  // sample's time, 10 ms apart; the pedals in percent.
  std::vector<const PiCall *> throttle, distance;
  // One call carries one channel's block, so the calls are sorted out by channel name.
  for (const PiCall *c : recording.Of(PI_WRITE_FLOATS)) {
    if (c->texts[0] == "Throttle") throttle.push_back(c);
    if (c->texts[0] == "Distance") distance.push_back(c);
  }
  // The 25 samples fill two blocks of ten; the five from 200 to 240 ms don't fill a third and are
  // not written, even after WriteSignals.
  ASSERT_EQ(throttle.size(), 2u);
  // Start, step and sample count come first. A step of 10 ms is 100000, so the second block starts
  // at 10 * 100000 = 1000000.
  EXPECT_EQ(throttle[0]->numbers, (std::vector<int64_t>{0, 100000, 10, 0}));
  EXPECT_EQ(throttle[1]->numbers, (std::vector<int64_t>{1000000, 100000, 10, 0}));
  EXPECT_EQ(throttle[0]->floats, std::vector<float>(10, 100.0f));
  // Gear is the one integer channel, so its two blocks are all the integer writes there are.
  ASSERT_EQ(recording.Of(PI_WRITE_INTS).size(), 2u);
  EXPECT_EQ(recording.Of(PI_WRITE_INTS)[0]->texts[0], "Gear");
  // The standing car's distance still grows by 0.01 a sample, also from
  // one block to the next.
  std::vector<float> d = distance[0]->floats;
  // Joining the blocks lets the loop also check the step from sample 9 to sample 10, across the
  // block edge. The limit sits a little under 0.01 to allow for float rounding.
  d.insert(d.end(), distance[1]->floats.begin(), distance[1]->floats.end());
  for (size_t i = 1; i < d.size(); i++) EXPECT_GE(d[i] - d[i - 1], 0.0099f) << i;

  ASSERT_EQ(recording.Of(PI_ADD_LAP).size(), 2u) << "the file's own at 0, then ours";
  EXPECT_EQ(recording.Of(PI_ADD_LAP)[1]->numbers, (std::vector<int64_t>{1800000, 0}));
  ASSERT_EQ(recording.Of(PI_ADD_SECTOR).size(), 1u);
  EXPECT_EQ(recording.Of(PI_ADD_SECTOR)[0]->numbers, std::vector<int64_t>{1900000});
}

// Without a file creator (every machine here) and with a refused file: said
// once, nothing written for the rest of the run.
TEST_F(LogPdsTest, AFileThatCannotBeMadeIsSaidOnce) {
  Start("log.enable=1\nlog.type=1\nlog.groups.engine=1\n");
  struct Case {
    bool creator;
    std::string warning;
  } cases[] = {
      {false, "RLog:OpenPDS(); couldn't create PIFile\n"},
      {true, "RLog:Open(); can't open PDS file; PI Toolbox license in order?\n"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.warning);
    // Without a writer there is no file creator at all; with one, the refusal set below makes the
    // file creation fail instead.
    PiUseRecordingWriter(c.creator ? &recording : nullptr);
    // Calls of the earlier case are dropped, so the count of float writes at the end belongs to
    // this case alone.
    recording.calls.clear();
    recording.refusals = {{PI_CREATE_FILE, PI_E_FAIL}};
    host->WriteFile("pds" + std::to_string(n) + ".ini",
                    RInfoText("log.enable=1\nlog.type=1\nlog.period=10\nlog.groups.engine=1\n"));
    // The number goes up here, after both uses of the same name, giving pds0.ini and then
    // pds1.ini. The settings are declared before the log and so outlive it.
    QInfo settings(host->Path("pds" + std::to_string(n++) + ".ini").c_str());
    RLog pi(&settings);
    RProblems problems;
    // With a 10 ms period, 25 passes would fill two blocks of the engine's channels. Finding no
    // float writes thus means they were held back, not that a block was still filling.
    for (int i = 0; i < 25; i++) {
      pi.Prepare();
      pi.LogOne();
      pi.Flush();
      m->time->AddSimTime(10);
    }
    std::string warnings;
    for (const std::string &t : Said(problems))
      if (t.rfind("RLog:", 0) == 0) warnings += t + "\n";
    // Compares the first warning with its newline. With no warning at all, find gives npos, the
    // length wraps to 0 and the empty text fails the comparison.
    EXPECT_EQ(warnings.substr(0, warnings.find('\n') + 1), c.warning);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
    // IsOpen stays true after the failed creation, so it doesn't tell whether a Pi file was really
    // made.
    EXPECT_TRUE(pi.IsOpen()) << "the file object stays";
    EXPECT_EQ(recording.Of(PI_WRITE_FLOATS).size(), 0u);
  }
}

} // namespace
