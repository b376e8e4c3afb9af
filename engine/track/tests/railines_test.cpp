// The AI line table: built from the spline lines, the car's AI file (or the
// track's default one) read into it with its speed scale, written back, and
// the start/finish blend.
#include "engine/car/rcar.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/track/railines.h"
#include "engine/track/rsplinerep.h"
#include "engine/testing/tracktest.h"

namespace {

using ttest::Problems;

// Builds a four-line table from a small spline, then checks what loading, saving and editing do to
// it. SetUp fills rep_ and derives lines_ from it; the file tests write an INI file into the
// track's ai folder and call Load or Save for car_. Load also depends on the settings in
// RCTX->info, which some tests replace with a local QInfo, so TearDown clears that pointer. The
// last test needs no track and works on tables made with Allocate.
class AILinesTest : public ttest::TrackTest {
protected:
  void SetUp() override {
    TrackTest::SetUp();
    std::filesystem::create_directories(TrackDir("t") + "/ai");
    // The lines stand 10 apart along x and reach 8 along z, which is where the width of 8 and the
    // segment of 10 expected later come from.
    for (int i = 0; i < 4; i++) {
      RSplineLine l;
      l.cp0 = DVector3(float(10 * i), 0, 0);
      l.cp1 = DVector3(float(10 * i), 0, 8);
      rep_.AddLine(l);
    }
    rep_.Rebuild();
    lines_.CreateFromSplineRep(rep_);
  }
  void TearDown() override {
    // NothingLoaded leaves this pointing at a QInfo on its own stack, which is gone by now; the
    // base class must not find the dangling pointer.
    RCTX->info = nullptr;
    TrackTest::TearDown();
  }
  // An AI file of four lines at the given speeds, with more keys in front.
  void WriteAIFile(const std::string &name, const float (&v)[4], const std::string &global,
                   bool withFlags = true) {
    std::string text = global;
    for (int i = 0; i < 4; i++) {
      // Racing line values run from 0.1 to 0.4 and the flags equal the index, so a value read into
      // the wrong line shows up.
      std::string k = "lines.line" + std::to_string(i) + ".";
      text += k + "u_racingline=0." + std::to_string(i + 1) + "\n" + k + "u_overtake=0.9\n" + k +
              "velocity=" + std::to_string(v[i]) + "\n";
      // Left out on request, so that a test can see Load add the missing keys to the file.
      if (withFlags) text += k + "flags=" + std::to_string(i) + "\n";
    }
    std::filesystem::create_directories(Dir() + "/ai");
    WriteTrackFile("t", "ai/" + name + ".ini", RInfoText(text));
  }
  std::string Dir() const { return TrackDir("t"); }

  RSplineRep rep_;
  RAILines lines_;
  // The name picks the file: this car reads and writes ai/rival.ini.
  RCar car_{"rival", 0};
};

TEST_F(AILinesTest, BuiltFromTheSplineLines) {
  ASSERT_EQ(lines_.GetCount(), 4);
  const RAILine *l = lines_.GetLine(2);
  EXPECT_FLOAT_EQ(l->width, 8);
  EXPECT_FLOAT_EQ(l->segment, 10);
  EXPECT_FLOAT_EQ(l->velocity, 15);
  EXPECT_FLOAT_EQ(l->u_racingline, 0.5f);
  DVector3 p = l->GetRacingLinePoint();
  EXPECT_FLOAT_EQ(p.x, 20);
  EXPECT_FLOAT_EQ(p.z, 4);
  // A spline change of size rebuilds from scratch.
  RAILines other;
  other.Copy(lines_);
  EXPECT_EQ(other.GetCount(), 4);
  EXPECT_FLOAT_EQ(other.GetLine(3)->cp0.x, 30);
}

// The speed scale of the file and of velkor.ini is taken once: the sample
// oval's AI lap needs no second application (pinned here).
TEST_F(AILinesTest, FileTable) {
  struct Case {
    const char *file;   // "rival" or "default"
    const char *global; // extra keys of the AI file
    float mainScale;    // ai.scale_velocity
    float maxVelocity;  // the car's ai.max_velocity
    float v[4], expect[4];
  } cases[] = {
      {"rival", "", 1, 50, {10, 20, 30, 40}, {10, 20, 30, 40}},
      {"rival", "global.scale_velocity=2\n", 1, 50, {10, 20, 30, 40}, {20, 40, 60, 80}},
      {"rival", "global.scale_velocity=2\n", 0.5f, 50, {10, 20, 30, 40}, {10, 20, 30, 40}},
      // The default file's fastest line becomes the car's top AI speed.
      {"default", "", 1, 60, {10, 20, 30, 40}, {15, 30, 45, 60}},
      {"default", "global.scale_velocity=2\n", 1, 60, {10, 20, 30, 40}, {15, 30, 45, 60}},
      // A file slower than 1 m/s everywhere counts its fastest as 1.
      {"default", "", 1, 60, {0, 0.5f, 0, 0}, {0, 30, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.global);
    // A rival.ini left from an earlier case would be taken before default.ini, so each case starts
    // with an empty folder.
    std::filesystem::remove_all(Dir() + "/ai");
    WriteAIFile(c.file, c.v, c.global);
    QInfo settings("velkor.ini");
    settings.SetFloat("ai.scale_velocity", c.mainScale);
    // Declared after settings and so destroyed before it; RCTX->info does not outlive the object
    // it points to.
    RScopedValue keepSettings(RCTX->info, &settings);
    car_.aiMaxVelocity = c.maxVelocity;
    // Starts again from the spline's values, so nothing loaded by the previous case can satisfy
    // this one.
    lines_.CreateFromSplineRep(rep_);
    Problems problems;
    ASSERT_TRUE(lines_.Load(&car_, Dir().c_str())) << problems.all();
    for (int i = 0; i < 4; i++) {
      // The default file is fitted to the car: fastest 40 and top speed 60 give a factor of 1.5,
      // so 10 becomes 15. With a global scale of 2 the fastest is 80, the factor 0.75, and 20
      // becomes 15 again. The car's own file is not fitted or capped: 80 stands although the car's
      // top speed is 50.
      EXPECT_NEAR(lines_.GetLine(i)->velocity, c.expect[i], 1e-3) << i;
      EXPECT_NEAR(lines_.GetLine(i)->u_racingline, 0.1f * float(i + 1), 1e-5);
      EXPECT_FLOAT_EQ(lines_.GetLine(i)->u_overtake, 0.9f);
      EXPECT_EQ(lines_.GetLine(i)->flags, i);
    }
    EXPECT_EQ(problems.count(), 0u) << problems.all();
  }
}

TEST_F(AILinesTest, NothingLoaded) {
  Problems problems;
  EXPECT_FALSE(lines_.Load(&car_, Dir().c_str()));
  EXPECT_TRUE(problems.contains("No AI found for track t, car rival (also no ai/default.ini)"))
      << problems.all();
  EXPECT_FLOAT_EQ(lines_.GetLine(0)->velocity, 15) << "defaults kept";

  const float v[4] = {1, 2, 3, 4};
  WriteAIFile("rival", v, "");
  QInfo settings("velkor.ini");
  settings.SetInt("ai.load_ai_lines", 0);
  RCTX->info = &settings;
  EXPECT_FALSE(lines_.Load(&car_, Dir().c_str()));
  settings.SetInt("ai.load_ai_lines", 1);
  car_.flags |= RCAR_GHOST;
  EXPECT_FALSE(lines_.Load(&car_, Dir().c_str()));
  car_.flags &= ~RCAR_GHOST;
  // The same file loads once the setting and the ghost flag are back, so the two refusals above
  // came from them and not from the file.
  EXPECT_TRUE(lines_.Load(&car_, Dir().c_str()));
}

TEST_F(AILinesTest, FlagsWrittenBackWhenReleased) {
  const float v[4] = {1, 2, 3, 4};
  WriteAIFile("rival", v, "", false);
  ASSERT_TRUE(lines_.Load(&car_, Dir().c_str()));
  // Opened only after Load has returned, to see what it left on disk. The fallback of 7 differs
  // from the expected 0, so a missing key can't pass.
  QInfo after((Dir() + "/ai/rival.ini").c_str());
  for (int i = 0; i < 4; i++) {
    std::string key = "lines.line" + std::to_string(i) + ".flags";
    EXPECT_TRUE(after.PathExists(key.c_str())) << key;
    EXPECT_EQ(after.GetInt(key.c_str(), 7), 0);
  }
}

TEST_F(AILinesTest, SavedAndLoadedAgain) {
  for (int i = 0; i < 4; i++) {
    lines_.GetLine(i)->velocity = 20.0f + float(i);
    lines_.GetLine(i)->u_racingline = 0.25f;
    lines_.GetLine(i)->flags = 3;
  }
  // Takes the folder away too, so Save has to manage without an existing ai directory.
  std::filesystem::remove_all(Dir() + "/ai");
  ASSERT_TRUE(lines_.Save(&car_, Dir().c_str()));
  {
    QInfo saved((Dir() + "/ai/rival.ini").c_str());
    EXPECT_EQ(saved.GetInt("lines.count", 0), 4);
  }
  RAILines back;
  // Gives the second table the spline's defaults, 15 and 0.5, which differ from the saved values;
  // a match must come from the file.
  back.CreateFromSplineRep(rep_);
  ASSERT_TRUE(back.Load(&car_, Dir().c_str()));
  for (int i = 0; i < 4; i++) {
    EXPECT_FLOAT_EQ(back.GetLine(i)->velocity, 20.0f + float(i));
    EXPECT_FLOAT_EQ(back.GetLine(i)->u_racingline, 0.25f);
    EXPECT_EQ(back.GetLine(i)->flags, 3);
  }
}

TEST_F(AILinesTest, VelocityOperations) {
  lines_.ResetVelocities();
  // 13.8889 m/s is 50 km/h.
  EXPECT_NEAR(lines_.GetLine(3)->velocity, 13.8889f, 1e-4);
  lines_.ScaleVelocities(2);
  EXPECT_NEAR(lines_.GetLine(0)->velocity, 27.7778f, 1e-3);
  const float v[4] = {3, 6, 9, 12};
  for (int i = 0; i < 4; i++) lines_.GetLine(i)->velocity = v[i];
  lines_.SmoothVelocities();
  // In order, each new value feeding the next.
  const float v0 = (6 + 12 + 3) * 0.33333f, v1 = (9 + v0 + 6) * 0.33333f,
              v2 = (12 + v1 + 9) * 0.33333f, v3 = (v0 + v2 + 12) * 0.33333f;
  EXPECT_NEAR(lines_.GetLine(0)->velocity, v0, 1e-4);
  EXPECT_NEAR(lines_.GetLine(3)->velocity, v3, 1e-4);
}

TEST(AILinesSmoothTest, StartFinishBlend) {
  RAILines lines;
  ASSERT_TRUE(lines.Allocate(100));
  for (int i = 0; i < 100; i++) {
    lines.GetLine(i)->velocity = float(i);
    lines.GetLine(i)->u_racingline = float(i) / 100;
  }
  lines.SmoothStartFinish(5);
  // Lines 94 .. 99 and 0 .. 3 blend from line 94 to line 4.
  for (int k = 0; k < 10; k++) {
    int i = (100 + k - 6) % 100;
    EXPECT_NEAR(lines.GetLine(i)->velocity, 94 + (4.0f - 94) * float(k) / 10, 1e-4) << i;
  }
  EXPECT_FLOAT_EQ(lines.GetLine(4)->velocity, 4);
  EXPECT_FLOAT_EQ(lines.GetLine(93)->velocity, 93);

  Problems problems;
  RAILines few;
  ASSERT_TRUE(few.Allocate(3));
  // Three lines can't hold a blend of five on each side; the call has to report that.
  few.SmoothStartFinish(5);
  EXPECT_TRUE(problems.contains(
      "RSplineRep:SmoothStartFinish(5); not enough spline lines available to smooth (only 3)"))
      << problems.all();
}

} // namespace
