// Signal definitions from the definitions file, and the analyser's small
// values: run colours, lap and sector time texts.
#include "telemetry_support.h"
#include "vaska/telemetry/pgraphvalues.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/core/qcolor.h"

#include <gtest/gtest.h>

TEST(Definitions, LoadedWithTheirDefaults) {
  // "bare" sets nothing and so shows the defaults; "half" gives one colour number of three.
  ttest::RunFolder folder("signals\n{\n  bare\n  {\n  }\n  half\n  {\n    color=0.5\n  }\n}\n");
  ASSERT_TRUE(PReloadSignalTypeDefs());
  std::shared_ptr<PSignalTypeDefs> defs = PGetSignalTypeDefs();
  ASSERT_EQ(defs->GetCount(), 2);
  const PSignalTypeDef *bare = defs->Get(defs->FindIndex("bare"));
  // The fallback for the name is the full path in the file, while the key is "bare" without the
  // prefix.
  EXPECT_STREQ(bare->GetName().GetCString(), "signals.bare");
  EXPECT_STREQ(bare->GetUnit().GetCString(), "-");
  EXPECT_EQ(bare->GetFactor(), 1);
  EXPECT_EQ(bare->GetOffset(), 0);
  EXPECT_EQ(bare->GetMin(), 0);
  EXPECT_EQ(bare->GetMax(), 1);
  EXPECT_EQ(bare->GetDecimals(), 2);
  EXPECT_FALSE(bare->IsLive());
  EXPECT_TRUE(bare->IsSelectable());
  EXPECT_EQ(std::vector<float>(bare->GetColor(), bare->GetColor() + 3),
            (std::vector<float>{0, 0, 0}));
  const PSignalTypeDef *half = defs->Get(defs->FindIndex("half"));
  EXPECT_EQ(std::vector<float>(half->GetColor(), half->GetColor() + 3),
            (std::vector<float>{0.5f, 0, 0}));
  EXPECT_EQ(defs->FindIndex("nothing"), -1);

  // Made on the fly: unit "?", the constructor's white.
  PSignals run;
  // The run has reloaded the same file, which doesn't know this key, so AddSignal() makes the
  // definition. The signal owns it, and fly is valid while the run lives.
  const PSignalTypeDef *fly = run.AddSignal("nothing", 1)->GetDef();
  EXPECT_STREQ(fly->GetUnit().GetCString(), "?");
  EXPECT_EQ(std::vector<float>(fly->GetColor(), fly->GetColor() + 3),
            (std::vector<float>{1, 1, 1}));
}

TEST(Definitions, FullFileAndOlderTables) {
  std::string text = "signals\n{\n";
  // The entries run from s0 to s1000, one more than a table holds, so s999 is the last one loaded.
  for (int i = 0; i < 1001; i++) text += "  s" + std::to_string(i) + "\n";
  ttest::RunFolder folder(text + "}\n");
  // Has to exist before the run, since the warning comes from the reload in its constructor.
  vtest::MessageCapture messages;
  PSignals first; // reloads: 1000 definitions
  EXPECT_EQ(messages.all(), "PSignalTypeDefs:Load(telemetry_signals.ini); maximum reached "
                            "(1000) - skipping rest\n");
  PSignal *s = first.AddSignal("s999", 1);
  EXPECT_STREQ(s->GetDef()->GetName().GetCString(), "signals.s999");
  vtest::WriteFileBytes("telemetry_signals.ini", "signals\n{\n  velocity\n}\n");
  PSignals second; // a new current table; the first run's stays alive
  EXPECT_EQ(PGetSignalTypeDefs()->GetCount(), 1);
  // The current table now holds velocity alone; s still reads its definition from the table it was
  // made with.
  EXPECT_STREQ(s->GetDef()->GetName().GetCString(), "signals.s999");

  ASSERT_TRUE(PCreateSignalTypeDefs());
  EXPECT_EQ(PGetAnalyzerSignalTypeDefs()->GetCount(), 1);
  std::filesystem::remove("telemetry_signals.ini");
  // The new table is put in place before the load is tried, so a failed reload leaves it empty
  // instead of keeping the old definitions.
  EXPECT_FALSE(PReloadSignalTypeDefs()); // silently: a missing file is normal
  EXPECT_EQ(PGetSignalTypeDefs()->GetCount(), 0);
}

TEST(GraphValues, ColoursAndTimes) {
  struct {
    int index;
    uint32_t rgba;
  } colours[] = {{0, 0x8080ffff}, {1, 0xff0000ff},  {2, 0x00c800ff}, {3, 0x00c0c0ff},
                 {4, 0x8080ffff}, {-4, 0x8080ffff}, {-1, 0x323232ff}};
  for (auto &c : colours) {
    QColor colour;
    PGetRunColor(c.index, colour);
    EXPECT_EQ(colour.GetRGBA(), c.rgba) << c.index;
  }
  struct {
    int ms;
    const char *lap, *sector;
  } times[] = {{0, "incomplete", "-"},       {5, "0:00.005", "0.00"},
               {10, "0:00.010", "0.01"},     {31467, "0:31.467", "31.46"},
               {59999, "0:59.999", "59.99"}, {60000, "1:00.000", "60.00"},
               {83456, "1:23.456", "83.45"}, {INT_MIN, "-35791:-23.-648", "-2147483.-64"}};
  for (auto &t : times) {
    // The lap text for INT_MIN has 15 characters and fills this exactly with its terminator.
    char buf[16];
    PFormatLapTime(t.ms, buf);
    EXPECT_STREQ(buf, t.lap);
    PFormatSectorTime(t.ms, buf);
    EXPECT_STREQ(buf, t.sector);
  }
}
