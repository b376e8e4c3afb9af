/*
 * Wraps each component into a positive range and prints the vector.
 */
#include "kzm/math/dvector3.h"

#include "vendax/core/log.h"

namespace {

float WrapOne(float v, float m) {
  float r = std::fmod(v, m);
  // fmod keeps the sign of v: -1 with m = 4 gives -1, moved up to 3.
  return r < 0 ? r + m : r;
}

} // namespace

void DVector3::Wrap(float m) { Set(WrapOne(x, m), WrapOne(y, m), WrapOne(z, m)); }

void DVector3::DbgPrint(const char *label) const {
  qmsg("( %.3f, %.3f, %.3f ) [%s]\n", x, y, z, label ? label : "");
}
