/*
 * Places, aims and zooms one trackside view of the focus car, loads and saves its settings, and
 * picks which of several views should be live. Each frame UpdateTarget finds the point to look at,
 * and UpdatePosition fills camera_ either from the keyframes at the car's lap distance or from two
 * spring followers. StepSMD moves those followers in steps of their own, so UpdatePosition takes
 * the scene lock before it sets their goals and reads their places. ChooseByRadius only compares
 * distances to the car and returns an index; it changes no view.
 */
#include "engine/track/rtrackcam.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rcontext.h"
#include "engine/car/rscenelock.h"
#include "engine/track/rtrackkeys.h"
#include "kzm/math/danimatedcamera.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <string>

// The order must match CUBE_EDGE, CUBE_CLOSE and CUBE_FAR, because Load and Save index both with
// the same number. The words are also part of the keys, as in "cube.edge", so renaming one cuts
// off the values already stored under it.
const char *const RTrackCam::CUBE_NAME[CUBES] = {"edge", "close", "far"};

namespace {

std::string Key(const char *prefix, const char *name) { return std::string(prefix) + "." + name; }

// A value a camera can't work with reads as 10.
float NonZero(QInfo *info, const std::string &key, float def, const char *warning) {
  // The zooms pass a default of 0, so an absent zoom key is warned about and becomes 10 just like
  // a written 0. The radius passes 10, so leaving it out is silent. The warning must hold one %s
  // for the key.
  float v = info->GetFloat(key.c_str(), def);
  if (v != 0) return v;
  qwarn(warning, key.c_str());
  return 10;
}

} // namespace

// --- Track camera --------------------------------------------------------------------

RTrackCam::RTrackCam(float trackLength)
    : keyframes_(new DAnimatedCamera(KEYFRAMES)), camera_(this) {
  keyframes_->SetCyclic(trackLength);
  // Until their keys are loaded the followers sit on their targets.
  source.maxDistance = target.maxDistance = 0;
}

RTrackCam::~RTrackCam() { delete keyframes_; }

void RTrackCam::Load(QInfo *info, const char *prefix) {
  pos = RTrackReadXYZ(info, Key(prefix, "pos"));
  pos2 = RTrackReadXYZ(info, Key(prefix, "pos2"));
  posdolly = RTrackReadXYZ(info, Key(prefix, "posdolly"));
  rot = RTrackReadXYZ(info, Key(prefix, "rot"));
  rot2 = RTrackReadXYZ(info, Key(prefix, "rot2"));
  radius = NonZero(info, Key(prefix, "radius"), 10,
                   "%s is 0; your camera MUST have a radius; correcting to 10\n");
  group = info->GetInt(Key(prefix, "group").c_str(), 0);
  zoomEdge = NonZero(info, Key(prefix, "zoom_edge"), 0, "%s may not be 0; correcting to 10");
  zoomClose = NonZero(info, Key(prefix, "zoom_close"), 0, "%s may not be 0; correcting to 10");
  zoomFar = NonZero(info, Key(prefix, "zoom_far"), 0, "%s may not be 0; correcting to 10");
  flags = info->GetInt(Key(prefix, "flags").c_str(), 0);
  source.Load(info, Key(prefix, "src").c_str());
  target.Load(info, Key(prefix, "dst").c_str());
  for (int i = 0; i < CUBES; i++)
    cube[i] = RTrackReadVector(info, Key(prefix, (std::string("cube.") + CUBE_NAME[i]).c_str()));
  LoadKeyframes(info, prefix);
  flags &= ~MARKED;
}

void RTrackCam::Save(QInfo *info, const char *prefix) const {
  RTrackWriteXYZ(info, Key(prefix, "pos"), pos);
  RTrackWriteXYZ(info, Key(prefix, "pos2"), pos2);
  RTrackWriteXYZ(info, Key(prefix, "posdolly"), posdolly);
  RTrackWriteXYZ(info, Key(prefix, "rot"), rot);
  RTrackWriteXYZ(info, Key(prefix, "rot2"), rot2);
  info->SetFloat(Key(prefix, "radius").c_str(), radius);
  info->SetFloatUnlessDefault(Key(prefix, "group").c_str(), float(group), 0);
  info->SetFloat(Key(prefix, "zoom_edge").c_str(), zoomEdge);
  info->SetFloat(Key(prefix, "zoom_close").c_str(), zoomClose);
  info->SetFloat(Key(prefix, "zoom_far").c_str(), zoomFar);
  // The editor's selection is no part of the camera.
  info->SetIntUnlessDefault(Key(prefix, "flags").c_str(), flags & ~MARKED, 0);
  source.Save(info, Key(prefix, "src").c_str());
  target.Save(info, Key(prefix, "dst").c_str());
  for (int i = 0; i < CUBES; i++)
    RTrackWriteVector(info, Key(prefix, (std::string("cube.") + CUBE_NAME[i]).c_str()), cube[i]);
  SaveKeyframes(info, prefix);
}

bool RTrackCam::LoadKeyframes(QInfo *info, const char *prefix) {
  keyframes_->Load(info, Key(prefix, "keyframes").c_str());
  camera_.LoadSettings(info, prefix);
  return true;
}

bool RTrackCam::SaveKeyframes(QInfo *info, const char *prefix) const {
  keyframes_->Save(info, Key(prefix, "keyframes").c_str());
  return true;
}

// --- Behaviour ---------------------------------------------------------------------

namespace {

// The focus car with a body to look at, or null.
RCar *FocusCar() {
  RCar *car = RCTX->GetFocusCar();
  return car && car->body ? car : nullptr;
}

// Without a car the distance is 0, which reads as standing right at the point. IsCarInRange and
// IsCarFarOut therefore test FocusCar first, while UpdateZoom lets the 0 lead to the close zoom.
float SquaredDistanceToCar(const DVector3 &p) {
  RCar *car = FocusCar();
  return car ? car->body->position.SquaredDistanceTo(p) : 0;
}

} // namespace

void DCamera_TCamera::UpdatePosition() { trackCam->UpdateTarget(); }

void DCamera_TCamera::Step(float) { trackCam->StepSMD(); }

void DDirector_Track::Step(float) {
  const int mode = RCTX->GetCamMode();
  if (mode == 0 || mode == 2 || mode == 3) return;
  RCTX->DetectTrackCamera();
}

bool RTrackCam::HasKeyframes() const { return keyframes_->count > 0; }

bool RTrackCam::IsInDistanceRange(float distance) const {
  return HasKeyframes() && keyframes_->IsInRange(distance);
}

float RTrackCam::GetCarAlongLine() const {
  RCar *car = FocusCar();
  if (!car) return 0;
  // Projecting the car on the unit direction from pos to pos2 gives signed metres: below 0 before
  // pos, above 0 towards pos2. With pos at x = 0, pos2 at x = 50 and the car at x = 20, z = 30 the
  // result is 20; the sideways 30 doesn't count.
  DVector3 dir = pos2 - pos;
  dir.Normalize();
  return (car->body->position - pos).Dot(dir);
}

bool RTrackCam::IsCarInRange() const {
  return FocusCar() && SquaredDistanceToCar(pos) < radius * radius;
}

bool RTrackCam::IsCarFarOut() const {
  if (!FocusCar()) return false;
  // The gap between the radius and this limit keeps a view from being dropped the moment the car
  // leaves its radius. A radius of 20 gives 2 * 400 = 800, about 28.3 m; a radius of 5 gives only
  // 50, so the 100 decides and the limit is 10 m.
  const float d2 = SquaredDistanceToCar(pos);
  return d2 > 2 * radius * radius && d2 > 100;
}

void RTrackCam::UpdateZoom() {
  // Keyframes carry their own field of view, which UpdatePosition copies into zoom; it must not be
  // overwritten here.
  if (HasKeyframes()) return;
  float a = radius != 0 ? GetCarAlongLine() / radius : 0;
  positionAlongLine = a < -1 ? -1 : a > 1 ? 1 : a;
  if (flags & FIXED_ZOOM) {
    zoom = zoomClose;
  } else if (flags & ZOOM_ALONG_LINE) {
    // With edge 60, close 20 and far 10, a place of -0.5 gives 20 + 0.5 * 40 = 40, and a place of
    // 0.5 gives 20 - 0.5 * 10 = 15. Both halves meet at zoomClose, so the zoom doesn't jump as the
    // car passes pos.
    if (positionAlongLine < 0)
      zoom = zoomClose - positionAlongLine * (zoomEdge - zoomClose);
    else
      zoom = zoomClose + positionAlongLine * (zoomFar - zoomClose);
  } else {
    // The zoom grows with the square of the distance. With close 20, edge 60, radius 100 and the
    // car 50 m away it is 20 + 2500 * 40 / 10000 = 30. Nothing clamps it, so outside the radius it
    // goes on past zoomEdge.
    const float d2 = SquaredDistanceToCar(pos);
    zoom = radius != 0 ? zoomClose + d2 * (zoomEdge - zoomClose) / (radius * radius) : zoomClose;
  }
}

void RTrackCam::UpdateTarget() {
  RCar *car = FocusCar();
  if (car) {
    UpdatePosition(car->body->position);
    return;
  }
  DVector3 from, to;
  if (!RCTX->GetTrackPlace(0, 0, &from, &to)) from.Set(0, 0, 0);
  UpdatePosition(from);
}

void RTrackCam::UpdatePosition(const DVector3 &targetPoint) {
  // The followers step with the scene graph, maybe on the "Physics" thread.
  RSceneLock lock;
  RCar *car = FocusCar();
  if (HasKeyframes() && car) {
    // Keys are looked up relative to their start: a lap distance of 500 with a start of 300 reads
    // at 200. A car that hasn't reached the start yet is held at 0, and a car without telemetry
    // counts as being at distance 0.
    float t = (car->telemetry ? car->telemetry->longDistanceLap : 0) - keyframes_->GetStartTime();
    if (t < 0) t = 0;
    float key[DAnimatedCamera::KF_SIZE];
    keyframes_->GetKeyFrameAt(t, key);
    camera_.method = DCamera::METHOD_YPR;
    camera_.from.Set(key[DAnimatedCamera::KF_X], key[DAnimatedCamera::KF_Y],
                     key[DAnimatedCamera::KF_Z]);
    camera_.yaw = key[DAnimatedCamera::KF_YAW];
    camera_.pitch = key[DAnimatedCamera::KF_PITCH];
    camera_.roll = key[DAnimatedCamera::KF_ROLL];
    camera_.fov = key[DAnimatedCamera::KF_FOV];
    camera_.up.Set(0, 1, 0);
    camera_.to.Set(0, 0, 0);
    zoom = camera_.fov;
    currentPosition = camera_.from;
    return;
  }
  currentPosition = pos;
  // positionAlongLine runs from -1 to 1, so the factor is 0 at pos, 0.5 halfway and 1 at posdolly.
  if (flags & DOLLY) currentPosition = pos + (posdolly - pos) * ((positionAlongLine + 1) * 0.5f);
  UpdateZoom();
  DVector3 velocity;
  if (car) velocity = car->body->velocity;
  const float here[3] = {currentPosition.x, currentPosition.y, currentPosition.z};
  const float there[3] = {targetPoint.x, targetPoint.y, targetPoint.z};
  const float v[3] = {velocity.x, velocity.y, velocity.z};
  source.SetTarget(here, v);
  target.SetTarget(there, v);
  camera_.method = DCamera::METHOD_LOOKAT;
  // The view runs between where the followers are now, not between their goals, so any lag of the
  // springs shows in the picture.
  camera_.from = source.position;
  camera_.to = target.position;
  camera_.up.Set(0, 1, 0);
  camera_.fov = zoom;
}

int RTrackCam::ChooseByRadius(RTrackCam *const *cams, int count, int current) {
  RCar *car = FocusCar();
  if (!car || count <= 0) return current;
  const int a = current;
  const bool aValid = a >= 0 && a < count;
  const bool aInRange = aValid && cams[a]->IsCarInRange();
  int b = aValid ? (a + 1) % count : 0;
  // With two cameras the next one is also the previous: while the live one
  // still has the car it stays, or the two would take turns every frame.
  const bool nextIsPrevious = count == 2;
  if (!cams[b]->IsCarInRange() || (nextIsPrevious && aInRange)) {
    if (aInRange) return a;
    // Here the live view has lost the car, or current is no valid index, so the previous view is
    // tried. Index 0 wraps to the last one: of four views with 0 live, 1 is tried first and then
    // 3.
    b = a > 0 && aValid ? a - 1 : count - 1;
    if (!cams[b]->IsCarInRange()) {
      if (aValid && !cams[a]->IsCarFarOut()) return a;
      // This is a squared distance, so only views nearer than about 316 m can win. If none is that
      // near, b still holds current and the choice doesn't change.
      float nearest = 99999;
      b = a;
      for (int i = 0; i < count; i++) {
        const float d2 = SquaredDistanceToCar(cams[i]->pos);
        if (d2 < nearest) {
          nearest = d2;
          b = i;
        }
      }
    }
  }
  return b;
}

void RTrackCam::StepSMD() {
  // A fixed 1 ms: the followers' feel doesn't change with the director's dt.
  source.Update(0.001f);
  target.Update(0.001f);
}
