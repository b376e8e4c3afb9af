// The analyser's picture: background, strip charts, signal list title, run
// and lap lists (or the heat titles), minimap, then every widget.
#include "engine/analyser/panalyzer.h"
#include "engine/analyser/pdrawing.h"
#include "engine/analyser/pgraphview.h"
#include "engine/track/rminimap.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/math/dvector3.h"
#include "platform/gl/pgl.h"
#include "vaska/telemetry/pgraphvalues.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qwindowmanager.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

// So that the check after a call sees that call's errors only. Bounded: a
// lost context may report itself on every call.
void ClearGLErrors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {}
}

// Draws in the canvas's current font, which the caller has to set, and leaves the colour black.
void TitleBar(QCanvas *c, int x, int y, int w, int h, const char *text) {
  c->SetColor(255, 255, 255);
  c->Rectfill(x, y, w, h);
  c->SetColor(0, 0, 0);
  c->Text(text, x + 2, y);
}

} // namespace

// Two passes at most: the second finds the minimap already made. The flag starts as false because
// PaintAll leaves it alone when there is no canvas.
void PAnalyzer::Paint() {
  bool created = false;
  PaintAll(&created);
  // The minimap made in this frame shows in this frame.
  if (created) PaintAll(&created);
}

// White goes down first, so the area is covered even without a background texture.
void PAnalyzer::PaintBackground() {
  QCanvas *c = PAnalyzerCanvas();
  c->SetColor(255, 255, 255);
  c->Rectfill(area_);
  if (!background_) return;
  background_->Select();
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  const float x = float(area_.x), y = float(area_.y), w = float(area_.width),
              h = float(area_.height);
  // The canvas counts y from the top, GL from the bottom. With H 600, y 100 and h 200 the quad
  // reaches from 500 down to 300.
  const int H = c->GetHeight();
  glBegin(GL_QUADS);
  glTexCoord2f(0, 1);
  glVertex2f(x, float(H) - y);
  glTexCoord2f(1, 1);
  glVertex2f(x + w, float(H) - y);
  glTexCoord2f(1, 0);
  glVertex2f(x + w, float(H) - y - h);
  glTexCoord2f(0, 0);
  glVertex2f(x, float(H) - y - h);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

// Gives a number that changes with what the charts show, or 0 when the picture can't be kept.
// Anything new that the background or the charts depend on must be mixed in here, or PaintAll will
// go on showing the old picture.
uint64_t PAnalyzer::PictureKey() const {
  QCanvas *c = PAnalyzerCanvas();
  if (!c || keepRefused_) return 0;
  const int w = c->GetWidth(), h = c->GetHeight();
  // Only a picture that fills the window is all the analyser's own.
  if (c->GetOffsetX() || c->GetOffsetY() || area_.x > 0 || area_.y > 0 ||
      area_.x + area_.width < w || area_.y + area_.height < h)
    return 0;
  // FNV-1a over everything the background and the charts are drawn from.
  uint64_t key = 14695981039346656037ull;
  // Hashes a value's raw bytes, so it is meant for plain numbers and pointers. A struct with
  // padding would bring in undefined bytes, which is why rectangles go in field by field.
  auto mix = [&](const auto &value) {
    const auto *b = reinterpret_cast<const unsigned char *>(&value);
    for (size_t i = 0; i < sizeof value; i++) key = (key ^ b[i]) * 1099511628211ull;
  };
  auto mixRect = [&](const QRect &r) { mix(r.x), mix(r.y), mix(r.width), mix(r.height); };
  // The closing zero keeps neighbouring texts apart: "ab" then "c" hashes differently from "a"
  // then "bc".
  auto mixText = [&](const qstring &t) {
    for (const char *p = t.GetCString(); *p; p++) mix(*p);
    mix('\0');
  };
  mix(w), mix(h);
  mixRect(area_);
  mix(background_), mix(smallFont_), mix(viewType_), mix(labelWidth_), mix(flags_);
  const PGraphView *v = view_;
  mixRect(v->rect);
  // The cursor's position is not in it: its read-outs are drawn again where they change.
  mix(v->flags), mix(v->from), mix(v->to), mix(v->axis);
  mix(v->left), mix(v->right), mix(v->top), mix(v->bottom), mix(v->gap);
  for (const PGraphBand *band : v->bands) {
    // Mixed before the null test, so an empty slot counts too.
    mix(band);
    if (!band) continue;
    mixRect(band->rect);
    for (const PSignalGroup *g : band->groups) {
      mix(g);
      if (!g) continue;
      mixRect(g->rect);
      mix(g->scale), mix(g->offset), mix(g->min), mix(g->max), mix(g->labelLine);
      mixText(g->key);
    }
  }
  for (int i = 0; i < runs_.GetCount(); i++) {
    const PRun *run = runs_.Get(i);
    // A live run's data grows by the frame.
    if (run->IsLive()) return 0;
    mix(run), mix(run->signals), mix(run->flags);
    if (run->signals) mix(run->signals->NeedsDistanceData());
  }
  mix(runs_.GetCount()), mix(laps_.GetCount());
  for (int i = 0; i < laps_.GetCount(); i++) {
    const PLap *lap = laps_.Get(i);
    mix(lap->run), mix(lap->flags), mix(lap->timeFrom), mix(lap->distanceFrom);
  }
  // 0 is reserved for "no picture", so a hash that happens to be 0 becomes 1.
  return key ? key : 1;
}

// Puts the stored charts on the window, by a blit if possible and otherwise as a textured quad. On
// false nothing usable was drawn and PaintAll paints the charts in full.
bool PAnalyzer::PaintKeptPicture(uint64_t key) {
  QCanvas *c = PAnalyzerCanvas();
  // Key 0 is turned away first, so it can't match a keptKey_ that was reset to 0.
  if (!key || key != keptKey_ || !keptTexture_ || c->GetWidth() != keptWidth_ ||
      c->GetHeight() != keptHeight_)
    return false;
  // A window made again has a GL context of its own, without the texture.
  if (!glIsTexture(keptTexture_)) {
    // The names are dropped without deleting them, since in the new context they could belong to
    // other objects. The zero sizes make KeepPicture allocate the storage again.
    keptTexture_ = keptFramebuffer_ = 0;
    keptWidth_ = keptHeight_ = 0;
    return false;
  }
  if (BlitKeptPicture()) {
    c->SetColor(0, 0, 0); // as the charts leave it
    return true;
  }
  // The binding and the environment mode are put back afterwards, as other drawing relies on them.
  GLint bound = 0, mode = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  glBindTexture(GL_TEXTURE_2D, keptTexture_);
  glEnable(GL_TEXTURE_2D);
  // Replacing makes the texels appear as stored, whatever the current colour is.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Texel for pixel: the quad covers the window, sampled at pixel centres.
  const float w = float(keptWidth_), h = float(keptHeight_);
  // A picture stored by blit has the window's bottom row at its top, so the quad's lower edge then
  // takes texture coordinate 1 instead of 0.
  const float bottom = keptUpsideDown_ ? 1.0f : 0.0f, top = 1 - bottom;
  glBegin(GL_QUADS);
  glTexCoord2f(0, bottom);
  glVertex2f(0, 0);
  glTexCoord2f(1, bottom);
  glVertex2f(w, 0);
  glTexCoord2f(1, top);
  glVertex2f(w, h);
  glTexCoord2f(0, top);
  glVertex2f(0, h);
  glEnd();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  c->SetColor(0, 0, 0); // as the charts leave it
  return true;
}

// Attaches the kept texture to a framebuffer once and says whether blits can be used. The texture
// needs its storage by then, since an attachment without an image is incomplete. A failure is
// remembered in blitRefused_ and not tried again.
bool PAnalyzer::MakeKeptFramebuffer() {
  // The entries are there only where the driver offers the extensions.
  if (blitRefused_ || !glGenFramebuffersEXT || !glBindFramebufferEXT ||
      !glFramebufferTexture2DEXT || !glCheckFramebufferStatusEXT || !glBlitFramebufferEXT)
    return false;
  // KeepPicture gives the same texture name new storage when the size changes, so the attachment
  // made once goes on serving.
  if (keptFramebuffer_) return true;
  // Only the read binding is borrowed and then restored. The framebuffer drawn to is not touched.
  GLint read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read);
  glGenFramebuffersEXT(1, &keptFramebuffer_);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, keptFramebuffer_);
  glFramebufferTexture2DEXT(GL_READ_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                            keptTexture_, 0);
  if (glCheckFramebufferStatusEXT(GL_READ_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT)
    blitRefused_ = true;
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(read));
  return !blitRefused_;
}

// Works only for a picture stored upside down. The source rows run from keptHeight_ to 0, which
// turns them upright again: at height 600 the texture's row 599 lands on the window's row 0.
bool PAnalyzer::BlitKeptPicture() {
  if (!keptUpsideDown_ || !MakeKeptFramebuffer()) return false;
  ClearGLErrors();
  GLint read = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, keptFramebuffer_);
  // Pixel for pixel, as the textured quad draws it, without going through
  // the rasterizer: a software GL copies the rows.
  glBlitFramebufferEXT(0, keptHeight_, keptWidth_, 0, 0, 0, keptWidth_, keptHeight_,
                       GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(read));
  // After an error PaintKeptPicture draws the quad in this same frame, and later blits are
  // skipped.
  if (glGetError() != GL_NO_ERROR) blitRefused_ = true;
  return !blitRefused_;
}

// Copies one rectangle of what was just drawn into the same place of the kept picture, with y
// counted from the bottom as GL does. keptUpsideDown_ chooses between a flipped blit and a plain
// texture copy, so it must be set before the call. The bindings and the read buffer are restored.
void PAnalyzer::CopyToPicture(int x, int y, int w, int h) {
  // From the buffer drawn to, through the framebuffer drawn to.
  GLint drawBuffer = 0, readBuffer = 0, draw = 0, read = 0;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  // These bindings belong to the extension, which is known to be there when the picture is upside
  // down.
  if (keptUpsideDown_) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &read);
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(draw));
  }
  // The read buffer is state of the bound read framebuffer, so it is asked for after the bind
  // above and put back before that binding is restored.
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  glReadBuffer(GLenum(drawBuffer));
  if (keptUpsideDown_) {
    // A scissor box would cut the picture's rows.
    const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
    if (scissored) glDisable(GL_SCISSOR_TEST);
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, keptFramebuffer_);
    const int H = keptHeight_;
    // The destination's y runs backwards. With H 600, rows 500 to 520 of the window go to rows 100
    // down to 80 of the picture.
    glBlitFramebufferEXT(x, y, x + w, y + h, x, H - y, x + w, H - y - h, GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, GLuint(draw));
    if (scissored) glEnable(GL_SCISSOR_TEST);
  } else {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, keptTexture_);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x, y, x, y, w, h);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  }
  glReadBuffer(GLenum(readBuffer));
  if (keptUpsideDown_) glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, GLuint(read));
}

// Stores the charts as they stand on the window, so it has to run before cursors, lists or widgets
// are drawn over them. The key is cleared first and set last, so a failure on the way leaves no
// picture that could match.
void PAnalyzer::KeepPicture(uint64_t key) {
  keptKey_ = 0;
  QCanvas *c = PAnalyzerCanvas();
  if (!key) return;
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
  // With sample buffers no picture is kept. The flag makes PictureKey answer 0, so later frames
  // don't come this far.
  if (samples > 0) {
    keepRefused_ = true;
    return;
  }
  ClearGLErrors();
  const int w = c->GetWidth(), h = c->GetHeight();
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  if (!keptTexture_) glGenTextures(1, &keptTexture_);
  glBindTexture(GL_TEXTURE_2D, keptTexture_);
  // Storage is made only when the size changes. A texture lost with its context comes through here
  // as well, because its sizes were set to 0.
  if (w != keptWidth_ || h != keptHeight_) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // In the window's own layout where the driver has it, so that a blit
    // copies rows instead of converting pixels; never fewer than 8 bits.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    GLint bits[4] = {};
    const GLenum sizes[4] = {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                             GL_TEXTURE_ALPHA_SIZE};
    for (int i = 0; i < 4; i++) glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, sizes[i], &bits[i]);
    // The smallest channel decides: 5, 6, 5 and 0 bits give 0, so the storage is made again with 8
    // bits each.
    if (*std::min_element(bits, bits + 4) < 8)
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    keptWidth_ = w, keptHeight_ = h;
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  // Asked only now that the texture has storage, and before the copy, which follows this flag.
  keptUpsideDown_ = MakeKeptFramebuffer();
  CopyToPicture(0, 0, w, h);
  if (glGetError() != GL_NO_ERROR && keptUpsideDown_) {
    // Copied as the texture's rows instead.
    blitRefused_ = true;
    keptUpsideDown_ = false;
    ClearGLErrors();
    CopyToPicture(0, 0, w, h);
  }
  // Keeping is given up when the copy still reports an error. The window itself already shows the
  // full drawing.
  if (glGetError() != GL_NO_ERROR) {
    keepRefused_ = true;
    return;
  }
  keptKey_ = key;
  // The cursor value whose read-outs the picture contains, and the paint count that ties it to the
  // curves recorded in that painting.
  keptPosition_ = view_->position;
  keptPaints_ = view_->GetPaintCount();
}

// Brings the read-outs on the window up to the new cursor by repainting only the rectangles that
// changed, then copies those into the kept picture. Expects PaintKeptPicture to have just drawn
// that picture.
bool PAnalyzer::PaintReadOutChanges() {
  QCanvas *c = PAnalyzerCanvas();
  // The recorded curves belong to the view's last full painting. If that is not the one kept,
  // their differences say nothing about this picture, and PaintAll draws everything.
  if (view_->GetPaintCount() != keptPaints_ || (view_->flags & PGraphView::LAYOUT_NEEDED))
    return false;
  std::vector<QRect> rects;
  // This also stores the new bars and values in the curves, which the clipped painting below draws
  // from, so it must come first.
  view_->CollectReadOutChanges(&rects);
  const int H = c->GetHeight();
  const QRect window(0, 0, c->GetWidth(), H);
  GLint box[4] = {};
  const GLboolean scissored = glIsEnabled(GL_SCISSOR_TEST);
  glGetIntegerv(GL_SCISSOR_BOX, box);
  glEnable(GL_SCISSOR_TEST);
  for (QRect &r : rects) {
    // Clipped in place, so the copying loop further down uses the same rectangles.
    r.Clip(window);
    if (r.IsEmpty()) continue;
    // The scissor box counts from the bottom: with H 600, a rectangle at y 100 of height 20 starts
    // at 480.
    glScissor(r.x, H - r.y - r.height, r.width, r.height);
    view_->PaintWithoutCursors(r);
  }
  glScissor(box[0], box[1], box[2], box[3]);
  if (!scissored) glDisable(GL_SCISSOR_TEST);
  // The kept picture follows, where it changed.
  ClearGLErrors();
  // Done before PaintAll draws the cursors, so they don't get into the picture.
  for (const QRect &r : rects)
    if (!r.IsEmpty()) CopyToPicture(r.x, H - r.y - r.height, r.width, r.height);
  // What is on the window is right; a picture that could not follow is
  // drawn again next frame.
  keptPosition_ = view_->position;
  // The cleared key matches nothing, which forces a full painting next time.
  if (glGetError() != GL_NO_ERROR) keptKey_ = 0;
  return true;
}

// Prepares the data and the layout, then gets the charts from the kept picture, from the picture
// with patched read-outs, or from a full painting. Everything that changes without the charts
// comes on top afterwards: cursors, lists, minimap and widgets.
void PAnalyzer::PaintAll(bool *created) {
  QCanvas *c = PAnalyzerCanvas();
  if (!c) return;
  c->Set2D();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  c->SetFont(smallFont_);
  c->Blend(false);
  bool generated = false;
  // Distance data is made only for selected runs, and only when that axis is shown. It has to
  // exist before the charts are drawn, and a frame that made some doesn't use the kept picture.
  for (int i = 0; i < runs_.GetCount(); i++) {
    PRun *run = runs_.Get(i);
    if (run->IsSelected() && view_->axis == AXIS_DISTANCE && run->signals &&
        run->signals->NeedsDistanceData()) {
      run->signals->GenerateDistanceData();
      generated = true;
    }
  }
  // Laid out first: the key is of what the charts then show.
  if (view_->flags & PGraphView::LAYOUT_NEEDED) {
    view_->Layout();
    view_->flags &= ~PGraphView::LAYOUT_NEEDED;
  }
  const uint64_t key = PictureKey();
  bool kept = !generated && PaintKeptPicture(key);
  // A cursor move draws only the read-outs that changed over the picture.
  if (kept && view_->position != keptPosition_) kept = PaintReadOutChanges();
  if (!kept) {
    PaintBackground();
    view_->PaintWithoutCursors();
    KeepPicture(key);
  }
  // Drawn after the picture is kept, so a blinking cursor or a changed selection needs no new
  // painting of the charts.
  view_->PaintCursors();
  c->SetFont(smallFont_);
  TitleBar(c, signalArea_.x, signalArea_.y, signalArea_.width, PAnalyzerFontHeight(c) + 1,
           "Signal list");
  if (IsHeatMode()) {
    PaintHeatHeader();
    PaintDriversTitle();
    PaintBestEverTitle();
    c->SetFont(smallFont_);
  } else {
    PaintRunList();
    PaintLapList();
  }
  *created = PaintMiniMap();
  // The widgets come last so that they lie over everything else.
  if (app && app->GetWindowManager()) app->GetWindowManager()->PaintAll();
}

// Lists the runs one row each, then, after an empty row, the properties of the first selected run.
// y is carried from one part to the next.
void PAnalyzer::PaintRunList() {
  QCanvas *c = PAnalyzerCanvas();
  const int lh = PAnalyzerFontHeight(c) + 1;
  int x = runArea_.x, y = runArea_.y;
  TitleBar(c, x, y, runArea_.width, lh, "Runs");
  y += lh;
  c->SetColor(0, 0, 0);
  if (runs_.GetCount() == 0) {
    c->Text("** no runs loaded **", x + 2, y);
    return;
  }
  for (int i = 0; i < runs_.GetCount(); i++, y += lh) {
    const PRun *run = runs_.Get(i);
    std::string line = "Run " + std::to_string(i + 1) + ": " + run->name.GetCString();
    if (run->IsLive()) line += " [LIVE]";
    if (run->IsSelected()) line += " [SEL]";
    c->Text(line.c_str(), x + 2, y);
  }
  const PRun *sel = runs_.GetFirstSelected();
  if (!sel || !sel->signals) return;
  y += lh;
  TitleBar(c, x, y, runArea_.width, lh, "Run properties");
  y += lh;
  for (int i = 0; i < sel->signals->GetPropertyCount(); i++, y += lh) {
    qstring name, value;
    sel->signals->GetProperty(i, name, value);
    std::string n = name.GetCString();
    // Shows a name such as "TRACK" as "Track". The cast is needed because toupper and tolower are
    // undefined for negative characters.
    for (size_t k = 0; k < n.size(); k++)
      n[k] = char(k == 0 ? toupper(uint8_t(n[k])) : tolower(uint8_t(n[k])));
    c->Text((n + ": " + value.GetCString()).c_str(), x + 2, y);
  }
}

// Each row's text and colour square are placed from the lap's check box, so moving the box moves
// the row.
void PAnalyzer::PaintLapList() {
  QCanvas *c = PAnalyzerCanvas();
  const int fh = PAnalyzerFontHeight(c), lh = fh + 1;
  TitleBar(c, lapArea_.x, lapArea_.y + lh, lapArea_.width, lh, "Laps (*=best lap)");
  c->SetColor(0, 0, 0);
  if (laps_.GetCount() == 0) {
    c->Text("** no laps present **", lapArea_.x + 2, lapArea_.y + 2 * lh);
    return;
  }
  // A long list runs far below the window: rows wholly off it draw nothing.
  const int H = c->GetHeight(), oy = c->GetOffsetY();
  for (int i = 0; i < laps_.GetCount(); i++) {
    const PLap *lap = laps_.Get(i);
    if (!lap->check) continue;
    const int bx = lap->check->GetRelativeX(), by = lap->check->GetRelativeY();
    // With a height of 600, a font height of 16 and no offset, rows with by from -31 to 615 are
    // drawn.
    if (oy + by >= H + fh || oy + by + 2 * fh <= 0) continue;
    c->SetColor(0, 0, 0);
    c->Text(lap->label, bx + fh + 28, by);
    if (!lap->IsShown()) continue;
    QColor color;
    // The lap's index picks the colour, as it does for curves in the view by lap, so square and
    // curve match.
    PGetRunColor(i, color);
    c->SetColor(&color);
    c->Rectfill(bx + 22, by + 1, fh - 1, fh - 1);
    c->SetColor(0, 0, 0);
    c->Rectangle(bx + 22, by + 1, fh - 1, fh - 1);
  }
}

// Answers true only when this call made the map, which is how Paint knows to draw the frame again.
bool PAnalyzer::PaintMiniMap() {
  QCanvas *c = PAnalyzerCanvas();
  const bool large = IsMiniMapLarge();
  c->Blend(large);
  // The large map lets the charts show through, the small one is opaque.
  c->SetColor(255, 255, 255, large ? 200 : 255);
  c->Rectfill(miniMapRect_);
  c->Blend(false);
  PRun *sel = runs_.GetFirstSelected();
  if (!sel) return false;
  bool created = false;
  // The map is made on first need, from the "track" property of the first selected run. A live run
  // doesn't bring one about.
  if (!miniMap_ && !sel->IsLive() && sel->signals) {
    qstring track;
    if (sel->signals->FindProperty("track", track)) {
      CreateMiniMap(track.GetCString());
      created = miniMap_ != nullptr;
    }
  }
  if (!miniMap_) return created;
  const QRect shrunk(miniMapRect_.x + 5, miniMapRect_.y + 5, miniMapRect_.width - 10,
                     miniMapRect_.height - 10);
  // The map's y is turned to count upwards: an area at 0 of height 600 and a y of 405 give 195.
  miniMap_->Paint(float(shrunk.x), float(area_.y + area_.height - shrunk.y), float(shrunk.width),
                  float(shrunk.height));
  glDisable(GL_TEXTURE_2D);
  auto marker = [&](PRun *run, float at, const QColor &color) {
    PSignals *s = run->signals;
    if (!s) return;
    auto value = [&](const char *key) {
      const PSignal *sig = s->FindSignal(key);
      return sig ? sig->GetValueAt(at) : 0.0f;
    };
    DVector3 p(value("pos_x"), value("pos_y"), value("pos_z"));
    // A missing signal reads as 0, so a run without any position gets no marker.
    if (p.x == 0 && p.y == 0 && p.z == 0) return;
    float mx, my;
    miniMap_->WorldToMap(p, shrunk, &mx, &my);
    const int size = large ? 20 : 5;
    c->SetColor(&color);
    // Centred on the point: size 5 at 100 covers 98 to 102.
    c->Rectfill(int(mx) - size / 2, int(my) - size / 2, size, size);
  };
  // A live run's marker follows its last packet: its time, or its lap
  // distance from the start of its current lap.
  auto liveAt = [&](const PRun *run) {
    if (view_->axis != AXIS_DISTANCE) return run->liveTime;
    const PLap *current = laps_.Get(laps_.FindFirstOfRun(run));
    return (current ? current->distanceFrom : 0) + run->liveLapDistance;
  };
  if (viewType_ == VIEW_BY_LAP) {
    for (int i = 0; i < laps_.GetCount(); i++) {
      PLap *lap = laps_.Get(i);
      if (!lap->IsShown() || !lap->run || !lap->run->signals ||
          !lap->run->signals->FindSignal("distance"))
        continue;
      const float start = view_->axis == AXIS_DISTANCE ? lap->distanceFrom : lap->timeFrom;
      // The cursor counts from the lap's start: a lap that began at 90 with the cursor at 12 is
      // read at 102.
      const float at = lap->run->IsLive() ? liveAt(lap->run) : start + view_->position;
      QColor color = lap->run->color;
      if (!IsHeatMode()) PGetRunColor(i, color);
      marker(lap->run, at, color);
    }
  } else {
    // In the view by run the cursor already counts from the run's start, so nothing is added.
    marker(sel, sel->IsLive() ? liveAt(sel) : view_->position, QColor(0, 255, 0, 255));
  }
  return created;
}
