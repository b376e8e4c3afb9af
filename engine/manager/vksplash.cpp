/*
 * Holds one splash picture as a texture on a mesh and paints it until its time is up. vkLoadSplash
 * reads the picture and its times and builds the mesh; vkPaintSplash starts the timer on its first
 * call, takes the alpha from vkSplashAlpha and frees everything once both times have passed.
 * Texture, mesh and timer are made and freed together, so testing one stands for all.
 * vkPaintWindows is independent of them: it resets the GL state and lets the window manager paint.
 */
#include "engine/manager/vksplash.h"

#include "engine/core/rcontext.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dmesh.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"
#include "vendax/image/qimage.h"

namespace {

DBitMapTexture *splashTexture = nullptr;
DMesh *splashMesh = nullptr;
QTimer *splashTimer = nullptr;
int displayTime = 0, fadeTime = 0;
// Like the two times, this survives vkFreeSplash, so its getter still answers after the splash is
// gone.
int lastAlpha = -1;

QCanvas *CurrentCanvas() {
  if (!app) return nullptr;
  QShell *shell = app->GetShell();
  return shell ? shell->GetCanvas() : nullptr;
}

} // namespace

void vkFreeSplash() {
  if (splashTexture && splashTexture->Detach()) delete splashTexture;
  splashTexture = nullptr;
  delete splashMesh;
  splashMesh = nullptr;
  delete splashTimer;
  splashTimer = nullptr;
}

bool vkLoadSplash(const char *path) {
  // The old splash goes first, so a load that fails leaves none showing.
  vkFreeSplash();
  if (!path || !*path) return false;
  QImage *image = new QImage(path);
  if (!image->IsOK()) {
    qwarn("Can't load splash image (%s)", path);
    delete image;
    return false;
  }
  QInfo *info = RCTX->info;
  displayTime = info ? info->GetInt("splash.time", 0) : 0;
  fadeTime = info ? info->GetInt("splash.fade_time", 0) : 0;
  // Not started here: the first painted frame does that, so time spent loading doesn't eat into
  // the display time.
  splashTimer = new QTimer();
  if (QCanvas *canvas = CurrentCanvas()) canvas->Select();
  splashTexture = new DBitMapTexture(image);
  int monitors = RCTX->monitors > 0 ? RCTX->monitors : 1;
  // Only the width is divided: 384 on three monitors makes a mesh 128 wide.
  int width = (info ? info->GetInt("splash.width", 128) : 128) / monitors;
  int height = info ? info->GetInt("splash.height", 128) : 128;
  splashMesh = new DMesh();
  splashMesh->AddRect(width, height, 0, 0);
  DPoly *poly = splashMesh->GetPoly(0);
  poly->SetTextureRect(splashTexture, QRect(0, 0, image->GetWidth(), image->GetHeight()), 0, 0);
  poly->SetBlendMode(1);
  delete image;
  return true;
}

int vkSplashAlpha(int t, int displayMs, int fadeMs) {
  if (t <= displayMs) return 255;
  // Past the display time the fade has a length (t would be past the end
  // otherwise), but a caller may ask anyway.
  if (fadeMs <= 0) return 0;
  // With displayMs 2000 and fadeMs 1000, t = 2500 gives -500 * 255 / 1000 + 255 = -127 + 255 =
  // 128. Past 3000 the sum turns negative and is held at 0.
  int a = (displayMs - t) * 255 / fadeMs + 255;
  return a < 0 ? 0 : a > 255 ? 255 : a;
}

void vkPaintSplash() {
  if (!splashTexture) return;
  if (!splashTimer->IsRunning()) splashTimer->Restart();
  int t = splashTimer->GetMilliSeconds();
  if (t > displayTime + fadeTime) {
    vkFreeSplash();
    return;
  }
  int a = vkSplashAlpha(t, displayTime, fadeTime);
  lastAlpha = a;
  splashMesh->GetPoly(0)->SetAlpha(float(a) / 255);
  DPolySetDestinationAlpha(false);
  // With the depth cleared, the scene already drawn can't hide the splash.
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_BLEND);
  if (QCanvas *canvas = CurrentCanvas()) {
    canvas->Set2D();
    canvas->Set3D();
  }
  splashMesh->Paint();
}

int vkGetSplashTime() { return displayTime + fadeTime; }
// True from a successful load on, even before the first painted frame, until the splash is freed.
bool vkIsSplashShowing() { return splashTimer != nullptr; }
int vkGetSplashLastAlpha() { return lastAlpha; }

void vkPaintWindows() {
  QCanvas *canvas = CurrentCanvas();
  if (!canvas) return;
  canvas->Set3D();
  canvas->Set2D();
  // Whatever the scene left enabled would carry over into the windows, so each state is set to
  // suit flat painting.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_FOG);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(1, 1, 1, 1);
  // app needs no test here, since CurrentCanvas returns null without it.
  if (app->GetWindowManager()) app->GetWindowManager()->PaintAll();
}
