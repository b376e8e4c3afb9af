/*
 * Draws a number as textured digit cells over a background, in window pixels. The constructor
 * reads placement, start value and divider from the settings, Paint turns the value into cells
 * through GetCells, and the destructor stores the value again. All this hangs on the ENABLED flag,
 * which is set when the settings ask for the counter.
 */
#include "engine/manager/rdspcounter.h"

#include "engine/core/rcontext.h"
#include "engine/core/vkscreen.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/gl/dtexture.h"
#include "kzm/gl/dtexturemanager.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <cstdio>

namespace {

// One textured quad from (x0, y0) to (x1, y1) with texture corners (u0, v0), (u1, v1).
void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
  glBegin(GL_QUADS);
  glTexCoord2f(u0, v0);
  glVertex2f(x0, y0);
  glTexCoord2f(u1, v0);
  glVertex2f(x1, y0);
  glTexCoord2f(u1, v1);
  glVertex2f(x1, y1);
  glTexCoord2f(u0, v1);
  glVertex2f(x0, y1);
  glEnd();
}

} // namespace

RDspCounter::RDspCounter(QInfo *settings) {
  QInfo *info = settings ? settings : RCTX->info;
  // Leaves ENABLED unset, so Paint draws nothing and the destructor doesn't overwrite the stored
  // value with 0.
  if (!info || !info->GetBool("dspcounter.enable", false)) return;
  flags |= ENABLED;
  const char *image = "data/images/counter.tga";
  textureRef = kzmAttachTexture(QFileExists(image) ? image : "images/counter.tga");
  info->GetRect("dspcounter.pos", &position);
  numberOffsetX = float(info->GetInt("dspcounter.nr_off_x", 0));
  numberOffsetY = float(info->GetInt("dspcounter.nr_off_y", 0));
  value = info->GetInt("dspcounter.last_counter", 0);
  divider = info->GetInt("dspcounter.divider", 1);
  if (divider == 0) {
    qwarn("divider=0, must have at least 1");
    // GetCells divides by this.
    divider = 1;
  }
}

RDspCounter::~RDspCounter() {
  if ((flags & ENABLED) && RCTX->info) RCTX->info->SetInt("dspcounter.last_counter", value);
  DTextureManager *textures = kzmGetDGlobal()->textureManager;
  if (textureRef && textures) textures->Release(&textureRef);
  textureRef = 0;
}

int RDspCounter::GetCells(int cells[MAX_CELLS]) const {
  char text[MAX_CELLS + 1];
  // In 64 bits: the lowest value over a divider of -1 doesn't fit an int.
  int n = snprintf(text, sizeof text, "%5lld", (long long)value / divider);
  // snprintf returns the length it wanted, which can exceed what the buffer holds.
  n = std::min(n, int(MAX_CELLS));
  for (int i = 0; i < n; i++) {
    char c = text[i];
    // A minus sign turns blank just like a leading space, so -12 looks the same as 12.
    cells[i] = c >= '0' && c <= '9' ? c - '0' : BLANK_CELL;
  }
  return n;
}

void RDspCounter::Paint() {
  if (!(flags & ENABLED)) return;
  DTexture *texture = textureRef ? kzmGetTexture(textureRef) : nullptr;
  if (!texture || texture->GetWidth() < 1 || texture->GetHeight() < 1) return;
  int windowHeight = app ? app->GetWindowRect().height : 0;
  float x = vkScaleScreenX(float(position.x));
  float w = vkScaleWidth(float(position.width));
  float h = vkScaleY(float(position.height));
  // The setting counts down from the top while painting counts up, so y is the top edge: at scale
  // 1 in a 600 pixel window, position 100 with height 50 covers 450 to 500.
  float y = float(windowHeight) - vkScaleY(float(position.y));

  texture->Select();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
  Quad(x, y - h, x + w, y, 0, 0, 1, 0.6875f);

  // Five digits with the 1.1 step take 5.4 cell widths; with the half cell in front that is 5.9 of
  // the 7 available.
  float cellW = w / 7, cellH = 0.8f * h;
  float cx = x + cellW / 2 + vkScaleScreenX(numberOffsetX);
  float cy = y - h + 0.2f * h + vkScaleY(numberOffsetY);
  float texW = float(texture->GetWidth()), texH = float(texture->GetHeight());
  int cells[MAX_CELLS];
  int count = GetCells(cells);
  for (int i = 0; i < count; i++) {
    int cell = cells[i];
    float u0 = float(CELL_TEXELS * cell) / texW;
    // Takes nine tenths of the cell, which keeps the next digit's edge out.
    float u1 = u0 + 0.9f * float(CELL_TEXELS) / texW;
    Quad(cx, cy, cx + cellW, cy + cellH, u0, 1 - float(CELL_ROWS) / texH, u1, 1);
    cx += 1.1f * cellW;
  }
  // Both states are left off, whatever they were before the call.
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}
