// The mini-map's drawing (once, from the spline lines) and its paint (each
// frame: the map quad and the car marks).
#include "engine/track/rminimap.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/vkreport.h"
#include "engine/core/vkscreen.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrack.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexture.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/image/qbitmap.h"
#include "world/scene/worldscene.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float BAND = 10.24f; // map pixels: the band's width, its outline and joints
constexpr float DEGREES = 57.29578f;

QCanvas *MapCanvas() { return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr; }

// 0 without an app, which sends Render to its offscreen target.
int MapWindowHeight() { return app ? app->GetWindowRect().height : 0; }

// The 3D library's shared state cache, else the world scene's.
DPipe *MapPipe() {
  DGlobal *global = kzmGetDGlobal();
  if (global && global->sharedPipe) return global->sharedPipe;
  return RCTX->scene ? RCTX->scene->GetPipe() : nullptr;
}

// The texture is deleted only when Detach returns true; null is passed over.
void ReleaseMapTexture(DTexture *texture) {
  if (texture && texture->Detach()) delete texture;
}

// The two edge points of a section, moved symmetrically about their middle
// to lie width metres apart. Coinciding points have no direction to widen
// along: they stay where they are (the band pinches there).
void NarrowSection(const DVector3 &a, const DVector3 &b, float width, DVector3 &left,
                   DVector3 &right) {
  // Widens as well as narrows: points at x = 0 and 10 with width 20 give len 10, s = 1 and edges
  // at -5 and 15. The length includes the height difference, so a banked section looks narrower on
  // the flat map.
  DVector3 mid((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
  DVector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
  const float len = d.Length();
  if (len < 1e-6f) {
    left = a, right = b;
    return;
  }
  const float s = width * 0.5f / len;
  left = DVector3(mid.x - d.x * s, mid.y - d.y * s, mid.z - d.z * s);
  right = DVector3(mid.x + d.x * s, mid.y + d.y * s, mid.z + d.z * s);
}

} // namespace

RMiniMap::RMiniMap() {
  // Each texture's creation holds its one reference.
  mapTexture = new DTexture();
  mapTexture->SetName("minimap");
  mapTexture->SetSize(SIZE, SIZE);
  mapTexture->SetInternalFormat(GL_RGBA);
  mapTexture->DisableCompression();
  mapTexture->EnableMipmap(false);
  mapTexture->CreateTexture();
  // Only level 0 gets an image; with a mipmap filter GL would treat the texture as incomplete and
  // not sample it.
  mapTexture->SetMinFilter(GL_LINEAR);
  indicatorTexture = new DBitMapTexture();
  indicatorTexture->LoadFromFile("data/images/car_indicator.tga");
  indicatorTexture->SetWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_REPEAT);
}

RMiniMap::~RMiniMap() {
  ReleaseMapTexture(mapTexture);
  ReleaseMapTexture(indicatorTexture);
}

// The track that owns the scene's map hands it its own lines when it makes
// it; the other displays set theirs.
RSplineRep *RMiniMap::GetSplines() { return splines; }

// Draws the band, reads it back, clears out the background and uploads the rest to mapTexture.
// RENDERED is set only after the upload, so PaintAll shows nothing when the first offscreen target
// can't be made. The back buffer is cleared at the end, so a call in the middle of a frame would
// wipe what was already drawn there.
void RMiniMap::Render() {
  GetSplines();
  const int w = mapTexture->GetWidth(), h = mapTexture->GetHeight();
  // The drawing goes to the window's lower-left corner and is read back from
  // there; a window too small for it gets an offscreen target of the map's
  // size instead, so the map is the same on any window.
  const int windowWidth = app ? app->GetWindowRect().width : 0;
  DFBOTexture *target = nullptr;
  if (windowWidth < w || MapWindowHeight() < h) {
    target = new DFBOTexture(w, h);
    target->SetInternalFormat(GL_RGBA8);
    if (!target->Create()) {
      delete target;
      vkWarning("RMiniMap: the window (%dx%d) is smaller than the map (%dx%d); no mini-map",
                windowWidth, MapWindowHeight(), w, h);
      return;
    }
    if (QGLContext *c = QGLContext::GetCurrent()) c->BindFBO(target, 0);
  } else {
    glDrawBuffer(GL_BACK);
  }
  // This grey marks the background for the read-back: 0.5 * 255 = 127.5, which may round to 0x7F
  // or 0x80. The band's fill, 0 or 0.9, is far from both.
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Height comes before width here.
  DrawTrack(target ? h : MapWindowHeight(), target ? w : windowWidth);

  QBitMap bitmap(32, w, h);
  if (target) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int row = 0; row < h; row++)
      glReadPixels(0, row, w, 1, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.GetPixelPointer(0, row));
    // Unbound before the delete, so later drawing goes to the window again.
    if (QGLContext *c = QGLContext::GetCurrent()) c->BindFBO(nullptr, 0);
    delete target;
  } else if (QCanvas *canvas = MapCanvas()) {
    // The canvas counts rows from the top: in a window 600 high, a map 512 high in the lower
    // corner starts at row 88.
    canvas->ReadPixels(&bitmap, 0, MapWindowHeight() - h, w, h);
  }
  // The grey clear colour reads back as one of the two.
  bitmap.ClearColorPixels(0x808080);
  bitmap.ClearColorPixels(0x7F7F7F);
  mapTexture->Select();
  // Packed tightly for the upload, one row at a time; a row without a pointer stays zero, that is
  // transparent black.
  std::vector<uint8_t> rows(size_t(w) * size_t(h) * 4);
  for (int row = 0; row < h; row++)
    if (const uint8_t *p = bitmap.GetPixelPointer(0, row))
      memcpy(&rows[size_t(row) * size_t(w) * 4], p, size_t(w) * 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  flags |= RENDERED;

  glDrawBuffer(GL_BACK);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Fits the painted lines into the map and draws them as a band seen from above, x to the right and
// z up. The bounds, scale and mapRect set here are used again by WorldToMap for the cars, so a
// change to the fit has to suit both.
void RMiniMap::DrawTrack(int height, int width) {
  RSplineRep *rep = splines;
  const int n = rep ? rep->GetLineCount() : 0;
  if (n == 0) {
    vkWarning("No splines found; minimap is disabled.");
    // PaintAll tests this flag, so the empty map isn't shown.
    RCTX->flags &= ~uint32_t(RMF_MINIMAP);
    return;
  }
  const int start = rep->GetPaintStart(), end = rep->GetPaintEnd();
  if (end > n) return;

  minX = minZ = minY = 99999;
  maxX = maxZ = maxY = -99999;
  for (int i = start; i < end; i++) {
    const RSplineLine *line = rep->GetLine(i % n);
    for (const DVector3 *p : {&line->cp0, &line->cp1}) {
      minX = std::fmin(minX, p->x), maxX = std::fmax(maxX, p->x);
      minY = std::fmin(minY, p->y), maxY = std::fmax(maxY, p->y);
      minZ = std::fmin(minZ, p->z), maxZ = std::fmax(maxZ, p->z);
    }
  }
  extentX = maxX - minX, extentY = maxY - minY, extentZ = maxZ - minZ;
  scaleX = float(FILL) / extentX;
  scaleZ = float(FILL) / extentZ;
  // The smaller scale serves both axes, so the track isn't stretched. For 100 m in x and 200 m in
  // z, scaleZ / scaleX is 0.5: x0 becomes BORDER + FILL / 2, and the drawing, FILL / 2 wide, ends
  // at the right edge of the fill area.
  int x0 = BORDER;
  if (scaleZ < scaleX) {
    x0 = int((1 - scaleZ / scaleX) * float(FILL) + float(BORDER));
    scaleX = scaleZ;
  } else {
    scaleZ = scaleX;
  }
  mapRect = QRect(x0, BORDER, FILL, FILL);

  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel from the lower left, so vertices are given directly in map pixels.
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_FOG);
  glEnable(GL_DITHER);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // The band has a fixed width on the map, not the track's own: at 0.5 pixels a metre it spans
  // 20.48 m.
  const float bandMetres = BAND / scaleX;
  auto section = [&](int i, DVector3 &l, DVector3 &r) {
    const RSplineLine *line = rep->GetLine(i % n);
    NarrowSection(line->cp0, line->cp1, bandMetres, l, r);
  };
  auto vertex = [&](const DVector3 &p) {
    glVertex2f((p.x - minX) * scaleX + float(mapRect.x), (p.z - minZ) * scaleZ + float(mapRect.y));
  };
  DVector3 l0, r0, l1, r1;
  // Lines centred on both edges, with round points at their joints, go down first. The quads then
  // cover the inner half and leave a black rim about 5 pixels wide on each side.
  if (flags & OUTLINE) {
    glLineWidth(BAND);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glColor3f(0, 0, 0);
    glBegin(GL_LINES);
    // Each piece joins section i to i + 1, so i stops one short of the last.
    for (int i = start; i < end - 1; i++) {
      section(i, l0, r0);
      section(i + 1, l1, r1);
      vertex(l0), vertex(l1), vertex(r0), vertex(r1);
    }
    glEnd();
    glPointSize(BAND);
    glEnable(GL_POINT_SMOOTH);
    glBegin(GL_POINTS);
    for (int i = start; i < end - 1; i++) {
      section(i, l0, r0);
      section(i + 1, l1, r1);
      vertex(l0), vertex(l1), vertex(r0), vertex(r1);
    }
    glEnd();
    glDisable(GL_POINT_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
  }
  // Near white inside the outline, plain black without one.
  const float fill = (flags & OUTLINE) ? 0.9f : 0.0f;
  glColor3f(fill, fill, fill);
  glBegin(GL_QUADS);
  for (int i = start; i < end - 1; i++) {
    section(i, l0, r0);
    section(i + 1, l1, r1);
    vertex(l0), vertex(r0), vertex(r1), vertex(l1);
  }
  glEnd();
  glDisable(GL_BLEND);
  glPointSize(1);
  glEnable(GL_DEPTH_TEST);
  glLineWidth(1);
}

// The quad runs from y to y - h, with texture row 0 on y. alpha acts through the vertex colour,
// which needs GL_MODULATE.
void RMiniMap::Paint(float x, float y, float w, float h) {
  mapTexture->Select();
  if (DPipe *pipe = MapPipe()) {
    pipe->Enable(DPipe::TEXTURE_2D);
    pipe->Enable(DPipe::BLEND);
    pipe->Disable(DPipe::LIGHTING);
    pipe->SetTexEnvMode(GL_MODULATE);
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, alpha);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x, y);
  glTexCoord2f(1, 0);
  glVertex2f(x + w, y);
  glTexCoord2f(1, 1);
  glVertex2f(x + w, y - h);
  glTexCoord2f(0, 1);
  glVertex2f(x, y - h);
  glEnd();
}

void RMiniMap::PaintAll() {
  if (!(RCTX->flags & RMF_MINIMAP) || !(flags & RENDERED)) return;
  const int32_t *place = RCTX->rules.minimap;
  const float x = vkScaleScreenX(float(place[0]));
  // The distance is taken off the window's height: a scaled 10 in a window 1080 high gives 1070.
  const float y = float(MapWindowHeight()) - vkScaleY(float(place[1]));
  const float w = vkScaleWidth(float(place[2]));
  const float h = vkScaleY(float(place[3]));
  Paint(x, y, w, h);
  PaintCars(x, y, w, h);
}

void RMiniMap::WorldToMap(const DVector3 &p, const QRect &r, float *outX, float *outY) const {
  // First the same mapping as the band's vertices, or the marks would leave the track; then from
  // map pixels into r. 0.001953125 is 1 / 512, so map pixel 256 lands in the middle of r.
  const float mx = (p.x - minX) * scaleX + float(mapRect.x);
  const float my = (p.z - minZ) * scaleZ + float(mapRect.y);
  *outX = mx * float(r.width) * 0.001953125f + float(r.x);
  *outY = my * float(r.height) * 0.001953125f + float(r.y);
}

void RMiniMap::PaintCars(float x, float y, float w, float h) {
  const float e = vkScaleWidth(22), f = vkScaleY(22);
  const QRect r{int(x), int(y), int(w), int(h)};
  RCar *focus = RCTX->GetFocusCar();
  DPipe *pipe = RCTX->scene ? RCTX->scene->GetPipe() : MapPipe();
  // The ghost first, car 0 last, on top of the others.
  RCar *ghost = RCTX->GetGhostCar();
  const int count = RCTX->GetCarCount();
  // The turn i == count stands for the ghost and is skipped when there is none.
  for (int i = count; i >= 0; i--) {
    RCar *car = i == count ? ghost : RCTX->GetCar(i);
    if (!car || car->IsHidden() || !car->body) continue;
    float mx, my;
    WorldToMap(car->body->position, r, &mx, &my);
    my = float(2 * RCTX->rules.resolutionHeight) - my;
    const float *m = car->body->rotation.m;
    // atan2 takes both signs into account and so covers the full circle. m[6] = 0, m[8] = 1 gives
    // heading 0 and a turn of 180; m[6] = 1, m[8] = 0 gives 90 and a turn of 90.
    const float heading = std::atan2(m[6], m[8]) * DEGREES;
    // Pushed for each car, so that one mark's place and turn don't add to the next one's.
    glPushMatrix();
    glTranslatef(mx, my, 0);
    glRotatef(180 - heading, 0, 0, 1);
    indicatorTexture->Select();
    if (pipe) {
      pipe->Enable(DPipe::TEXTURE_2D);
      pipe->Disable(DPipe::CULL_FACE);
      pipe->Enable(DPipe::BLEND);
      pipe->SetTexEnvMode(GL_MODULATE);
      pipe->Disable(DPipe::LIGHTING);
    }
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The indicator image holds two marks side by side: the right half is for the ghost and the
    // focus car, the left for the others. The ghost is tested first for the alpha, so a ghost in
    // focus is still drawn at 0.6.
    const bool marked = car == ghost || car == focus;
    const float s0 = marked ? 0.5f : 0.0f;
    glColor4f(1, 1, 1, car == ghost ? 0.6f : car == focus ? 1.0f : 0.7f);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, 1);
    glVertex2f(-0.3f * e, 0.5f * f);
    glTexCoord2f(s0 + 0.5f, 1);
    glVertex2f(0.3f * e, 0.5f * f);
    glTexCoord2f(s0 + 0.5f, 0);
    glVertex2f(0.3f * e, -0.5f * f);
    glTexCoord2f(s0, 0);
    glVertex2f(-0.3f * e, -0.5f * f);
    glEnd();
    glPopMatrix();
  }
}
