// A track view that is a flat road at height 0 everywhere, for cars driven
// without a track.
#pragma once

#include "engine/core/rtrackview.h"

class RFlatRoad : public RNoTrackView {
public:
  bool Surface(const DVector3 &origin, const DVector3 &direction, RSurfaceInfo *out) override;
};
