// The keyframe-cameras mode on a copy of the sample oval (two cameras
// without keyframes, 121 spline cross-sections): what every edit needs,
// keyframes set at cross-sections with the view's pose (one a
// cross-section: set twice, replaced), stepped through, deleted (never the
// last), shifted round the lap and cloned, kept in special.ini; the
// preview flown on the manual clock, stopped by Escape, nothing for a
// single keyframe; the spans and the selected cross-section drawn.
#include "placetest.h"

#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackcam.h"
#include "kzm/math/danimatedcamera.h"
#include "vendax/app/qkeys.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

namespace {

using namespace ptest;

// Drives the editor as a user would, by keys and numbered operations, then reads the result back
// from the selected camera's float arrays, the HUD lines, the recorded dialogs and painted pixels.
// The state is the global editor's: which camera, cross-section and keyframe are current, and the
// view's pose. SetAt writes the cross-section and pose before pressing the key, since the key
// takes both from there; Keys and KeyLines then read the camera that is selected at that moment.
// Time moves only by RTestHost::Advance, and a running preview takes notice of it at the next
// idleFunc call.
constexpr int KF_T = DAnimatedCamera::KF_T;

class Keyframes : public OvalEditing {
protected:
  void SetUp() override {
    OvalEditing::SetUp();
    // A skip in the base SetUp returns only from that function, so without this check the mode
    // would be set on a fixture that was not set up.
    if (IsSkipped()) return;
    SetMode(MODE_KEYFRAMES);
  }
  // A cross-section's distance along the track serves as the time of a keyframe set there, so KF_T
  // entries compare directly with it.
  static float Base(int line) { return editor.track->GetSplineRep()->GetLine(line)->distance; }
  // Looked up afresh on each call because the page keys and Op(0) change the camera; one must be
  // selected.
  static DAnimatedCamera *Keys() { return editor.TrackCams().SelectedTrackCam()->GetKeyframes(); }
  // The keyframes' cross-sections, in the path's order.
  static std::vector<int> KeyLines() {
    std::vector<int> lines;
    // Goes back from a keyframe's stored distance to a cross-section index, so the tests can
    // compare small whole numbers instead of floats.
    for (int i = 0; i < Keys()->count; i++)
      lines.push_back(editor.Keyframes().SplineIndexAt(Keys()->GetKeyFrame(i)));
    return lines;
  }
  // A keyframe at a cross-section, the view posed by the line's number.
  static void SetAt(int line) {
    // The line's number goes into both x and yaw, so a pose found later tells which keyframe it
    // came from: SetAt(20) stores x 20 and yaw 20.
    editor.selectedSpline = line;
    SetView(DVector3(float(line), 5, 0), float(line), -10, 0, 40);
    Key(SHIFT | QK_ENTER);
  }
};

TEST_F(Keyframes, EveryEditNeedsSplinesACameraAndACrossSection) {
  ASSERT_EQ(editor.TrackCams().Selected(), 0) << "the mode selects the first camera";
  ASSERT_EQ(ModeHudLines(), (std::vector<std::string>{"Current camera: 0 (out of 2)",
                                                      "Selected spline: -1 (baseT=0.00)",
                                                      "Selected keyframe: 0 (out of 0)"}));
  struct Case {
    const char *what;
    bool splines, camera, crossSection;
    const char *error;
  } cases[] = {
      {"no splines", false, true, true, "Track must have splines for keyframed cameras"},
      {"no camera", true, false, true, "No camera selected"},
      {"no cross-section", true, true, false, "Please select a spline first"},
  };
  // Each pass takes away exactly one of the three needs, so the error must name that one.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    stest::SwappedTrack swapped;
    // Four lines are enough for cross-section 2, selected below, to exist.
    if (c.splines) stest::FillLines(swapped.Rep(), 4);
    editor.TrackCams().ClearSelection();
    if (c.camera) Op(0); // "Add new KF camera": made and selected, asked nothing
    editor.selectedSpline = c.crossSection ? 2 : -1;
    // Drops whatever was recorded so far, so that only the dialogs of the edits below are counted.
    transcript_.Take();
    // Five operations and the key make six attempts, hence six copies of the same error.
    for (int op : {1, 6, 7, 8, 9}) Op(op);
    Key(SHIFT | QK_ENTER);
    const std::vector<std::string> dialogs = transcript_.TakeDialogs();
    EXPECT_EQ(dialogs, std::vector<std::string>(6, std::string("Error | ") + c.error + " -> OK"));
    if (c.camera) {
      EXPECT_EQ(editor.TrackCams().SelectedTrackCam()->GetKeyframes()->count, 0);
    }
    editor.TrackCams().ClearSelection();
  }
}

TEST_F(Keyframes, SetReplaceStepDeleteShiftRoundTheLapCloneAndSave) {
  const int lines = editor.track->GetSplineRep()->GetLineCount();
  ASSERT_EQ(lines, 121);
  SetAt(10);
  // The selected cross-section is still 10, so only the pose differs from the first keyframe.
  SetView(DVector3(1, 2, 3), 30, -5, 2, 60);
  Key(SHIFT | QK_ENTER); // the same cross-section: replaced
  ASSERT_EQ(Keys()->count, 1);
  const float *k = Keys()->GetKeyFrame(0);
  EXPECT_EQ(k[KF_T], Base(10));
  // After the time at index 0 come seven floats: position 1, 2, 3, then the angles 30, -5, 2, then
  // the field of view 60.
  EXPECT_EQ(std::vector<float>(k + 1, k + 8), (std::vector<float>{1, 2, 3, 30, -5, 2, 60}));

  Op(6); // "Delete keyframe (Del)"
  EXPECT_EQ(transcript_.TakeDialogs(),
            std::vector<std::string>{
                "Error | No keyframes would be left; delete the camera instead. -> OK"});
  EXPECT_EQ(Keys()->count, 1);

  // Set out of order on purpose: 10, 20 and then 0 must come out as 0, 10, 20.
  SetAt(20);
  SetAt(0);
  EXPECT_EQ(KeyLines(), (std::vector<int>{0, 10, 20}));
  // Picking cross-section 0 selects its keyframe; the keys step through them.
  editor.selectedSpline = 0;
  // Called by hand because the line above writes the selection directly, without a pick.
  editor.Keyframes().OnSplinePicked();
  EXPECT_EQ(editor.Keyframes().Index(), 0);
  Key(SHIFT | QK_RIGHT);
  Key(SHIFT | QK_RIGHT);
  // The index goes 0, 1, 2 and the third press leaves it at 2.
  Key(SHIFT | QK_RIGHT);
  EXPECT_EQ(editor.Keyframes().Index(), 2) << "not past the last";
  EXPECT_EQ(ViewPos(), DVector3(20, 5, 0));
  EXPECT_EQ(editor.selectedSpline, 20);
  Key(SHIFT | QK_LEFT);
  // The keyframe at 10 holds the replacing pose, not the x 10 of the first SetAt.
  EXPECT_EQ(ViewPos(), DVector3(1, 2, 3));
  EXPECT_EQ(editor.view->fov, 60);
  Key(SHIFT | QK_LEFT);
  Key(SHIFT | QK_LEFT);
  EXPECT_EQ(editor.Keyframes().Index(), 0);
  // Moves the view away first; the index is already 0, so only the view can show that Home did
  // something.
  SetView(DVector3(50, 50, 50));
  Key(QK_HOME);
  EXPECT_EQ(ViewPos(), DVector3(0, 5, 0));

  // Cross-section 0 has none before it, so the keyframe goes to 120. It stays first in the path,
  // which now reads 120, 10, 20 and is no longer in ascending order.
  Op(7); // "Shift keyframe to previous spline": from the first to the last
  EXPECT_EQ(editor.selectedSpline, lines - 1);
  EXPECT_EQ(KeyLines(), (std::vector<int>{lines - 1, 10, 20}))
      << "the path runs over the lap's end";
  editor.selectedSpline = lines - 1;
  editor.Keyframes().OnSplinePicked();
  Op(8); // "Shift keyframe to next spline": round to the first again
  EXPECT_EQ(editor.selectedSpline, 0);
  EXPECT_EQ(KeyLines(), (std::vector<int>{0, 10, 20}));

  editor.selectedSpline = 20;
  editor.Keyframes().OnSplinePicked();
  Key(SHIFT | 'D'); // "Clone keyframe (Shift-D)"
  // The clone lands on the next cross-section, 21, while its x stays 20 as in the source.
  EXPECT_EQ(KeyLines(), (std::vector<int>{0, 10, 20, 21}));
  EXPECT_EQ(editor.selectedSpline, 21);
  EXPECT_EQ(editor.Keyframes().Index(), 3) << "the clone is the current keyframe";
  EXPECT_EQ(Keys()->GetKeyFrame(3)[1], 20) << "the pose copied";

  // Deleting the last keyframe in the path moves the index from 3 back to 2, but the selected
  // cross-section stays at 21, as the HUD shows.
  Op(6);
  EXPECT_EQ(KeyLines(), (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(editor.Keyframes().Index(), 2);
  char spline[64];
  snprintf(spline, sizeof spline, "Selected spline: 21 (baseT=%.2f)", double(Base(21)));
  EXPECT_EQ(ModeHudLines(), (std::vector<std::string>{"Current camera: 0 (out of 2)", spline,
                                                      "Selected keyframe: 2 (out of 3)"}));

  SaveAndReload();
  // With no camera selected, entering the mode picks camera 0 again, so the keyframes read below
  // come from the reloaded track.
  editor.TrackCams().ClearSelection();
  SetMode(MODE_KEYFRAMES);
  ASSERT_EQ(Keys()->count, 3);
  EXPECT_EQ(KeyLines(), (std::vector<int>{0, 10, 20}));
  const float *back = Keys()->GetKeyFrame(1);
  EXPECT_EQ(std::vector<float>(back, back + 8),
            (std::vector<float>{Base(10), 1, 2, 3, 30, -5, 2, 60}));
}

TEST_F(Keyframes, AFullCameraRefusesANewKeyframeAloud) {
  // Spaced three apart: keyframes at 0, 3, 6 and so on fill the camera and leave 100 free for the
  // refused one.
  for (int line = 0; line < RTrackCam::KEYFRAMES; line++) SetAt(line * 3);
  ASSERT_EQ(Keys()->count, RTrackCam::KEYFRAMES);
  transcript_.Take();
  SetAt(100);
  EXPECT_EQ(
      transcript_.TakeDialogs(),
      std::vector<std::string>{"Error | Too many keyframes; a camera holds at most 10 -> OK"});
  // Cross-section 3 already holds a keyframe, so this is a replacement and the limit does not
  // apply.
  SetAt(3);
  EXPECT_TRUE(transcript_.TakeDialogs().empty()) << "replacing needs no room";
  EXPECT_EQ(Keys()->count, RTrackCam::KEYFRAMES);
}

TEST_F(Keyframes, PageKeysSelectCamerasAndGoToTheirFirstKeyframe) {
  SetAt(30);
  Key(QK_PAGE_DOWN);
  EXPECT_EQ(editor.TrackCams().Selected(), 1);
  EXPECT_EQ(editor.Keyframes().Index(), 0);
  // Moves the view off, so that the position checked after Page Up can only come from the
  // keyframe.
  SetView(DVector3(9, 9, 9));
  Key(QK_PAGE_UP);
  EXPECT_EQ(editor.TrackCams().Selected(), 0);
  EXPECT_EQ(ViewPos(), DVector3(30, 5, 0)) << "at camera 0's first keyframe";
  EXPECT_EQ(editor.selectedSpline, 30);
  // The jump to camera 0's keyframe left the view at (30, 5, 0), which is where the new camera
  // must appear.
  Op(0); // "Add new KF camera": at the view, selected, asked nothing
  EXPECT_EQ(transcript_.TakeDialogs().size(), 0u);
  EXPECT_EQ(editor.track->GetTrackCamCount(), 3);
  EXPECT_EQ(editor.TrackCams().Selected(), 2);
  EXPECT_EQ(editor.TrackCams().SelectedTrackCam()->pos, DVector3(30, 5, 0));
}

TEST_F(Keyframes, ThePreviewFliesTheKeyframesAndGivesTheViewBack) {
  SetAt(10);
  SetView(DVector3(-1, -2, -3), 7, 8, 9, 33);
  Key('P');
  EXPECT_FALSE(editor.Previews().IsKeyframePreviewRunning()) << "one keyframe: nowhere to go";
  EXPECT_EQ(ViewPos(), DVector3(-1, -2, -3));

  SetAt(40);
  SetView(DVector3(-1, -2, -3), 7, 8, 9, 33);
  const float span = Base(40) - Base(10);
  // 80 km/h is 22.22 m/s, so this is the flight time in milliseconds, without the holds at both
  // ends.
  const int duration = int(span / 22.222223f * 1000);
  Key('P');
  ASSERT_TRUE(editor.Previews().IsKeyframePreviewRunning());
  EXPECT_NEAR(editor.view->x, 10, 1e-3) << "the first keyframe";
  // 499 ms and then 1 ms pin the hold to exactly 500: the preview time must still be 0 just before
  // it ends.
  RTestHost::Advance(499);
  idleFunc();
  EXPECT_NEAR(editor.view->x, 10, 1e-3) << "held half a second";
  EXPECT_EQ(editor.Previews().KeyframePreviewTime(), 0);
  RTestHost::Advance(1);
  idleFunc();
  RTestHost::Advance(duration / 2);
  idleFunc();
  EXPECT_NEAR(editor.Previews().KeyframePreviewTime(), span / 2, span / 100)
      << "80 km/h along the track";
  EXPECT_GT(editor.view->x, 12);
  EXPECT_LT(editor.view->x, 38);
  const int mode = editor.mode;
  Key('M');
  EXPECT_EQ(editor.mode, mode) << "the preview takes the keys";
  // Half the flight has already passed, so this overshoots the end by half a duration. The view
  // still stops at the last keyframe, and the closing hold counts from this idle call, since 499
  // ms later the preview is still running.
  RTestHost::Advance(duration);
  idleFunc();
  ASSERT_TRUE(editor.Previews().IsKeyframePreviewRunning());
  EXPECT_NEAR(editor.view->x, 40, 1e-2) << "the last keyframe";
  RTestHost::Advance(499);
  idleFunc();
  EXPECT_TRUE(editor.Previews().IsKeyframePreviewRunning()) << "held half a second";
  RTestHost::Advance(1);
  idleFunc();
  EXPECT_FALSE(editor.Previews().IsKeyframePreviewRunning());
  EXPECT_EQ(ViewPos(), DVector3(-1, -2, -3));
  EXPECT_EQ(editor.view->fov, 33);

  Op(2); // "(P)review motion"
  // 700 ms is longer than the opening hold, so Escape comes after the half second has run out.
  RTestHost::Advance(700);
  idleFunc();
  ASSERT_TRUE(editor.Previews().IsKeyframePreviewRunning());
  Key(QK_ESCAPE);
  EXPECT_FALSE(editor.Previews().IsKeyframePreviewRunning());
  EXPECT_EQ(ViewPos(), DVector3(-1, -2, -3)) << "Escape gives the view back at once";
  EXPECT_EQ(editor.view->yaw, 7);
}

TEST_F(Keyframes, ThePictureShowsTheSpansTheSelectedCrossSectionAndThePreviewPoint) {
  stest::SwappedTrack swapped;
  RSplineRep *rep = swapped.Rep();
  // Lines across x from -15 to 15 every 3 m along z, 5 m apart by distance.
  for (int i = 0; i < 11; i++) {
    RSplineLine l;
    l.cp0 = DVector3(-15 + 3 * float(i), 0, -5);
    l.cp1 = DVector3(-15 + 3 * float(i), 0, 5);
    l.distance = 5 * float(i);
    rep->AddLine(l);
  }
  rep->BuildTriangles();
  RTrackVRML *t = swapped.Track();
  for (int c = 0; c < 2; c++) t->AddTrackCam(new RTrackCam(55)); // the lap's length
  // Queued ahead because Op(11) asks while it runs. It leaves camera 1 selected, which the two
  // SetAt calls below rely on.
  Answer("1");
  SetMode(MODE_TRACK_CAMERAS);
  Op(11);
  SetMode(MODE_KEYFRAMES);
  SetAt(1);
  SetAt(3); // camera 1 spans lines 1 to 3 (x -12 to -6)
  Key(QK_PAGE_UP);
  SetAt(6);
  SetAt(9); // camera 0 spans lines 6 to 9 (x 3 to 12)
  Key(QK_PAGE_DOWN);
  // Set again after Page Down, because changing camera goes to its first keyframe and takes the
  // selected cross-section along.
  editor.selectedSpline = 3;

  const Picture p(Picture::ABOVE, [] { editor.Keyframes().Paint(0); });
  EXPECT_GT(
      p.Count(-12, 3, 0.2f, [](Picture::Rgb c) { return c.r > 200 && c.g > 200 && c.b > 150; }), 2)
      << "a keyframe's cross-section, white";
  EXPECT_GT(p.Count(-6, 3, 0.2f, Yellow), 2) << "the selected cross-section";
  // One probe inside each span and one in the gap: -9 lies between -12 and -6, 7.5 between 3 and
  // 12, and 0 between -6 and 3.
  const Picture::Rgb inside = p.At(-9, 3), other = p.At(7.5f, 3), outside = p.At(0, 3);
  EXPECT_GT(inside.r, 20) << "the selected camera's span, faint yellow";
  EXPECT_GT(inside.g, 20);
  EXPECT_LT(inside.b, 10);
  EXPECT_GT(other.r, 10) << "the other camera's span, faint dark red";
  EXPECT_LT(other.g, 5);
  EXPECT_TRUE(Black(outside)) << "no span between them";
  const Picture front(Picture::FRONT, [] { editor.Keyframes().Paint(0); });
  EXPECT_TRUE(CubePink(front.At(-6, 1))) << "the cube on the selected cross-section";
  // The same point must turn pink once the preview runs, so it is shown here to be free of the
  // cube beforehand.
  EXPECT_FALSE(CubePink(front.At(-9, 0.5f)));

  Key('P');
  RTestHost::Advance(500);
  idleFunc();
  RTestHost::Advance(int(5 / 22.222223f * 1000)); // one line on: x -9
  idleFunc();
  ASSERT_TRUE(editor.Previews().IsKeyframePreviewRunning());
  const Picture preview(Picture::FRONT, [] { editor.Keyframes().Paint(0); });
  EXPECT_TRUE(CubePink(preview.At(-9, 0.5f))) << "the preview point on the road";
  Key(QK_ESCAPE);
}

} // namespace
