/*
 * Appends cameras in order and looks them up by index, logging an error and returning null outside
 * the range.
 */
#include "kzm/camera/drail.h"

#include "vendax/core/log.h"

bool DRail::AddCamera(DCamera *camera) {
  cameras_.push_back(camera);
  return true;
}

DCamera *DRail::GetCamera(int i) const {
  if (i < 0 || i >= GetCount()) {
    qerr("DRail:GetCamera(%d) out of range (0..%d)", i, GetCount() - 1);
    return nullptr;
  }
  return cameras_[size_t(i)];
}
