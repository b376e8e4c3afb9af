/*
 * Chooses the path of the loading picture and draws pictures straight to the window with
 * immediate-mode GL. vkGetLoadingImage builds a path; vkShowImage loads it into a texture, unless
 * that path is already held, and paints it once or as a blocking fade; vkPaintLoadingImage puts
 * one such paint between the console's update and its drawing, then swaps. The held picture is
 * shared through shownPath, shownTexture and shownBitmap. GL works on the current context, so the
 * canvas is selected before a texture is made or anything is drawn.
 */
#include "engine/manager/vkloadingimage.h"

#include "engine/core/vkapp.h"
#include "engine/manager/rmanager.h"
#include "engine/scripting/rconsole.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/drawhelpers.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qstring.h"
#include "vendax/core/qtimer.h"
#include "vendax/image/qimage.h"

#include <cstdio>

namespace {

char loadingPath[256];

// The shown picture, kept while the next calls show the same path.
qstring shownPath;
DBitMapTexture *shownTexture = nullptr;
QBitMap *shownBitmap = nullptr;

QShell *Window() { return app ? app->GetShell() : nullptr; }

// The picture's part of the window: a monitor's width, centred, or the left
// monitor of two.
QRect PictureRect(int windowWidth, int windowHeight) {
  // A count of zero or less is taken as one monitor, which also keeps the division below from
  // dividing by zero.
  int monitors = RCTX->monitors > 0 ? RCTX->monitors : 1;
  int width = windowWidth / monitors;
  int x = windowWidth / 2 - width / 2;
  // Two monitors have no middle one, and centring would straddle the seam. In 3840 pixels, width
  // is 1920 and x is 1920 - 1920 = 0, the left monitor; three monitors over 5760 keep x = 2880 -
  // 960 = 1920.
  if (monitors == 2) x = windowWidth / 2 - width;
  return QRect(x, 0, width, windowHeight);
}

// Needs a held texture and a 2D projection already set by the caller; r is in window pixels.
void PaintPicture(const QRect &r, float alpha, bool blend) {
  // Only the image's corner of the texture, which is padded to powers of two.
  float s = float(shownTexture->GetImageWidth()) / float(shownTexture->GetWidth());
  // A 640x480 image in a 1024x512 texture gives s = 0.625 and t = 0.9375.
  float t = float(shownTexture->GetImageHeight()) / float(shownTexture->GetHeight());
  shownTexture->Select();
  glEnable(GL_TEXTURE_2D);
  // Modulate multiplies the texture by the current colour, so the white set below leaves the
  // picture's colours alone and only its alpha takes effect.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  glColor4f(1, 1, 1, alpha);
  float x0 = float(r.x), y0 = float(r.y), x1 = float(r.x + r.width), y1 = float(r.y + r.height);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex3f(x0, y0, 0);
  glTexCoord2f(s, 0);
  glVertex3f(x1, y0, 0);
  glTexCoord2f(s, t);
  glVertex3f(x1, y1, 0);
  glTexCoord2f(0, t);
  glVertex3f(x0, y1, 0);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
}

void PaintFade(QCanvas *canvas, int width, int height, float alpha) {
  if (!RMGR || !RMGR->fadeOutTexture) return;
  canvas->Set2D();
  glColor4f(1, 1, 1, alpha);
  glDisable(GL_LIGHTING);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  kzmPaintTexturedQuad(RMGR->fadeOutTexture, QRect(0, 0, width, height), 1);
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
}

void ClearBlack(QCanvas *canvas) {
  glClearColor(0, 0, 0, 1);
  canvas->Clear();
}

} // namespace

// Goes from the most specific path to the plainest and checks each but the last, so the returned
// file may still be missing. With role "left" and track "oval" it tries
// data/tracks/oval/loading_left.jpg, data/images/loading_left.jpg and then
// data/images/loading.jpg.
const char *vkGetLoadingImage() {
  if (!RMGR) {
    snprintf(loadingPath, sizeof loadingPath, "data/images/loading.jpg");
    return loadingPath;
  }
  char suffix[64] = "";
  const char *role = RMGR->GetMachineRole();
  if (role && *role) snprintf(suffix, sizeof suffix, "_%s", role);
  QInfo *info = RMGR->info;
  if (info && info->GetBool("graphics.use_track_loading_image", false)) {
    qstring track;
    info->GetString("race.track", track, "");
    snprintf(loadingPath, sizeof loadingPath, "data/tracks/%s/%sloading%s.jpg", track.GetCString(),
             "", suffix);
    if (QFileExists(loadingPath)) return loadingPath;
  }
  snprintf(loadingPath, sizeof loadingPath, "data/images/%sloading%s.jpg", "", suffix);
  if (!QFileExists(loadingPath))
    snprintf(loadingPath, sizeof loadingPath, "data/images/%sloading.jpg", "");
  return loadingPath;
}

// The texture is deleted only when Detach returns true; otherwise just the pointer is dropped.
// With nothing held this does nothing.
void vkFreeShownImage() {
  if (shownTexture && shownTexture->Detach()) delete shownTexture;
  shownTexture = nullptr;
  delete shownBitmap;
  shownBitmap = nullptr;
}

// Also false without a window or canvas to draw on. present counts only for a held picture with
// fadeMs below 1: the fade swaps its own frames and ignores alpha, and the fade picture is left
// for the caller to swap.
bool vkShowImage(const char *path, bool present, int fadeMs, float alpha) {
  QShell *window = Window();
  if (!window || !window->GetCanvas()) return false;
  QCanvas *canvas = window->GetCanvas();
  int width = window->GetWidth(), height = window->GetHeight();
  // shownPath outlives vkFreeShownImage, so the texture is tested first: after a free, the same
  // path must load again.
  if (path && (!shownTexture || shownPath != path)) {
    vkFreeShownImage();
    QImage *image = new QImage(path);
    if (!image->IsOK()) {
      delete image; // the next call with the same path tries again
      return false;
    }
    canvas->Select();
    shownTexture = new DBitMapTexture();
    shownTexture->SetInternalFormat(GL_RGB);
    shownTexture->DisableCompression();
    shownTexture->FromBitMap(image);
    // The image now belongs to shownBitmap and is freed together with the texture.
    shownBitmap = image;
    shownPath = path;
  }
  canvas->Select();
  if (!shownTexture) {
    PaintFade(canvas, width, height, alpha);
    return true;
  }
  QRect r = PictureRect(width, height);
  if (fadeMs < 1) {
    // Only an opaque picture clears first; below alpha 1 the frame already there must survive to
    // be blended over.
    if (alpha >= 1) ClearBlack(canvas);
    canvas->Set2D();
    PaintPicture(r, alpha, alpha < 1);
    if (present) vkSwapBuffers();
    return true;
  }
  QTimer timer;
  timer.Start();
  for (float t = 0; t < 1;) {
    // Progress follows the clock, not a frame count, so the fade takes about fadeMs at any frame
    // rate: 125 ms into 500 gives 0.25. The clamp to 1 makes the last frame fully opaque and ends
    // the loop.
    t = float(timer.GetMilliSeconds()) / float(fadeMs);
    if (t > 1) t = 1;
    ClearBlack(canvas);
    canvas->Set2D();
    PaintPicture(r, t, true);
    vkSwapBuffers();
  }
  return true;
}

void vkPaintLoadingImage(const char *path) {
  RConsole *console = RMGR ? RMGR->console : nullptr;
  if (console) console->UpdateSlide();
  QShell *window = Window();
  if (!window || !window->GetCanvas()) return;
  window->GetCanvas()->Select();
  ClearBlack(window->GetCanvas());
  // Not presented here, because the console still has to go over it; the one swap below shows
  // both. If the picture can't load, the black from the clear stays behind the console.
  vkShowImage(path, false, 0, 1.0f);
  if (console) console->Paint();
  vkSwapBuffers();
}
