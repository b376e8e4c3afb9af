// Saving the track: what the editor changed comes back on the next load,
// keys Save does not write stay in the file, and a file that can't be
// written is reported.
#include "engine/track/rtrackcam.h"
#include "engine/track/rtriggerline.h"
#include "engine/testing/tracktest.h"
#include "kzm/math/danimatedcamera.h"
#include "vaska/toolkit/pcrossingline.h"

namespace {

using ttest::Problems;

const char *const SPLINE = "lines\n{\n  count=3\n}\n"
                           "line0\n{\n  cp0=0 0 0\n  cp1=0 0 10\n}\n"
                           "line1\n{\n  cp0=40 0 0\n  cp1=40 0 10\n  elevation=0.2\n}\n"
                           "line2\n{\n  cp0=80 1 0\n  cp1=80 1 10\n  long_grip=0.5\n  flags=1\n}\n";

const char *const SPECIAL =
    "endless.min.x=-5\nendless.max.z=7\n"
    "grid.count=2\ngrid.pos0.from.x=1\ngrid.pos1.to.z=-3.5\n"
    "pit.count=1\npit.pos0.from.y=0.25\npit.side=2\n"
    "timeline.count=2\ntimeline.line0.name=start\ntimeline.line1.from.x=60\n"
    "timeline.line1.to.x=60\ntimeline.line1.to.z=10\ntimeline.line1.name=split\n"
    "timeline.point_to_point=1\ntimeline.auto_return=1\n"
    "triggerline.count=2\ntriggerline.line0.from.x=30\ntriggerline.line0.to.z=3\n"
    "triggerline.line0.command=view 2\ntriggerline.line0.name=cut\n"
    "triggerline.line1.command=quit\n"
    "pit.inout_line0.from=1 2 3\npit.inout_line3.to=4 5 6\n"
    "tcam.count=2\n"
    "tcam.cam0.pos.x=5\ntcam.cam0.pos2.y=6\ntcam.cam0.posdolly.z=7\ntcam.cam0.rot.x=8\n"
    "tcam.cam0.rot2.y=9\ntcam.cam0.radius=55\ntcam.cam0.group=4\ntcam.cam0.flags=9\n"
    "tcam.cam0.zoom_edge=31\ntcam.cam0.zoom_close=21\ntcam.cam0.zoom_far=41\n"
    "tcam.cam0.src.k=3\ntcam.cam0.src.mass=2\ntcam.cam0.dst.damping=5\ntcam.cam0.dst.maxdist=6\n"
    "tcam.cam0.cube.edge=1 1 1\ntcam.cam0.cube.close=2 2 2\ntcam.cam0.cube.far=3 3 3\n"
    "tcam.cam0.keyframes.count=2\ntcam.cam0.keyframes.keyframe0.t=5\n"
    "tcam.cam0.keyframes.keyframe0.fov=50\ntcam.cam0.keyframes.keyframe1.t=25\n"
    "tcam.cam0.keyframes.keyframe1.x=12\n"
    "tcam.cam1.zoom_edge=1\ntcam.cam1.zoom_close=1\ntcam.cam1.zoom_far=1\n"
    "waypoint.count=1\nwaypoint.wp0.pos=1 2 3\nwaypoint.wp0.posdir=4 5 6\nwaypoint.wp0.left=7 8 9\n"
    "waypoint.wp0.right=10 11 12\nwaypoint.wp0.lon=0.75\n"
    "audio.count=1\naudio.source0.sample=sub/birds.wav\naudio.source0.pos=3 2 1\n"
    "audio.source0.radius=40\n"
    "gfx.sky=0.1 0.2 0.3 0.4\ngfx.night=1\ngfx.fog.mode=1\n"
    "surfaces.road.type=road\nsurfaces.road.pattern=road*\n";

class SaveTest : public ttest::TrackTest {};

// names: whether the timeline and trigger names, which Save does not write,
// must match too.
void ExpectSameTracks(RTrack &a, RTrack &b, bool names = true) {
  // The counts are compared with ASSERT because the loops index both tracks with the count of the
  // first. A failed ASSERT leaves this function only, and the calling test goes on. The values are
  // compared without a tolerance, so a number must read back from its text as exactly the value
  // that was saved.
  EXPECT_EQ(a.endlessMin, b.endlessMin);
  EXPECT_EQ(a.endlessMax, b.endlessMax);
  ASSERT_EQ(a.GetGridCount(), b.GetGridCount());
  for (int i = 0; i < a.GetGridCount(); i++) {
    EXPECT_EQ(a.GetGridPos(i).from, b.GetGridPos(i).from);
    EXPECT_EQ(a.GetGridPos(i).to, b.GetGridPos(i).to);
  }
  // Pit places, waypoints and audio sources are compared at entry 0 alone, so both tracks need at
  // least one of each. SPECIAL gives a count of 1 for all three, which makes entry 0 the whole
  // table.
  ASSERT_EQ(a.GetPitCount(), b.GetPitCount());
  EXPECT_EQ(a.GetPitPos(0).from, b.GetPitPos(0).from);
  EXPECT_EQ(a.pitSide, b.pitSide);
  EXPECT_EQ(a.flags, b.flags);
  ASSERT_EQ(a.GetTimeLineCount(), b.GetTimeLineCount());
  for (int i = 0; i < a.GetTimeLineCount(); i++) {
    EXPECT_EQ(a.GetTimeLine(i)->a, b.GetTimeLine(i)->a);
    EXPECT_EQ(a.GetTimeLine(i)->b, b.GetTimeLine(i)->b);
    if (names) {
      EXPECT_EQ(a.GetTimeLine(i)->name, b.GetTimeLine(i)->name);
    }
  }
  ASSERT_EQ(a.GetTriggerLineCount(), b.GetTriggerLineCount());
  for (int i = 0; i < a.GetTriggerLineCount(); i++) {
    EXPECT_EQ(a.GetTriggerLine(i)->a, b.GetTriggerLine(i)->a);
    EXPECT_EQ(a.GetTriggerLine(i)->GetCommand(), b.GetTriggerLine(i)->GetCommand());
    if (names) {
      EXPECT_EQ(a.GetTriggerLine(i)->name, b.GetTriggerLine(i)->name);
    }
  }
  for (int i = 0; i < RTrack::MAX_PITLINE; i++) {
    EXPECT_EQ(a.GetPitLine(i)->a, b.GetPitLine(i)->a);
    EXPECT_EQ(a.GetPitLine(i)->b, b.GetPitLine(i)->b);
  }
  ASSERT_EQ(a.GetTrackCamCount(), b.GetTrackCamCount());
  for (int i = 0; i < a.GetTrackCamCount(); i++) {
    const RTrackCam *p = a.GetTrackCam(i), *q = b.GetTrackCam(i);
    EXPECT_EQ(p->pos, q->pos);
    EXPECT_EQ(p->pos2, q->pos2);
    EXPECT_EQ(p->posdolly, q->posdolly);
    EXPECT_EQ(p->rot, q->rot);
    EXPECT_EQ(p->rot2, q->rot2);
    EXPECT_EQ(p->radius, q->radius);
    EXPECT_EQ(p->group, q->group);
    EXPECT_EQ(p->flags, q->flags);
    EXPECT_EQ(p->zoomEdge, q->zoomEdge);
    EXPECT_EQ(p->zoomClose, q->zoomClose);
    EXPECT_EQ(p->zoomFar, q->zoomFar);
    // A pointer to member picks the camera's source and then its target, so one body checks both.
    // With SPECIAL's camera 0 the first pass meets k=3 and mass=2, the second damping=5 and
    // maxdist=6.
    for (auto f : {&RTrackCam::source, &RTrackCam::target}) {
      EXPECT_EQ((p->*f).k, (q->*f).k);
      EXPECT_EQ((p->*f).mass, (q->*f).mass);
      EXPECT_EQ((p->*f).damping, (q->*f).damping);
      EXPECT_EQ((p->*f).maxDistance, (q->*f).maxDistance);
    }
    for (int c = 0; c < RTrackCam::CUBES; c++) EXPECT_EQ(p->cube[c], q->cube[c]);
    // Keyframes are compared as plain arrays of KF_SIZE values, which covers the values the file
    // never named too. In SPECIAL, keyframe 0 names t and fov, keyframe 1 names t and x.
    ASSERT_EQ(p->GetKeyframes()->count, q->GetKeyframes()->count);
    for (int k = 0; k < p->GetKeyframes()->count; k++)
      for (int v = 0; v < DAnimatedCamera::KF_SIZE; v++)
        EXPECT_EQ(p->GetKeyframes()->GetKeyFrame(k)[v], q->GetKeyframes()->GetKeyFrame(k)[v]);
  }
  ASSERT_EQ(a.GetWayPointCount(), b.GetWayPointCount());
  EXPECT_EQ(a.GetWayPoint(0)->pos, b.GetWayPoint(0)->pos);
  EXPECT_EQ(a.GetWayPoint(0)->posdir, b.GetWayPoint(0)->posdir);
  EXPECT_EQ(a.GetWayPoint(0)->left, b.GetWayPoint(0)->left);
  EXPECT_EQ(a.GetWayPoint(0)->right, b.GetWayPoint(0)->right);
  EXPECT_EQ(a.GetWayPoint(0)->lon, b.GetWayPoint(0)->lon);
  ASSERT_EQ(a.GetTrackAudioCount(), b.GetTrackAudioCount());
  EXPECT_EQ(a.GetTrackAudio(0)->sample, b.GetTrackAudio(0)->sample);
  EXPECT_EQ(a.GetTrackAudio(0)->pos, b.GetTrackAudio(0)->pos);
  EXPECT_EQ(a.GetTrackAudio(0)->radius, b.GetTrackAudio(0)->radius);
  for (int i = 0; i < 4; i++) EXPECT_EQ(a.sky[i], b.sky[i]);
  // Every spline line is compared, not just the first, since the tests edit a line in the middle
  // and the keys differ from line to line.
  RSplineRep *s = a.GetSplineRep(), *t = b.GetSplineRep();
  ASSERT_EQ(s->GetLineCount(), t->GetLineCount());
  for (int i = 0; i < s->GetLineCount(); i++) {
    EXPECT_EQ(s->GetLine(i)->cp0, t->GetLine(i)->cp0);
    EXPECT_EQ(s->GetLine(i)->cp1, t->GetLine(i)->cp1);
    EXPECT_EQ(s->GetLine(i)->elevation, t->GetLine(i)->elevation);
    EXPECT_EQ(s->GetLine(i)->long_grip, t->GetLine(i)->long_grip);
    EXPECT_EQ(s->GetLine(i)->flags, t->GetLine(i)->flags);
  }
}

// The values are changed in memory after the load, so a Save that merely left the old file in
// place would fail here. Both cases are covered: sky[3] replaces a value the file has (0.4 becomes
// 1), while camera 1's position and group need new keys.
TEST_F(SaveTest, SaveThenLoadKeepsEveryValue) {
  WriteTrack("t", SPECIAL, SPLINE);
  auto first = Load("t");
  ASSERT_EQ(first->GetTrackCamCount(), 2);
  // What the editor changes between loading and saving.
  first->GetTrackCam(1)->pos.Set(-1.5f, 2.25f, 3);
  first->GetTrackCam(1)->group = 7;
  first->sky[3] = 1;
  first->GetSplineRep()->GetLine(1)->long_grip = 0.75f;
  // Made after the load, so that the count below speaks of the save alone.
  Problems problems;
  EXPECT_TRUE(first->Save());
  EXPECT_EQ(problems.count(), 0u) << problems.all();
  auto second = Load("t");
  ExpectSameTracks(*first, *second);
  // The comparison above only shows that the two tracks agree. The literal values also rule out a
  // Save that altered the track it was saving.
  EXPECT_EQ(second->GetTrackCam(1)->group, 7);
  EXPECT_FLOAT_EQ(second->GetSplineRep()->GetLine(1)->long_grip, 0.75f);
  // The group is written as a float.
  QInfo file("data/tracks/t/special.ini");
  EXPECT_STREQ(file.GetStringTemp("tcam.cam1.group", ""), "7.000000");
  // A second save changes nothing.
  std::string special = vtest::ReadFileBytes("data/tracks/t/special.ini");
  std::string spline = vtest::ReadFileBytes("data/tracks/t/spline.ini");
  // This saves the track that was read back, not the first one. Loading and saving must reach a
  // fixed point: the same bytes, with no number reformatted and no key moved or added.
  EXPECT_TRUE(second->Save());
  EXPECT_EQ(vtest::ReadFileBytes("data/tracks/t/special.ini"), special);
  EXPECT_EQ(vtest::ReadFileBytes("data/tracks/t/spline.ini"), spline);
}

// Saved into a folder of no files, nothing can come from the old file: every
// value the track holds must be written.
TEST_F(SaveTest, EveryValueIsWritten) {
  WriteTrack("t", SPECIAL, SPLINE);
  auto first = Load("t");
  // This makes the folder "u" and gives it the track.ini for the second load. It gets no
  // special.ini or spline.ini, so a value Save forgets has no older copy to hide behind.
  WriteTrackFile("u", "track.ini", "track\n{\n  id=u\n  version=100\n}\n");
  // The name decides which folder Save writes to; the values loaded from "t" stay in memory.
  first->SetName("u");
  EXPECT_TRUE(first->Save());
  auto second = Load("u");
  ExpectSameTracks(*first, *second, false);
  EXPECT_EQ(second->GetTimeLine(1)->name, "");
}

TEST_F(SaveTest, KeysSaveDoesNotWriteSurvive) {
  WriteTrack("t", SPECIAL, SPLINE);
  auto track = Load("t");
  EXPECT_TRUE(track->Save());
  // The file is read directly, as a track loaded from it would not show keys that the track itself
  // has no value for.
  QInfo file("data/tracks/t/special.ini");
  EXPECT_STREQ(file.GetStringTemp("timeline.line1.name", ""), "split");
  EXPECT_STREQ(file.GetStringTemp("triggerline.line0.name", ""), "cut");
  EXPECT_STREQ(file.GetStringTemp("surfaces.road.pattern", ""), "road*");
  EXPECT_EQ(file.GetInt("gfx.fog.mode", 0), 1);
  // A refused command is kept, not lost.
  EXPECT_STREQ(file.GetStringTemp("triggerline.line1.command", ""), "quit");
  // The sample name as the track gave it.
  EXPECT_STREQ(file.GetStringTemp("audio.source0.sample", ""), "sub/birds.wav");
}

TEST_F(SaveTest, FewerEntriesLeaveTheOldOnesUnread) {
  WriteTrack("t", SPECIAL, SPLINE);
  auto track = Load("t");
  track->GetSplineRep()->RemoveLastLine();
  track->GetSplineRep()->Rebuild();
  EXPECT_TRUE(track->Save());
  QInfo spline("data/tracks/t/spline.ini");
  EXPECT_EQ(spline.GetInt("lines.count", 0), 2);
  EXPECT_TRUE(spline.PathExists("line2.cp0"));
  auto again = Load("t");
  EXPECT_EQ(again->GetSplineRep()->GetLineCount(), 2);
}

TEST_F(SaveTest, AFolderThatIsGoneFailsTheSave) {
  WriteTrack("t", SPECIAL, SPLINE);
  auto track = Load("t");
  // The folder goes after the load, so the track still holds all its values and the save fails for
  // want of a place to write. Save must return false and must not make the folder again.
  std::filesystem::remove_all("data/tracks/t");
  Problems problems;
  EXPECT_FALSE(track->Save());
  EXPECT_FALSE(std::filesystem::exists("data/tracks/t"));
}

// Loaded and saved without a change, a track's files keep their bytes:
// numbers as they were written, no key added that reads as its default, no
// traffic.ini made, and the editor's selection of a camera left out.
TEST_F(SaveTest, AnUnchangedTrackSavesByteIdentical) {
  CopyShippedTrack("oval", "oval");
  // The added blocks are ones a careless save would rewrite: an empty block, a vector with spaces
  // beside one with commas, zeros written out, a short 0.25, and a waypoint without its "right"
  // key. The reference bytes are read after this, so they include the blocks.
  WriteTrackFile("oval", "special.ini",
                 vtest::ReadFileBytes(TrackDir("oval") + "/special.ini") +
                     "pit\n{\n  pos0\n  {\n  }\n}\nwaypoint\n{\n  count=1\n  wp0\n  {\n"
                     "    pos=1 2 3\n    posdir=1,2,3\n    left=0 0 0\n    lon=0.25\n  }\n}\n");
  const std::vector<std::string> files = {"special.ini", "spline.ini", "geometry.ini"};
  std::vector<std::string> before;
  for (const std::string &f : files)
    before.push_back(vtest::ReadFileBytes(TrackDir("oval") + "/" + f));
  auto track = Load("oval");
  ASSERT_EQ(track->GetTrackCamCount(), 2);
  track->GetTrackCam(1)->flags |= RTrackCam::MARKED; // the editor's selection
  Problems problems;
  EXPECT_TRUE(track->Save());
  EXPECT_EQ(problems.count(), 0u) << problems.all();
  for (size_t i = 0; i < files.size(); i++)
    EXPECT_EQ(vtest::ReadFileBytes(TrackDir("oval") + "/" + files[i]), before[i]) << files[i];
  EXPECT_FALSE(std::filesystem::exists(TrackDir("oval") + "/traffic.ini"));

  // A change writes its number in the file's form, and only it.
  track->GetTrackCam(1)->radius = 120;
  EXPECT_TRUE(track->Save());
  std::string expected = before[0];
  const std::string second = "cam1\n  {\n";
  // The search starts at camera 1's block, so an equal radius in an earlier camera is not taken
  // for it. If the block is missing, the search starts at npos and finds nothing, and the ASSERT
  // stops the test. Old and new text are both 17 characters long, so everything after them keeps
  // its place.
  const size_t at = expected.find("radius=150.000000", expected.find(second));
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, 17, "radius=120.000000");
  EXPECT_EQ(vtest::ReadFileBytes(TrackDir("oval") + "/special.ini"), expected);
}

// A special.ini cut short: the load says where, each table holds only the
// entries read whole, and a save writes those counts and keeps every key
// the file held.
TEST_F(SaveTest, AFileReadInPartCountsOnlyTheEntriesReadWhole) {
  CopyShippedTrack("oval", "cut");
  const std::string whole = vtest::ReadFileBytes(TrackDir("cut") + "/special.ini");
  size_t end = 0;
  for (int line = 0; line < 271; line++) end = whole.find('\n', end) + 1;
  WriteTrackFile("cut", "special.ini", whole.substr(0, end + 7)); // in place 17's "to.z"
  std::unique_ptr<RTrack> track;
  {
    Problems quiet;
    track = Load("cut");
  }
  ASSERT_EQ(track->GetReadProblems().size(), 1u);
  EXPECT_EQ(track->GetReadProblems()[0].file, "special.ini");
  EXPECT_EQ(track->GetReadProblems()[0].line, 272);
  // Places count from 0, so with place 17 incomplete the whole ones are 0 to 16, which makes 17.
  EXPECT_EQ(track->GetGridCount(), 17) << "place 17 is cut in two";
  EXPECT_EQ(track->GetTimeLineCount(), 0);
  EXPECT_EQ(track->GetTrackCamCount(), 1) << "the one a track without cameras gets";
  {
    Problems quiet;
    EXPECT_TRUE(track->Save());
  }
  QInfo cut((TrackDir("cut") + "/special.ini").c_str());
  EXPECT_EQ(cut.GetProblemLine(), 0) << "written whole";
  EXPECT_EQ(cut.GetInt("grid.count", 0), 17);
  // Place 17 lies just past the new count of 17, so its half-read keys stay in the file without
  // being loaded. The missing to.z must not turn up as a zero.
  EXPECT_FLOAT_EQ(cut.GetFloat("grid.pos17.to.y", 0), 0.5f) << "what the file held stays";
  EXPECT_FALSE(cut.PathExists("grid.pos17.to.z")) << "nothing made up";
  for (int i = 0; i < 17; i++) {
    EXPECT_EQ(cut.GetFloat(("grid.pos" + std::to_string(i) + ".to.x").c_str(), 0),
              track->GetGridPos(i).to.x);
  }
  std::unique_ptr<RTrack> again;
  {
    Problems quiet;
    again = Load("cut");
  }
  EXPECT_TRUE(again->GetReadProblems().empty());
  EXPECT_EQ(again->GetGridCount(), 17);
}

// Every file a save writes is checked as the load reads it; a file read
// whole is no problem, and a second load forgets the first one's.
TEST_F(SaveTest, EachFileTheSaveWritesIsToldWhenReadInPart) {
  WriteTrack("t", SPECIAL, SPLINE);
  const struct {
    const char *file, *text;
    int line;
  } cases[] = {
      {"spline.ini", "lines\n{\n  count=1\n}\nline0\n{\n  cp0=0 0 0\n", 8},
      {"traffic.ini", "waypoints\n{\n  count=1\n  waypoint0\n  {\n    pos=1 2 3\n", 7},
      {"traffic.ini", "waypoints\n{\n  count=0\n}\n}\n", 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.text);
    const std::string whole = vtest::ReadFileBytes(TrackDir("t") + "/" + c.file);
    WriteTrackFile("t", c.file, c.text);
    std::unique_ptr<RTrack> track;
    {
      Problems quiet;
      track = Load("t");
    }
    ASSERT_EQ(track->GetReadProblems().size(), 1u);
    EXPECT_EQ(track->GetReadProblems()[0].file, c.file);
    EXPECT_EQ(track->GetReadProblems()[0].line, c.line);
    // Puts a readable file back for the next load. Where there was no earlier content, a table of
    // no waypoints stands in, so that the file is still there to be read whole.
    WriteTrackFile("t", c.file, whole.empty() ? "waypoints\n{\n  count=0\n}\n" : whole);
    {
      Problems quiet;
      track->Load();
    }
    // The same track object was loaded twice on purpose: a new one would start with an empty list
    // and could not show that Load clears the problems of the load before.
    EXPECT_TRUE(track->GetReadProblems().empty());
  }
}

} // namespace
