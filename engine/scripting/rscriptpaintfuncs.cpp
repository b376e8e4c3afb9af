// The painting functions of paint scripts: text in the chosen font, size
// and colour, filled rectangles and bitmap textures over the frame, the
// race statistics switched off or on, and the screen's resolution.
//
// Whatever issues GL calls (text, rectangles, bitmaps, loading a font or
// a texture) runs only in the paint group, on the main thread while the
// scene paints; from another group it is refused, with one warning a
// script.
#include "engine/scripting/rscriptfnsupport.h"
#include "engine/scripting/rscriptfunctions.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/rscriptpaint.h"
#include "engine/track/race/rrace.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dtexfont.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qfont.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/script/script_vm.h"

#include "platform/gl/pgl.h"

#include <algorithm>

namespace rsfn::paint {

// Null until the application has its shell; callers then skip their painting.
QCanvas *MainCanvas() { return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr; }

// True in the paint group; else false, and the script is told once.
bool InPaintStage(void *c, const char *what) {
  RScriptManager *m = Scripts(c);
  if (!m) return false;
  // Both tests count: the group's number alone does not show which thread is running it.
  if (m->GetRunningGroup() == RScriptManager::PAINT_GROUP && m->OnMainThread()) return true;
  RScriptRecord *r = m->GetCurrentScript();
  // The mark sits in the script's record, so the warning names the first function refused and
  // later refusals of other functions are silent too.
  if (r && !r->paintRefused) {
    r->paintRefused = true;
    qwarn("Script function '%s' only paints in a paint script; refused here.", what);
  }
  return false;
}

// These states stay set after the caller returns. PaintBitmap therefore sets its own texture mode
// and does not rely on what was left here.
void TextState() {
  glDisable(GL_CULL_FACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_BLEND);
}

bool FnResolution(QScriptStack *s, void *) {
  RScriptingConsole &h = vkScriptingConsole();
  // A size that is unknown, zero or negative reads as 1, so a script may divide by it. The width
  // is pushed first, which leaves the height on top.
  const int32_t size[2] = {std::max(1, h.ScreenWidth().value_or(1)),
                           std::max(1, h.ScreenHeight().value_or(1))};
  return PushInt(s, size[0]) && PushInt(s, size[1]);
}

bool FnPaintText(QScriptStack *s, void *c) {
  int32_t at[2];
  qstring text;
  // The arguments come off before the group test, so a refused call still leaves the stack as an
  // accepted one does, and the script goes on.
  if (!PopInts(s, at, 2) || !PopText(s, text)) return false;
  if (!InPaintStage(c, "paint.$.at.$")) return true;
  // InPaintStage returned true, so Scripts(c) is not null from here on.
  RScriptPaint *paint = Scripts(c)->GetPaint();
  DTexFont *font = paint->GetFont() ? paint->GetFont()->GetTexFont() : nullptr;
  QCanvas *canvas = MainCanvas();
  if (!font || !canvas) return true;
  TextState();
  canvas->SetColor(paint->GetColor());
  font->Paint(text, float(at[0]), float(at[1]), -1);
  return true;
}

bool FnSetColor(QScriptStack *s, void *c) {
  float rgba[4];
  if (!PopFloats(s, rgba, 4)) return false;
  // No group test here, so a script in any group may set the colour. There is one paint state for
  // a manager, so the colour carries over to the scripts that run next.
  if (c) Scripts(c)->GetPaint()->SetColor(rgba[0], rgba[1], rgba[2], rgba[3]);
  return true;
}

bool FnSetFont(QScriptStack *s, void *c) {
  qstring path;
  if (!PopText(s, path)) return false;
  // A font that can't be made keeps the current one, and the script gets no result to tell it so.
  if (InPaintStage(c, "set.font.$")) Scripts(c)->GetPaint()->SetFont(path.GetCString());
  return true;
}

bool FnFontSize(QScriptStack *s, void *c) {
  float x, y;
  // The y scale was pushed last and comes off first. The scale is set on the cached font itself,
  // which other scripts choosing that font share.
  if (!PopFloat(s, y) || !PopFloat(s, x)) return false;
  QFont *font = c ? Scripts(c)->GetPaint()->GetFont() : nullptr;
  if (font) font->SetScale(x, y);
  return true;
}

bool FnRaceStats(QScriptStack *s, void *) {
  int32_t on;
  if (!PopInt(s, on)) return false;
  if (RRace *race = RRace::GetCurrent()) {
    // The flag hides, so the sense turns round: a nonzero argument clears it. Without a current
    // race the call does nothing.
    if (on)
      race->ClearFlags(RRace::HIDE_PANELS);
    else
      race->SetFlags(RRace::HIDE_PANELS);
  }
  return true;
}

// The canvas counts y from its top edge, as scripts do.
bool FnPaintRect(QScriptStack *s, void *c) {
  int32_t size[2], at[2];
  if (!PopInts(s, size, 2) || !PopInts(s, at, 2)) return false;
  if (!InPaintStage(c, "paint.rect.at.$.size.$")) return true;
  QCanvas *canvas = MainCanvas();
  if (!canvas) return true;
  TextState();
  // A plain fill: no texture or depth left on by what painted before.
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  canvas->SetColor(Scripts(c)->GetPaint()->GetColor());
  canvas->Rectfill(at[0], at[1], size[0], size[1]);
  return true;
}

// Draws one quad with the texture's (0, 0) at the given position: at 10,20 with size 100,50 the
// corners are (10,20), (110,20), (110,70) and (10,70).
void PaintBitmap(DTexture *texture, const int32_t *at, const int32_t *size, float alpha) {
  QCanvas *canvas = MainCanvas();
  if (!canvas || !texture) return;
  canvas->Set2D();
  texture->Select();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_LIGHTING);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // With GL_MODULATE white keeps the texture's own colours, and alpha scales its transparency: 0.5
  // halves it, and 1.5 counts as 1.
  glColor4f(1, 1, 1, std::clamp(alpha, 0.0f, 1.0f));
  const float x = float(at[0]), y = float(at[1]), w = float(size[0]), h = float(size[1]);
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

bool FnPaintBitmap(QScriptStack *s, void *c) {
  int32_t size[2], at[2];
  DTexture *texture;
  if (!PopInts(s, size, 2) || !PopInts(s, at, 2) || !PopHandle(s, c, RSCRIPT_RTEX, texture))
    return false;
  // The handle is tested first, so a null texture in the wrong group does not use up the script's
  // one warning.
  if (texture && InPaintStage(c, "paint.$.at.$.size.$")) PaintBitmap(texture, at, size, 1);
  return true;
}

bool FnPaintBitmapAlpha(QScriptStack *s, void *c) {
  int32_t size[2], at[2];
  float alpha;
  DTexture *texture;
  // The pops run backwards through the script's wording: size, alpha, position, then the texture.
  if (!PopInts(s, size, 2) || !PopFloat(s, alpha) || !PopInts(s, at, 2) ||
      !PopHandle(s, c, RSCRIPT_RTEX, texture))
    return false;
  if (texture && InPaintStage(c, "paint.$.at.$.alpha.$.size.$"))
    PaintBitmap(texture, at, size, alpha);
  return true;
}

bool FnCreateTexture(QScriptStack *s, void *c) {
  qstring path;
  if (!PopText(s, path)) return false;
  DTexture *texture = nullptr;
  RScriptRecord *r = c ? Scripts(c)->GetCurrentScript() : nullptr;
  // A current script is required because its machine is the key the texture is listed under, and
  // that list is what frees it. The group test comes before the constructor, which may load only
  // while the scene paints. If one test fails, a null handle is pushed. Nothing is looked up by
  // path, so each successful call makes another texture.
  if (r && InPaintStage(c, "create.tex.$") && QFileExists(path.GetCString())) {
    texture = new DBitMapTexture(path.GetCString());
    Scripts(c)->GetPaint()->AddObject(r->vm, texture);
  }
  return PushHandle(s, c, RSCRIPT_RTEX, texture, nullptr);
}

// Every function here has the same type, so a row that pairs a number with the wrong one still
// compiles.
const RScriptCallbackRow PAINT_CALLBACKS[] = {
    {3002, &FnResolution},       {3003, &FnPaintText},   {3004, &FnSetColor},
    {3005, &FnSetFont},          {3006, &FnFontSize},    {3020, &FnRaceStats},
    {3023, &FnPaintRect},        {3024, &FnPaintBitmap}, {3025, &FnCreateTexture},
    {3034, &FnPaintBitmapAlpha},
};

} // namespace rsfn::paint

const RScriptCallbackRow *vkPaintScriptCallbacks(int *count) {
  *count = int(sizeof rsfn::paint::PAINT_CALLBACKS / sizeof rsfn::paint::PAINT_CALLBACKS[0]);
  return rsfn::paint::PAINT_CALLBACKS;
}
