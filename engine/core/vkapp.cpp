/*
 * Hands the application over to a restart program, presents the main window's frame and copies the
 * texture settings into the 3D library's global state. Without a main window or loaded settings,
 * the last two do nothing.
 */
#include "engine/core/vkapp.h"

#include "engine/core/rcontext.h"
#include "kzm/gl/dglobal.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/osprocess.h"
#include "vendax/core/qinfo.h"

const char *VK_RESTART_PROGRAM = "velkor_restart";
bool (*vkIsPassive)() = nullptr;
RMultiview *(*vkGetMultiview)() = nullptr;

void vkRestart() {
  const char *program = app ? app->GetProgramPath() : "";
  // The exit waits for a successful start, so a failure leaves the application running with an
  // error logged.
  if (QRun(VK_RESTART_PROGRAM, program, 1)) {
    if (app) app->Exit(0);
    return;
  }
  qerr("vkRestart(); can't start '%s' to restart '%s'", VK_RESTART_PROGRAM, program);
}

void vkSwapBuffers() {
  if (app && app->GetShell()) app->GetShell()->Swap();
}

void vkApplyTextureSettings() {
  QInfo *info = RCTX->info;
  if (!info) return;
  DGlobal *g = kzmGetDGlobal();
  g->lodFactor = info->GetFloat("lod.factor", 1.0f);
  g->maxTextureWidth = int(info->GetFloat("textures.max_wid", 4096));
  g->maxTextureHeight = int(info->GetFloat("textures.max_hgt", 4096));
  g->textureQuality = int(info->GetFloat("textures.quality", 1));
}
