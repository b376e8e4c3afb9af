/*
 * Turns a grid of control points into a texture of lookup offsets, and runs the editor that moves
 * those points. MakeDistortion fits curves through the grid and writes one encoded offset per
 * sample; Generate uploads the result and dumps it to disk. HandleEvent changes points, test
 * patterns and the edge blend. An arrow key just restarts a timer, and RegenerateWhenDue, which
 * has to be called regularly, rebuilds the texture once the keys have rested. The edge blend is
 * optional and belongs to someone else, so code that uses it checks for null first or relies on a
 * caller that did.
 */
#include "kzm/display/ddistorter.h"

#include "kzm/display/dedgeblend.h"
#include "kzm/display/projectorwindow.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/math/hermitespline.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"
#include "vendax/image/qbitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

namespace {

enum {
  KEY_D = 68,
  KEY_R = 82,
  KEY_S = 83,
};

// One arrow key press moves a point by 1/1024 of the window, which is 1.875 pixels at a width of
// 1920.
constexpr float NUDGE = 1.0f / 1024;

// Deletes the texture only if Detach says so, but clears the caller's pointer in either case, so
// it cannot be used or released twice. Null is accepted.
void ReleaseTexture(DTexture *&t) {
  if (t && t->Detach()) delete t;
  t = nullptr;
}

// One (time, value) curve per column of the grid, or per row through the
// columns' values; always open.
struct Spline : DNonUniformHermiteSpline {
  Spline() { flags &= ~CLOSED; }
};

uint16_t Encode(double v) { return uint16_t(std::clamp(kzmRound(v * 0.5 * 65535), 0, 65535)); }

} // namespace

double kzmSamplePosition(double a, double m) { return a / (m + 1 / m) + 0.5 / m; }

int kzmRound(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

int kzmSign(int v) { return v < 0 ? -1 : 1; }

float DDistorter::step = 0.001f;

DDistorter::DDistorter() : timer_(new QTimer()) {
  kzmProjectorWindowSize(&windowWidth_, &windowHeight_);
}

DDistorter::~DDistorter() {
  ReleaseTexture(texture_);
  ReleaseTexture(testGrid_);
  delete timer_;
}

void DDistorter::LoadSettings(QInfo *info, const char *prefix) {
  std::string pre(prefix);
  flags_ = 0;
  if (info->GetBool((pre + ".enable").c_str(), false)) flags_ |= ENABLED;
  // Editing at startup needs the distorter to be enabled, so auto_edit alone has no effect.
  if (IsEnabled() && info->GetBool((pre + ".auto_edit").c_str(), false)) flags_ |= EDIT;
  pointsAlpha_ = info->GetFloat((pre + ".points_alpha").c_str(), 1.0f);
  if (flags_ & EDIT) {
    // The patterns cycle with period 3 once the first switch is made, so a
    // huge count ends in the same state after at most three switches.
    int n = info->GetInt((pre + ".init_testpattern").c_str(), 1);
    if (n > 3) n = (n - 1) % 3 + 1;
    for (int k = 0; k < n; k++) NextTestPattern();
  }
  // A size of 0 keeps the current dimensions silently, while a negative or too large one keeps
  // them with a warning.
  int size = info->GetInt((pre + ".texture_size").c_str(), 1024);
  if (size < 0 || size > MAX_TEXTURE_SIZE) {
    qwarn("DDistorter:LoadSettings(); texture_size %d out of range (0..%d); keeping %dx%d", size,
          MAX_TEXTURE_SIZE, textureWidth_, textureHeight_);
  } else if (size > 0) {
    textureWidth_ = textureHeight_ = size;
  }
  for (int i = 0; i < GRID; i++) {
    for (int j = 0; j < GRID; j++) {
      // i is the row and j the column, one digit each because GRID is 5: control_point_13 is row
      // 1, column 3. SaveSettings has to build the same keys.
      std::string key = pre + ".control_point_" + std::to_string(i) + std::to_string(j);
      float v[2] = {0, 0};
      info->GetFloats(key.c_str(), 2, v);
      GetControlPoint(i, j) = {v[0], v[1], 0};
    }
  }
}

void DDistorter::SaveSettings(QInfo *info, const char *path) {
  qmsg("DDistorter:SaveSettings(path %s)\n", path);
  for (int i = 0; i < GRID; i++) {
    for (int j = 0; j < GRID; j++) {
      std::string key =
          std::string(path) + ".control_point_" + std::to_string(i) + std::to_string(j);
      // Large enough for any two finite floats: up to 47 characters each (sign, 39 digits, point,
      // 6 decimals), a space and the terminator make 96.
      char value[96];
      snprintf(value, sizeof(value), "%f %f", double(GetControlPoint(i, j).x),
               double(GetControlPoint(i, j).y));
      info->SetString(key.c_str(), value);
    }
  }
  info->Write();
}

void DDistorter::SetWindowSize(int width, int height) {
  windowWidth_ = width;
  windowHeight_ = height;
}

// Puts the points where they cause no shift: x follows the column and y the row, so row 1, column
// 3 becomes (0.75, 0.25).
void DDistorter::ResetControlPoints() {
  for (int i = 0; i < GRID; i++)
    for (int j = 0; j < GRID; j++) GetControlPoint(i, j) = {j * 0.25f, i * 0.25f, 0};
}

// The horizontal shift goes into the upper 16 bits and the vertical one, with its sign turned,
// into the lower. No shift at all gives 0x80008000; s - x = 0.5 gives U = 1.5 / 2 * 65535, rounded
// to 49151. Shifts beyond -1..1 are clamped.
uint32_t DDistorter::EncodeTexel(double s, double t, double x, double y) {
  uint32_t u = Encode((s - x) + 1), v = Encode(1 - (t - y));
  return u << 16 | v;
}

// Works forwards: it walks over output positions, finds where the grid sends each one and stores
// the offset at that warped place. Since samples may land on the same texel, the later one wins.
// Sampling at twice the texture size in both directions puts neighbours about half a texel apart
// where the grid is not stretched, which helps to avoid gaps.
QBitMap *DDistorter::MakeDistortion() {
  if (!IsEnabled()) return nullptr;
  int w = textureWidth_, h = textureHeight_;
  auto *bm = new QBitMap(32, w, h);
  QColor white(255, 255, 255, 255);
  for (int x = 0; x < w; x++)
    for (int row = 1; row <= x && row < h; row++) bm->SetColorAt(x, row, white);

  // Each grid column gets two curves over the height t, one for x and one for y, with knots at t =
  // 0, 0.25, 0.5, 0.75 and 1.
  Spline columnX[GRID], columnY[GRID], rowX, rowY;
  for (int j = 0; j < GRID; j++) {
    for (int i = 0; i < GRID; i++) {
      columnX[j].AddPoint(0.25f * i, GetControlPoint(i, j).x);
      columnY[j].AddPoint(0.25f * i, GetControlPoint(i, j).y);
    }
  }
  QColor texel;
  double rows = 2.0 * h - 1, columns = 2.0 * w - 1;
  for (int r = 0; r < 2 * h; r++) {
    // The samples can run past the last knot, which is why the curves are read with extrapolation.
    // For h = 8, rows is 15 and the last t is 15 / 15.067 + 0.033, about 1.029.
    double t = kzmSamplePosition(r, rows);
    // The row curves are reused for every sample row, so the points of the previous row have to go
    // first. The five column curves read at t then supply the knots of the new row.
    rowX.Reset();
    rowY.Reset();
    for (int j = 0; j < GRID; j++) {
      rowX.AddPoint(0.25f * j, columnX[j].GetValueExtrapolated(float(t)));
      rowY.AddPoint(0.25f * j, columnY[j].GetValueExtrapolated(float(t)));
    }
    for (int c = 0; c < 2 * w; c++) {
      double s = kzmSamplePosition(c, columns);
      double x = rowX.GetValueExtrapolated(float(s));
      // Written as a negated range test so that a NaN is skipped too; a plain x < 0 || x > 1 would
      // let it through to the integer conversion.
      if (!(x >= 0 && x <= 1)) continue;
      double y = rowY.GetValueExtrapolated(float(s));
      if (!(y >= 0 && y <= 1)) continue;
      texel = QColor(EncodeTexel(s, t, x, y));
      bm->SetColorAt(int(w * x), int(h * y), texel);
    }
  }
  return bm;
}

void DDistorter::Generate() {
  qmsg("DDistorter:Generate() %dx%d\n", textureWidth_, textureHeight_);
  std::unique_ptr<QBitMap> bm(MakeDistortion());
  // While disabled there is no picture, and the texture from an earlier call stays as it is.
  if (!bm) return;
  // The cast holds because texture_ is assigned nowhere but below, with a DBitMapTexture.
  auto *t = static_cast<DBitMapTexture *>(texture_);
  if (!t) {
    t = new DBitMapTexture();
    // The texels are 16-bit numbers split over two bytes, not colours. Lossy compression would
    // change the bytes and with them the offsets.
    t->DisableCompression();
    t->EnableMipmap(false);
    texture_ = t;
  }
  t->FromBitMap(bm.get());
  t->SetMinFilter(GL_LINEAR);
  t->SetMagFilter(GL_LINEAR);
  t->SetWrap(GL_CLAMP, GL_CLAMP, GL_REPEAT, GL_REPEAT);
  // The dump file lies in this directory, so it has to exist before the write.
  QCreateDirs("t");
  bm->WriteTGA(DUMP_FILE, QBitMap::TGA_32);
}

void DDistorter::EnterEdit() {
  flags_ |= EDIT;
  if (!IsEnabled()) {
    // Must be set before Generate, which makes nothing while the distorter is disabled. LeaveEdit
    // does not clear it, so the distortion stays on after editing.
    flags_ |= ENABLED;
    Generate();
  }
}

void DDistorter::NextTestPattern() {
  testPatternMode_ = (testPatternMode_ + 1) % 3;
  // The old pattern is taken down completely before the new mode is set up, so the grid and the
  // edge blend pattern are not both active. Mode 1 without an edge blend shows nothing.
  ReleaseTexture(testGrid_);
  if (edgeBlend_) edgeBlend_->DisableTestPattern();
  if (testPatternMode_ == PATTERN_EDGE_BLEND && edgeBlend_) {
    edgeBlend_->EnableTestPattern();
    // Takes over the blend's alpha so that later key presses continue from the value on screen.
    testPatternAlpha_ = edgeBlend_->GetTestPatternAlpha();
  } else if (testPatternMode_ == PATTERN_GRID) {
    BuildTestGrid();
  }
}

QBitMap *DDistorter::MakeTestGrid() const {
  // Without an edge blend the width is 256, which puts the crosses at x = 128 and x = 896 with
  // arms from -32 to 31.
  int w = edgeBlend_ ? edgeBlend_->GetWidth() : 256;
  auto *bm = new QBitMap(32, GRID_WIDTH, GRID_HEIGHT);
  QColor red(255, 0, 0, testPatternAlpha_), white(255, 255, 255, testPatternAlpha_);
  // A blend wider than the picture puts lines and crosses outside it: they
  // are clipped here rather than reported pixel by pixel.
  auto plot = [&](int x, int y, const QColor &c) {
    if (x >= 0 && x < GRID_WIDTH && y >= 0 && y < GRID_HEIGHT) bm->SetColorAt(x, y, c);
  };
  auto vline = [&](int x, const QColor &c) {
    if (x >= 0 && x < GRID_WIDTH)
      for (int y = 0; y < GRID_HEIGHT; y++) bm->SetColorAt(x, y, c);
  };
  vline(30, red);
  vline(w, red);
  vline(GRID_WIDTH - w, white);
  vline(993, white);
  // Limiting the arms to the picture width keeps the loop short for a huge blend width; the part
  // cut off would lie outside the picture anyway.
  int lo = std::max(-w / 8, -int(GRID_WIDTH)), hi = std::min(w / 8, int(GRID_WIDTH));
  for (int y : {64, 192, 320, 448}) {
    for (int k = lo; k < hi; k++) {
      plot(w / 2 + k, y, red);
      plot(w / 2, y + k, red);
      plot(GRID_WIDTH - w / 2 + k, y, white);
      plot(GRID_WIDTH - w / 2, y + k, white);
    }
  }
  return bm;
}

void DDistorter::BuildTestGrid() {
  std::unique_ptr<QBitMap> bm(MakeTestGrid());
  UploadGrid(bm.get());
}

void DDistorter::UploadGrid(QBitMap *bm) {
  auto *t = static_cast<DBitMapTexture *>(testGrid_);
  if (!t) {
    t = new DBitMapTexture();
    testGrid_ = t;
  }
  t->FromBitMap(bm);
  t->SetWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_REPEAT);
}

void DDistorter::PaintTestPatterns() {
  // An active edge blend pattern takes precedence, and the grid is then not drawn.
  if (edgeBlend_ && edgeBlend_->IsEnabled() && edgeBlend_->IsTestPatternOn()) {
    edgeBlend_->Paint();
    return;
  }
  if (!testGrid_) return;
  QCanvas *cv = kzmProjectorCanvas2D();
  if (!cv) return;
  // The grid keeps its aspect on wide windows by covering one whole multiple
  // of the height; a window narrower than high (ratio 0) gets it full width.
  int ratio = windowHeight_ > 0 ? windowWidth_ / windowHeight_ : 0;
  // A 3840 x 1080 window has ratio 3 and gets a grid 1280 wide; at 1920 x 1080 the ratio is 1 and
  // the grid takes the full 1920.
  int width = ratio > 0 ? windowWidth_ / ratio : windowWidth_;
  kzmProjectorOverlayState();
  kzmPaintTexturedQuad(testGrid_, QRect(0, 0, width, windowHeight_), 1);
}

void DDistorter::PaintControlPoints() {
  QCanvas *cv = kzmProjectorCanvas2D();
  if (!cv) return;
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
  for (int n = 0; n < POINTS; n++) {
    float x = points_[n].x * float(windowWidth_), y = (1 - points_[n].y) * float(windowHeight_);
    // A large coloured point with a smaller black one on top looks like a ring; the selected
    // point's ring is white. The size cannot change between glBegin and glEnd, hence two separate
    // pairs.
    glPointSize(20);
    if (n == selected_)
      glColor4f(1, 1, 1, pointsAlpha_);
    else if (n == marked_)
      glColor4f(0.9f, 0.8f, 0.3f, pointsAlpha_);
    else
      glColor4f(0.5f, 0.8f, 0.3f, pointsAlpha_);
    glBegin(GL_POINTS);
    glVertex2f(x, y);
    glEnd();
    glPointSize(10);
    glColor4f(0, 0, 0, pointsAlpha_);
    glBegin(GL_POINTS);
    glVertex2f(x, y);
    glEnd();
  }
  glPointSize(1);
  // PaintHelp reads gamma and P from the edge blend without a check of its own, so the test for
  // null here has to stay.
  if (edgeBlend_ && testPatternMode_ != PATTERN_GRID) PaintHelp();
}

void DDistorter::PaintHelp() {
  QCanvas *cv = kzmProjectorCanvas2D();
  QFont *font = kzmProjectorFont();
  if (!cv || !font) return;
  cv->SetFont(font);
  glColor4f(1, 1, 1, 1);
  char line[64];
  cv->Text("Edgeblend/distort editing:", 100, 100);
  snprintf(line, sizeof(line), "Gamma %f", double(edgeBlend_->GetGamma()));
  cv->Text(line, 100, 120);
  snprintf(line, sizeof(line), "P %f", double(edgeBlend_->GetP()));
  cv->Text(line, 100, 140);
  static const char *const HELP[] = {
      "Help:",
      "- Scroll wheel to modify gamma",
      "- Control+scroll wheel to modify p",
      "- SPACE to toggle test grid",
      "- Ctrl-Up/Down to modify test pattern alpha",
      "- [ ] to select control point",
      "- PageUp/PageDown to modify alpha of control points",
      "- Up/down/left/right to move control point",
      "- Ctrl-S to save settings",
  };
  for (int k = 0; k < int(std::size(HELP)); k++) cv->Text(HELP[k], 100, 180 + 20 * k);
}

// Passes the new alpha to the pattern being shown. The grid has its alpha written into the pixels,
// so its picture must be built again; the edge blend just takes the value.
void DDistorter::TestAlphaChanged() {
  if (testPatternMode_ == PATTERN_EDGE_BLEND && edgeBlend_)
    edgeBlend_->SetTestPatternAlpha(testPatternAlpha_);
  else if (testGrid_)
    BuildTestGrid();
}

bool DDistorter::HandleEvent(QEvent *e) {
  if (e->type == QEVENT_WHEEL) {
    if (!edgeBlend_) return false;
    if (testPatternMode_ == PATTERN_EDGE_BLEND) {
      // An x of 120 changes the value by 0.01, and smaller amounts scale with it.
      float delta = float(e->x) / 120 * 0.01f;
      // Control may be part of the key value or be known to the application alone, so both are
      // combined before the test.
      if ((e->key | QAppGetModifiers()) & QKEY_CTRL)
        edgeBlend_->SetP(edgeBlend_->GetP() + delta);
      else
        edgeBlend_->SetGamma(edgeBlend_->GetGamma() + delta);
    }
    edgeBlend_->RebuildRamps();
    return false;
  }
  if (e->type == QEVENT_BUTTON_RELEASE) {
    // Letting go of button 1 drops the selection, even one made with the bracket keys, and
    // rebuilds at once instead of waiting for the timer.
    if (e->key == 1 && selected_ >= 0) {
      selected_ = -1;
      Generate();
    }
    return false;
  }
  if (e->type != QEVENT_KEY_PRESS) return false;
  switch (e->key) {
    case QK_ENTER:
    case QK_ESCAPE:
      LeaveEdit();
      return true;
    case QK_SPACE:
      NextTestPattern();
      return true;
    case KEY_D:
      step /= 10;
      qmsg("%f\n", double(step));
      return true;
    case KEY_S:
      step *= 10;
      qmsg("%f\n", double(step));
      return true;
    case KEY_R:
      ResetControlPoints();
      Generate();
      return false;
    // Control is part of the key value, so this does not collide with the plain arrow keys further
    // down.
    case QKEY_CTRL | QK_UP:
      testPatternAlpha_ = std::min(testPatternAlpha_ + 32, 255);
      TestAlphaChanged();
      return true;
    case QKEY_CTRL | QK_DOWN:
      testPatternAlpha_ = std::max(testPatternAlpha_ - 32, 0);
      TestAlphaChanged();
      return true;
    case QKEY_CTRL | KEY_S:
      qmsg("Distorter Save?\n");
      return true;
    case QK_BRACKET_CLOSE:
      // With no selection it starts at point 0, and after point 24 it wraps round to 0.
      selected_ = selected_ < 0 ? 0 : (selected_ + 1) % POINTS;
      return false;
    case QK_BRACKET_OPEN:
      // Covers both no selection (-1) and point 0: either one leads to point 24.
      selected_ = selected_ <= 0 ? POINTS - 1 : selected_ - 1;
      return false;
    case QK_PAGE_DOWN:
      if (pointsAlpha_ > 0) pointsAlpha_ -= 0.05f;
      return false;
    case QK_PAGE_UP:
      if (pointsAlpha_ < 1) pointsAlpha_ += 0.05f;
      return false;
    case QK_UP:
    case QK_DOWN:
    case QK_LEFT:
    case QK_RIGHT: {
      // Without a selection the index would be -1, in front of the array.
      if (selected_ < 0) return false;
      ControlPoint &p = points_[selected_];
      if (e->key == QK_UP)
        p.y -= NUDGE;
      else if (e->key == QK_DOWN)
        p.y += NUDGE;
      else if (e->key == QK_LEFT)
        p.x -= NUDGE;
      else
        p.x += NUDGE;
      // Each press starts the wait afresh, so holding a key down does not rebuild the texture for
      // every step.
      timer_->Restart();
      return false;
    }
    default:
      return false;
  }
}

void DDistorter::RegenerateWhenDue() {
  // Waits until more than 500 ms have passed since the last move. Stopping the timer after the
  // rebuild limits a burst of key presses to one Generate.
  if (!timer_->IsRunning() || timer_->GetMilliSeconds() <= REGENERATE_DELAY_MS) return;
  Generate();
  timer_->Stop();
}

// Returns the first point less than 10 pixels from (x, y), or -1. The comparison uses squared
// distances and is strict: an offset of 6 and 8 pixels gives 100 and misses. Where points overlap,
// the lowest index wins.
int DDistorter::FindControlPoint(int x, int y) const {
  for (int n = 0; n < POINTS; n++) {
    double dx = double(points_[n].x) * windowWidth_ - x,
           dy = double(points_[n].y) * windowHeight_ - y;
    if (dx * dx + dy * dy < 100) return n;
  }
  return -1;
}
