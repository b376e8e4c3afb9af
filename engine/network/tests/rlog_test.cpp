// The telemetry log on the engine: its sampling schedule, the signal set
// of each group mask (a six-wheel car, custom signals of a physics
// plug-in), the markers, and the KVX run's writing: at the race's end, by
// the rules of WriteSignals, at a plug-in's request and as DARAB.
#include "logtest.h"

#include "engine/controls/dashboards/rliveview.h"
#include "engine/core/rplugin.h"
#include "engine/testing/rinfotext.h"
#include "engine/testing/rscopedvalue.h"
#include "platform/pitoolbox/pirecorder.h"
#include "engine/testing/rcommandoutput.h"
#include "engine/track/race/rrace.h"

#include <dlfcn.h>

namespace {

using namespace logtest;

// The signals every KVX run has, in their order.
const std::vector<std::string> BASE = {
    "time",   "laptime", "throttle", "brakes",     "clutch",      "acc_x",
    "acc_y",  "acc_z",   "velocity", "velocity_x", "velocity_y",  "velocity_z",
    "rpm",    "gear",    "odometer", "distance",   "lapdistance", "lap",
    "sector", "u",       "pos_x",    "pos_y",      "pos_z"};

// The first list is taken by value, so a caller's list, BASE among them, stays unchanged, and the
// second follows it in order. The signal tests compare whole lists, so the order of the joins
// counts as much as the names.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A settings file of the test's own for a log made beside the engine's.
QInfo *LogSettings(RTestHost &host, const std::string &name, const std::string &lines) {
  host.WriteFile(name, RInfoText(WithPeriod(lines)));
  // The caller owns the result; the tests hold it in a unique_ptr declared before the RLog that
  // reads it, so the settings outlive the log.
  return new QInfo(host.Path(name).c_str());
}

class LogScheduleTest : public LogTest {};

// A period of 0 is replaced by 10 ms, so a buffer of 1000 ms holds 1000 / 10 = 100 samples a
// signal. Driving 1.5 s then overfills it, which shows both the spacing of the samples and what
// happens at the end of the buffer.
TEST_F(LogScheduleTest, APeriodOfZeroIsTenAndTheSamplesFallEveryPeriodFromZero) {
  RProblems problems;
  Start("log.enable=1\nlog.type=2\nlog.period=0\nlog.buffer_time=1000\nlog.groups.position=1\n");
  EXPECT_TRUE(problems.contains("RLog: log.period may not be 0. Using 10 (=100Hz)."));
  EXPECT_EQ(log->GetPeriod(), 10);
  // Drops the message about the period, so that the count further down sees only what the drive
  // itself reports.
  problems.clear();
  // 1.5 s: the first second fills the buffer, the rest is dropped.
  Drive(1500, 0);
  const PSignals *run = log->GetRun();
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(log->GetStartTime(), 0);
  const PSignal *time = run->FindSignal("time");
  // The samples run from 0 to 0.99 s: the one at 1.00 s would be the 101st and no longer fits.
  ASSERT_EQ(time->GetCount(), 100) << "1000 ms of 10 ms samples";
  EXPECT_EQ(time->GetCapacity(), 100);
  EXPECT_EQ(time->GetStartX(), 0);
  EXPECT_FLOAT_EQ(time->GetInterval(), 0.01f);
  const float *t = time->GetSamples();
  EXPECT_EQ(t[0], 0);
  EXPECT_FLOAT_EQ(t[1], 0.01f);
  EXPECT_FLOAT_EQ(t[2], 0.02f);
  EXPECT_FLOAT_EQ(t[99], 0.99f);
  // Said once a signal that filled up: time, laptime, the position group's
  // odometer, distance, lapdistance, u and pos_x, pos_y, pos_z.
  const std::vector<std::string> said = Said(problems);
  // A full signal reports once, not once for each sample it drops; otherwise the half second past
  // the end would give far more than nine lines.
  EXPECT_EQ(std::count(said.begin(), said.end(), "PSignal:Sample() - buffer full"), 9)
      << problems.all();
  // A signal whose group is off still exists in the run when it belongs to BASE; it just never
  // gets a sample.
  EXPECT_EQ(run->FindSignal("rpm")->GetCount(), 0) << "the engine group is off";
  const std::string qlog = ReadText(host->Path("QLOG.txt"));
  EXPECT_NE(qlog.find("RLog: opening KVX file (data/dump/race_"), std::string::npos);
  // The minutes and megabytes are whole numbers: 1000 ms gives 0 minutes, and 100 samples of 4
  // bytes for each of a few dozen signals stay far below one megabyte.
  EXPECT_NE(
      qlog.find(
          "KVX log file opening: buffer of 1000 ms (0 minutes), period is 10 ms (~100Hz), 100 "
          "samples allocated per signal, 0Mb total buffer size"),
      std::string::npos);

  // A long race's buffer: 30 minutes at 20 ms.
  std::unique_ptr<QInfo> settings(
      LogSettings(*host, "twenty.ini", "log.enable=1\nlog.type=2\nlog.period=20\n"));
  RLog twenty(settings.get());
  ASSERT_TRUE(twenty.Open(host->Path("data/dump/twenty.kvx").c_str()));
  // The settings lines name no buffer time, so this is the default length: 30 x 60 x 1000 ms / 20
  // ms = 90000 samples.
  EXPECT_EQ(twenty.GetRun()->FindSignal("time")->GetCapacity(), 90000);
  // 90000 x 4 = 360000 bytes are 351.6 KB, rounded up to 352 for each signal before the sum is
  // taken over all of them.
  EXPECT_EQ(twenty.GetRun()->GetStorageKB(), int(BASE.size()) * 352)
      << "90000 x 4 bytes in whole KB";
}

// With the steps on the "Physics" thread the samples are the same: the
// frame opens the run and writes the text lines between the thread's
// batches.
TEST_F(LogScheduleTest, OnThePhysicsThreadTheScheduleHolds) {
  for (int type : {RLog::KVX, RLog::ASCII}) {
    SCOPED_TRACE(type);
    if (type == RLog::ASCII) {
      // One host at a time: a new engine for the second type.
      host.reset();
      // The reset has to come first: assigning alone would construct the new host while the old
      // one still lived, since make_unique runs before the assignment lets go of the old object.
      host = std::make_unique<RTestHost>();
      ASSERT_TRUE(host->OpenWindow());
    }
    Start("physics.async=1\nlog.enable=1\nlog.period=10\nlog.buffer_time=10000\nlog.groups."
          "position=1\n"
          "log.type=" +
          std::to_string(type) + "\n");
    ASSERT_TRUE(m->physics->IsAsync());
    Drive(500, 0.5f);
    std::vector<float> times;
    if (type == RLog::KVX) {
      const PSignal *time = log->GetRun()->FindSignal("time");
      times.assign(time->GetSamples(), time->GetSamples() + time->GetCount());
    } else {
      // The text file is read only after WriteSignals. Its first two lines are headings, so the
      // samples start at index 2, and its times are in milliseconds where the KVX signal holds
      // seconds.
      log->WriteSignals();
      const std::vector<std::string> lines = SplitLines(ReadText(Files(".log").at(0)));
      for (size_t i = 2; i < lines.size(); i++) times.push_back(std::stof(lines[i]) / 1000.0f);
    }
    // The frame makes the run or the ring: the thread may be a step ahead
    // of the first frame.
    ASSERT_GE(times.size(), 49u);
    // The first sample may be at 0 or one period later, so the spacing below is measured from
    // whatever time came first. For the same reason 49 samples are enough where 500 ms would give
    // 50.
    EXPECT_LE(times[0], 0.01f);
    for (size_t i = 0; i < times.size(); i++)
      EXPECT_NEAR(times[i], times[0] + 0.01f * float(i), 1e-5) << i;
  }
}

class LogSignalsTest : public LogTest {};

// Each group mask is checked in two ways: which signals the run creates, and which of them a
// single LogOne fills. The two differ because the BASE signals are created under every mask, while
// a sample reaches only those whose group is on, besides time and laptime.
TEST_F(LogSignalsTest, TheSignalsAndTheSampledOnesFollowTheGroups) {
  Start("");
  KnownState();
  const std::vector<std::string> surface = {"surface_x_w0", "surface_y_w0", "surface_z_w0",
                                            "surface_x_w1", "surface_y_w1", "surface_z_w1",
                                            "surface_x_w2", "surface_y_w2", "surface_z_w2",
                                            "surface_x_w3", "surface_y_w3", "surface_z_w3"};
  std::vector<std::string> every = Join(BASE, {});
  // Index 5 is just behind clutch and before acc_x: the two steering signals sit inside the BASE
  // block, not after it.
  every.insert(every.begin() + 5, {"steering", "steerTorque"});
  every = Join(every, {"ori_x", "ori_y", "ori_z", "ori_w", "yaw", "pitch", "roll"});
  // The order is by wheel, not by kind: all seven signals of wheel 0 come first, then those of
  // wheel 1, and so on.
  for (int w = 0; w < 4; w++) {
    const std::string n = std::to_string(w);
    every = Join(every, {"steer" + n, "suspLength" + n, "surface_x_w" + n, "surface_y_w" + n,
                         "surface_z_w" + n, "slipAngle" + n, "slipRatio" + n});
  }
  // With controls alone there is no "steering" signal at all. With steering alone it is created
  // but stays empty, while steerTorque and the steer angles of the wheels are sampled.
  struct Case {
    std::string groups;
    std::vector<std::string> signals, sampled;
  } cases[] = {
      {"suspension=1\nslip_angle=1\nslip_ratio=1\ntire_forces=1\nsteering=1\ncontrols="
       "1\norientation=1\n"
       "velocity=1\nangular_velocity=1\nacceleration=1\nengine=1\nposition=1\nai=1\nlap=1\nsurface="
       "1\n",
       every, every},
      // The steering input needs both groups.
      {"controls=1\n", BASE, {"time", "laptime", "throttle", "brakes", "clutch"}},
      {"steering=1\n",
       Join(Join(Join(std::vector<std::string>(BASE.begin(), BASE.begin() + 5),
                      {"steering", "steerTorque"}),
                 std::vector<std::string>(BASE.begin() + 5, BASE.end())),
            {"steer0", "steer1", "steer2", "steer3"}),
       {"time", "laptime", "steerTorque", "steer0", "steer1", "steer2", "steer3"}},
      {"surface=1\n", Join(BASE, surface), Join({"time", "laptime"}, surface)},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.groups);
    std::string lines = "log.enable=1\nlog.type=2\nlog.buffer_time=100\n";
    for (const std::string &g : SplitLines(c.groups)) lines += "log.groups." + g + "\n";
    std::unique_ptr<QInfo> settings(
        LogSettings(*host, "groups" + std::to_string(n) + ".ini", lines));
    RLog run(settings.get());
    // The number goes up here, after the settings file has used it, so the settings and the run of
    // one case share a number and no case overwrites another's files.
    ASSERT_TRUE(run.Open(host->Path("data/dump/groups" + std::to_string(n++) + ".kvx").c_str()));
    // One sample is enough to tell the signals apart: a count above 0 means that the group mask
    // lets the signal through.
    run.LogOne();
    std::vector<std::string> names, sampled;
    for (int i = 0; i < run.GetRun()->GetSignalCount(); i++) {
      const PSignal *s = run.GetRun()->GetSignal(i);
      names.push_back(s->GetKey().GetCString());
      if (s->GetCount() > 0) sampled.push_back(s->GetKey().GetCString());
    }
    EXPECT_EQ(names, c.signals);
    EXPECT_EQ(sampled, c.sampled);
  }
}

TEST_F(LogSignalsTest, TheSampleCarriesTheCarsValues) {
  Start("log.enable=1\nlog.type=2\nlog.groups.steering=1\nlog.groups.controls=1\nlog.groups."
        "orientation=1\n"
        "log.groups.velocity=1\nlog.groups.engine=1\nlog.groups.position=1\nlog.groups.lap=1\n"
        "log.groups.surface=1\nlog.groups.suspension=1\nlog.groups.slip_angle=1\nlog.groups.slip_"
        "ratio=1\n"
        "log.groups.acceleration=1\nlog.buffer_time=100\n");
  KnownState();
  m->time->AddSimTime(250);
  // Prepare opens the run that LogOne writes into, so it comes first. The clock was moved on
  // before it, and the one sample therefore carries 250 ms as 0.25 s.
  log->Prepare();
  log->LogOne();
  const PSignals *run = log->GetRun();
  ASSERT_NE(run, nullptr);
  // The orientation is a quarter turn about y: ori_y and ori_w are the sine and cosine of half the
  // angle, 45 degrees, both 0.70710678. The values are compared with a small tolerance because the
  // signals hold floats.
  struct Case {
    const char *signal;
    float value;
  } cases[] = {
      {"time", 0.25f},        {"throttle", 0.75f},     {"brakes", 0.125f},   {"clutch", 1},
      {"steering", 0.25f},    {"steerTorque", 5},      {"acc_y", -9.75f},    {"velocity", 12.5f},
      {"velocity_z", 12.5f},  {"rpm", 314.15927f},     {"gear", 3},          {"odometer", 4567.25f},
      {"distance", 1123.5f},  {"lapdistance", 123.5f}, {"lap", -1},          {"sector", 0},
      {"u", 0.375f},          {"pos_x", 10},           {"pos_y", 1.5f},      {"pos_z", -20},
      {"ori_y", 0.70710678f}, {"ori_w", 0.70710678f},  {"steer1", 0.125f},   {"steer2", 0},
      {"suspLength3", 0.28f}, {"surface_x_w2", 2},     {"surface_z_w3", -2}, {"slipAngle1", 0.02f},
      {"slipRatio3", -0.08f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.signal);
    const PSignal *s = run->FindSignal(c.signal);
    ASSERT_NE(s, nullptr);
    // Exactly one sample may be there; with more, index 0 would not have to be the one taken from
    // the known state.
    ASSERT_EQ(s->GetCount(), 1);
    EXPECT_NEAR(s->GetSamples()[0], c.value, 1e-5);
  }
  // The body turned a quarter about the vertical: the Euler angles as the
  // matrix gives them.
  EXPECT_NEAR(std::fabs(run->FindSignal("yaw")->GetSamples()[0]), 1.5707963f, 1e-4);
}

// The car with two more wheels, copied from the coupe's rear ones.
void WriteSixWheelCar(RTestHost &host) {
  namespace fs = std::filesystem;
  fs::copy(host.Path("data/cars/coupe"), host.Path("data/cars/six"), fs::copy_options::recursive);
  std::vector<std::string> lines = SplitLines(ReadText(host.Path("data/cars/six/car.ini")));
  // Copies the block that starts with a line equal to name, under the heading given by as, up to
  // and including the first line that is exactly "}". Indented braces of nested blocks do not
  // match, so they do not end the copy early. An unknown name gives an empty list.
  auto block = [&lines](const std::string &name, const std::string &as) {
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size(); i++) {
      if (lines[i] != name) continue;
      out.push_back(as);
      // The comma expression appends the line before it tests it, so the closing brace gets into
      // the copy as well.
      for (size_t j = i + 1; j < lines.size() && (out.push_back(lines[j]), lines[j] != "}"); j++) {}
      break;
    }
    return out;
  };
  std::vector<std::string> extra;
  for (auto [from, to] : {std::pair<const char *, const char *>{"susp2", "susp4"},
                          {"susp3", "susp5"},
                          {"wheel2", "wheel4"},
                          {"wheel3", "wheel5"}})
    extra = Join(extra, block(from, to));
  std::string text;
  // The wheel count is changed only where the whole line matches, indentation included. The ASSERT
  // on wheelCount in the test catches a car file in which no line matched.
  for (const std::string &l : lines)
    text += (l == "  wheels=4" ? std::string("  wheels=6") : l) + "\n";
  for (const std::string &l : extra) text += l + "\n";
  host.WriteFile("data/cars/six/car.ini", text);
}

// The three outputs treat wheels five and six differently: the text log has a column for each of
// the six wheels, while the KVX run and the Pi channels stop at four.
TEST_F(LogSignalsTest, ASixWheelCarFillsSixColumnsAndFourSignalsAndChannels) {
  WriteSixWheelCar(*host);
  Start("", "six");
  ASSERT_EQ(car->wheelCount, 6);
  std::unique_ptr<QInfo> kvx(
      LogSettings(*host, "kvx.ini",
                  "log.enable=1\nlog.type=2\nlog.buffer_time=100\nlog.groups.suspension=1\n"));
  RLog run(kvx.get());
  ASSERT_TRUE(run.Open(host->Path("data/dump/six.kvx").c_str()));
  std::vector<std::string> names;
  for (int i = 0; i < run.GetRun()->GetSignalCount(); i++)
    names.push_back(run.GetRun()->GetSignal(i)->GetKey().GetCString());
  EXPECT_EQ(names, Join(BASE, {"suspLength0", "suspLength1", "suspLength2", "suspLength3"}));

  std::unique_ptr<QInfo> ascii(
      LogSettings(*host, "ascii.ini", "log.enable=1\nlog.type=0\nlog.groups.slip_angle=1\n"));
  RLog text(ascii.get());
  ASSERT_TRUE(text.Open(host->Path("data/dump/six.log").c_str()));
  // No sample was taken, so the file holds just its two heading lines, the second with the column
  // names.
  text.WriteSignals();
  const std::vector<std::string> header = SplitLines(ReadText(host->Path("data/dump/six.log")));
  ASSERT_EQ(header.size(), 2u);
  EXPECT_EQ(header[1], "time  sa0 sa1 sa2 sa3 sa4 sa5");

  PiRecording recording;
  // From here on the Pi calls go into the recording instead of a real writer, so it has to be in
  // place before the log is opened: the channels are read right after Open.
  PiUseRecordingWriter(&recording);
  std::unique_ptr<QInfo> pds(
      LogSettings(*host, "pds.ini", "log.enable=1\nlog.type=1\nlog.groups.slip_angle=1\n"));
  RLog pi(pds.get());
  ASSERT_TRUE(pi.Open(host->Path("data/dump/six.pds").c_str()));
  std::vector<std::string> channels;
  for (const PiCall *c : recording.Of(PI_CREATE_CHANNEL)) channels.push_back(c->texts[0]);
  // The channel names count wheels from 1, where the KVX signals and the text columns count from
  // 0.
  EXPECT_EQ(channels, (std::vector<std::string>{"Wheel1 SlipAngle", "Wheel2 SlipAngle",
                                                "Wheel3 SlipAngle", "Wheel4 SlipAngle"}));
  pi.WriteSignals();
  // The recording is a local of this test, so the writer must let go of it before the test
  // returns.
  PiUseRecordingWriter(nullptr);
}

// The plug-in's own signals: blanks become underscores, the block's count
// is held to 1000 and a signal the run could not make stops the sample.
TEST_F(LogSignalsTest, APluginsCustomSignalsJoinTheRun) {
  Start("");
  namespace fs = std::filesystem;
  fs::create_directories(host->Path("data/cars/coupe/plugins"));
  const std::string plugin = host->Path("data/cars/coupe/plugins/customsignals.so");
  fs::copy_file(std::string(VELKOR_NETWORK_PLUGIN_DIR) + "/customsignals.so", plugin);
  car->AttachPhysicsPlugin("customsignals");
  ASSERT_TRUE(car->HasPhysicsPlugin());
  // RTLD_NOLOAD gives a handle only when the library is already loaded, so the switch below is set
  // in the very copy that the car uses. The handle adds a reference, which the dlclose at the end
  // gives back.
  void *library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto setSignals = reinterpret_cast<void (*)(int)>(dlsym(library, "TestSetSignals"));
  ASSERT_NE(setSignals, nullptr);

  RProblems problems;
  // The number of signals is set before Open, because Open is where the run asks for the names and
  // creates the signals.
  setSignals(3);
  std::unique_ptr<QInfo> settings(
      LogSettings(*host, "custom.ini", "log.enable=1\nlog.type=2\nlog.buffer_time=100\n"));
  {
    RLog run(settings.get());
    ASSERT_TRUE(run.Open(host->Path("data/dump/custom.kvx").c_str()));
    std::vector<std::string> names;
    for (int i = 0; i < run.GetRun()->GetSignalCount(); i++)
      names.push_back(run.GetRun()->GetSignal(i)->GetKey().GetCString());
    EXPECT_EQ(names, Join(BASE, {"tyre_temp_fl", "oil_pressure", "c2"}));
    EXPECT_EQ(Said(problems),
              (std::vector<std::string>{
                  "Custom signal name 'tyre temp fl' contains space - converted to underscores",
                  "Custom signal name 'oil pressure' contains space - converted to underscores"}));
    EXPECT_TRUE(problems.noted("Custom signal 0: tyre_temp_fl\n"));
    EXPECT_TRUE(problems.noted("Custom signal 2: c2\n"));
    run.LogOne();
    // The custom signals follow directly after BASE, and signal i of the sample plug-in holds the
    // value i, so a shift by one position would show.
    for (int i = 0; i < 3; i++)
      EXPECT_EQ(run.GetRun()->GetSignal(int(BASE.size()) + i)->GetSamples()[0], float(i));
  }
  const std::string qlog = ReadText(host->Path("QLOG.txt"));
  EXPECT_NE(qlog.find("Car Dynaxo/DLL declares 3 custom output signals"), std::string::npos);

  problems.clear();
  // 1200 is over both limits: the request is cut to 1000, and of those only 1000 - 23 = 977 find
  // room beside the BASE signals.
  setSignals(1200);
  {
    RLog run(settings.get());
    ASSERT_TRUE(run.Open(host->Path("data/dump/many.kvx").c_str()));
    EXPECT_TRUE(problems.contains(
        "Too many custom signals in Dynaxo DLL; 1200 wanted, only 1000 supported"));
    // The run holds 1000 signals in all: 977 of the plug-in's fit.
    EXPECT_EQ(run.GetRun()->GetSignalCount(), 1000);
    problems.clear();
    for (int i = 0; i < 3; i++) {
      run.LogOne();
      run.Flush();
    }
    // Three samples give each error once. Custom signals 0 to 976 exist, so 977 is the first one
    // that the run could not make, and the sample stops there.
    EXPECT_EQ(Said(problems),
              (std::vector<std::string>{
                  "** Error: Dynaxo/DLL wants to log 1200 signals; only 1000 supported in RLog",
                  "** Error: Custom signal 977 specified by DLL but wasn't there at init time - "
                  "bug in DLL?"}))
        << problems.all();
    EXPECT_EQ(run.GetRun()->GetSignal(999)->GetCount(), 3) << "the signals before the missing one";
  }
  // The plug-in object is deleted while the test's handle still keeps the library loaded, since
  // its code lives there. The pointer is cleared so that the car does not go on using a deleted
  // object.
  delete car->physicsPlugin;
  car->physicsPlugin = nullptr;
  dlclose(library);
}

class LogMarkerTest : public LogTest {};

// A crossing of the focus car marks its sector and, on the start line, the
// lap, at the crossing's time; another car's lap is not marked.
TEST_F(LogMarkerTest, ACrossingMarksTheFocusCarsLapAndSector) {
  Start("log.enable=1\nlog.type=2\nlog.buffer_time=100\n");
  log->Prepare();
  ASSERT_NE(log->GetRun(), nullptr);
  ASSERT_EQ(m->scene->GetFocusCar(), car);
  m->time->AddSimTime(50);
  // The crossing time, 777, differs from the clock on purpose: the markers below must hold the
  // time that was passed in and not the moment of the call.
  m->scene->OnTimeLineCrossed(car, 777);
  qstring value;
  EXPECT_TRUE(log->GetRun()->FindMetaProperty("sector_start_0_0", value));
  EXPECT_STREQ(value.GetCString(), "777");
  EXPECT_TRUE(log->GetRun()->FindMetaProperty("lap_start_0", value));
  EXPECT_STREQ(value.GetCString(), "777");
  RCar *other = new RCar("coupe", RCAR_AI);
  ASSERT_TRUE(other->Load());
  ASSERT_TRUE(m->scene->AddCar(other));
  ASSERT_EQ(m->scene->GetFocusCar(), car);
  // Taken after the focus car's own markers, as the baseline for the calls below: those for
  // another car or on a slave must leave it as it is.
  const int before = log->GetRun()->GetMetaPropertyCount();
  log->OnLap(other, 900);
  EXPECT_EQ(log->GetRun()->GetMetaPropertyCount(), before);
  // A slave, of a multiview or an auto-join master, mirrors its master's log.
  {
    // The flag returns to its old value at the end of the block, so the next block tests the other
    // flag on its own and the last call runs with neither set.
    RScopedValue slave(RCTX->multiviewSlave, true);
    vkLogLapStart(log, car, 950);
  }
  {
    RScopedValue slave(RCTX->autoJoinSlave, true);
    vkLogLapStart(log, car, 960);
  }
  EXPECT_EQ(log->GetRun()->GetMetaPropertyCount(), before);
  // The same call with no slave flag set does add a marker, which shows that the flags alone held
  // back the two before.
  vkLogLapStart(log, car, 1000);
  EXPECT_EQ(log->GetRun()->GetMetaPropertyCount(), before + 1);
}

class LogRunTest : public LogTest {};

// A short timed session: its end writes the run, which reads back with its
// properties and every sample.
TEST_F(LogRunTest, TheRunIsWrittenAtTheRacesEndAndReadsBack) {
  Start("log.enable=1\nlog.type=2\nlog.groups.position=1\nlog.groups.engine=1\nlog.groups.lap=1\n"
        "race.quickstart=1\nrace.max_time_race=2\n");
  m->race->SetGridPosition(0, car->index, car->objectID);
  m->StartRaceEvent();
  m->Pause(false);
  // The loop is bounded at 2000 frames of 10 ms, 20 s for a session of 2 s, so a race that does
  // not end fails at the ASSERT below instead of hanging the test.
  for (int i = 0; i < 2000 && m->race->GetState() < RRACE_ALL_FINISHED; i++) host->RunFor(10, 10);
  m->Pause(true);
  ASSERT_GE(m->race->GetState(), RRACE_ALL_FINISHED);
  EXPECT_FALSE(log->GetState() & RLog::LOGGING) << "finished with the result";
  // The run is gone once it is written, but the log keeps the file's name, which the next checks
  // use.
  EXPECT_EQ(log->GetRun(), nullptr);
  const std::vector<std::string> files = Files(".kvx");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], host->Path(log->GetFileName()));
  EXPECT_NE(ReadText(host->Path("QLOG.txt"))
                .find("RLog: writing signals in '" + std::string(log->GetFileName()) + "'"),
            std::string::npos);
  PSignals back;
  ASSERT_TRUE(back.Load(files[0].c_str()));
  qstring value;
  ASSERT_TRUE(back.FindProperty("comment", value));
  EXPECT_STREQ(value.GetCString(), "Created by Velkor v0.8.36");
  ASSERT_TRUE(back.FindProperty("track", value));
  EXPECT_STREQ(value.GetCString(), "oval");
  ASSERT_TRUE(back.FindProperty("car", value));
  // This is the car's display name, not its folder name "coupe"; the track goes in as "oval".
  EXPECT_STREQ(value.GetCString(), "Coupe");
  const PSignal *time = back.FindSignal("time");
  ASSERT_NE(time, nullptr);
  // Every 10 ms from the start to the session's end.
  EXPECT_GT(time->GetCount(), 200);
  EXPECT_FLOAT_EQ(time->GetSamples()[time->GetCount() - 1],
                  time->GetXOfIndex(time->GetCount() - 1));
  EXPECT_EQ(back.FindSignal("rpm")->GetCount(), time->GetCount());
  EXPECT_EQ(back.FindSignal("throttle"), nullptr) << "only signals with samples are written";
}

// Each case gives the settings, whether the game was broken off, and what must be on disk
// afterwards. A broken session is saved only when the results are forced out. A database folder
// changes the name, adds a text copy, and sorts runs by race.cid, with "unknown" standing in when
// that is empty or not a plain folder name.
TEST_F(LogRunTest, WriteSignalsSavesByTheSessionAndTheDatabaseFolder) {
  Start("");
  std::filesystem::create_directories(host->Path("db"));
  struct Case {
    std::string settings;
    bool broken;
    std::string folder;  // where the run is named
    bool saved, text;    // the run written, also as text
    std::string warning; // "" for none
  } cases[] = {
      {"", false, "data/dump", true, false, ""},
      {"", true, "data/dump", false, false, ""},
      {"dev.force_out_race_results=1\n", true, "data/dump", true, false, ""},
      {"log.database.dir=db\n", false, "db/unknown", true, true,
       "RLog:LogOneKVX(); race.cid is empty; using 'unknown'"},
      {"log.database.dir=db\nrace.cid=C42\n", false, "db/C42", true, true, ""},
      {"log.database.dir=db\nrace.cid=../x\n", false, "db/unknown", true, true,
       "RLog:LogOneKVX(); race.cid '../x' is not a plain folder name; using 'unknown'"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings + (c.broken ? "broken" : ""));
    // Each case starts without the files of the one before, so that the count of KVX files at the
    // end is its own. Only db is made again; the folder for the run is left to the log.
    std::filesystem::remove_all(host->Path("data/dump"));
    std::filesystem::remove_all(host->Path("db"));
    std::filesystem::create_directories(host->Path("db"));
    std::unique_ptr<QInfo> settings(
        LogSettings(*host, "rules" + std::to_string(n++) + ".ini",
                    "log.enable=1\nlog.type=2\nlog.buffer_time=100\n" + c.settings));
    RProblems problems;
    RLog run(settings.get());
    run.Prepare();
    ASSERT_NE(run.GetRun(), nullptr);
    run.LogOne();
    // The flag is raised just for WriteSignals, which decides by it whether to save, and cleared
    // again so that the next case starts unbroken.
    if (c.broken) m->breakFlags |= RManager::BREAK_GAME;
    run.WriteSignals();
    m->breakFlags = 0;
    EXPECT_FALSE(run.GetState() & RLog::LOGGING);
    EXPECT_EQ(Said(problems),
              c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    const std::string date = run.GetRunDate(), time = run.GetRunTime();
    ASSERT_EQ(date.size(), 10u);
    ASSERT_EQ(time.size(), 8u);
    // Runs in the dump folder get the prefix "race_"; in a database folder the name starts with
    // the date.
    const std::string name = c.folder == "data/dump" ? "data/dump/race_" + date + "__" + time
                                                     : c.folder + "/" + date + "__" + time;
    EXPECT_STREQ(run.GetFileName(), (name + ".kvx").c_str());
    EXPECT_EQ(std::filesystem::exists(host->Path(name + ".kvx")), c.saved);
    EXPECT_EQ(std::filesystem::exists(host->Path(name + ".txt")), c.text);
    // Summed over the three possible folders, so a run written to the wrong place, or to two
    // places, fails even if the expected file exists.
    EXPECT_EQ(Files(".kvx", "data/dump").size() + Files(".kvx", "db/unknown").size() +
                  Files(".kvx", "db/C42").size(),
              c.saved ? 1u : 0u);
  }
  // A database folder is for KVX runs only.
  RProblems problems;
  std::unique_ptr<QInfo> text(LogSettings(*host, "text.ini", "log.type=0\nlog.database.dir=db\n"));
  RLog ascii(text.get());
  // The constructor already reports this; the log is neither opened nor sampled here.
  EXPECT_EQ(Said(problems), std::vector<std::string>{
                                "** Error: log.database.dir only supported for KVX output type"});
}

// A plug-in's failure asks for the run as it stands; the frame saves it
// and the recording goes on. The console exports it as DARAB.
TEST_F(LogRunTest, AStepsSaveRequestAndTheDarabExport) {
  Start("log.enable=1\nlog.type=2\nlog.buffer_time=1000\nlog.groups.position=1\n");
  Drive(100, 0.5f);
  ASSERT_NE(log->GetRun(), nullptr);
  // This only leaves a request: the file appears after frames have run, as the checks before and
  // after the next Drive show.
  RCTX->SaveLogRun();
  EXPECT_FALSE(std::filesystem::exists(host->Path(log->GetFileName()))) << "not in the step";
  Drive(50, 0.5f);
  ASSERT_TRUE(std::filesystem::exists(host->Path(log->GetFileName())));
  PSignals saved;
  ASSERT_TRUE(saved.Load(host->Path(log->GetFileName()).c_str()));
  // Both ends count: samples at 0, 10, ... 100 ms make 11, although the drive went on for another
  // 50 ms before the file was read.
  EXPECT_EQ(saved.FindSignal("time")->GetCount(), 11)
      << "0 .. 100 ms, saved after the frame that asked";
  EXPECT_GT(log->GetRun()->FindSignal("time")->GetCount(), 11) << "and the recording went on";

  EXPECT_EQ(RCommandOutput("log export darab data/dump/run.dat"),
            std::vector<std::string>{"Export DARAB succesful.\n"});
  EXPECT_NE(ReadText(host->Path("data/dump/run.dat")).find("xtime"), std::string::npos);

  // The live view's log page reads the run.
  m->liveView->SetMode(RLiveView::LOG_SIGNALS);
  m->liveView->Compose();
  bool counted = false;
  // The position group fills signals that BASE already lists and adds none of its own, so the page
  // must show the size of BASE.
  for (const RLiveView::Line &l : m->liveView->GetLines())
    counted = counted || std::string(l.text) == "Number of signals: " + std::to_string(BASE.size());
  EXPECT_TRUE(counted);

  // Removed from the scene, the car is no longer read.
  m->scene->RemoveCar(car);
  EXPECT_EQ(log->GetCar(), nullptr);
  const int count = log->GetRun()->FindSignal("time")->GetCount();
  // With no car to read, LogOne takes no sample at all, not even of the time.
  log->LogOne();
  EXPECT_EQ(log->GetRun()->FindSignal("time")->GetCount(), count);
}

// A text log has no run of signals to export, so the command reports the failure on the console
// and the reason goes to the problems.
TEST_F(LogRunTest, OnlyAKvxRunExportsAsDarab) {
  Start("log.enable=1\nlog.type=0\n");
  RProblems problems;
  EXPECT_EQ(RCommandOutput("log export darab data/dump/run.dat"),
            std::vector<std::string>{"Export DARAB failed!\n"});
  EXPECT_EQ(Said(problems),
            std::vector<std::string>{"RLogExportDARAB(data/dump/run.dat); must use KVX format"});
}

} // namespace
