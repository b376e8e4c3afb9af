// The traffic grid: traffic.ini, waypoint editing and placing cars on the
// waypoints.
#include "engine/track/rtrafficgrid.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/track/rtrackgl.h"
#include "kzm/gl/dpipe.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/log.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// A speed as the file keeps it, whole m/s: one past the int range (a file's
// own largest number, read as a float) stays at the range's end, and one
// that is no number is 0.
int32_t VelocityInFile(float v) {
  // NaN is the one value that differs from itself. It has to be caught first, since it would pass
  // both range tests below and reach the cast.
  if (!(v == v)) return 0;
  // As a float this constant rounds up to 2147483648, one past the int range, so >= is needed to
  // catch it. Converting a float outside the range to int is undefined behaviour.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  // The cast drops the fraction: 12.9 is saved as 12.
  return int32_t(v);
}

// The format must hold exactly one %d. A result over 79 characters would be cut;
// "waypoints.waypoint4999" is far below that.
std::string TrafficKey(const char *fmt, int i) {
  char buf[80];
  snprintf(buf, sizeof buf, fmt, i);
  return buf;
}

DVector3 WayPointPosition(const RTrafficWayPoint &wp) {
  return DVector3(wp.pos[0], wp.pos[1], wp.pos[2]);
}

} // namespace

// The slot is reset to defaults, so a new waypoint starts with its three links at -1. The pointer
// is into the table itself: after a RemoveWayPoint of this or an earlier index it shows a
// different waypoint.
RTrafficWayPoint *RTrafficGrid::AddWayPoint() {
  if (waypointCount_ >= MAX_WAYPOINT - 1) return nullptr;
  RTrafficWayPoint *wp = &waypoints_[waypointCount_++];
  *wp = RTrafficWayPoint();
  return wp;
}

bool RTrafficGrid::RemoveWayPoint(int32_t i) {
  if (i < 0 || i >= waypointCount_) return false;
  // Links are corrected while the table still has its old numbering. Removing waypoint 3 turns a
  // link to 3 into -1 and a link to 5 into 4, and leaves a link to 2 alone.
  for (int32_t k = 0; k < waypointCount_; k++) {
    for (int32_t *link : {&waypoints_[k].forward, &waypoints_[k].left, &waypoints_[k].right}) {
      if (*link == i)
        *link = -1;
      else if (*link > i)
        (*link)--;
    }
  }
  // Closes the gap by moving each later waypoint down one place; the freed last slot goes back to
  // defaults. The selection then follows the same rule as the links.
  for (int32_t k = i; k + 1 < waypointCount_; k++) waypoints_[k] = waypoints_[k + 1];
  waypoints_[--waypointCount_] = RTrafficWayPoint();
  if (selected_ == i)
    selected_ = -1;
  else if (selected_ > i)
    selected_--;
  return true;
}

bool RTrafficGrid::Load(const char *fileName) {
  QInfo info(fileName, QInfo::NO_WARN_MISSING);
  problemLine_ = info.GetProblemLine();
  if (!info.FileExists()) return false;

  // The count is only an upper limit: reading also stops at the first waypoint without a position.
  // A count of 10 with no pos for waypoint4 loads waypoints 0 to 3.
  const int32_t n = info.GetInt("waypoints.count", 0);
  int32_t count = 0;
  while (count < n && count < MAX_WAYPOINT) {
    const std::string base = TrafficKey("waypoints.waypoint%d", count);
    if (!info.PathExists((base + ".pos").c_str())) break;
    RTrafficWayPoint &wp = waypoints_[count];
    // The defaults need a copy of their own because wp.pos is also the destination of the read.
    const float old[3] = {wp.pos[0], wp.pos[1], wp.pos[2]};
    info.GetFloats((base + ".pos").c_str(), 3, wp.pos, old);
    // A link key absent from the file reads as 0, which is a link to waypoint 0. Having no link
    // takes an explicit -1, which is what Save writes.
    wp.forward = info.GetInt((base + ".forward").c_str(), 0);
    wp.left = info.GetInt((base + ".left").c_str(), 0);
    wp.right = info.GetInt((base + ".right").c_str(), 0);
    wp.flags = info.GetInt((base + ".flags").c_str(), 0);
    wp.velocity = float(info.GetInt((base + ".velocity").c_str(), 0));
    if (wp.velocity == 0) wp.velocity = DEFAULT_VELOCITY;
    count++;
  }
  // Set before the links are checked, since a link may point to a waypoint further on in the file
  // and the limit is the final count.
  waypointCount_ = count;
  // Links into the void would send a route off the table.
  for (int32_t k = 0; k < waypointCount_; k++) {
    for (int32_t *link : {&waypoints_[k].forward, &waypoints_[k].left, &waypoints_[k].right}) {
      // -1 means no link and passes. With three waypoints, -1 to 2 are kept and 3 becomes -1.
      if (*link < -1 || *link >= waypointCount_) {
        qwarn("%s: waypoint %d links to %d, outside 0..%d; link dropped", fileName, k, *link,
              waypointCount_ - 1);
        *link = -1;
      }
    }
  }

  // Cars have no count in the file: they are numbered from 0 without gaps, and the first missing
  // one ends the list. Their waypoint is not checked here; PlaceCarAtWayPoint refuses a bad one
  // when the car is placed.
  int32_t cars = 0;
  while (cars < MAX_CAR) {
    const std::string base = TrafficKey("cars.car%d", cars);
    if (!info.PathExists((base + ".car").c_str())) break;
    info.GetString((base + ".car").c_str(), cars_[cars].car, "");
    cars_[cars].waypoint = info.GetInt((base + ".waypoint").c_str(), 0);
    cars++;
  }
  carCount_ = cars;
  return true;
}

bool RTrafficGrid::Save(const char *fileName) {
  // Opened on the existing file, so keys that the saving below doesn't set, such as the cars, stay
  // in the tree.
  QInfo *info = new QInfo(fileName, QInfo::NO_WARN_MISSING);
  Save(info);
  if (!info->Write()) qwarn("Can't write %s", fileName);
  delete info;
  return true;
}

void RTrafficGrid::Save(QInfo *info) const {
  // No waypoints where the file has none is no file at all.
  info->SetIntUnlessDefault("waypoints.count", waypointCount_, 0);
  // Entries numbered from waypointCount_ up are not touched; Load stops at the saved count and
  // doesn't read them.
  for (int32_t i = 0; i < waypointCount_; i++) {
    const RTrafficWayPoint &wp = waypoints_[i];
    const std::string base = TrafficKey("waypoints.waypoint%d", i);
    info->SetFloats((base + ".pos").c_str(), 3, wp.pos);
    info->SetInt((base + ".forward").c_str(), wp.forward);
    info->SetInt((base + ".left").c_str(), wp.left);
    info->SetInt((base + ".right").c_str(), wp.right);
    info->SetInt((base + ".flags").c_str(), wp.flags);
    info->SetInt((base + ".velocity").c_str(), VelocityInFile(wp.velocity));
  }
}

// -1 fails as well, so a caller passing on a missing link gets the alert and false.
bool RTrafficGrid::CheckWayPoint(int32_t w) const {
  if (w >= 0 && w < waypointCount_) return true;
  RCTX->ConsoleAlert("Waypoint %d out of range 0..%d", w, waypointCount_ - 1);
  return false;
}

bool RTrafficGrid::PlaceCarAtWayPoint(int32_t carIndex, int32_t w, const float *offset,
                                      int32_t towards) {
  RCar *car = carIndex >= 0 && carIndex < RCTX->GetCarCount() ? RCTX->GetCar(carIndex) : nullptr;
  if (!car) {
    RCTX->ConsoleAlert("Car #%d not found", carIndex);
    return false;
  }
  if (!CheckWayPoint(w)) return false;
  const RTrafficWayPoint &from = waypoints_[w];
  // The first link present wins, in the order forward, left, right. With none of them set, towards
  // stays -1 and the check below refuses it.
  if (towards == -1) {
    towards = from.forward;
    if (towards == -1) towards = from.left != -1 ? from.left : from.right;
  }
  if (!CheckWayPoint(towards)) return false;

  const DVector3 origin = WayPointPosition(from);
  DVector3 dir = WayPointPosition(waypoints_[towards]) - origin;
  const float length = dir.Length();
  // Two waypoints at the same spot give length 0; dir then stays zero instead of being divided by
  // it.
  if (length > 0) dir = dir * (1.0f / length);
  RCarPlace place;
  // From a waypoint at x = 0 towards one at x = 10, dir is (1, 0, 0), so place.from lies at x = 1
  // and place.to at x = 0. The offset is added to place.to alone.
  place.from = origin + dir;
  place.to = origin;
  if (offset) place.to = place.to + DVector3(offset[0], offset[1], offset[2]);
  car->Warp(place, true);
  return true;
}

bool RTrafficGrid::WarpCarToWayPoint(int32_t car, int32_t w) {
  // Needed before the table is indexed on the next line; the check inside PlaceCarAtWayPoint would
  // come too late for that.
  if (!CheckWayPoint(w)) return false;
  const RTrafficWayPoint &wp = waypoints_[w];
  const int32_t to = wp.forward != -1 ? wp.forward : wp.left != -1 ? wp.left : wp.right;
  if (to == -1) {
    RCTX->ConsoleAlert("RTrafficGrid::WarpCarToWayPoint() Need waypoint to warp to");
    return false;
  }
  return PlaceCarAtWayPoint(car, w, to);
}

// Entries are matched to traffic cars by order, not by car name. If scene car 0 is no traffic car
// but 1 and 2 are, they get entries 0 and 1. A failed placement still uses up its entry, and
// traffic cars beyond the last entry stay where they are.
void RTrafficGrid::ResetCars() {
  int32_t j = 0;
  for (int i = 0; i < RCTX->GetCarCount() && j < carCount_; i++) {
    RCar *car = RCTX->GetCar(i);
    if (!car || !(car->flags & RCAR_TRAFFIC)) continue;
    PlaceCarAtWayPoint(i, cars_[j].waypoint, -1);
    j++;
  }
}

// Null for a null waypoint, for no link and for a link outside the table. The range is tested here
// because GetWayPoint hands out waypoints that can be changed after Load checked them.
const RTrafficWayPoint *RTrafficGrid::GetForwardWayPoint(const RTrafficWayPoint *wp) const {
  if (!wp || wp->forward < 0 || wp->forward >= waypointCount_) return nullptr;
  return &waypoints_[wp->forward];
}

void RTrafficGrid::PaintLabels() const {
  QCanvas *canvas = app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
  QFont *font = app ? app->GetSystemFont() : nullptr;
  if (!canvas || !font) return;
  // The canvas is shared with the 2-D painters: what it had, it gets back.
  QFont *oldFont = canvas->GetFont();
  // Copied by value, so the SetColor calls below can't alter what is restored at the end.
  const QColor oldColor(canvas->GetColor()->GetRGBA());
  const int oldBlending = canvas->GetBlending();
  canvas->SetFont(font);
  canvas->Blend(false);
  char text[64];
  for (int32_t i = 0; i < waypointCount_; i++) {
    const RTrafficWayPoint &wp = waypoints_[i];
    if (i == selected_)
      canvas->SetColor(255, 100, 100);
    else
      canvas->SetColor(255, 255, 255);
    // Even the largest float, 39 digits before the point, leaves the text within the 64 bytes.
    snprintf(text, sizeof text, "WP %d, %.1f m/s", int(i), double(wp.velocity));
    canvas->Text3D(text, wp.pos[0], wp.pos[1], wp.pos[2]);
  }
  // SetSelected stores its argument unchecked, so the index is tested before use.
  if (selected_ >= 0 && selected_ < waypointCount_) {
    const RTrafficWayPoint &wp = waypoints_[selected_];
    canvas->SetColor(255, 100, 100);
    const struct {
      int32_t to;
      const char *letter;
    } links[] = {{wp.forward, "F"}, {wp.left, "L"}, {wp.right, "R"}};
    for (const auto &link : links) {
      if (link.to < 0 || link.to >= waypointCount_) continue;
      const float *a = wp.pos, *b = waypoints_[link.to].pos;
      // The letter stands halfway along the link: between x = 0 and x = 10 it is drawn at x = 5.
      canvas->Text3D(link.letter, (a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f);
    }
  }
  canvas->SetFont(oldFont);
  canvas->SetColor(&oldColor);
  canvas->SetBlending(oldBlending);
}

void RTrafficGrid::Paint() {
  RTrackBeginDebugPaint();
  RTrackSetGLState(DPipe::BLEND, false);
  // The point size has to be set outside glBegin and glEnd, and it is put back to 1 after the
  // points.
  glPointSize(10);
  glBegin(GL_POINTS);
  for (int32_t i = 0; i < waypointCount_; i++) {
    if (i == selected_)
      glColor3f(1, 0.8f, 0.8f);
    else
      glColor3f(1, 0, 0);
    glVertex3fv(waypoints_[i].pos);
  }
  glEnd();
  glPointSize(1);
  // Called between the two glBegin blocks, since text can't be drawn inside one. The line colour
  // is set after it, so the labels' colours don't carry over to the links.
  PaintLabels();
  glColor3ub(0, 255, 0);
  glBegin(GL_LINES);
  for (int32_t i = 0; i < waypointCount_; i++) {
    for (int32_t link : {waypoints_[i].forward, waypoints_[i].left, waypoints_[i].right}) {
      // Skips absent links, and keeps an edited link outside the table from reading past the
      // waypoints in use.
      if (link < 0 || link >= waypointCount_) continue;
      glVertex3fv(waypoints_[i].pos);
      glVertex3fv(waypoints_[link].pos);
    }
  }
  glEnd();
}
