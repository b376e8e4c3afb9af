#include "vaska/toolkit/pdraftzone.h"

#include "platform/gl/pgl.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstdio>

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

void Vertex(const DVector3 &v) { glVertex3f(v.x, v.y, v.z); }

void PaintWedge(const DVector3 &apex, const DVector3 &end, const DVector3 &halfWidth) {
  DVector3 c1 = end - halfWidth, c2 = end + halfWidth, m = (c1 + c2) * 0.5f;
  glPointSize(5);
  glColor3f(1, 0, 1);
  glBegin(GL_POINTS);
  Vertex(apex);
  Vertex(c1);
  Vertex(c2);
  glEnd();
  glPointSize(1);
  glColor4f(1, 0, 1, 0.5f);
  glBegin(GL_LINES);
  Vertex(apex), Vertex(c1);
  Vertex(apex), Vertex(c2);
  Vertex(c2), Vertex(c1);
  Vertex(apex), Vertex(m);
  glEnd();
  auto corner = [](const DVector3 &v, float alpha) {
    glColor4f(1, 0, 1, alpha);
    Vertex(v);
  };
  glBegin(GL_TRIANGLES);
  corner(apex, 0.8f), corner(m, 0.8f), corner(c1, 0);
  corner(apex, 0.8f), corner(c2, 0), corner(m, 0.8f);
  glEnd();
}

} // namespace

void PDraftZone::Paint() const {
  PaintWedge(position, position + heading * (speed * lonRear), side * (speed * latRear));
  PaintWedge(position, position - heading * (speed * lonFront), side * (speed * latFront));
}
