// The KVX0 run file: what is written byte for byte, what comes back, and how
// damaged files are refused without touching the run.
#include "telemetry_support.h"
#include "vaska/telemetry/psignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using ttest::Kvx;

// Builds run files, either by saving a run or byte by byte with the Kvx builder, and checks what
// Save writes and what Load makes of them. Tests on damaged input write the bytes to a file, load
// it into a run and compare the return value, the captured messages and the run's contents. The
// folder fixture supplies the signal definitions and the working folder, which is why the tests
// use bare file names. Messages are cleared before a load wherever earlier calls could have
// printed something the checks would pick up.
std::vector<float> Samples(const PSignal *s) {
  return std::vector<float>(s->GetSamples(), s->GetSamples() + s->GetCount());
}

class RunFile : public ::testing::Test {
protected:
  ttest::RunFolder folder_;
  vtest::MessageCapture messages_;
};

} // namespace

// Compares the whole file, so a change to the order, width or padding of any field fails here even
// if Load is changed to match.
TEST_F(RunFile, SavedBytesAreTheFormat) {
  PSignals run;
  run.AddProperty("car", "Kestrel");
  run.AddMetaProperty("lap_start_0", "1000");
  PSignal *v = run.AddSignal("velocity", 4);
  v->Sample(1.5f, 10); // start and interval 0.01
  v->Sample(-2, 20);
  run.AddSignal("unused", 8); // counted, not stored
  // The name field is 32 bytes and the last one stays zero, so 31 of the 40 letters survive.
  run.AddSignal(std::string(40, 'n').c_str(), 1)->Sample(7, 10);
  ASSERT_TRUE(run.Save("run.kvx"));

  Kvx expect;
  // Three signals were added, and the header says 3 although two blocks follow; a reader cannot
  // take this count as the number of blocks.
  expect.Header(3, 0.01f)
      .Tag("PROP")
      .U32(1)
      .Str("car")
      .Str("Kestrel")
      .Tag("MPRP")
      .U32(1)
      .Str("lap_start_0")
      .Str("1000")
      .Signal("velocity", {1.5f, -2})
      .Signal(std::string(31, 'n'), {7});
  EXPECT_EQ(vtest::ReadFileBytes("run.kvx"), expect.b);
}

TEST_F(RunFile, RoundTrip) {
  const std::string longName(40, 'x');
  PSignals run;
  const char *props[][2] = {{"filename", "data/dump/run.kvx"},
                            {"car", "Kestrel"},
                            {"track", "Oval"},
                            {"date", "01-02-2024"},
                            {"time", "12:00:00"},
                            {"comment", ""}};
  for (auto &p : props) run.AddProperty(p[0], p[1]);
  for (int lap = 0; lap < 3; lap++)
    run.AddMetaProperty(("lap_start_" + std::to_string(lap)).c_str(),
                        std::to_string(1000 + 60000 * lap).c_str());
  // Several lengths, one never sampled, one name too long, one key unknown.
  const std::vector<float> velocity = {0, 12.5f, 25, 37.25f, NAN, -1e30f};
  PSignal *v = run.AddSignal("velocity", 10);
  // Samples come every 20 ms, which gives the interval 0.02 expected after loading.
  for (size_t i = 0; i < velocity.size(); i++) v->Sample(velocity[i], int(i + 1) * 20);
  run.AddSignal("rpm", 5)->Sample(6000, 20);
  // Never sampled, so it has no block: the header counts 4 signals and Load returns 3.
  run.AddSignal("lap", 5);
  PSignal *named = run.AddSignal(longName.c_str(), 3);
  named->Sample(1, 20);
  named->Sample(2, 40);
  ASSERT_TRUE(run.Save("run.kvx"));

  PSignals back;
  // Adding meta-properties prints a message for each one; without this the exact comparison at the
  // end would fail.
  messages_.clear();
  ASSERT_TRUE(back.Load("run.kvx"));
  // The name comes from the Load call, not from the stored "filename" property, which holds
  // another path.
  EXPECT_STREQ(back.GetFileName().GetCString(), "run.kvx");
  ASSERT_EQ(back.GetPropertyCount(), 6);
  for (int i = 0; i < 6; i++) {
    qstring name, value;
    ASSERT_TRUE(back.GetProperty(i, name, value));
    EXPECT_STREQ(name.GetCString(), props[i][0]);
    EXPECT_STREQ(value.GetCString(), props[i][1]);
  }
  EXPECT_EQ(back.GetMetaPropertyCount(), 3);
  // The laps start at 1000, 61000 and 121000, so lap 1 lasts 121000 - 61000.
  EXPECT_EQ(back.GetLapTime(1), 60000);

  ASSERT_EQ(back.GetSignalCount(), 3);
  const PSignal *bv = back.FindSignal("velocity");
  ASSERT_NE(bv, nullptr);
  ASSERT_EQ(bv->GetCount(), 6);
  // Compared as bytes because NaN is not equal to itself.
  EXPECT_EQ(memcmp(bv->GetSamples(), velocity.data(), 6 * sizeof(float)), 0); // NaN too
  // A signal block carries a name and samples but no factor; the definition is looked up again by
  // key on loading.
  EXPECT_FLOAT_EQ(bv->GetDef()->GetFactor(), 3.6f); // the current definition
  EXPECT_EQ(Samples(back.FindSignal("rpm")), std::vector<float>{6000});
  const PSignal *bn = back.FindSignal(longName.substr(0, 31).c_str());
  ASSERT_NE(bn, nullptr);
  EXPECT_EQ(Samples(bn), (std::vector<float>{1, 2}));
  EXPECT_STREQ(bn->GetDef()->GetUnit().GetCString(), "?");
  for (int i = 0; i < 3; i++) {
    EXPECT_FLOAT_EQ(back.GetSignal(i)->GetInterval(), 0.02f);
    EXPECT_EQ(back.GetSignal(i)->GetStartX(), 0); // starts are not stored
  }
  // Exact, so loading meta-properties does not print the line that adding them by hand does.
  EXPECT_EQ(messages_.all(), "PSignals:Load() timestep 0.020000, 4 signals\n");
}

TEST_F(RunFile, IntervalZeroIsTakenFromTimeOrTenth) {
  struct Case {
    const char *what;
    // Holds a copy of the bytes, since the builder they come from is a temporary that ends with
    // the initializer.
    std::string bytes;
    // Compared exactly. The first case spells out the subtraction because 0.52f - 0.5f is not the
    // same float as 0.02f.
    float interval;
    // Null means the stored interval was usable, so no correction may be announced. That case has
    // time samples 0.5 apart and still keeps 0.01.
    const char *message;
  } cases[] = {
      {"time signal",
       Kvx().Header(2, 0).Empty().Signal("speed", {1, 2, 3}).Signal("time", {0.5f, 0.52f}).b,
       0.52f - 0.5f, "Timestep corrected to 0.0200\n"},
      {"no time signal", Kvx().Header(1, 0).Empty().Signal("speed", {1, 2}).b, 0.1f,
       "No 'time' signal found to fix timestep; using 0.1 seconds (10 Hz)\n"},
      {"one time sample", Kvx().Header(1, 0).Empty().Signal("time", {4}).b, 0.1f,
       "No 'time' signal found to fix timestep; using 0.1 seconds (10 Hz)\n"},
      {"stored interval kept", Kvx().Header(1, 0.01f).Empty().Signal("time", {0, 0.5f}).b, 0.01f,
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    vtest::WriteFileBytes("in.kvx", c.bytes);
    PSignals run;
    messages_.clear();
    ASSERT_TRUE(run.Load("in.kvx"));
    // The new interval has to reach signals read before "time" as well; in the first case "speed"
    // comes ahead of it.
    for (int i = 0; i < run.GetSignalCount(); i++)
      EXPECT_EQ(run.GetSignal(i)->GetInterval(), c.interval);
    EXPECT_EQ(messages_.contains("Timestep is 0 - fixing by time signal\n"), c.message != nullptr);
    if (c.message) {
      EXPECT_TRUE(messages_.contains(c.message)) << messages_.all();
    }
  }
}

TEST_F(RunFile, CapacitiesAtTheirLimits) {
  PSignals full;
  // p0 to p19 fill the 20 places, and p20 is dropped with a message. The same happens to m200
  // after 200 meta-properties.
  for (int i = 0; i < 21; i++) full.AddProperty(("p" + std::to_string(i)).c_str(), "v");
  for (int i = 0; i < 201; i++) full.AddMetaProperty(("m" + std::to_string(i)).c_str(), "v");
  EXPECT_TRUE(messages_.contains("PSignals::AddProperty(p20,v) out of space\n"));
  EXPECT_TRUE(messages_.contains("PSignals::AddMetaProperty(m200,v) out of space\n"));
  ASSERT_TRUE(full.Save("full.kvx"));
  PSignals back;
  ASSERT_TRUE(back.Load("full.kvx"));
  EXPECT_EQ(back.GetPropertyCount(), 20);
  EXPECT_EQ(back.GetMetaPropertyCount(), 200);

  // 25 signals, 3 with samples: a count of 25 and three blocks.
  PSignals sparse;
  for (int i = 0; i < 25; i++) {
    PSignal *s = sparse.AddSignal(("s" + std::to_string(i)).c_str(), 2);
    // Samples only s0, s10 and s20.
    if (i % 10 == 0) s->Sample(float(i), 100);
  }
  ASSERT_TRUE(sparse.Save("sparse.kvx"));
  std::string bytes = vtest::ReadFileBytes("sparse.kvx");
  // The count follows the 4-byte tag, and 0x19 is 25. The explicit length keeps the zero bytes in
  // the expected string.
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x19\0\0\0", 4));
  PSignals loaded;
  ASSERT_TRUE(loaded.Load("sparse.kvx"));
  ASSERT_EQ(loaded.GetSignalCount(), 3);
  // Loaded signals are numbered without gaps, so s20 moves from index 20 to 2.
  EXPECT_STREQ(loaded.GetSignal(2)->GetKey().GetCString(), "s20");
}

TEST_F(RunFile, HostileFilesFailCleanly) {
  // Every announced pair is present, so the refusal can come only from the limit and not from a
  // short file.
  const std::string props21 = [] {
    Kvx k;
    k.Header(0, 0.1f).Tag("PROP").U32(21);
    for (int i = 0; i < 21; i++) k.Str("n").Str("v");
    return k.Tag("MPRP").U32(0).b;
  }();
  const std::string meta201 = [] {
    Kvx k;
    k.Header(0, 0.1f).Tag("PROP").U32(0).Tag("MPRP").U32(201);
    for (int i = 0; i < 201; i++) k.Str("n").Str("v");
    return k.b;
  }();
  // Each case breaks one thing and names the message for it. Counts are read as unsigned, so
  // 0xffffffff shows up as 4294967295 and fails the limit. The sample count 0x80000000 times 4
  // bytes is 2^33, which would wrap to 0 in 32 bits, so the size check has to be made in a way
  // that cannot wrap.
  struct Case {
    const char *what;
    std::string bytes;
    const char *message;
  } cases[] = {
      {"empty file", "", "PSignals:Load(); unknown file header (in.kvx)\n"},
      {"bad magic", Kvx().Tag("KVX1").U32(0).F32(0.1f).Empty().b,
       "PSignals:Load(); unknown file header (in.kvx)\n"},
      {"cut header", Kvx().Tag("KVX0").U16(1).b,
       "PSignals:Load(in.kvx); damaged file - it ends inside the header\n"},
      {"no properties", Kvx().Header(0, 0.1f).Tag("PROQ").U32(0).b,
       "PSignals:Load(); no properties found\n"},
      {"21 properties", props21,
       "PSignals:Load(in.kvx): too many properties defined (21 defined, max 20)\n"},
      {"negative property count", Kvx().Header(0, 0.1f).Tag("PROP").U32(0xffffffff).b,
       "PSignals:Load(in.kvx): too many properties defined (4294967295 defined, max 20)\n"},
      {"201 meta-properties", meta201,
       "PSignals:Load(in.kvx): too many meta-properties defined (201 defined, max 200)\n"},
      {"string past the end", Kvx().Header(0, 0.1f).Tag("PROP").U32(1).U16(200).Raw("abc", 3).b,
       "PSignals:Load(in.kvx); damaged file - property 1 holds 200 bytes, the file only 3 more\n"},
      {"cut inside a pair", Kvx().Header(0, 0.1f).Tag("PROP").U32(1).Str("car").b,
       "PSignals:Load(in.kvx); damaged file - it ends inside property 1\n"},
      {"meta string past the end",
       Kvx().Header(0, 0.1f).Tag("PROP").U32(0).Tag("MPRP").U32(1).Str("a").U16(9).b,
       "PSignals:Load(in.kvx); damaged file - meta-property 1 holds 9 bytes, the file only 0 "
       "more\n"},
      {"samples past the end",
       Kvx()
           .Header(1, 0.1f)
           .Empty()
           .Tag("SGNL")
           .U32(123)
           .U32(1000)
           .Name("velocity")
           .F32(1)
           .F32(2)
           .b,
       "PSignals:Load(in.kvx); damaged file - signal 'velocity' holds 1000 samples, the file only "
       "8 "
       "bytes more\n"},
      {"negative sample count",
       Kvx().Header(1, 0.1f).Empty().Tag("SGNL").U32(123).U32(0x80000000).Name("rpm").F32(1).b,
       "PSignals:Load(in.kvx); damaged file - signal 'rpm' holds 2147483648 samples, the file only "
       "4 "
       "bytes more\n"},
      {"cut block head", Kvx().Header(2, 0.1f).Empty().Signal("rpm", {1}).Tag("SGNL").U32(123).b,
       "PSignals:Load(in.kvx); damaged file - it ends inside signal block 2\n"},
      {"cut tag", Kvx().Header(2, 0.1f).Empty().Signal("rpm", {1}).Raw("SG", 2).b,
       "PSignals:Load(in.kvx); damaged file - it ends inside the tag of signal block 2\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    vtest::WriteFileBytes("in.kvx", c.bytes);
    PSignals run;
    // Gives the run contents of its own, so that a failed load which cleared or replaced them
    // would be noticed.
    run.AddProperty("kept", "yes");
    run.AddSignal("velocity", 2)->Sample(5, 100);
    messages_.clear();
    EXPECT_FALSE(run.Load("in.kvx"));
    EXPECT_TRUE(messages_.contains(c.message)) << messages_.all();
    // Untouched.
    EXPECT_EQ(run.GetPropertyCount(), 1);
    EXPECT_EQ(run.GetMetaPropertyCount(), 0);
    // The cut tag and cut block head cases fail after a complete "rpm" block. Finding only
    // "velocity" here means nothing read from the file reaches the run until the load has
    // succeeded.
    ASSERT_EQ(run.GetSignalCount(), 1);
    EXPECT_EQ(run.GetSignal(0)->GetCount(), 1);
  }
  PSignals run;
  EXPECT_FALSE(run.Load("missing.kvx"));
  EXPECT_TRUE(messages_.contains("PSignals:Load(); can't open file (missing.kvx)\n"));
}

TEST_F(RunFile, TolerableOddities) {
  struct Case {
    const char *what;
    std::string bytes;
    // Signals expected after a load that succeeds. The header count is an upper limit: 7 with one
    // block gives 1, and 1 with two blocks also gives 1. A foreign block ends the reading but
    // keeps what came before it, and a block without samples still counts as a signal.
    int signals;
    // Null means that no particular message is checked.
    const char *message;
  } cases[] = {
      {"count beyond the blocks", Kvx().Header(7, 0.1f).Empty().Signal("rpm", {1}).b, 1, nullptr},
      {"too many signals", Kvx().Header(5000, 0.1f).Empty().Signal("rpm", {1}).b, 1,
       "PSignals:Load(); too many signals in file (in.kvx, max=1000, file has 5000)\n"},
      {"foreign block", Kvx().Header(3, 0.1f).Empty().Signal("rpm", {1}).Tag("XXXX").U32(1).b, 1,
       "PSignals:Load(); no SGNL found - aborting load (in.kvx)\n"},
      {"blocks beyond the count", Kvx().Header(1, 0.1f).Empty().Signal("a", {1}).Signal("b", {2}).b,
       1, nullptr},
      {"old file without meta-properties",
       Kvx().Header(1, 0.1f).Tag("PROP").U32(0).Tag("OLD!").U32(0).Signal("rpm", {1, 2}).b, 1,
       "PSignals:Load(); no meta-properties found (old file format)\n"},
      {"empty block", Kvx().Header(1, 0.1f).Empty().Signal("rpm", {}).b, 1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // In the old-format case a different tag and a number take the place of the meta-properties,
    // and the signal after those eight bytes must still be found.
    vtest::WriteFileBytes("in.kvx", c.bytes);
    PSignals run;
    messages_.clear();
    EXPECT_TRUE(run.Load("in.kvx"));
    EXPECT_EQ(run.GetSignalCount(), c.signals);
    if (c.message) {
      EXPECT_TRUE(messages_.contains(c.message)) << messages_.all();
    }
  }
}

TEST_F(RunFile, SaveReportsAndLeavesNoTemporary) {
  PSignals run;
  run.AddSignal("rpm", 1)->Sample(1, 10);
  // An existing file under the target name, which the second Save has to replace.
  vtest::WriteFileBytes("old.kvx", "old");
  // Save does not create missing folders; the loop at the end would count a new "no" folder.
  EXPECT_FALSE(run.Save("no/such/folder/run.kvx"));
  EXPECT_TRUE(messages_.contains("PSignals:Save(); can't open file (no/such/folder/run.kvx)\n"));
  ASSERT_TRUE(run.Save("old.kvx"));
  EXPECT_EQ(vtest::ReadFileBytes("old.kvx").substr(0, 4), "KVX0");
  // Nothing but the run file is left in the folder.
  int files = 0;
  // Adds 1 for each entry other than the definitions file, so a leftover temporary would make the
  // total 2.
  for (auto &e : std::filesystem::directory_iterator("."))
    files += e.path().filename() != "telemetry_signals.ini";
  EXPECT_EQ(files, 1);
}
