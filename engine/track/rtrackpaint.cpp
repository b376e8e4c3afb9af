// The track's debug painting in the 3-D view: lines and places drawn as
// marked lines (a post 1 m high at each end, joined at the top), the spline
// surface, camera ranges and sound radii, the collision of the physics world.
#include "engine/core/rcontext.h"
#include "engine/track/rlidar.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrackcam.h"
#include "engine/track/rtrackgl.h"
#include "engine/track/rtriggerline.h"
#include "platform/newton/newton.h"
#include "vaska/rigid/pnewtonworld.h"

#include <cmath>
#include <initializer_list>

namespace {

// One byte for each channel, as glColor3ub takes them: 255 is full strength.
struct Rgb {
  GLubyte r, g, b;
};
// The pale shades stand for marked items: PINK replaces RED and LIGHT_GREEN replaces GREEN when a
// MARKED flag is set.
const Rgb WHITE{255, 255, 255}, YELLOW{255, 255, 0}, RED{255, 0, 0}, PINK{255, 180, 180};
const Rgb GREEN{0, 255, 0}, LIGHT_GREEN{180, 255, 180}, BLUE{0, 0, 255}, MAGENTA{255, 0, 255};

// Height is y, so lift raises a point straight up; MarkedLine uses 1 to get the top of a post from
// its foot.
void Vertex(const DVector3 &p, float lift = 0) { glVertex3f(p.x, p.y + lift, p.z); }

// Six vertices make three separate segments: the post at a, the post at b, then the bar between
// their tops. Only the post at a takes the first colour, so a caller that passes two colours shows
// which end of the line is a. The colour must change inside the glBegin block, before the vertices
// it applies to.
void MarkedLine(const DVector3 &a, const DVector3 &b, Rgb first, Rgb rest) {
  glBegin(GL_LINES);
  glColor3ub(first.r, first.g, first.b);
  Vertex(a);
  Vertex(a, 1);
  glColor3ub(rest.r, rest.g, rest.b);
  Vertex(b);
  Vertex(b, 1);
  Vertex(a, 1);
  Vertex(b, 1);
  glEnd();
}

// A flat circle at the height of its centre. The 31 points are 12 degrees apart, so the last one,
// i = 30, lies at 360 degrees, on top of the first, and closes the strip.
void Circle(const DVector3 &centre, float radius, Rgb c) {
  glColor3ub(c.r, c.g, c.b);
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i < 31; i++) {
    float a = float(i) * 12 * 3.14159265f / 180;
    glVertex3f(centre.x + radius * cosf(a), centre.y, centre.z + radius * sinf(a));
  }
  glEnd();
}

// The four side faces of a box of half-size h around p.
void BoxSides(const DVector3 &p, float h) {
  const float x[4] = {-h, h, h, -h}, z[4] = {-h, -h, h, h};
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; i++) {
    // The corners run around the square, and j wraps from 3 to 0 so that the fourth face closes
    // the ring. Top and bottom stay open.
    int j = (i + 1) % 4;
    glVertex3f(p.x + x[i], p.y - h, p.z + z[i]);
    glVertex3f(p.x + x[j], p.y - h, p.z + z[j]);
    glVertex3f(p.x + x[j], p.y + h, p.z + z[j]);
    glVertex3f(p.x + x[i], p.y + h, p.z + z[i]);
  }
  glEnd();
}

} // namespace

// Triangles come in pairs: 2s and 2s + 1 fill the strip between spline lines s and s + 1. Both the
// grip colours and the selected segments rest on that numbering. The result is 0 on each path.
// Without triangles it returns before it touches any GL state.
int32_t RTrack::PaintSplines(const int32_t *selected, int32_t selectedCount, bool colorByGrip) {
  int32_t triangles = splineRep_.GetTriangleCount(), lines = splineRep_.GetLineCount();
  if (triangles == 0) return 0;
  const DVector3 *t = splineRep_.GetTriangles();
  RTrackBeginDebugPaint();
  RTrackSetGLState(DPipe::BLEND, false);
  RTrackSetGLState(DPipe::FOG, false);
  // Without the depth test the splines show through the models in front of them, and what is drawn
  // later lies on top.
  RTrackSetGLState(DPipe::DEPTH_TEST, false);
  glEnable(GL_POLYGON_OFFSET_LINE);
  glPolygonOffset(10, 10);
  glLineWidth(2.5f);
  glBegin(GL_LINES);
  for (int32_t i = 0; i < triangles; i++) {
    for (int e = 0; e < 3; e++) {
      int a = e, b = (e + 1) % 3;
      if (colorByGrip) {
        // Each corner gets the colour of its own spline line, and GL blends between the two ends
        // of an edge.
        for (int v : {a, b}) {
          // The third point of an even triangle and the first two of an odd
          // one lie on the next line.
          bool next = (i % 2 == 0) ? v == 2 : v < 2;
          int32_t line = i / 2 + (next ? 1 : 0);
          // The strip can reach one line past the table; such a corner is painted white instead of
          // asking GetLine for an index out of range.
          if (line >= lines) {
            glColor4f(1, 1, 1, 1);
          } else {
            // The eighth power spreads out values close to 1: a grip of 1 gives pure green, 0.9
            // gives about 0.43 green and 0.57 red, and 0.5 is almost fully red.
            float g = powf(splineRep_.GetLine(line)->long_grip, 8);
            glColor4f(1 - g, g, 0, 1);
          }
          Vertex(t[i * 3 + v]);
        }
      } else {
        // The edge from corner 2 back to corner 0 of an even triangle joins two neighbouring
        // spline lines; it alone is blue.
        if (i % 2 == 0 && e == 2)
          glColor4f(0, 0, 0.99f, 0.99f);
        else
          glColor4f(1, 0, 0, 0.7f);
        Vertex(t[i * 3 + a]);
        Vertex(t[i * 3 + b]);
      }
    }
  }
  glEnd();

  // Draws the first edge of a triangle. For an even triangle 2s both ends lie on line s, so this
  // is the spline line itself, across the road. The width is set before glBegin because GL does
  // not accept a width change inside the block.
  auto segment = [&](int32_t triangle, float width, float r, float g, float b) {
    glLineWidth(width);
    glColor4f(r, g, b, 0.9f);
    glBegin(GL_LINE_LOOP);
    Vertex(t[triangle * 3]);
    Vertex(t[triangle * 3 + 1]);
    glEnd();
  };
  // The first spline line, wide and green, shows where the track's splines begin.
  segment(0, 10, 0, 1, 0);
  // Runs backwards so that the first entry of the selection is painted last, over the others. A
  // null selection paints none.
  for (int32_t k = selectedCount - 1; selected && k >= 0; k--) {
    // The last segment is the one before the last line.
    int32_t s = selected[k] < lines - 2 ? selected[k] : lines - 2;
    // Catches a negative index, whether it was passed in or came from lines - 2 with a single
    // line.
    if (s < 0) s = 0;
    segment(2 * s, 5, 0, 0, 1);
  }
  glLineWidth(1);
  glDisable(GL_POLYGON_OFFSET_LINE);
  return 0;
}

void RTrack::PaintTimeLines() {
  RTrackBeginDebugPaint();
  // The lines have to be seen through hills and buildings; the test goes back on after the loop
  // for whatever is drawn next.
  RTrackSetGLState(DPipe::DEPTH_TEST, false);
  for (int32_t i = 0; i < timeLineCount_; i++)
    MarkedLine(timeLines_[i]->a, timeLines_[i]->b, WHITE, YELLOW);
  RTrackSetGLState(DPipe::DEPTH_TEST, true);
}

void RTrack::PaintTriggerLines() {
  RTrackBeginDebugPaint();
  for (int32_t i = 0; i < triggerLineCount_; i++)
    MarkedLine(triggerLines_[i]->a, triggerLines_[i]->b, WHITE, RED);
  RTrackSetGLState(DPipe::DEPTH_TEST, true);
}

// A place as a line from where the car stands to the point it faces; the
// pit lines as lines across the lane.
void RTrack::PaintPositions() {
  RTrackBeginDebugPaint();
  RTrackSetGLState(DPipe::DEPTH_TEST, false);
  for (int32_t i = 0; i < gridCount_; i++)
    MarkedLine(gridPos_[i].from, gridPos_[i].to, GREEN, GREEN);
  for (int32_t i = 0; i < pitCount_; i++) MarkedLine(pitPos_[i].from, pitPos_[i].to, BLUE, BLUE);
  for (const PCrossingLine *line : pitLines_)
    if (line) MarkedLine(line->a, line->b, WHITE, MAGENTA);
  RTrackSetGLState(DPipe::DEPTH_TEST, true);
}

void RTrack::PaintTrackCams() {
  RTrackBeginDebugPaint();
  glLineWidth(1);
  for (int32_t i = 0; i < trackCamCount_; i++) {
    const RTrackCam *cam = trackCams_[i];
    bool marked = cam->flags & RTrackCam::MARKED;
    Rgb c = marked ? PINK : RED;
    MarkedLine(cam->pos, cam->pos2, c, c);
    Circle(cam->pos, cam->radius, c);
    // posdolly is drawn only for a camera with the DOLLY flag, as a second line from the same pos.
    if (cam->flags & RTrackCam::DOLLY) {
      Rgb d = marked ? LIGHT_GREEN : GREEN;
      MarkedLine(cam->pos, cam->posdolly, d, d);
    }
  }
}

// cam picks one camera by index; -1 paints the cubes of them all.
void RTrack::PaintCamCubes(int32_t cam) {
  RTrackBeginDebugPaint();
  for (int32_t i = 0; i < trackCamCount_; i++) {
    if (cam != -1 && cam != i) continue;
    for (int c = 0; c < RTrackCam::CUBES; c++) {
      // Green rises by 0.2 with each cube, from 0.1 for cube 0 to 0.3 for cube 1, so the cubes of
      // one camera can be told apart by shade.
      glColor3f(1, 0.1f + 0.2f * float(c), 1);
      BoxSides(trackCams_[i]->cube[c], 2);
    }
  }
}

void RTrack::PaintWayPoints() {
  RTrackBeginDebugPaint();
  for (int32_t i = 0; i < wayPointCount_; i++) {
    const RTrackWayPoint *wp = wayPoints_[i];
    bool marked = wp->flags & RTrackWayPoint::MARKED;
    Rgb along = marked ? PINK : RED, across = marked ? LIGHT_GREEN : GREEN;
    // One line runs from the point towards posdir, the other across from left to right, each pair
    // of colours paler when the point is marked.
    MarkedLine(wp->pos, wp->posdir, along, along);
    MarkedLine(wp->left, wp->right, across, across);
  }
}

void RTrack::PaintSplineCorners() {
  RTrackBeginDebugPaint();
  RTrackSetGLState(DPipe::DEPTH_TEST, true);
  const DVector3 *t = splineRep_.GetTriangles();
  glPointSize(3);
  glBegin(GL_POINTS);
  for (int32_t i = 0; i < splineRep_.GetTriangleCount(); i++) {
    // The first triangle is red, which shows where the strip starts.
    if (i == 0)
      glColor3f(1, 0, 0);
    else
      glColor3f(0.5f, 1, 0.5f);
    for (int v = 0; v < 3; v++) Vertex(t[i * 3 + v]);
  }
  glEnd();
  glPointSize(1);
}

void RTrack::PaintTrackAudio() {
  RTrackBeginDebugPaint();
  for (int32_t i = 0; i < trackAudioCount_; i++) {
    const RTrackAudio *a = trackAudio_[i];
    Circle(a->pos, a->radius, (a->flags & RTrackAudio::MARKED) ? PINK : RED);
  }
}

// Goes through every body of the Newton world, not only the track's own, so cars and movable
// objects with bodies there are outlined too. Without a physics world it paints nothing.
void RTrack::PaintCollision() {
  if (!RCTX->newtonWorld) return;
  NewtonWorld *world = RCTX->newtonWorld->GetNewtonWorld();
  RTrackBeginDebugPaint();
  glColor3ub(WHITE.r, WHITE.g, WHITE.b);
  for (NewtonBody *body = NewtonWorldGetFirstBody(world); body;
       body = NewtonWorldGetNextBody(world, body))
    RTrackPaintBodyOutline(body);
}

void RTrack::PaintLidar() { lidar_->Paint(); }
