/*
 * Works out how strongly a point lies in the wedges behind and ahead of a moving body. Load reads
 * the scales, Set turns position and velocity into heading, side and speed, and GetFactor and
 * Paint build the same wedges from these, so Set has to run before them. Both wedges grow in
 * proportion to speed.
 */
#include "vaska/toolkit/pdraftzone.h"

#include "vaska/toolkit/pdebugpainter.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

void PDraftZone::Load(QInfo *info, const char *prefix) {
  char key[256];
  auto get = [&](const char *name, float def) {
    snprintf(key, sizeof key, "%s.%s", prefix, name);
    return info->GetFloat(key, def);
  };
  lonRear = get("scale_lon_rear", 0.3f);
  latRear = get("scale_lat_rear", 0.1f);
  lonFront = get("scale_lon_front", 0.06f);
  latFront = get("scale_lat_front", 0.02f);
}

void PDraftZone::Set(const DVector3 &position_, const DVector3 &velocity) {
  position = position_;
  float lengthSquared = velocity.LengthSquared();
  speed = std::sqrt(lengthSquared);
  // Near standstill the division would blow up or give a meaningless direction, so a fixed heading
  // is used. The speed stays tiny, which shrinks the wedges to almost nothing.
  if (lengthSquared > 0.00001f)
    heading = -velocity / speed;
  else
    heading = DVector3(0, 0, 1);
  side.Cross(heading, up);
}

namespace {

// The factor inside one wedge: falls off linearly along it and across it.
float Wedge(float along, float lat, float speed, float lonScale, float latScale) {
  float length = speed * lonScale;
  if (along > length) return 0;
  // The wedge is a point at the body and widest at its far end. At speed 50 with scales 0.3 and
  // 0.1 the length is 15 and the end half-width 5; at along 7.5 the half-width is 2.5, so lat 1
  // gives (1 - 0.4) * (1 - 0.5) = 0.3.
  float width = along / length * speed * latScale;
  // A zero-width wedge (lateral scale 0) has no inside, not even its centre line.
  if (!(width > 0) || lat > width) return 0;
  return (1 - lat / width) * (1 - along / length);
}

} // namespace

float PDraftZone::GetFactor(const DVector3 &p) const {
  DVector3 r = p - position;
  float along = r.Dot(heading);
  float lat = std::fabs(r.Dot(side));
  if (std::fabs(along) < 0.01f) return 1;
  if (along > 0) return Wedge(along, lat, speed, lonRear, latRear);
  return Wedge(-along, lat, speed, lonFront, latFront);
}

namespace {

// Magenta, one RGBA colour per alpha.
void Magenta(float *colours, std::initializer_list<float> alphas) {
  for (float a : alphas) {
    *colours++ = 1;
    *colours++ = 0;
    *colours++ = 1;
    *colours++ = a;
  }
}

// The wedge's corners as points, its outline and centre line, and a fill
// fading out towards the far corners.
void PaintWedge(const DVector3 &apex, const DVector3 &end, const DVector3 &halfWidth) {
  DVector3 c1 = end - halfWidth, c2 = end + halfWidth, m = (c1 + c2) * 0.5f;
  const DVector3 points[] = {apex, c1, c2};
  float pointColours[3 * 4];
  Magenta(pointColours, {1, 1, 1});
  PDebugPaint(PDEBUG_POINTS, points, pointColours, 3, 5);
  const DVector3 lines[] = {apex, c1, apex, c2, c2, c1, apex, m};
  float lineColours[8 * 4];
  Magenta(lineColours, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
  PDebugPaint(PDEBUG_LINES, lines, lineColours, 8, 1);
  const DVector3 triangles[] = {apex, m, c1, apex, c2, m};
  float triangleColours[6 * 4];
  // The alphas follow the vertex order above: c1 and c2 get 0, the apex and m get 0.8. Reordering
  // one list means reordering the other.
  Magenta(triangleColours, {0.8f, 0.8f, 0, 0.8f, 0, 0.8f});
  PDebugPaint(PDEBUG_TRIANGLES, triangles, triangleColours, 6, 1);
}

} // namespace

void PDraftZone::Paint() const {
  PaintWedge(position, position + heading * (speed * lonRear), side * (speed * latRear));
  PaintWedge(position, position - heading * (speed * lonFront), side * (speed * latFront));
}
