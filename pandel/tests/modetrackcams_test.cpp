// The track-cameras mode on a copy of the sample oval (two cameras): a
// camera declared at the view looking at the pick start, its radius,
// group, dolly end, cubes and angles edited, kept in the track and in
// special.ini; redeclaring resets radius and angles only; the selection by
// index and by Page Up/Down; the camera past the track's room refused; the
// cube preview stepped on the manual clock and stopped by Escape; the
// cameras and cubes drawn.
#include "placetest.h"

#include "editortrack.h"

#include "engine/track/rtrackcam.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/qinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ptest;

// Puts the editor into the track-camera mode before each test. As the tests use its buttons: 1
// declares a camera, 2 and 3 edit radius and group, 4 sets the dolly end, 5 to 7 the cubes, 8
// starts the preview, 9 goes to the camera, 10 edits the angles and 11 selects.
class TrackCams : public OvalEditing {
protected:
  void SetUp() override {
    OvalEditing::SetUp();
    if (IsSkipped()) return;
    SetMode(MODE_TRACK_CAMERAS);
  }
  // Looks the camera up in the current track at each call. A pointer kept from it must be fetched
  // again after a reload.
  static RTrackCam *Cam(int i) { return editor.track->GetTrackCam(i); }
  // The selection shows in two places, the editor's index and a flag on the camera, which have to
  // agree. This collects the flags so that tests can check that no second camera is marked.
  static std::vector<bool> Marks() {
    std::vector<bool> marks;
    for (int i = 0; i < editor.track->GetTrackCamCount(); i++)
      marks.push_back(Cam(i)->flags & RTrackCam::MARKED);
    return marks;
  }
};

TEST_F(TrackCams, ADeclaredCameraIsEditedAndComesBackFromTheSavedFile) {
  ASSERT_EQ(editor.track->GetTrackCamCount(), 2);
  SetView(DVector3(1, 2, 3));
  SetPick(DVector3(10, 0, 20), DVector3(11, 0, 20));
  // An empty answer asks for a new camera, which goes to the end: index 2 after the oval's 0 and
  // 1.
  Answer("");
  Op(1); // "Declare as camera"
  ASSERT_EQ(editor.track->GetTrackCamCount(), 3);
  ASSERT_EQ(editor.TrackCams().Selected(), 2);
  RTrackCam *cam = Cam(2);
  EXPECT_EQ(cam->pos, DVector3(1, 2, 3));
  EXPECT_EQ(cam->pos2, DVector3(10, 0, 20));
  EXPECT_EQ(cam->radius, 20);
  EXPECT_EQ(cam->zoomEdge, 20);
  EXPECT_EQ(cam->zoomClose, 30);
  EXPECT_EQ(cam->zoomFar, 20);
  EXPECT_EQ(Marks(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(ModeHudLines(), std::vector<std::string>{"Current camera: #2"});

  // The expression is worked out before it is stored: 5*7 gives the radius 35 checked below.
  Answer("5*7");
  Op(2); // "Edit radius": an integer expression
  Answer("4");
  Op(3); // "Edit group"
  // The dolly end is taken from where the view stands, not from the pick line.
  SetView(DVector3(-5, 6, -7));
  Op(4); // "Define dolly endpt"
  for (int i = 0; i < 3; i++) {
    // Only the start of the pick line counts for a cube, so its end is left at zero. The cube sits
    // 1 above the start: a pick at (2, 0, 50) gives cube 2 at (2, 1, 50).
    SetPick(DVector3(float(i), 0, 50), DVector3());
    Op(5 + i); // the edge, close and far cubes
  }
  ASSERT_FALSE(IsTrackChanged());
  // The answers go to edge, close and far in that order. 0 is raised to 1, 500 is lowered to 180,
  // and 45.5 lies within the limits and keeps its fraction.
  Answer("0");
  Answer("500");
  Answer("45.5");
  Op(10); // "Edit camera angles"
  EXPECT_EQ(transcript_.TakeDialogs().back(),
            "Camera FOV angles | Enter camera view angle for 'far' -> OK \"45.5\"");
  EXPECT_TRUE(IsTrackChanged());
  EXPECT_EQ(cam->radius, 35);
  EXPECT_EQ(cam->group, 4);
  EXPECT_EQ(cam->posdolly, DVector3(-5, 6, -7));
  EXPECT_TRUE(cam->flags & RTrackCam::DOLLY);
  for (int i = 0; i < 3; i++) EXPECT_EQ(cam->cube[i], DVector3(float(i), 1, 50)) << "cube " << i;
  EXPECT_EQ(cam->zoomEdge, 1) << "clamped up";
  EXPECT_EQ(cam->zoomClose, 180) << "clamped down";
  EXPECT_FLOAT_EQ(cam->zoomFar, 45.5f);

  SaveAndReload();
  ASSERT_EQ(editor.track->GetTrackCamCount(), 3);
  // The reload made new cameras, so the old pointer must not be used any further.
  cam = Cam(2);
  EXPECT_EQ(cam->pos, DVector3(1, 2, 3));
  EXPECT_EQ(cam->pos2, DVector3(10, 0, 20));
  EXPECT_EQ(cam->radius, 35);
  EXPECT_EQ(cam->group, 4);
  EXPECT_EQ(cam->posdolly, DVector3(-5, 6, -7));
  EXPECT_EQ(cam->cube[2], DVector3(2, 1, 50));
  EXPECT_EQ(cam->zoomClose, 180);
  EXPECT_TRUE(cam->flags & RTrackCam::DOLLY);
  EXPECT_FALSE(cam->flags & RTrackCam::MARKED) << "the selection stays in the editor";
  EXPECT_FALSE(IsTrackChanged());

  // Redeclared: placed anew with radius and angles reset, the rest kept.
  editor.TrackCams().ClearSelection();
  SetView(DVector3(7, 7, 7));
  SetPick(DVector3(8, 8, 8), DVector3());
  // With nothing selected the index is typed. Naming an existing camera changes it in place: the
  // count stays 3 and the pointer fetched after the reload still shows the new values.
  Answer("2");
  Op(1);
  EXPECT_EQ(editor.track->GetTrackCamCount(), 3);
  EXPECT_EQ(editor.TrackCams().Selected(), 2);
  EXPECT_EQ(cam->pos, DVector3(7, 7, 7));
  EXPECT_EQ(cam->pos2, DVector3(8, 8, 8));
  EXPECT_EQ(cam->radius, 20);
  EXPECT_EQ(cam->zoomEdge, 20);
  EXPECT_EQ(cam->zoomClose, 30);
  EXPECT_EQ(cam->zoomFar, 20);
  EXPECT_EQ(cam->group, 4);
  EXPECT_EQ(cam->posdolly, DVector3(-5, 6, -7));
  EXPECT_EQ(cam->cube[2], DVector3(2, 1, 50));
}

TEST_F(TrackCams, EditsNeedASelectedCameraAndCancelKeepsValues) {
  const float radius = Cam(0)->radius;
  SetView(DVector3(3, 3, 3));
  // Setting the dolly end without a camera raises an error, whereas the radius, group and angle
  // buttons return without a word.
  Op(4);
  EXPECT_EQ(transcript_.TakeDialogs(),
            std::vector<std::string>{"Error | No camera selected -> OK"});
  Op(2);
  Op(3);
  Op(10);
  EXPECT_TRUE(transcript_.TakeDialogs().empty()) << "nothing asked without a camera";

  Answer("0");
  Op(11); // "Select Camera"
  ASSERT_EQ(editor.TrackCams().Selected(), 0);
  Cancel();
  Op(2);
  // Each angle is stored as soon as it is answered, so a Cancel at the second question keeps the
  // first answer and leaves the other angles as they were.
  Answer("15");
  Cancel();
  Op(10);
  EXPECT_EQ(Cam(0)->radius, radius);
  EXPECT_EQ(Cam(0)->zoomEdge, 15) << "the first answer taken";
  EXPECT_EQ(Cam(0)->zoomClose, 20) << "Cancel ends the questions";
}

TEST_F(TrackCams, SelectingByIndexAndPageKeysAndGoingToTheCamera) {
  // The steps build on each other: each one starts from the selection the step before it left, so
  // they can't be reordered on their own.
  struct Step {
    const char *what;
    int key; // 0: "Select Camera" with the answer
    // Null means Cancel when the step uses the button; for the page keys it is not looked at.
    const char *answer;
    int selected;
  } steps[] = {
      {"Page Down with none selected", QK_PAGE_DOWN, nullptr, 0},
      {"Page Down", QK_PAGE_DOWN, nullptr, 1},
      {"Page Down on the last", QK_PAGE_DOWN, nullptr, 1},
      {"Page Up", QK_PAGE_UP, nullptr, 0},
      {"Page Up on the first", QK_PAGE_UP, nullptr, 0},
      {"by index", 0, "1", 1},
      {"empty keeps it", 0, "", 1},
      {"Cancel keeps it", 0, nullptr, 1},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.what);
    if (s.key) {
      Key(s.key);
    } else {
      if (s.answer)
        Answer(s.answer);
      else
        Cancel();
      Op(11);
    }
    EXPECT_EQ(editor.TrackCams().Selected(), s.selected);
    // Sized for the oval's two cameras, with one mark expected, so a camera left marked after the
    // selection moved on fails here.
    std::vector<bool> marks(2, false);
    marks[size_t(s.selected)] = true;
    EXPECT_EQ(Marks(), marks);
  }
  SetView(DVector3(100, 100, 100));
  Op(9); // "Goto camera start"
  EXPECT_EQ(ViewPos(), Cam(1)->pos);
}

TEST_F(TrackCams, TheCameraPastTheTracksRoomIsRefusedAndDeleted) {
  RTrackVRML *t = editor.track;
  while (t->GetTrackCamCount() < RTrack::MAX_TRACKCAM) t->AddTrackCam(new RTrackCam());
  // Selects a camera first, so that there is a selection which the refused declaration could lose
  // or overwrite.
  Answer("1");
  Op(11);
  SetView(DVector3(4, 4, 4));
  Answer("");
  Op(1);
  const std::vector<std::string> dialogs = transcript_.TakeDialogs();
  // The prompt of the selection, the prompt of the declaration and the error: the earlier dialogs
  // were not taken out, so the error is number 2.
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[2], "Error | Too many track cameras; a track holds at most 200 -> OK");
  EXPECT_EQ(t->GetTrackCamCount(), 200);
  EXPECT_EQ(editor.TrackCams().Selected(), 1) << "the selection stays where it was";
  // The refused declaration must not fall back on moving the selected camera to the view.
  EXPECT_NE(Cam(1)->pos, DVector3(4, 4, 4));
}

TEST_F(TrackCams, ThePreviewMovesTheCubeFromEdgeThroughCloseToFarAndEscapeStopsIt) {
  Answer("0");
  Op(11);
  RTrackCam *cam = Cam(0);
  // The two legs run along different axes, first x and then z, so a point on the wrong leg can't
  // pass for the right one.
  cam->cube[0] = DVector3(0, 0, 0);
  cam->cube[1] = DVector3(10, 0, 0);
  cam->cube[2] = DVector3(10, 0, 40);
  Key('P');
  ASSERT_TRUE(editor.Previews().IsCubePreviewRunning());
  // The times add up to 750, 1500, 2250 and 2850 ms, and each leg takes 1500 ms. At 750 half of
  // the first leg gives x = 5; at 2850 the second leg is 1350/1500 = 0.9 done, so z = 0.9 * 40 =
  // 36.
  struct Moment {
    int ms;
    DVector3 point;
  } moments[] = {{750, {5, 0, 0}}, {750, {10, 0, 0}}, {750, {10, 0, 20}}, {600, {10, 0, 36}}};
  for (const Moment &m : moments) {
    // Advancing the manual clock moves nothing by itself; the idle function has to run for the
    // preview to take up the new time.
    RTestHost::Advance(m.ms);
    idleFunc();
    ASSERT_TRUE(editor.Previews().IsCubePreviewRunning());
    EXPECT_NEAR(editor.Previews().CubePreviewPoint().x, m.point.x, 1e-3);
    EXPECT_NEAR(editor.Previews().CubePreviewPoint().z, m.point.z, 1e-3);
  }
  const int mode = editor.mode;
  Key('M');
  EXPECT_EQ(editor.mode, mode) << "keys go to the running preview";
  // 2850 + 150 ms is exactly the 3 s of the two legs, so the preview has to end on reaching its
  // length and not only once past it.
  RTestHost::Advance(150);
  idleFunc();
  EXPECT_FALSE(editor.Previews().IsCubePreviewRunning()) << "3 s";

  Op(8); // "(P)review motion"
  ASSERT_TRUE(editor.Previews().IsCubePreviewRunning());
  // Stops well before the 3 s, so that it is Escape and not the end of the time that ends this
  // preview.
  RTestHost::Advance(100);
  idleFunc();
  Key(QK_ESCAPE);
  EXPECT_FALSE(editor.Previews().IsCubePreviewRunning());
  Key('M');
  EXPECT_EQ(editor.mode, (mode + 1) % MODE_COUNT) << "keys reach the editor again";
}

TEST_F(TrackCams, ThePictureShowsTheCamerasTheSelectedOnesCubesAndThePreviewCube) {
  stest::SwappedTrack swapped;
  RTrackVRML *t = swapped.Track();
  for (float x : {-10.0f, 10.0f}) {
    RTrackCam *cam = new RTrackCam();
    cam->pos = DVector3(x, 0, -10);
    cam->pos2 = DVector3(x, 0, 10);
    cam->radius = 5;
    // For the camera at x = 10 the cubes come to (6, 0), (10, 6) and (14, 12) in x and y; for the
    // one at x = -10 the first is at (-14, 0), where the front view later checks that nothing is
    // drawn.
    for (int c = 0; c < 3; c++) cam->cube[c] = DVector3(x + 4 * float(c - 1), 6 * float(c), 0);
    t->AddTrackCam(cam);
  }
  Answer("1");
  Op(11);
  const Picture above(Picture::ABOVE, [] { editor.TrackCams().Paint(0); });
  EXPECT_GT(above.Count(-10, 0, 0.3f, Red), 3) << "camera 0's line";
  // The radius is measured from the camera's position: 5 to the right of (-10, -10) is (-5, -10).
  EXPECT_GT(above.Count(-5, -10, 0.3f, Red), 0) << "camera 0's radius";
  // Probed at z = 5 and not at 0, because from above the selected camera's middle cube lies over
  // the line at (10, 0).
  EXPECT_GT(above.Count(10, 5, 0.3f, Pink), 3) << "the selected camera's line";
  EXPECT_EQ(above.Count(10, 5, 0.3f, Red), 0);

  // From the front: the selected camera's cubes at (6, 0), (10, 6), (14, 12).
  const Picture front(Picture::FRONT, [] { editor.TrackCams().Paint(0); });
  EXPECT_TRUE(CubePink(front.At(6, 0)));
  EXPECT_TRUE(CubePink(front.At(10, 6)));
  EXPECT_TRUE(CubePink(front.At(14, 12)));
  EXPECT_FALSE(CubePink(front.At(-14, 0))) << "the other camera's cubes are not drawn";
  // Half way between the edge cube (6, 0) and the close cube (10, 6) nothing is drawn yet; the
  // preview cube is looked for at this same point below.
  EXPECT_FALSE(CubePink(front.At(8, 3)));

  Key('P');
  // 750 ms is half of the first leg, which puts the preview cube at (8, 3).
  RTestHost::Advance(750);
  idleFunc();
  ASSERT_TRUE(editor.Previews().IsCubePreviewRunning());
  const Picture preview(Picture::FRONT, [] { editor.TrackCams().Paint(0); });
  EXPECT_TRUE(CubePink(preview.At(8, 3))) << "the preview cube half way from edge to close";
  Key(QK_ESCAPE);
}

} // namespace
