// Which camera the frame is seen through: the camera mode picks the family
// (the focus car's cameras, the track's, the helicopter, the TV director or
// none), the camera index one camera of it, the focus car whom they follow.
// Each family has a director; a mode change hands that director to the
// world scene's first frameport, which then renders through the camera the
// director selected. The index of each mode is kept while another mode is
// on, so coming back finds the camera left behind.
#include "engine/manager/rscene.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rsmd.h"
#include "engine/core/vkreport.h"
#include "engine/manager/reditorutilities.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscenecarcam.h"
#include "engine/network/rmultiview.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrackcam.h"
#include "kzm/camera/dcamera.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "kzm/camera/drail.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"
#include "world/scene/worldscene.h"

namespace {

RTrack *Track() { return RMGR ? RMGR->GetTrack() : nullptr; }

// A null director leaves the viewport as it is, so a mode whose director doesn't exist goes on
// showing the view before it.
void SetViewDirector(DDirector *director) {
  RManager *m = RMGR;
  if (!director || !m || !m->worldScene) return;
  // A multiview slave shows its master's camera in every mode.
  if (m->multiview && m->multiview->IsSlave()) director = m->multiview->GetViewDirector();
  DCameraManager *cameras = m->worldScene->GetCameraManager();
  if (cameras && !cameras->viewports.empty()) cameras->viewports[0]->SetDirector(director);
}

// The race's place of a car (0 leads); without a race the table order.
int PlaceOf(RCar *car) {
  const int place = RCTX->GetCarPlace(car);
  return place >= 0 ? place : car->index;
}

} // namespace

// A car outside the table is refused, so a new car must be in the table and counted before it can
// take the focus; AddCar keeps that order.
void RScene::SetFocusCar(RCar *car) {
  if (car && GetCarIndex(car) < 0) return;
  focusCar = car;
  // The view follows the focus car's own director while the cameras are on
  // the car; without cars it keeps what it has.
  if (car && camMode == CAM_CAR) SetViewDirector(car->director);
}

void RScene::SetCamMode(int mode, int returnMode, float shotLength) {
  int old = camMode;
  // An unknown mode is stored in camMode all the same, so the old value is checked here before it
  // indexes camIndexByMode. Its camera index then lands in the car slot.
  if (old < 0 || old >= CAM_MODES) {
    vkWarning("RScene:SetCamMode(%d) out of range; using CAM_MODE_CAR", old);
    old = CAM_CAR;
  }
  // Saved before SelectCamera overwrites camIndex. The new camMode must be set before that call
  // too, since SelectCamera switches on it.
  camIndexByMode[old] = camIndex;
  camMode = mode;
  returnCamMode = returnMode == -1 ? mode : returnMode;
  // A mode outside the table has no index of its own: it keeps the current.
  SelectCamera(mode >= 0 && mode < CAM_MODES ? camIndexByMode[mode] : camIndex);

  DDirector *director = nullptr;
  RTrack *track = Track();
  switch (mode) {
    case CAM_CAR:
      // Without a focus car the first car that is not a network car takes the focus. If there is
      // none, the mode stays CAM_CAR and the view keeps its director.
      if (!focusCar) {
        if (RCar *local = GetLocalCar()) SetFocusCar(local);
      }
      if (!focusCar) {
        vkError("RScene:SetCamMode(); CAM_MODE_CAR but no car found");
        return;
      }
      director = focusCar->director;
      RSceneStartCarShot(focusCar, camIndex, shotLength);
      break;
    case CAM_TRACK:
      if (track && track->GetDirector()) {
        director = track->GetDirector();
        // Puts the rail on its first camera whatever camIndex holds. A caller that wants the
        // camera of camIndex calls SelectCamera again afterwards, as NextCamMode does.
        director->SelectCamera(track->GetCameraRail(), 0);
      }
      break;
    case CAM_HELI:
      director = heliDirector;
      if (director) director->SelectCamera(heliRail, 0);
      break;
    case CAM_DIRECTOR:
      director = tvDirector;
      // The count is tested first because the random shot is taken modulo it, and a zero would
      // divide by zero.
      if (director && tvRail && tvRail->GetCount() > 0)
        director->SelectCamera(tvRail, QRandom() % tvRail->GetCount());
      break;
    case CAM_NONE:
      return;
    default:
      vkWarning("RScene:SetCamMode(mode=%d); no known director to use. Using track", mode);
      director = track ? track->GetDirector() : nullptr;
      break;
  }
  SetViewDirector(director);
}

// What index means depends on camMode, so set the mode first. Out-of-range values are corrected,
// not refused: track mode falls back to 0, car mode clamps to the nearest end.
void RScene::SelectCamera(int index) {
  RTrack *track = Track();
  switch (camMode) {
    case CAM_TRACK: {
      const int count = track ? track->GetTrackCamCount() : 0;
      // With 12 track cameras, 12 and -1 both give 0. Without a track a non-negative index is kept
      // as it is, and the next line returns.
      camIndex = index < 0 || (track && index >= count) ? 0 : index;
      if (!track || camIndex >= count) return;
      RTrackCam *cam = track->GetTrackCam(camIndex);
      if (cam && focusCar && focusCar->body) {
        cam->GetCamera()->UpdatePosition();
        const float zero[3] = {0, 0, 0};
        RSMD *springs[2] = {RSceneTrackCamSpring(cam, 0), RSceneTrackCamSpring(cam, 1)};
        if (springs[0]) springs[0]->Reset(zero, zero);
        // Both springs restart, so no movement is left from an earlier use; this one starts at the
        // focus car. The position is passed as three floats from x on, so x, y and z must lie
        // together.
        if (springs[1]) springs[1]->Reset(&focusCar->body->position.x, zero);
      }
      if (track->GetDirector())
        track->GetDirector()->SelectCamera(track->GetCameraRail(), camIndex);
      return;
    }
    case CAM_HELI:
    case CAM_DIRECTOR:
      // There is no index to choose here: the helicopter has one camera and the TV shot is drawn
      // in SetCamMode, so a later SelectCamera leaves that shot alone.
      camIndex = 0;
      return;
    default:
      // Choosing the current camera again does nothing, so the car camera is not reset. This
      // branch also serves CAM_NONE and unknown modes.
      if (index == camIndex) return;
      camIndex = index < 0 ? 0 : index > RCar::MAX_CAMERAS - 1 ? RCar::MAX_CAMERAS - 1 : index;
      if (focusCar) {
        // A car with fewer cameras than the index keeps its director's present camera, though
        // camIndex still takes the new value.
        if (focusCar->director && focusCar->rail && camIndex < focusCar->rail->GetCount())
          focusCar->director->SelectCamera(focusCar->rail, camIndex);
        RSceneResetCarCamera(focusCar, camIndex);
      }
      if (track) RSceneResetSunFlare();
      return;
  }
}

void RScene::NextCamMode() {
  // The modulus is CAM_NONE (4), so the cycle leaves out the black frame: the TV director (3) goes
  // to the car (0), and CAM_NONE itself goes to the track, 5 % 4 = 1.
  SetCamMode((camMode + 1) % CAM_NONE, -1, 0);
  RSceneSetHeliVolume(camMode == CAM_HELI ? 255 : 0);
  SelectCamera(camIndex);
}

void RScene::RefreshCamMode() {
  // Entering the same mode again stores camIndex and reads it straight back, so the index
  // survives. CAM_CAR is the exception and goes to CAM_NONE.
  SetCamMode(camMode == CAM_CAR ? CAM_NONE : camMode, -1, 0);
  RSceneSetHeliVolume(camMode == CAM_HELI ? 255 : 0);
  SelectCamera(camIndex);
}

void RScene::SetInitialCamera() {
  QInfo *info = RCTX->info;
  SetCamMode(info ? info->GetInt("camera.initial_mode", 0) : 0, -1, 0);
}

// Where the track camera, the helicopter's spring or the TV director's current camera is missing,
// out is left untouched, so a caller should give it a value beforehand.
void RScene::GetCameraOrigin(DVector3 &out) const {
  switch (camMode) {
    case CAM_CAR:
      if (!focusCar)
        out = DVector3(0, 0, 0);
      else
        RSceneCarCameraOrigin(focusCar, camIndex, out);
      return;
    case CAM_TRACK: {
      RTrack *track = Track();
      if (track && camIndex >= 0 && camIndex < track->GetTrackCamCount())
        out = track->GetTrackCam(camIndex)->currentPosition;
      return;
    }
    case CAM_HELI:
      if (heliSpring) out = heliSpring->position;
      return;
    case CAM_DIRECTOR:
      if (tvDirector && tvDirector->curCamera) tvDirector->curCamera->GetFrom(out);
      return;
    case CAM_NONE:
      out = DVector3(0, 0, 0);
      return;
    default:
      vkWarning("RScene::GetCameraOrigin() nyi for camMode=%d", camMode);
      out = DVector3(0, 0, 0);
      return;
  }
}

float RScene::GetCameraFOV() const {
  RManager *m = &manager_;
  // A slave shows its master's camera, so its own mode says nothing about the field of view; the
  // manager's camera is asked instead.
  if (RCTX->multiviewSlave && m->camera) return m->camera->fov;
  switch (camMode) {
    case CAM_CAR:
      return focusCar ? RSceneCarCameraFov(focusCar, camIndex) : 50;
    case CAM_TRACK: {
      RTrack *track = Track();
      if (track && camIndex >= 0 && camIndex < track->GetTrackCamCount())
        return track->GetTrackCam(camIndex)->GetCamera()->fov;
      return 50;
    }
    case CAM_HELI:
      return heliFOV;
    case CAM_DIRECTOR:
      return 70;
    default:
      return 50;
  }
}

int RScene::GetCarCameraFlags() const {
  return focusCar ? RSceneCarCameraFlags(focusCar, camIndex) : -1;
}

void RScene::FocusNextCar() {
  int i = focusCar ? GetCarIndex(focusCar) : -1;
  // No focus car counts as past the end: the call logs and returns and does not pick the first
  // car. Otherwise the last car wraps to position 0, and the camera index stays.
  if (i < 0) i = carCount;
  if (i >= carCount) {
    qmsg("FocusNextCar; no next car found\n");
    return;
  }
  SetFocusCar(cars[(i + 1) % carCount]);
}

void RScene::FocusPrevCar() {
  int i = focusCar ? GetCarIndex(focusCar) : -1;
  if (i < 0 || i >= carCount) return;
  SelectCamera(0);
  // Adding carCount keeps the remainder from going negative: with 5 cars, position 0 gives (5 + 0
  // - 1) % 5 = 4.
  SetFocusCar(cars[(carCount + i - 1) % carCount]);
}

void RScene::FocusLeader() {
  RCar *best = nullptr;
  int bestPlace = MAX_CARS + 1;
  for (int i = 0; i < carCount; i++) {
    if (cars[i]->IsHidden()) continue;
    const int place = PlaceOf(cars[i]);
    // The strict comparison gives a tie to the car earlier in the table. If every car is hidden,
    // the focus stays where it was.
    if (place < bestPlace) {
      bestPlace = place;
      best = cars[i];
    }
  }
  if (best) SetFocusCar(best);
}

void RScene::FocusLastCar() {
  RCar *last = nullptr;
  int lastPlace = -1;
  for (int i = 0; i < carCount; i++) {
    if (cars[i]->IsHidden()) continue;
    const int place = PlaceOf(cars[i]);
    if (place > lastPlace) {
      lastPlace = place;
      last = cars[i];
    }
  }
  if (!last) return;
  SelectCamera(0);
  SetFocusCar(last);
}

void RScene::OnTrackDirectorStep() {
  // The car, helicopter and TV views are not taken over by the track's choice; CAM_TRACK and
  // CAM_NONE go on to it.
  if (camMode == CAM_CAR || camMode == CAM_HELI || camMode == CAM_DIRECTOR) return;
  DetectTrackCamera();
}

void RScene::DetectTrackCamera() {
  RTrack *track = Track();
  if (!track) return;
  const int n = track->GetTrackCamCount();
  if (!focusCar) {
    if (carCount == 0) return;
    SetFocusCar(cars[0]);
  }
  if (n <= 0 || !focusCar->body) return;
  // In car mode camIndex numbers a car camera, so the search starts from the index kept for the
  // track.
  int a = camMode != CAM_CAR ? camIndex : camIndexByMode[CAM_TRACK];
  if (a < 0 || a >= n) a = 0;
  // The first camera answers for the whole track: if it has a range, zones decide, otherwise the
  // radius choice below.
  if (RSceneTrackCamHasRange(track->GetTrackCam(0))) {
    SelectTrackCamByZone();
    return;
  }
  RTrackCam *cams[RTrack::MAX_TRACKCAM];
  for (int i = 0; i < n; i++) cams[i] = track->GetTrackCam(i);
  const int b = RTrackCam::ChooseByRadius(cams, n, a);
  // Returning here keeps SelectCamera from resetting the springs at every step, and limits the
  // draw below to real changes of camera.
  if (b == a) return;
  // The mask gives 0 to 16383, so with even draws about 43 % of the changes (7000 / 16384) go to
  // the TV director instead.
  if ((RCTX->flags & RMF_DIRECTOR_TRACK_CAMS) && (QRandom() & 0x3FFF) < 7000) {
    qmsg("RScene:DetectTrackCamera(); disco mode\n");
    SetCamMode(CAM_DIRECTOR, -1, 0);
    return;
  }
  SelectCamera(b);
}

void RScene::SelectTrackCamByZone() {
  RTrack *track = Track();
  if (!track || !focusCar) return;
  const float x = RSceneCarTrackDistance(focusCar);
  if (RSceneFirstWheelFlagged(focusCar)) {
    // Searched from the last camera down, so where zones overlap the higher index wins.
    for (int i = track->GetTrackCamCount() - 1; i >= 0; i--) {
      if (!RSceneTrackCamInZone(track->GetTrackCam(i), x)) continue;
      SetCamMode(CAM_TRACK, -1, 0);
      SelectCamera(i);
      return;
    }
  }
  // Without the wheel flag or a matching zone the car's camera takes over, with CAM_TRACK noted as
  // the mode to return to.
  SetCamMode(CAM_CAR, CAM_TRACK, 0);
  SelectCamera(camIndexByMode[CAM_CAR]);
}

// The session state decides the direction, and a state other than these two changes nothing.
void RScene::ToggleEditCamera() {
  RManager *m = &manager_;
  if (!m->worldScene) return;
  DCameraManager *cameras = m->worldScene->GetCameraManager();
  DViewport *view = cameras && !cameras->viewports.empty() ? cameras->viewports[0] : nullptr;
  if (m->sessionState == RManager::SESSION_EDIT_CAMERA_ON) {
    delete editorUtilities;
    editorUtilities = nullptr;
    m->sessionState = RManager::SESSION_EDIT_CAMERA_OFF;
    // The view gets its old director back before the edit director is deleted, so the viewport
    // isn't left pointing at a deleted one.
    if (savedDirector && view) view->SetDirector(savedDirector);
    savedDirector = nullptr;
    delete editDirector;
    delete editRail;
    delete editCamera;
    editDirector = nullptr, editRail = nullptr, editCamera = nullptr;
  } else if (m->sessionState == RManager::SESSION_EDIT_CAMERA_OFF) {
    m->sessionState = RManager::SESSION_EDIT_CAMERA_ON;
    if (!editorUtilities) editorUtilities = new REditorUtilities(m->worldScene);
    if (!editCamera) editCamera = new DCameraAnimated();
    savedDirector = view ? view->director : nullptr;
    // Copied so that the free camera starts from the picture now on screen.
    if (savedDirector && savedDirector->curCamera) editCamera->CopyFrom(*savedDirector->curCamera);
    if (!editDirector) editDirector = new DDirector();
    if (!editRail) {
      editRail = new DRail();
      editRail->AddCamera(editCamera);
      editDirector->AddRail(editRail);
    }
    editDirector->SelectCamera(editRail, 0);
    if (view) view->SetDirector(editDirector);
  }
}
