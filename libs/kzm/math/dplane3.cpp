/*
 * Builds a plane from three points, taking d from p0 only once the normal is unit length, and
 * prints planes.
 */
#include "kzm/math/dplane3.h"

#include "vendax/core/log.h"

void DPlane3::MakeFromPoints(const DVector3 &p0, const DVector3 &p1, const DVector3 &p2) {
  n.Cross(p0 - p2, p1 - p2);
  n.Normalize();
  d = -n.Dot(p0);
}

void DPlane3::DbgPrint(const char *label) const {
  qmsg("DPlane3: normal(%8.2f,%8.2f,%8.2f), distance %8.2f [%s]\n", n.x, n.y, n.z, d,
       label ? label : "");
}
