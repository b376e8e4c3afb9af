// Vectors in the track's settings files, in their two forms: three keys
// "<base>.x", ".y", ".z", or one text of three numbers ("%f %f %f" when
// written; spaces or commas between them, missing ones 0, when read). A
// missing key reads as 0, so a 0 is not added where there is none.
#pragma once

#include "kzm/math/dvector3.h"

#include <string>

class QInfo;

DVector3 RTrackReadXYZ(QInfo *info, const std::string &base);
void RTrackWriteXYZ(QInfo *info, const std::string &base, const DVector3 &v);
DVector3 RTrackReadVector(QInfo *info, const std::string &path);
bool RTrackWriteVector(QInfo *info, const std::string &path, const DVector3 &v);
