// A free spline: cross-sections that continue the track's last one straight
// ahead or around a circle, for roads the mesh has no edge vertices for.
#include "splinemode.h"

#include "engine/track/rsplinerep.h"
#include "kzm/math/dmatrix4.h"

#include <cmath>

namespace {

DVector3 Rotated(const DMatrix4 &m, const DVector3 &v) {
  DVector3 out;
  m.TransformVector(v, out);
  return out;
}

DVector3 Scaled(DVector3 v, float length) {
  v.SetLength(length);
  return v;
}

} // namespace

void BuildFreeSpline(const RSplineLine &last, float length, int count, float width, float radius,
                     RSplineRep *out) {
  out->Free();
  out->AddLine(last);
  const DVector3 mid = (last.cp0 + last.cp1) * 0.5f;
  // A negative radius puts the centre on the other side.
  const DVector3 centre = mid - Scaled(last.cp1 - last.cp0, radius);
  DMatrix4 quarter;
  quarter.FromEuler(float(M_PI) / 2, 0, 0);
  DMatrix4 step;
  if (radius != 0) step.FromEuler(length / radius / float(count), 0, 0);
  RSplineLine r = last;
  for (int i = 1; i <= count; i++) {
    RSplineLine line;
    if (radius != 0) {
      // The first step brings the width to `width`; the others keep it.
      DVector3 p = r.cp1 - r.cp0;
      p.SetLength((width - p.Length()) / 2);
      line.cp0 = Rotated(step, r.cp0 - p - centre) + centre;
      line.cp1 = Rotated(step, r.cp1 + p - centre) + centre;
    } else {
      const DVector3 ahead =
          Rotated(quarter, Scaled(r.cp1 - r.cp0, length / float(count) * float(i)));
      const DVector3 half = Scaled(r.cp1 - r.cp0, width / 2);
      line.cp0 = mid + ahead - half;
      line.cp1 = mid + ahead + half;
    }
    out->AddLine(line);
    r = line;
  }
  out->BuildTriangles();
}
