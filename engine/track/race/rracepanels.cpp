// The race's information panels over the picture, one per display mode: the
// leaders, the focus car's splits against the fastest lap, the standings,
// the results table, the places by distance and the gaps around the focus
// car; and the boxes, texts and time forms they are drawn with.
#include "engine/track/race/rracepanels.h"

#include "engine/car/rcar.h"
#include "engine/core/rprobe.h"
#include "engine/core/rtime.h"
#include "engine/core/vkformat.h"
#include "engine/core/vkreport.h"
#include "engine/core/vkscreen.h"
#include "engine/track/race/rrace.h"
#include "engine/track/rtrack.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dtexfont.h"
#include "platform/gl/pgl.h"
#include "vaska/toolkit/pcrossingline.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qtabler.h"
#include "vendax/core/log.h"
#include "vendax/core/qstring.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Draws the race panel that the display mode selects, straight into the window with OpenGL. Panels
// mostly lay themselves out in virtual units counted from the top; ToPixels turns these into
// window pixels with y up, which is why a panel calls vkSetup2DPaint before it draws. The rows
// come from the race status, the standings, the distance order and the session results, which name
// a car either by its scene index or by its object ID. The split panel keeps state between frames:
// OnTimeLineSplit stores the focus car's crossing, and PaintSplits shows it, lets it expire by
// simulated time and then fetches the reference for the next timeline.
struct Rgba {
  uint8_t r, g, b, a;
};
struct LabelKind {
  Rgba box, text;
};
// Indexed by the kind argument of vkPaintLabelText, whose range check of 0 to 4 must follow the
// size of this table.
constexpr LabelKind LABEL_KINDS[5] = {
    {{0, 0, 0, 200}, {255, 255, 255, 200}},   {{255, 255, 255, 200}, {0, 0, 0, 200}},
    {{255, 163, 54, 200}, {0, 0, 0, 200}},    {{90, 90, 90, 200}, {255, 255, 255, 200}},
    {{255, 0, 0, 200}, {255, 255, 255, 200}},
};
constexpr Rgba PLACE_BOX = {250, 52, 52, 255};
constexpr Rgba RED_BOX = {255, 0, 0, 200};
constexpr Rgba WHITE = {255, 255, 255, 255};
constexpr Rgba BLACK = {0, 0, 0, 255};
// Marks splitDifference_ as not measured yet. Zero can't do that, since it is a real result: a
// split equal to the reference.
constexpr int NO_DIFFERENCE = 99999;

DTexFont *DefaultFont() { return RCTX->textFont; }

// Virtual x, y (from the top), width and height in window pixels, y up.
struct PixelBox {
  float x, y, w, h;
};
// The result's y is the bottom edge of the box: the virtual top edge is flipped against the screen
// height, then the scaled height is taken off.
PixelBox ToPixels(float x, float y, float w, float h) {
  const float ph = vkScaleY(h);
  return {vkScaleScreenX(x), vkScaleY(float(VK_SCREEN_HEIGHT) - y) - ph, vkScaleWidth(w), ph};
}

void FillBox(const PixelBox &b, Rgba c) {
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4ub(c.r, c.g, c.b, c.a);
  glBegin(GL_QUADS);
  glVertex2f(b.x, b.y);
  glVertex2f(b.x + b.w, b.y);
  glVertex2f(b.x + b.w, b.y + b.h);
  glVertex2f(b.x, b.y + b.h);
  glEnd();
  // White again, so that a texture modulated by the current colour isn't tinted by the box.
  glColor4f(1, 1, 1, 1);
}

// Takes window pixels with y up, not virtual units. The text must not be null; the probe is told
// of it even when there is no font or nothing to paint.
void DrawText(DTexFont *font, float x, float y, const char *text, Rgba c) {
  vkProbe().PanelText(text, x, y);
  if (!font || !text[0]) return;
  font->GetColor().SetRGBA(c.r, c.g, c.b, c.a);
  font->Paint(text, x, y, -1);
  glDisable(GL_TEXTURE_2D);
}

float TextWidth(DTexFont *font, const char *text) { return font ? font->GetWidth(text, -1) : 0; }

// A filled box with its text 2 units above its bottom edge, aligned by the
// margin as the labels are.
void PaintBox(float x, float y, float w, float h, Rgba box, Rgba textColor, const char *text,
              int margin) {
  const PixelBox b = ToPixels(x, y, w, h);
  FillBox(b, box);
  DTexFont *font = DefaultFont();
  const float ty = b.y + vkScaleY(2);
  // A positive margin right-aligns: 20 ends the text 20 units before the right edge. Zero or a
  // negative one left-aligns: -5 starts it 5 units in from the left.
  const float tx = margin > 0 ? b.x + b.w - vkScaleWidth(float(margin)) - TextWidth(font, text)
                              : b.x + vkScaleWidth(float(-margin));
  DrawText(font, tx, ty, text, textColor);
}

// Row height of the labels: 1.4 x the default font's "x" in virtual units.
float RowHeight() {
  DTexFont *font = DefaultFont();
  const float unit = vkScaleY(1);
  // The font measures in pixels, so its height is divided by the pixels of one virtual unit.
  // Without a font, or with a scale of nought, 14 stands in and the row is 19.6 units high.
  const float h = font && unit > 0 ? font->GetHeight("x") / unit : 14;
  return 1.4f * h;
}

// The standings hold object IDs, not scene indexes, so RCTX->GetCar can't be used on them
// directly. Null when no car in the scene has the ID.
RCar *CarByObjectID(int objectID) {
  for (int i = 0; i < RCTX->GetCarCount(); i++)
    if (RCar *car = RCTX->GetCar(i))
      if (car->objectID == objectID) return car;
  return nullptr;
}

// Null both for no car and for a car without a driver, so callers can pass a failed lookup
// straight in and test only the name.
const char *DriverName(RCar *car) { return car ? RRace::World().DriverName(car) : nullptr; }

} // namespace

// Makes one GL unit one window pixel, with the origin at the bottom left of the viewport. The
// matrices are overwritten, not pushed, so the caller's projection and model view are gone
// afterwards.
void vkSetup2DPaint() {
  GLint view[4];
  glGetIntegerv(GL_VIEWPORT, view);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, view[2], 0, view[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The place counts from 0, and -1 means no place box. The place box is a square as wide as the row
// is high and is cut from the label's own width, so rows with and without it end at the same right
// edge: 180 wide and 20 high leaves 160 for the text.
void vkPaintLabelText(int place, float x, float y, float width, float height, int kind,
                      const char *text, int margin) {
  if (kind < 0 || kind > 4) kind = 0;
  if (!text) text = "";
  if (place != -1) {
    char number[16];
    snprintf(number, sizeof number, "%d", place + 1);
    PaintBox(x, y, height, height, PLACE_BOX, WHITE, number, -2);
    x += height;
    width -= height;
  }
  PaintBox(x, y, width, height, LABEL_KINDS[kind].box, LABEL_KINDS[kind].text, text, margin);
}

void vkPaintLabel(int place, float x, float y, float width, float height, int kind,
                  const qstring &text, int margin) {
  vkPaintLabelText(place, x, y, width, height, kind, text.GetCString(), margin);
}

// Position in window pixels, y up. Only right == 1 makes x the right end of the text; a null font
// means the default one.
void vkPaintRaceText(DTexFont *font, float x, float y, const char *text, int right) {
  if (!font) font = DefaultFont();
  if (right == 1) x -= TextWidth(font, text);
  DrawText(font, x, y, text, {255, 255, 255, 255});
}

// The buffer must hold 32 bytes. Tenths are cut off, not rounded: 5290 gives "5.2", 83456 gives
// "1:23.4" and 3723400 gives "1.02:03.4".
void vkFormatRaceTime(int ms, char *out) {
  if (ms < 0) ms = 0; // a clock not yet started shows nought
  const int h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, t = ms / 100 % 10;
  if (ms >= 3600000)
    snprintf(out, 32, "%d.%02d:%02d.%d", h, m, s, t);
  else if (ms >= 60000)
    snprintf(out, 32, "%d:%02d.%d", m, s, t);
  else
    snprintf(out, 32, "%d.%d", s, t);
}

int vkGetSimNumber(const char *text) {
  if (!text) return 0;
  // The two-digit endings are looked for first, because "_1" is also found inside "_12" and would
  // give 1 instead of 12.
  static const char *const HIGH[3] = {"_10", "_11", "_12"};
  for (int i = 0; i < 3; i++)
    if (strstr(text, HIGH[i])) return 10 + i;
  char key[3] = {'_', '1', 0};
  for (int n = 1; n <= 9; n++) {
    key[1] = char('0' + n);
    if (strstr(text, key)) return n;
  }
  return 0;
}

// ---- RRace's panels ----

void RRace::PaintPanel() {
  if (flags_ & HIDE_PANELS) return;
  switch (displayMode_) {
    case 1:
      PaintLeaders();
      break;
    case 2:
      PaintSplits();
      break;
    case 3:
      PaintStandings();
      break;
    case 4:
      PaintResults();
      break;
    case 5:
      PaintPositions();
      break;
    case 6:
      PaintGaps();
      break;
    default:
      break;
  }
}

void RRace::PaintLeaders() {
  vkSetup2DPaint();
  const float r = RowHeight();
  for (int k = 0; k < 2; k++) {
    // The second row follows 2 units below the first: with a row height of 19.6 they start at 520
    // and 541.6.
    const float y = 520 + float(k) * (r + 2);
    char text[64];
    snprintf(text, sizeof text, "%d", k + 1);
    PaintBox(192, y, 16, r, RED_BOX, WHITE, text, 4);
    // A standings entry without a car in the scene still gets its boxes, with name and time empty;
    // a car without a driver ends the panel with an error.
    RCar *car = CarByObjectID(standings_.ids[k]);
    const char *name = "";
    if (car) {
      name = DriverName(car);
      if (!name) {
        vkError("No driver associated with car %d", k);
        return;
      }
    }
    PaintBox(192 + 16, y, 250, r, {255, 255, 255, 200}, BLACK, name, 5);
    text[0] = 0;
    if (car) {
      // The leader shows the lap being driven, the second car its gap. With 10 laps and 8 to go
      // the leader is on lap 10 - 8 + 1 = 3.
      if (k == 0)
        snprintf(text, sizeof text, "Lap %d", laps_ - lapsToGo_ + 1);
      else
        vkFormatTime(standings_.gaps[k], text, 0);
    }
    PaintBox(192 + 16 + 250, y, 150, r, {0, 0, 0, 200}, WHITE, text, 5);
  }
}

// Paints two rows and returns the y just below them, where the caller goes on. The car must not be
// null, as its index picks the entry that holds its place.
float RRace::PaintLapAndDriver(RCar *car, float x, float y, float w, float r) {
  const int lap = raceStatus_ ? GetCurrentLap(car) : 0;
  const char *session = GetSessionTypeName(sessionType_);
  char text[128];
  // Laps count from 0 inside and from 1 on the panel, so a car whose current lap is -1 reads "Lap
  // 0". The total is left out when there is no lap count.
  if (laps_ != 0 && laps_ != NO_LAP_COUNT)
    snprintf(text, sizeof text, "Lap %d/%d - %s", lap + 1, laps_, session);
  else
    snprintf(text, sizeof text, "Lap %d - %s", lap + 1, session);
  vkPaintLabelText(-1, x, y, w, r, 2, text, -5);
  y += r;
  const char *name = DriverName(car);
  vkPaintLabelText(entries_[car->index].place, x, y, w, r, 1, name ? name : "<no driver>", -5);
  return y + r;
}

// Drops the split on show when the focus moves to another car, so that one car's time is never
// shown under another's name. The split and the gap panels share this state, so both call it
// before they paint.
void RRace::CheckSplitCar(RCar *car) {
  if (car->index == splitCar_) return;
  splitShown_ = 0;
  splitValidUntil_ = 0;
  splitCar_ = car->index;
}

// Nought without a race status, before the car's first lap and for a negative time, so callers can
// format or subtract it unchecked.
int RRace::RunningLapTime(RCar *car) const {
  if (!raceStatus_ || GetCurrentLap(car) == -1) return 0;
  const int t = raceStatus_->GetCurrentLapTime(car);
  return t < 0 ? 0 : t;
}

// splitShown_ has three states: 0 shows only the running time, -1 shows the reference for the
// timeline ahead and waits for the crossing, and a positive value is the simulated time until
// which a crossing stays up. splitValidUntil_ runs beside it for the car's own frozen time and
// speed.
void RRace::PaintSplits() {
  RCar *car = RCTX->GetFocusCar();
  if (!car) return;
  vkSetup2DPaint();
  CheckSplitCar(car);
  const float r = RowHeight();
  const float x = 30, w = 180;
  float y = PaintLapAndDriver(car, x, 30, w, r);
  char text[128];
  const int now = RSimNow();
  // Read once before the expiry below clears splitValidUntil_, so that the rows of this frame
  // agree with one another.
  const bool valid = splitValidUntil_ != 0;
  int shown = RunningLapTime(car);
  // While a crossing is on show the clock stands still at its split time; otherwise it runs.
  if (GetCurrentLap(car) != -1 && valid && splitTime_ > 0) shown = splitTime_;
  vkFormatRaceTime(shown, text);
  vkPaintLabelText(-1, x, y, w, r, 0, text, 20);
  y += r;
  if (splitShown_ != 0) {
    const int count = raceStatus_ ? raceStatus_->GetTimeLineCount() : 0;
    const int next = raceStatus_ ? raceStatus_->GetTimeLineIndex(car) : 0;
    int line = next;
    if (valid) line = next == 0 ? count - 1 : next - 1;
    TimeLineName(line, text, sizeof text);
    vkPaintLabelText(-1, x, y, w, r, 3, text, 20);
  }
  if (valid) {
    // Metres per second to km/h: 50 gives 180.0.
    snprintf(text, sizeof text, "%.1f km/h", double(splitSpeed_ * 3.6f));
    vkPaintLabelText(-1, x, y + r, w, r, 0, text, 20);
    if (now > splitValidUntil_) splitValidUntil_ = 0;
  }
  if (splitShown_ == 0) {
    const int rival = GetRivalSplitTime();
    // The reference appears once the rival's split is less than 10 seconds ahead of the running
    // lap time: with a split of 41500 it comes up after 31500 ms.
    if (rival != 0 && rival - RunningLapTime(car) < 10000) splitShown_ = -1;
    return;
  }
  if (refSplitTime_ != 0) {
    // Steps over the timeline's name and the speed row. The speed row's space is kept even when it
    // isn't painted, so the rival's block doesn't jump when the speed goes away.
    y += 2 * r;
    RCar *rivalCar = raceStatus_ ? RCTX->GetCar(raceStatus_->fastestCar) : nullptr;
    const char *rivalName = DriverName(rivalCar);
    vkPaintLabelText(-1, x, y, w, r, 1, rivalName ? rivalName : "<no driver>", -5);
    y += r;
    vkFormatRaceTime(refSplitTime_, text);
    vkPaintLabelText(-1, x, y, w, r, 0, text, 20);
    y += r;
    snprintf(text, sizeof text, "%.1f km/h", double(refSpeed_ * 3.6f));
    vkPaintLabelText(-1, x, y, w, r, 0, text, 20);
    y += r;
    if (splitDifference_ != NO_DIFFERENCE) {
      vkFormatTime(std::abs(splitDifference_), text, 0);
      // The sign replaces the first character of the formatted time. A split of 41200 against a
      // reference of 41500 gives -300, so minus means the focus car is quicker.
      text[0] = splitDifference_ < 0 ? '-' : '+';
      vkPaintLabelText(-1, x, y, w, r, 2, text, 20);
    }
  }
  // When the crossing has had its time, the reference moves on to the timeline ahead. This can't
  // be done at the crossing itself, as the rival's old time and the difference are still being
  // shown. The -1 state doesn't expire by time; it ends with a crossing or a change of car.
  if (splitShown_ != -1 && now > splitShown_) {
    splitShown_ = 0;
    refSplitTime_ = GetRivalSplitTime();
    refSpeed_ = 0;
    if (raceStatus_) {
      RCar *rivalCar = RCTX->GetCar(raceStatus_->fastestCar);
      if (rivalCar)
        refSpeed_ = raceStatus_->GetVelocity(rivalCar, raceStatus_->fastestLap,
                                             raceStatus_->GetTimeLineIndex(car));
    }
    splitDifference_ = NO_DIFFERENCE;
  }
}

// Uses the track's own name for the line when it has one. A missing track, a line out of range or
// an empty name falls back to a general name.
void RRace::TimeLineName(int line, char *out, size_t size) const {
  RTrack *track = World().Track();
  const PCrossingLine *tl =
      track && line >= 0 && line < track->GetTimeLineCount() ? track->GetTimeLine(line) : nullptr;
  if (tl && tl->name.GetCString() && tl->name.GetCString()[0])
    snprintf(out, size, "%s", tl->name.GetCString());
  else if (line == 0)
    snprintf(out, size, "Start/finish");
  else
    snprintf(out, size, "Intermediate %d", line);
}

// The fastest lap's time at the timeline the focus car reaches next, counted from that lap's
// start; 0 means there is nothing to compare with.
int RRace::GetRivalSplitTime() {
  RCar *car = RCTX->GetFocusCar();
  if (!car || !raceStatus_) return 0;
  const int lap = raceStatus_->fastestLap;
  RCar *rival = RCTX->GetCar(raceStatus_->fastestCar);
  const RRaceStatusCar *rc = rival ? raceStatus_->FindCar(rival) : nullptr;
  // The fastest car must have gone beyond that lap, and the lap must fit the stored table, before
  // its times are read.
  if (!rc || rc->lap <= lap || lap < 0 || lap >= RRaceStatusCar::MAX_LAPS) return 0;
  const int k = raceStatus_->GetTimeLineIndex(car);
  if (k < 0 || k >= RRaceStatusCar::MAX_TIMELINES) return 0;
  // Stored times are crossing times, so the lap's start is taken off: 141500 - 100000 = 41500.
  // Timeline 0 is that start itself and would give nought, so there the whole lap's time is used.
  if (k != 0) return rc->times[lap][k] - rc->times[lap][0];
  return rc->GetLapTimeRaw(lap);
}

// Only the focus car's crossings count, and only while the split panel is up; others leave the
// stored split alone. The time must be on the RSimNow clock, which PaintSplits compares the expiry
// with; -1 means now.
void RRace::OnTimeLineSplit(RCar *car, int timeLine, int time) {
  if (!car || car != RCTX->GetFocusCar() || !raceStatus_ || !raceStatus_->FindCar(car)) return;
  if (time == -1) time = RSimNow();
  if (displayMode_ != 2) return;
  const int b = GetCurrentLap(car);
  // The timeline just crossed: the status has already moved the car on to
  // its next one, and past the line to a new lap.
  const int count = raceStatus_->GetTimeLineCount();
  const int c = timeLine >= 0 && timeLine < count ? timeLine : raceStatus_->GetTimeLineIndex(car);
  splitShown_ = splitValidUntil_ = time + 3000;
  if (c != raceStatus_->GetFinishTimeLine())
    splitTime_ = RunningLapTime(car);
  else if (b < 0)
    splitTime_ = 0;
  else
    splitTime_ = raceStatus_->GetLapTime(car, b) ? raceStatus_->GetLapTime(car, b)
                                                 : raceStatus_->GetLapTime(car, b - 1);
  splitSpeed_ = b < 0 ? 0 : raceStatus_->GetVelocity(car, b, c);
  // Computed even without a reference, but PaintSplits shows it only when refSplitTime_ isn't 0.
  splitDifference_ = splitTime_ - refSplitTime_;
  char line[96];
  snprintf(line, sizeof line, "fixedTimeDiff=%d-%d=%d\n", splitTime_, refSplitTime_,
           splitDifference_);
  qmsg("%s", line);
}

// The live list goes by distanceOrder_, which holds scene indexes and ends at -1; the other by the
// standings' object IDs. The y is in window pixels and falls 40 units only after a painted row, so
// a missing car leaves no blank line, though its number is skipped.
void RRace::PaintStandingsList(bool live) {
  DTexFont *font = DefaultFont();
  const float left = vkScaleScreenX(90);
  float y = vkScaleY(415);
  const int count = RCTX->GetCarCount();
  for (int i = 0; i < count && i < MAX_CARS; i++) {
    RCar *car = nullptr;
    if (live) {
      if (distanceOrder_[i] == -1) break;
      car = RCTX->GetCar(distanceOrder_[i]);
    } else {
      car = CarByObjectID(standings_.ids[i]);
    }
    if (!car) continue;
    const char *name = DriverName(car);
    if (!name) {
      vkError("No driver associated with car %d", i);
      return;
    }
    char line[256];
    snprintf(line, sizeof line, live ? "%d   %s (%s)\n" : "%d     %s (%s)\n", i + 1, name,
             car->carName.GetCString());
    vkPaintRaceText(font, left, y, line, 0);
    char gap[32];
    if (!live) {
      // The first row is formatted as a time of its own with flag 1, the others as gaps with flag
      // 0.
      vkFormatTime(standings_.gaps[i], gap, i == 0 ? 1 : 0);
    } else if (i == 0) {
      // The live leader shows the session's clock, held at nought unless the race is running.
      vkFormatTime(state_ == RRACE_RUNNING ? GetSessionTime() : 0, gap, 1);
    } else {
      RCar *first = RCTX->GetCar(distanceOrder_[0]);
      vkFormatTime(raceStatus_ ? raceStatus_->GetGapByLap(first, car, false) : 0, gap, 0);
    }
    vkPaintRaceText(font, left + vkScaleWidth(630), y, gap, 1);
    y -= vkScaleY(40);
  }
}

void RRace::PaintStandings() {
  vkSetup2DPaint();
  PaintStandingsBackground(1);
  vkSetup2DPaint();
  PaintStandingsList(false);
}

// Paints the rows alone, without the plate behind them.
void RRace::PaintLiveStandings() {
  vkSetup2DPaint();
  PaintStandingsList(true);
}

// The standings plate of 801 x 601 virtual units centred on the window.
void RRace::PaintStandingsBackground(float alpha) {
  GLint view[4];
  glGetIntegerv(GL_VIEWPORT, view);
  const float w = vkScaleWidth(801), h = vkScaleY(601);
  const QRect r(int((float(view[2]) - w) / 2), int((float(view[3]) - h) / 2), int(w), int(h));
  // Without a standings image the texture is null and PaintQuad returns at once, so the rows stand
  // on the bare picture.
  PaintQuad(standingsTexture_, r, 0, 0, 1, 1, alpha);
}

void RRace::PaintResults() {
  RSessionResut &result = sessionType_ == SESSION_QUALIFY ? qualifyResult_ : raceResult_;
  vkSetup2DPaint();
  // The plate grows more transparent as the session fades out; the texts below keep their full
  // opacity.
  PaintStandingsBackground(1 - GetFadeOutValue());
  vkSetup2DPaint();
  GLint view[4];
  glGetIntegerv(GL_VIEWPORT, view);
  // The plate's left edge, worked out as in PaintStandingsBackground; the two must change together
  // or the columns slide off the plate.
  const float left = (float(view[2]) - vkScaleWidth(801)) / 2;
  // The order must match KEYS: the fields are added from it in turn, and these values then name
  // the field when columns and row values are set.
  enum { POS, NAME, LAPS, DISTANCE, RACETIME, SPEED, BESTLAP, FIELDS };
  static const char *const KEYS[FIELDS] = {"results.pos",      "results.name",     "results.laps",
                                           "results.distance", "results.racetime", "results.speed",
                                           "results.bestlap"};
  QTabler table;
  table.SetStartX(int(left + vkScaleWidth(92)));
  for (int f = 0; f < FIELDS; f++) table.AddField(Text(KEYS[f]));
  const auto column = [&](int field, float width) {
    table.AddColumn(field, int(vkScaleWidth(width)));
  };
  // Set once the best lap has its column, so that a race ranked by it doesn't get the same column
  // twice.
  bool bestShown = false;
  if (sessionType_ == SESSION_QUALIFY) {
    column(POS, 50);
    column(NAME, 250);
    if (result.mode == RSessionResut::RANK_DISTANCE) {
      column(DISTANCE, 150);
    } else {
      column(BESTLAP, 150);
    }
  } else {
    column(POS, 50);
    column(NAME, 180);
    if (result.mode == RSessionResut::RANK_DISTANCE) column(DISTANCE, 150);
    if (result.mode == RSessionResut::RANK_LAPS) column(RACETIME, 150);
    if (result.mode == RSessionResut::RANK_BEST_LAP) {
      column(BESTLAP, 150);
      bestShown = true;
    }
    column(SPEED, 120);
    if (vkGetTrackRacingClass() != 1 && !bestShown) column(BESTLAP, 100);
  }
  DTexFont *font = DefaultFont();
  float y = vkScaleY(490);
  for (int c = 0; c < table.GetColumnCount(); c++)
    DrawText(font, float(table.GetColumnX(c)), y, table.GetColumnName(c), BLACK);
  const int count = result.count < RSessionResut::MAX_CARS ? result.count : RSessionResut::MAX_CARS;
  for (int i = 0; i < count; i++) {
    const RSessionResut::Entry &e = result.entry[i];
    RCar *car = RCTX->GetCar(e.car);
    const char *name = DriverName(car);
    // A null car has no driver name either, so this test also covers the calls on car further
    // down. The skipped entry takes no row, but the numbers after it keep their true place.
    if (!name) {
      vkError("No driver associated with car %d", e.car);
      continue;
    }
    y -= vkScaleY(40);
    char text[64];
    snprintf(text, sizeof text, "%d", i + 1);
    table.SetFieldValue(POS, text);
    table.SetFieldValue(NAME, name);
    snprintf(text, sizeof text, "%d", e.lap < 0 ? 0 : e.lap);
    table.SetFieldValue(LAPS, text);
    vkFormatSeconds(float(e.distance < 0 ? 0 : e.distance), text);
    strcat(text, " km");
    table.SetFieldValue(DISTANCE, text);
    // The winner shows the full time, a car on fewer laps the laps it is behind, and the others
    // the time behind. With the winner on 10 laps, a car on 8 reads "-2L".
    if (i == 0)
      vkFormatTime(e.time, text, 1);
    else if (e.lap < result.entry[0].lap)
      snprintf(text, sizeof text, "-%dL", result.entry[0].lap - e.lap);
    else
      vkFormatTime(e.time - result.entry[0].time, text, 0);
    table.SetFieldValue(RACETIME, text);
    if (e.lap < 1) {
      snprintf(text, sizeof text, "-");
    } else {
      const int seconds = e.time / 1000;
      // Distance over whole seconds: 5000 in 100000 ms gives 180.000 km/h. A time under one second
      // would divide by zero, so it shows nought.
      snprintf(text, sizeof text, "%.3f km/h",
               seconds > 0 ? double(e.distance) * 3.6 / seconds : 0.0);
    }
    table.SetFieldValue(SPEED, text);
    if (e.lap < 1)
      snprintf(text, sizeof text, "-");
    else
      vkFormatTime(e.bestLap, text, 1);
    table.SetFieldValue(BESTLAP, text);
    // Names of computer-driven and network cars are grey. The test below goes by column 1, which
    // is the name in both layouts; a column put in front of it would take the grey instead.
    const bool grey = car->IsAI() || car->IsNetworkCar();
    for (int c = 0; c < table.GetColumnCount(); c++)
      DrawText(font, float(table.GetColumnX(c)), y, table.GetColumnValue(c),
               c == 1 && grey ? Rgba{80, 80, 80, 255} : BLACK);
  }
}

// One row for each car in the order by distance, up to the -1 that ends it. A car that is gone or
// has no driver keeps its row with a dash, so the places below it don't move.
void RRace::PaintPositions() {
  vkSetup2DPaint();
  const int count = RCTX->GetCarCount();
  const bool languageOne = app && app->GetLanguageNumber() == 1;
  for (int i = 0; i < count && i < MAX_CARS && distanceOrder_[i] != -1; i++) {
    const float y = 40 + 24 * float(i);
    char text[256];
    snprintf(text, sizeof text, "%d", i + 1);
    PaintBox(30, y, 16, 24, RED_BOX, WHITE, text, 4);
    RCar *car = RCTX->GetCar(distanceOrder_[i]);
    const char *name = DriverName(car);
    if (!car || !name) {
      snprintf(text, sizeof text, "-");
    } else {
      snprintf(text, sizeof text, languageOne ? "%s (simu %d)" : "%s (sim %d)", name,
               vkGetSimNumber(car->carName.GetCString()));
      // Runs over the finished text, so underscores in the driver's name turn into spaces too.
      for (char *c = text; *c; c++)
        if (*c == '_') *c = ' ';
    }
    vkPaintLabelText(-1, 46, y, 250, 24, (i & 1) ? 3 : 0, text, -5);
  }
}

// Uses a fixed row height of 25 instead of the font's. With three rows from y 20 and a space of 6,
// the neighbours start at 101.
void RRace::PaintGaps() {
  RCar *car = RCTX->GetFocusCar();
  if (!car) return;
  vkSetup2DPaint();
  CheckSplitCar(car);
  const float x = 20, w = 180, r = 25;
  float y = PaintLapAndDriver(car, x, 20, w, r);
  char text[128];
  vkFormatRaceTime(RunningLapTime(car), text);
  vkPaintLabelText(-1, x, y, w, r, 0, text, 20);
  y += r + 6;
  if (!raceStatus_) return;
  struct Neighbour {
    RCar *car;
    int gap;
    char arrow;
    int flags;
  };
  RCar *ahead = GetCarAhead(car), *following = GetCarFollowing(car);
  // The gap is asked for only when there is a neighbour; otherwise it is 0 and the loop below
  // leaves that one out.
  const Neighbour around[2] = {
      {ahead, ahead ? raceStatus_->GetGapAhead(car, ahead) : 0, char(128), 12},
      {following, following ? raceStatus_->GetGapFollowing(car, following) : 0, char(129), 4},
  };
  for (const Neighbour &n : around) {
    const char *other = DriverName(n.car);
    // A neighbour without a driver or a positive gap takes no rows, so the car behind moves up
    // into the place of a missing car ahead.
    if (!n.car || !other || n.gap <= 0) continue;
    snprintf(text, sizeof text, "%c %s\n", n.arrow, other);
    vkPaintLabelText(-1, x, y, w, r, 1, text, -5);
    y += r;
    vkFormatTime(n.gap, text, n.flags);
    vkPaintLabelText(-1, x, y, w, r, 3, text, 20);
    y += r;
  }
}
