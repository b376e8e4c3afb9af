// special.ini: each table read into its fields with the caps and
// corrections a hand-edited file needs, the start line taken from the
// splines, the look and the weather, and names from the file kept inside
// the track's folder.
#include "engine/core/rflags.h"
#include "engine/track/rtrackcam.h"
#include "engine/track/rtriggerline.h"
#include "engine/testing/tracktest.h"
#include "kzm/camera/drail.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/math/danimatedcamera.h"
#include "vendax/image/qbitmap.h"
#include "vaska/toolkit/pcrossingline.h"

namespace {

using ttest::Problems;

// Four lines along x, 10 m wide: a first line from (0,0,0) to (0,0,10).
const char *const SPLINE = "lines\n{\n  count=4\n}\n"
                           "line0\n{\n  cp0=0 0 0\n  cp1=0 0 10\n}\n"
                           "line1\n{\n  cp0=10 0 0\n  cp1=10 0 10\n}\n"
                           "line2\n{\n  cp0=20 0 0\n  cp1=20 0 10\n}\n"
                           "line3\n{\n  cp0=30 0 0\n  cp1=30 0 10\n}\n";

// A camera that needs no correction.
std::string Camera(int i) {
  // Gives the three zoom keys and no radius. A camera with a missing zoom is corrected with a
  // noted problem, so a test that counts problems needs this for its cameras; a radius left out,
  // unlike one written as 0, notes nothing.
  std::string c = "tcam.cam" + std::to_string(i);
  return c + ".zoom_edge=30\n" + c + ".zoom_close=20\n" + c + ".zoom_far=40\n";
}

// Writes a track named t from strings and loads it through the real loader, so a test states just
// the special.ini keys it cares about. A load without special.ini or without spline.ini has to
// write or remove files itself and call Load directly.
class SpecialTest : public ttest::TrackTest {
protected:
  std::unique_ptr<RTrack> LoadSpecial(const std::string &special, Problems *problems = nullptr,
                                      const std::string &spline = SPLINE) {
    WriteTrack("t", special, spline);
    // Cleared after the files are written and just before the load, so the list holds what this
    // load noted and nothing from an earlier one in the same test.
    if (problems) problems->clear();
    return Load("t");
  }
};

// A count over its table's size is cut to the size, and a negative one becomes 0. Cameras differ
// at the low end: a count of 0 or below still yields one camera, along with a problem.
TEST_F(SpecialTest, CountsAreCappedAtTheirTables) {
  struct Case {
    std::string special;
    // The expected counts after loading, in the order of the getters checked in the loop. A row
    // that gives no key for a table expects 0 there, except for cameras, where the least is 1.
    int grid, pits, timelines, triggers, cameras, waypoints, audio;
    const char *problem; // null: none
  } cases[] = {
      {"grid.count=60\npit.count=51\ntimeline.count=60\ntriggerline.count=101\ntcam.count=1\n" +
           Camera(0),
       50, 50, 50, 100, 1, 0, 0, nullptr},
      {"tcam.count=200\n", 0, 0, 0, 0, 200, 0, 0, nullptr},
      {"tcam.count=201\n", 0, 0, 0, 0, 200, 0, 0,
       "Track contains too many trackcams (max=200, count=201)"},
      {"tcam.count=0\n", 0, 0, 0, 0, 1, 0, 0, "Track contains no trackcams!"},
      {"grid.count=-3\ntcam.count=-1\n", 0, 0, 0, 0, 1, 0, 0, "Track contains no trackcams!"},
      {"tcam.count=1\n" + Camera(0) + "waypoint.count=401\n", 0, 0, 0, 0, 1, 400, 0,
       "Track contains too many waypoints (max=400, count=401)"},
      {"tcam.count=1\n" + Camera(0) + "audio.count=101\n", 0, 0, 0, 0, 1, 0, 100,
       "Track contains too many audio points (max=100, count=101)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.special);
    Problems problems;
    auto track = LoadSpecial(c.special, &problems);
    EXPECT_EQ(track->GetGridCount(), c.grid);
    EXPECT_EQ(track->GetPitCount(), c.pits);
    EXPECT_EQ(track->GetTimeLineCount(), c.timelines);
    EXPECT_EQ(track->GetTriggerLineCount(), c.triggers);
    EXPECT_EQ(track->GetTrackCamCount(), c.cameras);
    // The rail is filled from the camera table, so the two counts must agree after capping and
    // also when the single stand-by camera is made.
    EXPECT_EQ(track->GetCameraRail()->GetCount(), c.cameras);
    EXPECT_EQ(track->GetWayPointCount(), c.waypoints);
    EXPECT_EQ(track->GetTrackAudioCount(), c.audio);
    if (c.problem) {
      EXPECT_TRUE(problems.contains(c.problem)) << problems.all();
    }
    // The grid, pit, timeline and trigger caps are silent; 200 cameras fit.
    if (c.grid == 50) {
      // Just the first row has 50 grid places, and its one camera has its zooms written out, so an
      // empty list here shows that cutting 60, 51, 60 and 101 down to size noted nothing.
      EXPECT_EQ(problems.count(), 0u) << problems.all();
    }
    // This row writes a count but no zooms, so its cameras bring correction messages of their own.
    // The check therefore looks for the one message about the cap and not for an empty list.
    if (c.cameras == 200 && !c.problem) {
      EXPECT_FALSE(problems.contains("too many trackcams"));
    }
  }
}

TEST_F(SpecialTest, PlacesAndLinesReachTheirTables) {
  // Points are given in both forms the file allows: one key per component, and one key with the
  // whole vector. Components left out read as 0, which is why pit.pos0 with only to.z=-7 gives (0,
  // 0, -7).
  auto track =
      LoadSpecial("grid.count=2\ngrid.pos1.from.x=1\ngrid.pos1.from.y=2\ngrid.pos1.from.z=3\n"
                  "grid.pos1.to.x=4\ngrid.pos1.to.y=5\ngrid.pos1.to.z=6\n"
                  "pit.count=1\npit.pos0.to.z=-7\npit.side=2\n"
                  "timeline.count=2\ntimeline.line1.from.x=100\ntimeline.line1.to.x=100\n"
                  "timeline.line1.to.z=10\ntimeline.line1.name=split\ntimeline.auto_return=1\n"
                  "pit.inout_line2.from=1 2 3\npit.inout_line2.to=4,5\n"
                  "waypoint.count=1\nwaypoint.wp0.pos=1 1 1\nwaypoint.wp0.posdir=2 2 2\n"
                  "waypoint.wp0.left=3 3 3\nwaypoint.wp0.right=4 4 4\nwaypoint.wp0.lon=0.5\n"
                  "gfx.lights=red  amber\tgreen extra\ngfx.night=1\n" +
                  Camera(0));
  EXPECT_EQ(track->GetGridPos(1).from, DVector3(1, 2, 3));
  EXPECT_EQ(track->GetGridPos(1).to, DVector3(4, 5, 6));
  EXPECT_EQ(track->GetPitPos(0).to, DVector3(0, 0, -7));
  EXPECT_EQ(track->pitSide, 2);
  PCrossingLine *split = track->GetTimeLine(1);
  EXPECT_EQ(split->a, DVector3(100, 0, 0));
  EXPECT_STREQ(split->name.GetCString(), "split");
  EXPECT_TRUE(split->IsCrossed(DVector3(99, 0, 5), DVector3(101, 0, 5)));
  EXPECT_TRUE(track->flags & RTrack::AUTO_RETURN);
  EXPECT_TRUE(track->flags & RTrack::NIGHT);
  EXPECT_FALSE(track->flags & RTrack::POINT_TO_POINT);
  EXPECT_EQ(track->GetPitLine(RTrack::PIT_OUT_SPEEDLIMIT)->a, DVector3(1, 2, 3));
  // The value 4,5 shows that a comma separates as well as a space does, and that the missing third
  // number becomes 0.
  EXPECT_EQ(track->GetPitLine(RTrack::PIT_OUT_SPEEDLIMIT)->b, DVector3(4, 5, 0));
  EXPECT_EQ(track->GetPitLine(RTrack::PIT_IN)->b, DVector3(0, 0, 0)); // always made
  const RTrackWayPoint *wp = track->GetWayPoint(0);
  EXPECT_EQ(wp->right, DVector3(4, 4, 4));
  EXPECT_FLOAT_EQ(wp->lon, 0.5f);
  // The names are split at runs of spaces and at tabs, so the two spaces after red make no empty
  // entry between it and amber.
  EXPECT_STREQ(track->lights[0].GetCString(), "red");
  EXPECT_STREQ(track->lights[1].GetCString(), "amber");
  EXPECT_STREQ(track->lights[2].GetCString(), "green");
}

TEST_F(SpecialTest, TheStartLineRunsAcrossTheFirstSplineLine) {
  auto track = LoadSpecial(
      "timeline.count=2\ntimeline.line0.from.x=500\ntimeline.line0.to.x=600\n" + Camera(0));
  PCrossingLine *start = track->GetTimeLine(0);
  // Twice the road's width beyond each edge: five widths long.
  EXPECT_EQ(start->a, DVector3(0, 0, -20));
  // The first spline line runs from z=0 to z=10, so the road is 10 m wide. Twice that beyond each
  // edge gives 0 - 20 = -20 and 10 + 20 = 30.
  EXPECT_EQ(start->b, DVector3(0, 0, 30));
  // Three stretches of 10 m between the four lines; the way back from x=30 to x=0 adds nothing.
  EXPECT_FLOAT_EQ(track->GetTrackLength(), 30);
  // No timeline count: no start line, splines or not.
  auto none = LoadSpecial(Camera(0));
  EXPECT_EQ(none->GetTimeLineCount(), 0);
  EXPECT_EQ(none->GetTimeLine(0), nullptr);
  // Without splines the start line stays as read, and the track has no length.
  Problems problems;
  std::filesystem::remove("data/tracks/t/spline.ini");
  auto bare = Load("t");
  EXPECT_TRUE(problems.contains("No splines found for track 'T', has impact on AI/minimap etc."));
  EXPECT_FLOAT_EQ(bare->GetTrackLength(), 0);
  EXPECT_EQ(bare->GetTimeLine(0), nullptr);
}

TEST_F(SpecialTest, SplinesCanBeSwitchedOffAndFollowThePointToPointFlag) {
  auto open = LoadSpecial("timeline.point_to_point=1\n" + Camera(0));
  EXPECT_TRUE(open->GetSplineRep()->IsPointToPoint());
  EXPECT_FLOAT_EQ(open->GetTrackLength(), 30);
  DVector3 p, back;
  EXPECT_TRUE(open->GetSplinePosition(15, &p, &back, 0.5f));
  // 15 m along is halfway between the lines at x=10 and x=20, and the 0.5 picks the middle of the
  // road, z=5 of 10.
  EXPECT_EQ(p, DVector3(15, 0, 5));
  // Set before the load. LoadSpecial still writes a good spline.ini, so the zero line count comes
  // from this switch and not from a missing file.
  RCTX->debugSwitches |= RDBG_NO_SPLINES;
  auto off = LoadSpecial(Camera(0));
  EXPECT_EQ(off->GetSplineRep()->GetLineCount(), 0);
  EXPECT_FALSE(off->GetSplinePosition(15, &p, &back, 0.5f));
}

TEST_F(SpecialTest, TrackCameras) {
  Problems problems;
  auto track = LoadSpecial(
      "tcam.count=2\n" + Camera(0) +
          "tcam.cam0.pos.x=5\ntcam.cam0.pos2.z=8\ntcam.cam0.posdolly.y=2\ntcam.cam0.rot2.x=90\n"
          "tcam.cam0.radius=25\ntcam.cam0.group=3.000000\ntcam.cam0.flags=13\n"
          "tcam.cam0.src.k=5\ntcam.cam0.src.mass=0\ntcam.cam0.dst.damping=4\n"
          "tcam.cam0.cube.far=1 2 3\ntcam.cam0.keyframes.count=1\n"
          "tcam.cam0.keyframes.keyframe0.t=10\ntcam.cam0.sm_profile=2\n"
          "tcam.cam1.radius=0\n",
      &problems);
  ASSERT_EQ(track->GetTrackCamCount(), 2);
  RTrackCam *cam = track->GetTrackCam(0);
  EXPECT_EQ(cam->pos, DVector3(5, 0, 0));
  // Only pos2.z was written; the components left out are 0.
  EXPECT_EQ(cam->pos2, DVector3(0, 0, 8));
  EXPECT_EQ(cam->posdolly, DVector3(0, 2, 0));
  EXPECT_EQ(cam->rot2, DVector3(90, 0, 0));
  EXPECT_FLOAT_EQ(cam->radius, 25);
  EXPECT_EQ(cam->group, 3);
  // The 13 in the file is 8 + 4 + 1, three bits, of which two are kept.
  EXPECT_EQ(cam->flags, RTrackCam::ZOOM_ALONG_LINE | RTrackCam::DOLLY); // marked is never loaded
  EXPECT_FLOAT_EQ(cam->zoomEdge, 30);
  EXPECT_FLOAT_EQ(cam->source.k, 5);
  // A mass of 0 is raised to 1 and the message names the full key. The source's k from the same
  // group is kept as written.
  EXPECT_FLOAT_EQ(cam->source.mass, 1);
  EXPECT_TRUE(
      problems.contains("RSMD: mass can't be close to 0; boosted to 1 kg (tcam.cam0.src.mass)"));
  EXPECT_FLOAT_EQ(cam->target.damping, 4);
  // Not in the file, so this is the follower's default.
  EXPECT_FLOAT_EQ(cam->target.maxDistance, 10);
  EXPECT_EQ(cam->cube[RTrackCam::CUBE_FAR], DVector3(1, 2, 3));
  EXPECT_EQ(cam->GetKeyframes()->count, 1);
  // The period is the track's length, 30 m, and not something read from the file, so the splines
  // have to be known by the time it is set.
  EXPECT_FLOAT_EQ(cam->GetKeyframes()->GetPeriod(), 30); // wraps with the lap
  EXPECT_EQ(cam->GetCamera()->sm_profile, 2);
  EXPECT_EQ(cam->GetCamera()->trackCam, cam);
  // The second camera's radius and zooms are corrected.
  RTrackCam *second = track->GetTrackCam(1);
  // Camera 1 has its radius written as 0 and its zooms left out; both kinds of fault end up as 10,
  // with one message per key.
  EXPECT_FLOAT_EQ(second->radius, 10);
  EXPECT_FLOAT_EQ(second->zoomFar, 10);
  EXPECT_TRUE(
      problems.contains("tcam.cam1.radius is 0; your camera MUST have a radius; correcting to 10"));
  EXPECT_TRUE(problems.contains("tcam.cam1.zoom_edge may not be 0; correcting to 10"));
  EXPECT_TRUE(problems.contains("tcam.cam1.zoom_far may not be 0; correcting to 10"));
  // The rail holds the cameras in table order and camera 0 is live.
  EXPECT_EQ(track->GetCameraRail()->GetCount(), 2);
  EXPECT_EQ(track->GetCameraRail()->GetCamera(1), second->GetCamera());
  EXPECT_EQ(track->GetDirector()->curCamera, cam->GetCamera());
  // Loaded again (the editor's reload), the rail holds the new cameras only.
  ASSERT_TRUE(track->Load());
  EXPECT_EQ(track->GetTrackCamCount(), 2);
  EXPECT_EQ(track->GetCameraRail()->GetCount(), 2);
  // The pointers cam and second were taken before the reload, so the camera is asked for again
  // here instead of comparing with them.
  EXPECT_EQ(track->GetDirector()->curCamera, track->GetTrackCam(0)->GetCamera());
}

TEST_F(SpecialTest, WeatherFogAndSun) {
  Problems problems;
  auto track = LoadSpecial("env.rain=0.5\nenv.snow=0.2\nenv.thunder=0.3\nenv.cloudspeed=0.4\n"
                           "gfx.fog.mode=3\ngfx.fog.color=0.5 0.5 0.5\ngfx.fog.density=0.01\n"
                           "gfx.sky=0.1 0.2 0.3 1\ngfx.exposure=2\n"
                           "gfx.sun=10 20 30\ngfx.sun.diffuse=1 0.9 0.8 1\ngfx.time=1430\n"
                           "gfx.shadows.intensity_projected=0.6\ngfx.show_splineedge=1\n"
                           "pacecar.turn_off_distance=50\n" +
                               Camera(0),
                           &problems);
  const RTrackLook &look = track->look;
  EXPECT_TRUE(problems.contains("Both env.rain and env.snow in the track's special.ini are "
                                "non-zero - we can only do one at a time, ignoring rain"));
  // Snow wins when both are set: rain drops to 0 and snow keeps its 0.2. The second track below
  // sets rain alone and keeps it.
  EXPECT_FLOAT_EQ(look.rain, 0);
  EXPECT_FLOAT_EQ(look.snow, 0.2f);
  EXPECT_FLOAT_EQ(look.thunder, 0.3f);
  EXPECT_EQ(look.cloudSpeedCount, 1);
  EXPECT_FLOAT_EQ(look.cloudSpeed[0], 0.4f);
  EXPECT_TRUE(problems.contains("Track special.ini: gfx.fog.mode out of range 0..2"));
  // Mode 3 is outside 0..2 and falls back to the mode a track without special.ini gets; mode 2, in
  // the second track below, gives GL_LINEAR.
  EXPECT_EQ(look.fog.mode, GL_EXP);
  EXPECT_FLOAT_EQ(look.fog.color[0], 0.5f);
  EXPECT_FLOAT_EQ(look.fog.color[2], 0.5f);
  // The file gives three colour numbers, so the fourth takes its default of 1.
  EXPECT_FLOAT_EQ(look.fog.color[3], 1);
  EXPECT_FLOAT_EQ(look.fog.density, 0.01f);
  EXPECT_FLOAT_EQ(look.fog.end, 100);
  EXPECT_FLOAT_EQ(track->sky[1], 0.2f);
  EXPECT_FLOAT_EQ(look.exposure, 2);
  EXPECT_FLOAT_EQ(look.rayleigh, 0.0024f);
  // Tells a sun placed by the file from the default one: the second track has no gfx.sun, so it
  // has a position, (1000, 450, 400), but this stays false.
  EXPECT_TRUE(look.sunPlaced);
  EXPECT_EQ(look.sunPosition, DVector3(10, 20, 30));
  EXPECT_FLOAT_EQ(look.sunDiffuse[1], 0.9f);
  EXPECT_STREQ(look.time.GetCString(), "1430");
  EXPECT_FLOAT_EQ(track->shadowIntensity, 0.6f);
  EXPECT_TRUE(look.showSplineEdge);
  // The turn-off distance is longer than the lap here, and the result is simply -20, neither
  // clamped to 0 nor wrapped.
  EXPECT_FLOAT_EQ(RCTX->rules.paceCar[3], 30 - 50); // one lap of 30 m, less the distance

  auto plain = LoadSpecial("gfx.fog.mode=2\nenv.rain=0.5\n" + Camera(0));
  EXPECT_EQ(plain->look.fog.mode, GL_LINEAR);
  EXPECT_FLOAT_EQ(plain->look.rain, 0.5f);
  EXPECT_FALSE(plain->look.sunPlaced);
  EXPECT_EQ(plain->look.sunPosition, DVector3(1000, 450, 400));
  EXPECT_FLOAT_EQ(plain->shadowIntensity, 0.3f);
  EXPECT_EQ(plain->look.cloudSpeedCount, 0);
}

// A colour grade is 16 maps of 16 x 16 side by side; any other picture is
// refused for the default.
TEST_F(SpecialTest, ColourGrade) {
  // The track is written first and loaded separately, because the picture has to be in the track's
  // folder before the load looks for it.
  WriteTrack("t", "gfx.colorgrade=grade.tga\n" + Camera(0), SPLINE);
  QBitMap good(32, 256, 16), bad(32, 128, 16);
  ASSERT_TRUE(good.WriteTGA("data/tracks/t/grade.tga", QBitMap::TGA_32));
  auto track = Load("t");
  EXPECT_STREQ(track->look.colorGrade.GetCString(), "data/tracks/t/grade.tga");
  ASSERT_NE(track->GetColorGradeTexture(), nullptr);

  ASSERT_TRUE(bad.WriteTGA("data/tracks/t/grade.tga", QBitMap::TGA_32));
  Problems problems;
  auto refused = Load("t");
  EXPECT_TRUE(problems.contains("Colorgrade texture (data/tracks/t/grade.tga) must be 256x16 (16 "
                                "maps of 16x16) - refusing map"))
      << problems.all();
  EXPECT_STREQ(refused->look.colorGrade.GetCString(), "data/images/colorgrade_default.tga");
  // Refusing a picture still leaves a texture, made from the default, so the getter gives one in
  // both cases.
  EXPECT_NE(refused->GetColorGradeTexture(), nullptr);

  // A picture that can't be read is refused the same way.
  vtest::WriteFileBytes("data/tracks/t/grade.tga", "not a picture");
  problems.clear();
  auto unreadable = Load("t");
  EXPECT_TRUE(problems.contains("Colorgrade texture (data/tracks/t/grade.tga) must be 256x16"));
  EXPECT_STREQ(unreadable->look.colorGrade.GetCString(), "data/images/colorgrade_default.tga");

  // special.ini still names the picture, so this is the case of a name that is allowed but has no
  // file behind it.
  std::filesystem::remove("data/tracks/t/grade.tga");
  auto missing = Load("t");
  EXPECT_STREQ(missing->look.colorGrade.GetCString(), "data/images/colorgrade_default.tga");
}

// Names from the track's files stay inside the track's folder or the data tree.
TEST_F(SpecialTest, NamesFromTheFileStayInside) {
  std::filesystem::create_directories("data/audio");
  vtest::WriteFileBytes("data/audio/birds.wav", "x");
  // Put exactly where ../grade.tga leads, so that the refusal below is due to the path leaving the
  // folder and not to a missing file.
  vtest::WriteFileBytes("data/tracks/grade.tga", "x");
  Problems problems;
  auto track = LoadSpecial("gfx.colorgrade=../grade.tga\nenv.rain_curve=../../rain.crv\n"
                           "gfx.lights=ok ../../x /abs\n"
                           "audio.count=4\naudio.source0.sample=birds.wav\n"
                           "audio.source0.radius=30\naudio.source0.pos=1 2 3\n"
                           "audio.source1.sample=missing.wav\n"
                           "audio.source2.sample=../../../etc/passwd\n"
                           "audio.source3.sample=sub/wind.wav\n" +
                               Camera(0),
                           &problems);
  EXPECT_TRUE(problems.contains("gfx.colorgrade; refused '../grade.tga'")) << problems.all();
  EXPECT_STREQ(track->look.colorGrade.GetCString(), "data/images/colorgrade_default.tga");
  EXPECT_TRUE(problems.contains("env.rain_curve; refused '../../rain.crv'"));
  EXPECT_TRUE(track->look.rainCurve.IsEmpty());
  EXPECT_STREQ(track->lights[0].GetCString(), "ok");
  // A refused name leaves its entry empty.
  EXPECT_TRUE(track->lights[1].IsEmpty());
  EXPECT_TRUE(track->lights[2].IsEmpty());
  ASSERT_EQ(track->GetTrackAudioCount(), 4);
  // birds.wav is not in the track's folder, so the search goes on to data/audio and finds it
  // there.
  EXPECT_STREQ(track->GetTrackAudio(0)->path.GetCString(), "data/audio/birds.wav");
  EXPECT_FLOAT_EQ(track->GetTrackAudio(0)->radius, 30);
  EXPECT_EQ(track->GetTrackAudio(0)->pos, DVector3(1, 2, 3));
  // Found nowhere: the track's folder all the same.
  EXPECT_STREQ(track->GetTrackAudio(1)->path.GetCString(), "data/tracks/t/missing.wav");
  EXPECT_FLOAT_EQ(track->GetTrackAudio(1)->radius, 0);
  // A refused sample keeps its entry with an empty path, so the count stays 4 and the source after
  // it keeps its index.
  EXPECT_STREQ(track->GetTrackAudio(2)->path.GetCString(), "");
  // A subfolder is allowed, as the name goes down and not up.
  EXPECT_STREQ(track->GetTrackAudio(3)->sample.GetCString(), "sub/wind.wav");

  auto curve = LoadSpecial("env.rain_curve=rain.crv\n" + Camera(0));
  // No rain.crv is written by this test; the path is built from the name without needing the file.
  EXPECT_STREQ(curve->look.rainCurve.GetCString(), "data/tracks/t/rain.crv");
}

TEST_F(SpecialTest, WithoutSpecialIniEverythingTakesItsDefault) {
  // The files are written one by one because WriteTrack would make a special.ini too. The load
  // must still succeed: a missing special.ini is noted as a problem but isn't a failure.
  WriteTrackFile("t", "track.ini", "track\n{\n  name=T\n  id=t\n  version=100\n}\n");
  WriteTrackFile("t", "spline.ini", SPLINE);
  Problems problems;
  bool ok = false;
  auto track = Load("t", &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(problems.contains("QInfo: can't open 'data/tracks/t/special.ini'"));
  EXPECT_TRUE(problems.contains("Track contains no trackcams!"));
  EXPECT_EQ(track->GetGridCount(), 0);
  EXPECT_EQ(track->GetTimeLineCount(), 0);
  EXPECT_EQ(track->GetTrackCamCount(), 1);
  // The pit lines are made whatever the file says, so code may use them without a null check,
  // unlike GetTimeLine, which gives null when there are no timelines.
  for (int i = 0; i < RTrack::MAX_PITLINE; i++) EXPECT_NE(track->GetPitLine(i), nullptr);
  EXPECT_EQ(track->look.fog.mode, GL_EXP);
  EXPECT_FLOAT_EQ(track->look.clouds, 1);
  EXPECT_NE(track->GetSpecialSettings(), nullptr);
}

TEST_F(SpecialTest, EnvironmentMapsInTheFolder) {
  WriteTrack("t", Camera(0), SPLINE);
  // One file is enough for the map to be found, and its content isn't looked at here. The name
  // kept is the path without _dn.tga; with no file for the sun map, that name stays empty.
  vtest::WriteFileBytes("data/tracks/t/track_dn.tga", "x");
  auto track = Load("t");
  EXPECT_STREQ(track->look.trackEnvMap.GetCString(), "data/tracks/t/track");
  EXPECT_TRUE(track->look.sunEnvMap.IsEmpty());
}

} // namespace
