/*
 * Shows a turning busy symbol in the window while the state says that work is going on. The
 * constructor attaches the images, reads the place from the settings and starts the timer; Paint
 * scales that place to window pixels and derives the angle from the timer. The turn is made in the
 * texture matrix, so the quad itself stays still.
 */
#include "engine/manager/rloadingindicator.h"

#include "engine/core/rcontext.h"
#include "engine/core/vkscreen.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/gl/dtexture.h"
#include "kzm/gl/dtexturemanager.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"
#include "vendax/image/qrect.h"

RLoadingIndicator::RLoadingIndicator() : timer(new QTimer()) {
  busyImage = kzmAttachTexture("data/images/loading_busy.tga");
  readyImage = kzmAttachTexture("data/images/loading_ready.tga");
  networkImage = kzmAttachTexture("data/images/loading_network.tga");
  QRect r(0, 0, 0, 0);
  // Without the setting the rectangle is all zero, so the quad has no area and nothing shows.
  if (!RCTX->info || !RCTX->info->GetRect("loading.indicator_pos", &r)) r = QRect(0, 0, 0, 0);
  rect[0] = r.x, rect[1] = r.y, rect[2] = r.width, rect[3] = r.height;
  timer->Start();
}

RLoadingIndicator::~RLoadingIndicator() {
  if (DTextureManager *m = kzmGetDGlobal()->textureManager) {
    for (int *ref : {&busyImage, &readyImage, &networkImage})
      if (*ref) m->Release(ref);
  }
  delete timer;
}

void RLoadingIndicator::Paint() {
  if (!(flags & FLAG_SHOWN) || (state != STATE_BUSY && state != STATE_BUSY_NETWORK)) return;
  if (!app || !app->GetShell()) return;
  const float width = float(int(vkScaleWidth(float(rect[2]))));
  const float height = float(int(vkScaleY(float(rect[3]))));
  const float left = float(int(vkScaleScreenX(float(rect[0]))));
  // The setting counts y from the top, while the quad is drawn downwards from a y that counts from
  // the bottom. In a window 600 high, a scaled y of 20 gives a top of 580.
  const float top = float(int(float(app->GetShell()->GetHeight()) - vkScaleY(float(rect[1]))));
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_LIGHTING);
  glColor4f(1, 1, 1, 1);
  auto quad = [&]() {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1), glVertex2f(left, top);
    glTexCoord2f(1, 1), glVertex2f(left + width, top);
    glTexCoord2f(1, 0), glVertex2f(left + width, top - height);
    glTexCoord2f(0, 0), glVertex2f(left, top - height);
    glEnd();
  };
  // A minute is 240 steps of 250 ms, a multiple of 8, so the angle is 0 both just past the minute
  // and after the restart, and the symbol doesn't jump.
  if (timer->GetMilliSeconds() > 60000) timer->Restart();
  if (DTexture *t = kzmGetTexture(busyImage)) t->Select();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // The shifts put the middle of the image on the origin for the turn; without them it would swing
  // round its corner. At 500 ms the angle is 90.
  glTranslatef(0.5f, 0.5f, 0);
  glRotatef(float(GetBusyAngle(timer->GetMilliSeconds())), 0, 0, 1);
  glTranslatef(-0.5f, -0.5f, 0);
  quad();
  // The network symbol must not turn with the busy image, so the texture matrix is reset before it
  // is drawn.
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  if (state == STATE_BUSY_NETWORK) {
    if (DTexture *t = kzmGetTexture(networkImage)) t->Select();
    quad();
  }
  glDisable(GL_TEXTURE_2D);
}
