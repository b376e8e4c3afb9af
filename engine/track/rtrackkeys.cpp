#include "engine/track/rtrackkeys.h"

#include "vendax/core/qinfo.h"

#include <cstdio>

DVector3 RTrackReadXYZ(QInfo *info, const std::string &base) {
  return DVector3(info->GetFloat((base + ".x").c_str(), 0),
                  info->GetFloat((base + ".y").c_str(), 0),
                  info->GetFloat((base + ".z").c_str(), 0));
}

void RTrackWriteXYZ(QInfo *info, const std::string &base, const DVector3 &v) {
  info->SetFloat((base + ".x").c_str(), v.x);
  info->SetFloat((base + ".y").c_str(), v.y);
  info->SetFloat((base + ".z").c_str(), v.z);
}

DVector3 RTrackReadVector(QInfo *info, const std::string &path) {
  float v[3];
  info->GetFloats(path.c_str(), 3, v);
  return DVector3(v[0], v[1], v[2]);
}

bool RTrackWriteVector(QInfo *info, const std::string &path, const DVector3 &v) {
  char text[128];
  snprintf(text, sizeof text, "%f %f %f", v.x, v.y, v.z);
  return info->SetString(path.c_str(), text);
}
