// Signals and runs: sampling, lookups by position, the distance view, lap and
// sector times from the markers, and the fixed capacities.
#include "telemetry_support.h"
#include "vaska/telemetry/psignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks signals and runs in memory: how samples get their positions, how values are looked up
// between them, and how time samples are resampled onto distance. Most tests add signals to a run,
// feed them values with times in milliseconds and then query by seconds or metres. The distance
// view pairs the samples of "distance" with those of the other signals by index, so the tests
// sample them in step. Lap and sector times need no samples and come from meta-properties alone.
// The definitions in the fixture's folder supply factors, ranges and the choice of live signals.
class Signals : public ::testing::Test {
protected:
  ttest::RunFolder folder_;
  vtest::MessageCapture messages_;
};

// The time is advanced before each sample, so the first value lies at stepMs and not at 0.
void Fill(PSignal *s, std::initializer_list<float> values, int stepMs = 100) {
  int t = 0;
  for (float v : values) s->Sample(v, t += stepMs);
}

} // namespace

TEST_F(Signals, SamplingSetsStartAndIntervalAndWarnsOnceWhenFull) {
  PSignals run;
  PSignal *s = run.AddSignal("velocity", 3);
  s->Sample(1, 0); // a first sample at 0: the view starts there, no interval yet
  EXPECT_EQ(s->GetStartX(), 0);
  EXPECT_EQ(s->GetInterval(), 0);
  s->Sample(2, 40);
  EXPECT_EQ(s->GetStartX(), 0) << "the first sample keeps its place";
  EXPECT_FLOAT_EQ(s->GetInterval(), 0.04f);
  EXPECT_FLOAT_EQ(s->GetXOfIndex(1), 0.04f);
  s->Sample(3, 80);
  // The buffer holds 3. This sample and the next are both dropped, but the message appears once.
  s->Sample(4, 120);
  s->Sample(5, 160);
  EXPECT_EQ(s->GetCount(), 3);
  EXPECT_EQ(s->GetLastValue(), 3);
  EXPECT_EQ(messages_.texts(), std::vector<std::string>{"PSignal:Sample() - buffer full\n"});
}

TEST_F(Signals, ValuesByPosition) {
  PSignals run;
  PSignal *v = run.AddSignal("velocity", 4); // shown value = sample x 3.6
  Fill(v, {0, 10, 20, 20}, 250);             // at 0.25, 0.5, 0.75, 1
  struct Case {
    // The index is (x - 0.25) / 0.25. For 0.375 that is 0.5, halfway from 0 to 10, and 5 x 3.6 =
    // 18. For 0.125 it is -0.5, which cuts to index 0 and extends the line backwards to -5 x 3.6 =
    // -18.
    float x;
    bool has;
    float value;
  } cases[] = {
      {0.25f, true, 0},   {0.375f, true, 18}, {0.75f, true, 72},
      {0.875f, true, 72}, {1.0f, false, 0}, // the last sample has no successor
      {1.25f, false, 0},  {0.0f, false, 0},   {0.125f, true, -18}, // cut toward zero: still index 0
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(v->HasValueAt(c.x), c.has);
    EXPECT_EQ(v->GetValueAt(c.x), c.value);
  }
  // One interval past the last sample, which itself lies at 1.
  EXPECT_EQ(v->GetEndX(), 1.25f);
  EXPECT_EQ(v->GetXOfIndex(2), 0.75f);
  // Searches raw samples, not shown values: the sample 10 is shown as 36 but does not reach 15.
  EXPECT_EQ(v->FindFirstAtOrAbove(15), 2);
  EXPECT_EQ(v->FindFirstAtOrAbove(21), -1);
  float from, to;
  EXPECT_TRUE(v->FindValueRange(10, &from, &to));
  EXPECT_EQ(from, 0.5f);
  EXPECT_EQ(to, 0.75f);
  EXPECT_TRUE(v->FindValueRange(20, &from, &to)); // lasts to the end
  EXPECT_EQ(from, 0.75f);
  // A run of equal values that reaches the end stops at the last sample's position, not at
  // GetEndX.
  EXPECT_EQ(to, 1.0f);
  // Matches stored samples only, though the line from 0 to 10 passes through 5.
  EXPECT_FALSE(v->FindValueRange(5, &from, &to));
  float min, max;
  v->GetMinMax(&min, &max);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 20);
  // Adding a key again gives a new, empty signal and not the one filled above.
  run.AddSignal("velocity", 4)->GetMinMax(&min, &max); // empty: the definition's range
  EXPECT_EQ(max, 90);
}

TEST_F(Signals, DistanceView) {
  PSignals run;
  PSignal *d = run.AddSignal("distance", 12);
  PSignal *v = run.AddSignal("velocity", 12);
  for (int i = 0; i <= 10; i++) {
    d->Sample(i == 10 ? 1120.7f : 120.0f + 100.0f * float(i), (i + 1) * 100);
    v->Sample(float(i), (i + 1) * 100);
  }
  ASSERT_TRUE(run.GenerateDistanceData());
  EXPECT_EQ(v->GetXAxis(), PSignal::AXIS_DISTANCE);
  // The positions span 1120.7 - 120 = 1000.7 m, cut to 1000 places at one per metre; the count is
  // one less.
  EXPECT_EQ(v->GetCapacity(), 1000);
  EXPECT_EQ(v->GetCount(), 999);
  EXPECT_EQ(v->GetInterval(), 1);
  EXPECT_EQ(v->GetSamples()[0], 0);
  EXPECT_FLOAT_EQ(v->GetSamples()[150], 1.5f); // between the positions 100 and 200
  EXPECT_EQ(v->GetSamples()[900], 9);
  // Distances are counted from the smallest position, so place 537 holds 537 and not 657.
  EXPECT_EQ(d->GetSamples()[537], 537);
  EXPECT_EQ(d->GetXAxis(), PSignal::AXIS_DISTANCE);
  run.SetXAxis(PSignal::AXIS_TIME);
  EXPECT_EQ(v->GetCount(), 11); // the time view is kept

  // A position that goes back only overwrites; the way forward from there
  // refills.
  PSignals back;
  PSignal *bd = back.AddSignal("distance", 8);
  PSignal *bv = back.AddSignal("velocity", 8);
  Fill(bd, {0, 10, 5, 15, 30});
  Fill(bv, {0, 100, 7, 40, 99});
  ASSERT_TRUE(back.GenerateDistanceData());
  const float *s = bv->GetSamples();
  // The first leg climbs from 0 to 100 over 10 m, which is 30 at 3 m.
  EXPECT_EQ(s[3], 30);
  EXPECT_EQ(s[5], 7);
  // 7 + (40 - 7) x 5 / 10 = 23.5, in place of the 100 sampled at 10 m on the first pass.
  EXPECT_FLOAT_EQ(s[10], 23.5f); // 7 toward 40 over 10 m
  EXPECT_EQ(s[15], 40);
  EXPECT_EQ(s[29], 0); // the greatest position ends the scan

  // No position (-9999) is skipped, though it widens the range.
  PSignals gap;
  PSignal *gd = gap.AddSignal("distance", 4);
  PSignal *gv = gap.AddSignal("velocity", 4);
  Fill(gd, {0, -9999, 10, 20});
  Fill(gv, {0, 555, 100, 0});
  ASSERT_TRUE(gap.GenerateDistanceData());
  // The range is 20 + 9999 = 10019, and the count is again one less.
  EXPECT_EQ(gv->GetCount(), 10018);
  // Places are shifted by 9999, so this is 5 m. The leg joins the samples on either side of the
  // skipped one, 0 at 0 m and 100 at 10 m.
  EXPECT_EQ(gv->GetSamples()[9999 + 5], 50);
  EXPECT_EQ(gv->GetSamples()[0], 0);

  // Too short a range, and a run without distance.
  PSignals flat;
  Fill(flat.AddSignal("distance", 3), {5, 5.5f, 5.9f});
  messages_.clear();
  EXPECT_FALSE(flat.GenerateDistanceData());
  EXPECT_EQ(messages_.all(), "PSignal:Generatedistance(); distance range is too low for any "
                             "distance data (5.00-5.90)\n");
  // A failed attempt leaves the signal on its time axis.
  EXPECT_EQ(flat.GetSignal(0)->GetXAxis(), PSignal::AXIS_TIME);
  PSignals none;
  none.AddSignal("rpm", 1);
  EXPECT_FALSE(none.GenerateDistanceData());
  EXPECT_TRUE(messages_.contains("PSignals:GenerateDistanceData(); can't find distance signal\n"));
}

TEST_F(Signals, DistanceViewOfALoadedRunWithShortSignals) {
  // Signals of a file may differ in length; only the rows both have count.
  vtest::WriteFileBytes("short.kvx", ttest::Kvx()
                                         .Header(2, 0.1f)
                                         .Empty()
                                         .Signal("distance", {0, 10, 20, 30, 40})
                                         .Signal("rpm", {1, 2})
                                         .b);
  PSignals run;
  ASSERT_TRUE(run.Load("short.kvx"));
  ASSERT_TRUE(run.GenerateDistanceData());
  const PSignal *rpm = run.FindSignal("rpm");
  EXPECT_FLOAT_EQ(rpm->GetSamples()[5], 1.5f);
  EXPECT_EQ(rpm->GetSamples()[10], 2);
  // "rpm" has no sample for the rows at 20 m and beyond, so its view stays 0 there.
  EXPECT_EQ(rpm->GetSamples()[30], 0);
}

TEST_F(Signals, LiveWritesFillUpToTheNewIndex) {
  PSignals run;
  // 2 seconds at 0.1 make 20 samples for each signal.
  ASSERT_TRUE(run.CreateStorage(0.1f, 2)); // live definitions: velocity and lap, 20 samples
  EXPECT_EQ(messages_.all(), "PSignals::CreateStorage: count 20\n");
  ASSERT_EQ(run.GetSignalCount(), 2);
  EXPECT_STREQ(run.GetSignal(1)->GetKey().GetCString(), "lap");
  PSignal *v = run.GetSignal(0);
  EXPECT_FLOAT_EQ(v->GetInterval(), 0.1f);
  EXPECT_FALSE(run.NeedsDistanceData());
  v->WriteLive(1, 3); // the first write only marks its place
  // Each write fills from the previous index up to, but not including, the new one, with the new
  // value: 2 goes to places 3 to 5, then 9 to places 6 to 19. The first value, 1, is never stored.
  v->WriteLive(2, 6);
  v->WriteLive(9, 40); // past the storage: filled up to its end
  EXPECT_EQ(v->GetCount(), 20);
  EXPECT_EQ(v->GetSamples()[2], 0);
  EXPECT_EQ(v->GetSamples()[3], 2);
  EXPECT_EQ(v->GetSamples()[5], 2);
  EXPECT_EQ(v->GetSamples()[6], 9);
  EXPECT_EQ(v->GetSamples()[19], 9);
  EXPECT_TRUE(run.NeedsDistanceData());
  run.ClearSignals();
  // Clearing empties the signals but keeps the objects and their storage, so v is still usable.
  EXPECT_EQ(v->GetCount(), 0);
  EXPECT_EQ(v->GetSamples()[6], 0);
  // Each signal's 20 x 4 bytes round up to 1 KB on their own; rounding the 160 bytes together
  // would give 1.
  EXPECT_EQ(run.GetStorageKB(), 2); // 80 bytes each, rounded up
}

TEST_F(Signals, LapAndSectorTimes) {
  PSignals run;
  const char *meta[][2] = {
      {"lap_start_0", "1000"},       {"lap_start_1", "61000"},      {"lap_start_2", "119500"},
      {"sector_start_0_0", "1000"},  {"sector_start_0_1", "21000"}, {"sector_start_0_2", "40000"},
      {"sector_start_1_0", "61000"}, {"sector_start_1_1", "50000"}, // goes back
      {"lap_start_5", "7000 ms"},    {"lap_start_6", "x"},
  };
  for (auto &m : meta) run.AddMetaProperty(m[0], m[1]);
  struct Case {
    // A time is the next start minus this one, and 0 if either is missing or the result is
    // negative. Lap 1 gives 119500 - 61000 = 58500. Sector 0/2 has no successor in its lap, so it
    // takes 61000 - 40000 = 21000. Lap 5 would be 0 - 7000 and reads 0.
    int lap, sector, time; // sector -1: the lap time
  } cases[] = {
      {0, -1, 60000}, {1, -1, 58500}, {2, -1, 0},    {-1, -1, 0}, {5, -1, 0}, // "x" reads 0
      {0, 0, 20000},  {0, 1, 19000},  {0, 2, 21000}, // ends at the next lap's first sector
      {0, 3, 0},      {1, 0, 0},      {1, 1, 0},     {2, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.lap << "/" << c.sector);
    EXPECT_EQ(c.sector < 0 ? run.GetLapTime(c.lap) : run.GetSectorTime(c.lap, c.sector), c.time);
  }
  // 58500 beats 60000, and laps without a time, which read 0, are not taken as the fastest.
  EXPECT_EQ(run.GetBestLap(), 1);

  PSignals tie, none;
  for (auto &m : {"lap_start_0=0", "lap_start_1=500", "lap_start_2=1000"}) {
    std::string s = m;
    tie.AddMetaProperty(s.substr(0, s.find('=')).c_str(), s.substr(s.find('=') + 1).c_str());
  }
  // Both laps last 500, and the earlier one wins. A start of 0 counts as a real marker.
  EXPECT_EQ(tie.GetBestLap(), 0);
  EXPECT_EQ(none.GetBestLap(), -1);
}

TEST_F(Signals, PropertiesAndCapacities) {
  PSignals run;
  run.AddProperty("car", "Kestrel");
  // A repeated name is stored as a second property, and FindProperty returns the first.
  run.AddProperty("car", "second");
  qstring name, value;
  EXPECT_TRUE(run.FindProperty("car", value));
  EXPECT_STREQ(value.GetCString(), "Kestrel");
  EXPECT_FALSE(run.FindProperty("track", value));
  name = "old";
  value = "old";
  EXPECT_FALSE(run.GetProperty(2, name, value));
  EXPECT_FALSE(run.GetProperty(-1, name, value));
  // A failed GetProperty empties its outputs, so the "old" texts do not survive.
  EXPECT_STREQ(name.GetCString(), "");
  EXPECT_FALSE(run.GetMetaProperty(0, name, value));
  EXPECT_EQ(messages_.texts(),
            (std::vector<std::string>{"PSignals:GetProperty(2); only 2 properties\n",
                                      "PSignals:GetProperty(-1); only 2 properties\n",
                                      "PSignals:GetMetaProperty(0); only 0 properties\n"}));
  messages_.clear();
  run.AddMetaProperty("lap_start_1", "2000");
  EXPECT_EQ(messages_.all(), "PSignals:AddMetaProperty('lap_start_1','2000')\n");

  PSignal orphan(2, nullptr, 0); // reported, and usable all the same
  EXPECT_TRUE(messages_.contains("** Error: PSignal ctor; def may not be 0\n"));
  EXPECT_STREQ(orphan.GetDef()->GetUnit().GetCString(), "?");
  orphan.Sample(1, 10);
  // The single sample at 0.01 has no successor to draw a line to, so the lookup gives 0.
  EXPECT_EQ(orphan.GetValueAt(0.01f), 0);

  // The limit is on the number of signals; a capacity of 0 is accepted. The 1001st returns null.
  for (int i = 0; i < 1000; i++) ASSERT_NE(run.AddSignal("rpm", 0), nullptr);
  EXPECT_EQ(run.AddSignal("rpm", 0), nullptr);
  EXPECT_TRUE(messages_.contains("** Error: PSignals:AddSignal(); out of signals (max=1000)\n"));
}
