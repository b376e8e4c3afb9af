#include "engine/track/rtrackcam.h"

#include "engine/track/rtrackkeys.h"
#include "kzm/math/danimatedcamera.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <string>

const char *const RTrackCam::CUBE_NAME[CUBES] = {"edge", "close", "far"};

namespace {

std::string Key(const char *prefix, const char *name) { return std::string(prefix) + "." + name; }

// A value a camera can't work with reads as 10.
float NonZero(QInfo *info, const std::string &key, float def, const char *warning) {
  float v = info->GetFloat(key.c_str(), def);
  if (v != 0) return v;
  qwarn(warning, key.c_str());
  return 10;
}

} // namespace

// --- Followers --------------------------------------------------------------------

void RTrackCamFollower::Load(QInfo *info, const char *prefix) {
  k = info->GetFloat(Key(prefix, "k").c_str(), 0);
  mass = info->GetFloat(Key(prefix, "mass").c_str(), 1);
  damping = info->GetFloat(Key(prefix, "damping").c_str(), 10);
  maxDistance = info->GetFloat(Key(prefix, "maxdist").c_str(), 10);
  if (mass < 0.00001f) {
    qwarn("RSMD: mass can't be close to 0; boosted to 1 kg (%s)", Key(prefix, "mass").c_str());
    mass = 1;
  }
}

void RTrackCamFollower::Save(QInfo *info, const char *prefix) const {
  info->SetFloat(Key(prefix, "k").c_str(), k);
  info->SetFloat(Key(prefix, "mass").c_str(), mass);
  info->SetFloat(Key(prefix, "damping").c_str(), damping);
  info->SetFloat(Key(prefix, "maxdist").c_str(), maxDistance);
}

// --- Track camera --------------------------------------------------------------------

RTrackCam::RTrackCam(float trackLength)
    : keyframes_(new DAnimatedCamera(KEYFRAMES)), camera_(this) {
  keyframes_->SetCyclic(trackLength);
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
  info->SetFloat(Key(prefix, "group").c_str(), float(group));
  info->SetFloat(Key(prefix, "zoom_edge").c_str(), zoomEdge);
  info->SetFloat(Key(prefix, "zoom_close").c_str(), zoomClose);
  info->SetFloat(Key(prefix, "zoom_far").c_str(), zoomFar);
  info->SetInt(Key(prefix, "flags").c_str(), flags);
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
