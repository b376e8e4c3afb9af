/*
 * Reads and writes vectors through QInfo, as three float keys or as one text value, with 0
 * standing for a missing component.
 */
#include "engine/track/rtrackkeys.h"

#include "vendax/core/qinfo.h"

DVector3 RTrackReadXYZ(QInfo *info, const std::string &base) {
  return DVector3(info->GetFloat((base + ".x").c_str(), 0),
                  info->GetFloat((base + ".y").c_str(), 0),
                  info->GetFloat((base + ".z").c_str(), 0));
}

void RTrackWriteXYZ(QInfo *info, const std::string &base, const DVector3 &v) {
  // Each component is judged alone: (5, 0, 0) in a file without these keys adds only the x key.
  info->SetFloatUnlessDefault((base + ".x").c_str(), v.x, 0);
  info->SetFloatUnlessDefault((base + ".y").c_str(), v.y, 0);
  info->SetFloatUnlessDefault((base + ".z").c_str(), v.z, 0);
}

DVector3 RTrackReadVector(QInfo *info, const std::string &path) {
  float v[3];
  info->GetFloats(path.c_str(), 3, v);
  return DVector3(v[0], v[1], v[2]);
}

bool RTrackWriteVector(QInfo *info, const std::string &path, const DVector3 &v) {
  const float xyz[3] = {v.x, v.y, v.z};
  return info->SetFloatsUnlessZero(path.c_str(), 3, xyz);
}
