/*
 * Both overloads share one template, so float and int ranges follow the same rules and differ only
 * in their warning's format.
 */
#include "kzm/math/numeric.h"

#include "vendax/core/log.h"

namespace {

template <class T, class Warn> bool ClampRange(T &x1, T &x2, T lo, T hi, Warn warn) {
  if (x2 < x1) {
    warn();
    return false;
  }
  // Strict tests let a range that merely touches a limit through: 5..9 against 0..5 becomes 5..5.
  if (x2 < lo || x1 > hi) return false;
  if (x1 < lo) x1 = lo;
  if (x2 > hi) x2 = hi;
  return true;
}

} // namespace

bool kzmClamp(float &x1, float &x2, float lo, float hi) {
  return ClampRange(x1, x2, lo, hi,
                    [&] { qwarn("kzmClamp(); x1 (%.3f) must be <= x2 (%.3f)", x1, x2); });
}

bool kzmClamp(int &x1, int &x2, int lo, int hi) {
  return ClampRange(x1, x2, lo, hi,
                    [&] { qwarn("kzmClamp(); x1 (%d) must be <= x2 (%d)", x1, x2); });
}
