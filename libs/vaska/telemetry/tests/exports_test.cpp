// The text exports of a small run, byte for byte against golden files, in
// the "C" number format whatever the program's locale.
#include "telemetry_support.h"
#include "vaska/telemetry/psignals.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace {

const std::string DATA = std::string(VELKOR_TEST_DIR) + "/data/";

// Signals out of the usual order ("time" and "distance" in the middle); the
// distance stands still and goes back; two laps, the first with two sectors.
void SmallRun(PSignals &run) {
  run.AddProperty("car", "Kestrel");
  run.AddProperty("track", "Oval");
  // Lap 0 takes 83456 ms and lap 1 takes 5007; lap 2 has a start but no end. Sector 0 of lap 0
  // takes 30467 ms, and sector 1 takes 52989 because the start of sector 1_0 ends it. Sector 1_0
  // itself has no marker after it and so no time.
  const char *meta[][2] = {{"lap_start_0", "1000"},       {"lap_start_1", "84456"},
                           {"lap_start_2", "89463"},      {"sector_start_0_0", "1000"},
                           {"sector_start_0_1", "31467"}, {"sector_start_1_0", "84456"}};
  for (auto &m : meta) run.AddMetaProperty(m[0], m[1]);
  // The values include a negative one, a large one and one that needs four decimals, so the golden
  // files pin down how such numbers are printed.
  struct {
    const char *key;
    float v[4];
  } columns[] = {{"velocity", {10.5f, 20.25f, -3, 1e7f}},
                 {"time", {0.5f, 1, 1.5f, 2}},
                 {"distance", {10, 10, 9, 12}},
                 {"rpm", {1000, 2000, 3000.5f, 0.0001f}}};
  for (auto &c : columns) {
    PSignal *s = run.AddSignal(c.key, 4);
    // The second argument goes 500, 1000, 1500, 2000, in step with the 0.5 to 2 of the "time"
    // column.
    for (int i = 0; i < 4; i++) s->Sample(c.v[i], 500 * (i + 1));
  }
}

// Gives each test a new folder for the files it writes under relative names, and a capture that
// starts without messages.
class Exports : public ::testing::Test {
protected:
  ttest::RunFolder folder_;
  vtest::MessageCapture messages_;
};

// glibc's locales are compiled on demand: one with a decimal comma, into a
// folder of the test's own.
bool UseCommaLocale(const std::string &folder) {
  std::string src = folder + "/comma.src";
  vtest::WriteFileBytes(src, "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                             "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                             "grouping 3;3\nEND LC_NUMERIC\n");
  std::string out;
  // The command's result is not looked at: whether the locale can be used is decided by
  // setlocale() and the probe below.
  vtest::RunCommand("localedef -c -i " + src + " -f UTF-8 " + folder + "/comma 2>&1", &out);
  // glibc looks for locales in this folder first, which is how the name "comma" is found without
  // installing anything.
  setenv("LOCPATH", folder.c_str(), 1);
  if (!setlocale(LC_NUMERIC, "comma")) return false;
  // A successful setlocale() alone doesn't prove the comma, so a number is printed to see it.
  char probe[16];
  snprintf(probe, sizeof probe, "%.1f", 1.5);
  return std::string(probe) == "1,5";
}

} // namespace

TEST_F(Exports, GoldenFiles) {
  PSignals run;
  SmallRun(run);
  ASSERT_TRUE(run.ExportDARAB("run.darab"));
  ASSERT_TRUE(run.ExportASCII("run.txt"));
  ASSERT_TRUE(run.ExportHtml("run.html"));
  EXPECT_EQ(vtest::ReadFileBytes("run.darab"), vtest::ReadFileBytes(DATA + "run.darab"));
  EXPECT_EQ(vtest::ReadFileBytes("run.txt"), vtest::ReadFileBytes(DATA + "run.txt"));
  EXPECT_EQ(vtest::ReadFileBytes("run.html"), vtest::ReadFileBytes(DATA + "run.html"));
  // DARAB keeps the CR LF its tool reads; the ASCII table is a plain text file.
  EXPECT_EQ(vtest::ReadFileBytes("run.darab").substr(0, 3), "#\r\n");
  EXPECT_EQ(vtest::ReadFileBytes("run.txt").find('\r'), std::string::npos);
  // AddMetaProperty() logs a line per call and SmallRun() makes six calls, so this also shows that
  // the three exports log nothing when they succeed.
  EXPECT_EQ(messages_.count(), 6u) << messages_.all(); // the meta-properties' own lines
}

TEST_F(Exports, NumbersIgnoreTheLocale) {
  vtest::TempDir locales;
  if (!UseCommaLocale(locales.path())) GTEST_SKIP() << "no locale with a decimal comma";
  PSignals run;
  SmallRun(run);
  // Both exports run before the locale is set back, and the checks come after that: a failing
  // ASSERT leaves the test at once and would otherwise leave the comma in force for later tests.
  bool darab = run.ExportDARAB("run.darab"), ascii = run.ExportASCII("run.txt");
  setlocale(LC_NUMERIC, "C");
  ASSERT_TRUE(darab && ascii);
  EXPECT_EQ(vtest::ReadFileBytes("run.darab"), vtest::ReadFileBytes(DATA + "run.darab"));
  EXPECT_EQ(vtest::ReadFileBytes("run.txt"), vtest::ReadFileBytes(DATA + "run.txt"));
}

TEST_F(Exports, RunsWithoutDistanceOrLaps) {
  PSignals run;
  run.AddProperty("car", "Kestrel");
  PSignal *s = run.AddSignal("rpm", 2);
  s->Sample(1, 100);
  s->Sample(2, 200);

  // Without a distance signal the export returns false but the file stays, with the error text
  // standing where the column names had got to.
  EXPECT_FALSE(run.ExportDARAB("run.darab"));
  EXPECT_EQ(vtest::ReadFileBytes("run.darab"),
            "#\r\n# BOSCH-DARAB file\r\n# Source: Norvex PSignals exporter\r\n#\r\n"
            "xtime xdist** ERROR: No distance signal found - won't work in DARAB (run.darab)\r\n");
  EXPECT_FALSE(run.ExportASCII("run.txt"));
  EXPECT_EQ(vtest::ReadFileBytes("run.txt"),
            "#\n# ASCII signal export\n# Writer: Norvex PSignals exporter v1.0\n#\n"
            "# Properties: 1\n# Property 1: car = Kestrel\n#\n# Metaproperties: 0\n#\n"
            "time distance** ERROR: No distance signal found - won't work in ASCII export "
            "(run.txt)\n");
  // The HTML report does without a distance signal. With no lap markers its table has just the
  // heading row.
  ASSERT_TRUE(run.ExportHtml("run.html"));
  EXPECT_EQ(vtest::ReadFileBytes("run.html"),
            "<font face=\"Verdana, Arial, Helvetica, sans-serif\"><b>Run report</b>\n"
            "<p><b>Properties:</b><br>\n- car = Kestrel<br>\n<br>\n"
            "<table border=\"1\" width=\"90%\"><tr><td><b>Lap number</b></td>"
            "<td><b>Lap time</b></td></tr></table>");
  // The two failures above are told in the files themselves, not in the log.
  EXPECT_EQ(messages_.count(), 0u) << messages_.all();

  // The folder "none" doesn't exist, so the files can't be opened. The list is built before the
  // loop starts, so the three exports have run by the first check; each is then looked for by its
  // own message.
  for (auto [ok, text] : {std::pair{run.ExportDARAB("none/x"), "ExportDARAB"},
                          std::pair{run.ExportASCII("none/x"), "ExportASCII"},
                          std::pair{run.ExportHtml("none/x"), "ExportHtml"}}) {
    EXPECT_FALSE(ok);
    EXPECT_TRUE(messages_.contains(std::string("PSignals::") + text +
                                   "(none/x) failed - can't open file\n"));
  }
}

TEST_F(Exports, ShortSignalsGiveZeroRows) {
  PSignals run;
  PSignal *d = run.AddSignal("distance", 3);
  for (int i = 0; i < 3; i++) d->Sample(float(i), 250 * (i + 1));
  // One sample against the three of "distance": the table still has three rows, and the missing
  // values are printed as 0.
  run.AddSignal("rpm", 3)->Sample(7, 250);
  ASSERT_TRUE(run.ExportASCII("run.txt"));
  std::string text = vtest::ReadFileBytes("run.txt");
  // Compared from the column names on, leaving out the comment lines before them. The run has no
  // "time" signal, yet the time column starts at 0 and goes up by 0.25, the 250 ms between
  // samples.
  EXPECT_EQ(text.substr(text.find("time distance")),
            "time distance rpm\n0.000000 0.000000 7.000000\n0.250000 1.000000 0.000000\n"
            "0.500000 2.000000 0.000000\n");
}
