// The GPS display's picture: the background over the whole window, the
// minimap with a dot a car, the timing table, the slide show in the
// advertising area and the best laps. Window pixels, y up; the settings'
// rectangles count y from the top.
#include "engine/network/rtrackpos.h"

#include "engine/core/vkdrivernames.h"
#include "engine/core/vkformat.h"
#include "engine/track/rminimap.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dtexfont.h"
#include "kzm/math/dvector3.h"
#include "platform/gl/pgl.h"
#include "vendax/app/uslideshowview.h"
#include "vendax/core/qtimer.h"
#include "vendax/image/qrect.h"

#include <cstdio>

namespace {

struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb HEADER = {85, 194, 192};
constexpr Rgb WHITE = {255, 255, 255};
constexpr Rgb GREY = {160, 160, 160};
constexpr Rgb LABEL = {227, 93, 70};
constexpr int COLUMN_SHARE[6] = {40, 285, 210, 210, 210, 110};
// The sum of COLUMN_SHARE, to be changed along with it. Widths round down: in a table 533 pixels
// wide, the name column gets 533 * 285 / 1065 = 142.
constexpr int COLUMN_TOTAL = 1065;

// Sends texture coordinates in any case; whether they matter, and the colour, depends on the state
// the caller has set.
void Quad(float x, float y, float w, float h) {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x, y);
  glTexCoord2f(1, 0);
  glVertex2f(x + w, y);
  glTexCoord2f(1, 1);
  glVertex2f(x + w, y + h);
  glTexCoord2f(0, 1);
  glVertex2f(x, y + h);
  glEnd();
}

// A missing picture is skipped with the GL state untouched. Otherwise texturing ends up off and
// blending stays on.
void Picture(DBitMapTexture *t, float x, float y, float w, float h) {
  if (!t) return;
  t->Select();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
  Quad(x, y, w, h);
  glDisable(GL_TEXTURE_2D);
}

// Goes back to opaque white at the end so that the fill's colour does not tint what is drawn next.
void Fill(float x, float y, float w, float h, Rgb c, float alpha = 1) {
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(float(c.r) / 255, float(c.g) / 255, float(c.b) / 255, alpha);
  Quad(x, y, w, h);
  glColor4f(1, 1, 1, 1);
}

// The colour is kept in the font object, which several callers share, so it is set before each
// text.
void Text(DTexFont *font, float x, float y, const char *text, Rgb c) {
  if (!font || !font->IsLoaded() || !text[0]) return;
  font->GetColor().SetRGBA(c.r, c.g, c.b, 255);
  font->Paint(text, x, y, -1);
  glDisable(GL_TEXTURE_2D);
}

// The fallback of 20 keeps rows and labels at a usable height when the font is missing or not
// loaded.
float FontHeight(DTexFont *font) { return font && font->IsLoaded() ? font->GetHeight("X") : 20; }

} // namespace

// Draws back to front with the depth test off, so the order of the calls decides what covers what.
// Both matrix stacks are restored at the end, but the depth test and lighting stay off.
void RTrackPos::Paint() {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, windowWidth_, 0, windowHeight_, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  Picture(background_, 0, 0, float(windowWidth_), float(windowHeight_));
  // Picture returns early without a background, so texturing is turned off here for that case too.
  glDisable(GL_TEXTURE_2D);
  PaintMiniMap();
  PaintTiming();
  if (presenter_ && adRect_.w > 0 && adRect_.h > 0) {
    glEnable(GL_SCISSOR_TEST);
    // glScissor wants the lower left corner with y up: in a window 1080 high, an area at y 100 and
    // 200 high starts at 1080 - 100 - 200 = 780.
    glScissor(adRect_.x, windowHeight_ - adRect_.y - adRect_.h, adRect_.w, adRect_.h);
    glEnable(GL_BLEND);
    glColor4ub(255, 0, 0, 100);
    presenter_->Paint();
    glColor4f(1, 1, 1, 1);
    glDisable(GL_SCISSOR_TEST);
  }
  PaintBestLaps();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void RTrackPos::PaintMiniMap() {
  if (!miniMap_ || !mapImage_) return;
  const float x = float(mapRect_.x), y = float(windowHeight_ - mapRect_.y - mapRect_.h);
  const float w = float(mapRect_.w), h = float(mapRect_.h);
  Picture(mapImage_, x, y, w, h);
  // Edit mode outlines the rectangle and lays the live minimap half transparent over the picture,
  // so that the two can be compared while placing it.
  if (flags_ & EDIT) {
    glDisable(GL_TEXTURE_2D);
    glColor4ub(255, 0, 0, 255);
    glBegin(GL_LINE_LOOP);
    glVertex2f(x, y);
    glVertex2f(x + w, y);
    glVertex2f(x + w, y + h);
    glVertex2f(x, y + h);
    glEnd();
    miniMap_->alpha = 0.5f;
    miniMap_->Paint(x, y + h, w, h);
  }
  // The dots pulse on a clock of tenths of seconds, 0 to 4500.
  const int clock = int(activityTimer_->GetMilliSeconds() / 100) % 4501;
  // Grows from 10 to 11.8 pixels over a second and then snaps back: at 3700 ms the clock is 37,
  // its last digit 7 and the size 11.4.
  const float size = 10 + float(clock % 10) * 0.2f;
  const QRect r{int(x), int(y), int(w), int(h)};
  for (int i = 0; i < packet_->carCount; i++) {
    const RTrackPosPacket::Car &c = packet_->car[i];
    float mx = 0, my = 0;
    miniMap_->WorldToMap(DVector3(c.position[0], c.position[1], c.position[2]), r, &mx, &my);
    glColor4ub(255, 0, 0, 255);
    // The packet's order is the race order, so car 0 gets the leader's dot and the label P1. Half
    // the size is taken off to centre the dot on the car.
    Picture(i == 0 ? leaderDot_ : carDot_, mx - size / 2, my - size / 2, size, size);
    char label[16];
    snprintf(label, sizeof label, "P%d", i + 1);
    const float lh = FontHeight(smallFont_);
    // Four pixels wider than the text, which starts two pixels in, for an even margin on both
    // sides.
    Fill(mx + size / 2, my, float(smallFont_ ? smallFont_->GetWidth(label) : 20) + 4, lh, LABEL);
    Text(smallFont_, mx + size / 2 + 2, my, label, WHITE);
  }
}

void RTrackPos::PaintTiming() {
  if (timingRect_.w <= 0) return;
  // Worked out once and then kept, so a new width of timingRect_ shows only after columnsMade_ is
  // false again.
  if (!columnsMade_) {
    for (int i = 0; i < 6; i++) columnWidth_[i] = timingRect_.w * COLUMN_SHARE[i] / COLUMN_TOTAL;
    columnsMade_ = true;
  }
  glEnable(GL_BLEND);
  const float f = 1.2f * FontHeight(largeFont_);
  const float left = float(timingRect_.x + 5);
  // The lower edge of the header row, one row height f below the top of the rectangle.
  const float top = float(windowHeight_ - timingRect_.y) - f;
  static const char *const HEADERS[6] = {"P", "Name", "Last lap", "Gap", "Best lap", "Laps"};
  float x = left;
  for (int c = 0; c < 6; c++) {
    Text(largeFont_, x, top, HEADERS[c], HEADER);
    x += float(columnWidth_[c]);
  }
  char cell[6][64];
  for (int i = 0; i < packet_->carCount; i++) {
    const RTrackPosPacket::Car &car = packet_->car[i];
    snprintf(cell[0], sizeof cell[0], "%d", i + 1);
    qstring name;
    if (car.driverName.GetLength() > 14)
      vkShortenDriverName(car.driverName.GetCString(), name, 15);
    else
      name = car.driverName;
    snprintf(cell[1], sizeof cell[1], "%s", name.GetCString());
    vkFormatTime(car.lastLap, cell[2], VKTIME_LAP | VKTIME_SHORT);
    // The leader has no gap to show, so its cell tells the lap being driven: a currentLap of -1 or
    // 0 gives "Lap 1", and 5 gives "Lap 6" while the Laps column says 5.
    if (i == 0) {
      if (car.currentLap < 0)
        snprintf(cell[3], sizeof cell[3], "Lap 1");
      else
        // Any lap a datagram carries, the last one included, has a next.
        snprintf(cell[3], sizeof cell[3], "Lap %lld", static_cast<long long>(car.currentLap) + 1);
    } else {
      vkFormatTime(car.gap, cell[3], VKTIME_SHORT);
    }
    vkFormatTime(car.bestLap, cell[4], VKTIME_LAP | VKTIME_SHORT);
    vkFormatInt(car.currentLap, cell[5]);
    // Half a row is left free under the header. With f = 24 and top = 956, the first car is at 920
    // and the second at 896.
    const float y = top - 1.5f * f - float(i) * f;
    x = left;
    for (int c = 0; c < 6; c++) {
      // Bit 0 of highlight picks white over grey; the place number keeps the header's colour
      // either way.
      Text(largeFont_, x, y, cell[c], c == 0 ? HEADER : (car.highlight & 1) ? WHITE : GREY);
      x += float(columnWidth_[c]);
    }
  }
}

void RTrackPos::PaintBestLaps() {
  // Stays empty until a packet has brought cars, even if best laps are already there.
  if (packet_->carCount <= 0 || !stats_ || !stats_->IsEnabled() || bestRect_.w <= 0) return;
  const float f = 1.1f * FontHeight(largeFont_);
  const float left = float(bestRect_.x + 5);
  const float top = float(windowHeight_ - bestRect_.y) - f;
  Text(largeFont_, left, top, "Best ever", HEADER);
  // The offset is meant for a window 1920 wide and scales with it: 225 pixels there, 150 at 1280.
  const float lapX = left + 225.0f * float(windowWidth_) / 1920.0f;
  Text(largeFont_, lapX, top, "Laptime", HEADER);
  for (int i = 0; i < 5; i++) {
    const RStatsBestLaps::Entry &e = bestLaps_->entry[i];
    // A lap time of 0 marks the end of the list, so fewer than five rows may appear.
    if (e.laptime == 0) break;
    qstring name(e.name);
    name.ReplaceAll('_', ' ');
    char time[32];
    vkFormatTime(e.laptime, time, VKTIME_LAP | VKTIME_SHORT);
    const float y = top - 1.5f * f - float(i) * f;
    Text(largeFont_, left, y, name.GetCString(), WHITE);
    Text(largeFont_, lapX, y, time, WHITE);
  }
}
