// The track's identity from track.ini, its folder, its tables and their
// limits, and the services the race and the cars call.
#include "engine/car/rsurfaceinfo.h"
#include "engine/track/rtrackcam.h"
#include "engine/track/rtriggerline.h"
#include "engine/testing/tracktest.h"
#include "engine/core/rscopedview.h"
#include "engine/testing/rpassingviews.h"
#include "vendax/core/archive.h"

#include <functional>

namespace {

using ttest::Problems;

// The tests write small track folders, load them and compare the track's fields, tables and
// reported problems with what the files say; others fill a bare RTrack by hand. Tables are pushed
// to their limits to show that an entry too many is refused and reported. The later tests drive
// the track as a running race does, with surface queries, moves across trigger lines and a camera
// passing sound sources, and record the commands and sound calls that result. Problems counts
// messages from its declaration on, so where it is declared matters.
class TrackIniTest : public ttest::TrackTest {};

// Only a missing track.ini fails the load. An old version or an invalid id is reported and the
// track still loads: the version keeps its text, while the id falls back to "unknown_track". A
// missing version reads as "049f" and counts as too old, but a missing id passes without a
// message.
TEST_F(TrackIniTest, WhatTrackIniSays) {
  struct Case {
    const char *trackIni; // null: no file
    bool loads;
    const char *problem; // null: none
    const char *id, *version;
  } cases[] = {
      {nullptr, false, "Can't find track.ini for track t", "unknown_track", ""},
      {"track\n{\n  id=oval\n  version=0.90\n}\n", true,
       "RTrack: version (0.90) is too old; need at least 090", "oval", "0.90"},
      {"track\n{\n  id=oval\n  version=100\n}\n", true, nullptr, "oval", "100"},
      {"track\n{\n  id=oval\n  version=090\n}\n", true, nullptr, "oval", "090"},
      {"track\n{\n  id=oval\n}\n", true, "RTrack: version (049f) is too old", "oval", "049f"},
      {"track\n{\n  id=my oval\n  version=100\n}\n", true, "RTrack: id 'my oval' is invalid",
       "unknown_track", "100"},
      {"track\n{\n  version=100\n}\n", true, nullptr, "unknown_track", "100"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.trackIni ? c.trackIni : "(none)");
    // Each case starts from an empty folder; otherwise a case without a track.ini could find one
    // left by an earlier load.
    std::filesystem::remove_all("data/tracks/t");
    // Cases without an expected problem demand a count of zero, so the camera and the empty spline
    // table are here to keep the other files from raising any.
    WriteTrackFile("t", "special.ini",
                   RInfoText("tcam.count=1\ntcam.cam0.zoom_edge=1\ntcam.cam0.zoom_close=1\n"
                             "tcam.cam0.zoom_far=1\n"));
    WriteTrackFile("t", "spline.ini", "lines\n{\n  count=0\n}\n");
    if (c.trackIni) WriteTrackFile("t", "track.ini", c.trackIni);
    Problems problems;
    bool ok = false;
    auto track = Load("t", &ok);
    EXPECT_EQ(ok, c.loads);
    if (c.problem) {
      EXPECT_TRUE(problems.contains(c.problem)) << problems.all();
    } else {
      EXPECT_EQ(problems.count(), 0u) << problems.all();
    }
    // The track is handed back even when its load failed, so its fields can be checked in every
    // case.
    EXPECT_STREQ(track->id.GetCString(), c.id);
    EXPECT_STREQ(track->version.GetCString(), c.version);
  }
}

TEST_F(TrackIniTest, EveryKeyReachesItsField) {
  WriteTrack("t", "");
  WriteTrackFile("t", "track.ini",
                 "track\n{\n  type=vrml\n  name=Long Oval\n  creator=Someone\n  length=3.2 km\n"
                 "  file=x.wrl\n  id=long_oval\n  preview=2\n  racing_class=3\n  skin=4\n"
                 "  version=101\n}\n");
  // Any value but 0 would do: it makes the reset by the load visible.
  RCTX->carsLoaded = 7;
  auto track = Load("t");
  EXPECT_STREQ(track->type.GetCString(), "vrml");
  EXPECT_STREQ(track->name.GetCString(), "Long Oval");
  EXPECT_STREQ(track->creator.GetCString(), "Someone");
  EXPECT_STREQ(track->length.GetCString(), "3.2 km");
  EXPECT_STREQ(track->file.GetCString(), "x.wrl");
  EXPECT_EQ(track->preview, 2);
  EXPECT_EQ(track->racingClass, 3);
  EXPECT_EQ(track->skin, 4);
  EXPECT_EQ(RCTX->carsLoaded, 0); // cars loaded afterwards count from 1 again
}

TEST_F(TrackIniTest, ConstructionAndTheFolder) {
  RTrack track;
  EXPECT_STREQ(track.type.GetCString(), "flat");
  EXPECT_STREQ(track.id.GetCString(), "unknown_track");
  EXPECT_FLOAT_EQ(track.shadowIntensity, 1.0f);
  EXPECT_EQ(track.GetTrackCamCount(), 0);
  track.SetName("oval");
  EXPECT_STREQ(track.GetTrackDir(), "data/tracks/oval");
  track.SetName("");
  EXPECT_STREQ(track.GetTrackDir(), "data/tracks/");
  // A name from the console or the network can't leave data/tracks.
  Problems problems;
  // This name is refused for climbing out with "..", the next for being an absolute path. After
  // either one the folder is data/tracks/, the same as for an empty name.
  track.SetName("../../etc");
  EXPECT_STREQ(track.GetTrackDir(), "data/tracks/");
  EXPECT_TRUE(problems.contains("RTrack:SetName(); refused '../../etc'"));
  track.SetName("/etc");
  EXPECT_STREQ(track.GetTrackDir(), "data/tracks/");
}

TEST_F(TrackIniTest, AnArchiveInTheFolderIsOpened) {
  WriteTrack("t", "");
  auto plain = Load("t");
  EXPECT_EQ(plain->GetArchive(), nullptr);
  {
    // The inner block destroys the writing archive before the track opens the same file.
    QArchive ar("data/tracks/t/track.ar", QArchive::CREATE);
    ASSERT_TRUE(ar.AddFile("data/tracks/t/track.ini", "track.ini"));
  }
  auto packed = Load("t");
  ASSERT_NE(packed->GetArchive(), nullptr);
  EXPECT_TRUE(packed->GetArchive()->FindFile("track.ini"));
}

TEST_F(TrackIniTest, TablesRefuseBeyondTheirLimits) {
  RTrack track;
  for (int i = 0; i < RTrack::MAX_TRACKCAM; i++) ASSERT_TRUE(track.AddTrackCam(new RTrackCam()));
  Problems problems;
  // The extra entry lives on the stack, so a call that refuses it must neither keep nor delete it.
  // The same holds for the way point, the audio source and the trigger line refused in these
  // tests.
  RTrackCam extra;
  EXPECT_FALSE(track.AddTrackCam(&extra));
  EXPECT_TRUE(problems.contains("RTrack:AddTrackCam(); max (200) exceeded"));
  for (int i = 0; i < RTrack::MAX_WAYPOINT; i++)
    ASSERT_TRUE(track.AddWayPoint(new RTrackWayPoint()));
  RTrackWayPoint wp;
  EXPECT_FALSE(track.AddWayPoint(&wp));
  EXPECT_TRUE(problems.contains("RTrack:AddWayPoint(); max (400) exceeded"));
  for (int i = 0; i < RTrack::MAX_AUDIO; i++) ASSERT_TRUE(track.AddTrackAudio(new RTrackAudio()));
  RTrackAudio audio;
  EXPECT_FALSE(track.AddTrackAudio(&audio));
  EXPECT_TRUE(problems.contains("RTrack:AddTrackAudio(); max (100) exceeded"));
}

TEST_F(TrackIniTest, TheEditorsDeclarationsAppendAtTheCountAndRefuseBeyondIt) {
  RTrack track;
  const DVector3 a(1, 2, 3), b(4, 5, 6);
  // The setters and counters are wrapped as functions so that one sequence of checks serves all
  // three tables.
  struct Case {
    const char *what;
    std::function<bool(int)> set;
    std::function<int()> count;
    int capacity;
  } cases[] = {
      {"grid",
       [&](int i) {
         return track.SetGridPos(i, {a, b});
       },
       [&] { return track.GetGridCount(); }, RTrack::MAX_GRID},
      {"pit",
       [&](int i) {
         return track.SetPitPos(i, {a, b});
       },
       [&] { return track.GetPitCount(); }, RTrack::MAX_PIT},
      {"timeline", [&](int i) { return track.SetTimeLine(i, a, b); },
       [&] { return track.GetTimeLineCount(); }, RTrack::MAX_TIMELINE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Problems problems;
    // An index equal to the count appends, a smaller one replaces, and a larger one is refused
    // because it would leave a gap. With the table empty, 1 is therefore already too far.
    EXPECT_FALSE(c.set(1)) << "past the count";
    EXPECT_FALSE(c.set(-1));
    EXPECT_EQ(c.count(), 0);
    for (int i = 0; i < c.capacity; i++) ASSERT_TRUE(c.set(i));
    EXPECT_TRUE(c.set(c.capacity - 1)) << "replaced";
    EXPECT_FALSE(c.set(c.capacity)) << "past the table";
    EXPECT_EQ(c.count(), c.capacity);
    // One message for each refusal: index 1, index -1 and the index equal to the capacity.
    EXPECT_EQ(problems.count(), 3u) << problems.all();
  }
  EXPECT_EQ(track.GetGridPos(49).to, b);
  EXPECT_EQ(track.GetTimeLine(49)->a, a);
  EXPECT_TRUE(track.SetPitLine(RTrack::PIT_OUT, a, b));
  EXPECT_EQ(track.GetPitLine(RTrack::PIT_OUT)->b, b);
  EXPECT_FALSE(track.SetPitLine(RTrack::MAX_PITLINE, a, b));
  for (int i = 0; i < RTrack::MAX_TRIGGER; i++)
    ASSERT_TRUE(track.AddTriggerLine(new RTriggerLine(a, b)));
  RTriggerLine extra(a, b);
  EXPECT_FALSE(track.AddTriggerLine(&extra));
}

TEST_F(TrackIniTest, TimeLinesAndTheFinish) {
  WriteTrack("t", "timeline.count=50\n");
  auto closed = Load("t");
  EXPECT_EQ(closed->GetTimeLineCount(), 50);
  EXPECT_EQ(closed->GetFinishLine(), 0);
  // Declared after the load, so that only the messages of GetTimeLine are counted.
  Problems problems;
  EXPECT_NE(closed->GetTimeLine(49), nullptr);
  EXPECT_EQ(problems.count(), 0u);
  EXPECT_EQ(closed->GetTimeLine(50), nullptr);
  EXPECT_TRUE(problems.contains("RTrack:GetTimeLine(50) out of bounds"));
  EXPECT_EQ(closed->GetTimeLine(-1), nullptr);
  WriteTrack("t", "timeline.count=3\ntimeline.point_to_point=1\n");
  auto open = Load("t");
  EXPECT_EQ(open->GetFinishLine(), 2);
  EXPECT_TRUE(open->flags & RTrack::POINT_TO_POINT);
}

TEST_F(TrackIniTest, FlatGroundAndAnEndlessBox) {
  RTrack track;
  RSurfaceInfo info;
  info.Reset();
  EXPECT_FLOAT_EQ(info.contact, 10);
  EXPECT_EQ(info.triangleIndex, -1);
  // The plain track answers with the ground at height 0 straight below the origin, without looking
  // at the ray's length: this ray of length 1 starts at height 7 and would end at 6. No flag is
  // set, not even POSITION_SET.
  track.GetSurfaceInfo(DVector3(3, 7, -2), DVector3(0, -1, 0), &info);
  EXPECT_EQ(info.position, DVector3(3, 0, -2));
  EXPECT_EQ(info.flags, 0);
  EXPECT_FALSE(track.CollisionOBB(nullptr, nullptr, nullptr));
  EXPECT_FALSE(track.IsEndless());
  WriteTrack("t", "endless.min.x=-500\nendless.max.x=500\nendless.max.z=20\n");
  auto endless = Load("t");
  EXPECT_TRUE(endless->IsEndless());
  // The size is max minus min on each axis, and keys left out count as 0: x gives 500 - (-500) =
  // 1000, y gives 0 and z gives 20 - 0 = 20.
  EXPECT_EQ(endless->endlessSize, DVector3(1000, 0, 20));
}

// Commands come from track files that users exchange: only the race and
// display commands a track needs run from a trigger line.
TEST_F(TrackIniTest, TriggerLinesRunOnlyAllowedCommands) {
  // Static because a class local to a function can't use the function's automatic variables. It
  // outlives the test body, hence the clear that follows.
  static std::vector<std::string> ran;
  ran.clear();
  class Running : public RPassingServices {
  public:
    void ExecCommand(const char *line) override { ran.push_back(line); }
  } running;
  // While this object lives, the commands of trigger lines go to the recorder above.
  RScopedView<RServices> commands(&running);
  struct Case {
    const char *command;
    bool allowed;
  } cases[] = {
      {"trigger lights", true},
      {"race end 2", true},
      {"racestats 1", true},
      {"view 3", true},
      {"bump lap", true},
      {"image data/images/finish.tga", true},
      {"", true},
      {"quit", false},
      {"race end 2; quit", false},
      {"view 3 x", false},
      {"bump laps", false},
      {"image ../../etc/passwd", false},
      {"image /etc/passwd", false},
      {"ghost save heat", false},
      {"exec evil.rex", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    ran.clear();
    Problems problems;
    // The line lies on x = 0 from z = -5 to 5, so a move along x at z = 0 crosses it exactly when
    // x changes sign.
    RTriggerLine line(DVector3(0, 0, -5), DVector3(0, 0, 5));
    line.SetCommand(c.command);
    EXPECT_EQ(line.IsAllowed(), c.allowed);
    if (!c.allowed) {
      // The refusal is reported before anything has crossed the line: so far only SetCommand and
      // IsAllowed have been called.
      EXPECT_TRUE(problems.contains(std::string("RTriggerLine: command '") + c.command +
                                    "' may not run from a trigger line; refused"))
          << problems.all();
    }
    EXPECT_STREQ(line.GetCommand().GetCString(), c.command); // kept for saving
    EXPECT_FALSE(line.Check(DVector3(-1, 0, 0), DVector3(-0.5f, 0, 0)));
    // Check tells of the crossing even when the command is refused or empty; only the running of
    // the command depends on those.
    EXPECT_TRUE(line.Check(DVector3(-1, 0, 0), DVector3(1, 0, 0)));
    bool runs = c.allowed && *c.command;
    // The count covers both calls of Check, so a single entry also shows that the move which
    // stopped short ran nothing.
    EXPECT_EQ(ran.size(), runs ? 1u : 0u);
    if (runs) {
      EXPECT_EQ(ran[0], c.command);
    }
  }
}

TEST_F(TrackIniTest, TheTrackChecksItsTriggerLinesInOrder) {
  static std::vector<std::string> ran;
  ran.clear();
  class Running : public RPassingServices {
  public:
    void ExecCommand(const char *line) override { ran.push_back(line); }
  } running;
  RScopedView<RServices> commands(&running);
  WriteTrack("t", "triggerline.count=3\n"
                  "triggerline.line0.from.z=-5\ntriggerline.line0.to.z=5\n"
                  "triggerline.line0.command=view 1\n"
                  "triggerline.line1.from.x=50\ntriggerline.line1.from.z=-5\n"
                  "triggerline.line1.to.x=50\ntriggerline.line1.to.z=5\n"
                  "triggerline.line1.command=view 2\n"
                  "triggerline.line2.from.x=0.5\ntriggerline.line2.from.z=-5\n"
                  "triggerline.line2.to.x=0.5\ntriggerline.line2.to.z=5\n"
                  "triggerline.line2.command=race end 1\n");
  auto track = Load("t");
  ASSERT_EQ(track->GetTriggerLineCount(), 3);
  track->CheckTriggerLines(DVector3(-1, 0, 0), DVector3(1, 0, 0));
  EXPECT_EQ(ran, (std::vector<std::string>{"view 1", "race end 1"}));
}

// What the audio manager's output of a source was told, one word per call.
class RecordedOutput : public RTrackSoundOutput {
public:
  explicit RecordedOutput(std::vector<std::string> *calls) : calls_(calls) {}
  void Play() override { calls_->push_back("play"); }
  // std::to_string writes six decimals, which is why the expected calls read "volume 0.750000".
  void SetVolume(float v) override { calls_->push_back("volume " + std::to_string(v)); }
  void Set3DAttributes(const DVector3 &p, const DVector3 &v) override {
    calls_->push_back("at " + std::to_string(p.x) +
                      (v.LengthSquared() == 0 ? " still" : " moving"));
  }

private:
  // Borrowed from the test, where the list is declared after the track and so is destroyed before
  // it. A destructor here must not write to it.
  std::vector<std::string> *calls_;
};

TEST_F(TrackIniTest, SoundSourcesFollowTheCamera) {
  RTrack track;
  std::vector<std::string> calls;
  RTrackAudio *source = new RTrackAudio();
  source->pos = DVector3(10, 0, 0);
  source->radius = 4;
  source->producer = new RecordedOutput(&calls);
  ASSERT_TRUE(track.AddTrackAudio(source));
  RTrackAudio *silent = new RTrackAudio(); // no radius: never heard, even from its centre
  silent->radius = 0;
  ASSERT_TRUE(track.AddTrackAudio(silent));
  // The steps run in order on one source and build on each other: "play" is expected only on the
  // first entry. The volume is 1 - (distance / radius) squared: with the camera at 8 the distance
  // is 2 and the radius 4, which gives 1 - 0.25 = 0.75.
  struct Step {
    float cameraX;
    float volume;
    std::vector<std::string> calls;
  } steps[] = {
      {0, 0, {}},                                                    // outside, never started
      {8, 0.75f, {"play", "volume 0.750000", "at 10.000000 still"}}, // comes in
      {10, 1, {"volume 1.000000", "at 10.000000 still"}},            // at the centre
      {30, 0, {"volume 0.000000"}},                       // leaves: silenced, still playing
      {14, 0, {"volume 0.000000", "at 10.000000 still"}}, // on the radius: inside, volume 0
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.cameraX);
    calls.clear();
    track.UpdateTrackAudio(DVector3(s.cameraX, 0, 0));
    EXPECT_EQ(calls, s.calls);
    EXPECT_FLOAT_EQ(source->volume, s.volume);
    // Only the first step, with the camera at 0, comes before the source has started. Leaving the
    // radius sets the volume to 0 but keeps the flag, so coming back does not start it again.
    EXPECT_EQ(source->flags & RTrackAudio::PLAYING, s.cameraX == 0 ? 0 : int(RTrackAudio::PLAYING));
  }
  // A source exactly on its radius counts as inside, as the step at 14 shows, so distance 0
  // against radius 0 would count too. A source without a radius has to be ruled out separately.
  track.UpdateTrackAudio(DVector3(0, 0, 0));
  EXPECT_FALSE(silent->flags & RTrackAudio::PLAYING);
  EXPECT_EQ(silent->volume, 0);
}

} // namespace
