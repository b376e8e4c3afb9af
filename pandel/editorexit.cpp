// Shut-down: the mode and the view are saved into the settings, which write
// pandel.ini back when something changed; then everything the editor made
// goes, the engine with it.
#include "editor.h"

#include "editormodes.h"
#include "editortrack.h"
#include "editorview.h"
#include "modes.h"

#include "engine/car/rcar.h"
#include "engine/manager/rmanager.h"
#include "kzm/camera/dcamera.h"
#include "kzm/camera/ddirector.h"
#include "kzm/camera/drail.h"
#include "kzm/gl/dfps.h"
#include "kzm/gl/dglobal.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qsamplesetup.h"
#include "vendax/app/qtitlebar.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cstdio>

void exitFunc() {
  qmsg("exitFunc()\n");
  QInfo *settings = editor.settings;
  const EditorView &v = *editor.view;
  if (settings) {
    settings->SetInt("settings.mode", editor.mode);
    char transform[256];
    snprintf(transform, sizeof transform, "%f %f %f %f %f %f %f", v.x, v.y, v.z, v.pitch, v.yaw,
             v.roll, v.fov);
    settings->SetString("settings.transform", transform);
  }
  delete editor.defaultCar;
  editor.defaultCar = nullptr;
  DeleteMenu();
  // The track object is the engine's current track: the manager deletes it.
  editor.track = nullptr;
  editor.trackReady = false;
  delete RMGR;
  delete editor.titleBar;
  editor.titleBar = nullptr;
  delete editor.widgets.operations;
  editor.widgets.operations = nullptr;
  editor.Anim().AnimEditorDestroy();
  editor.Splines().DestroySplinePanel();
  editor.ModelProps().CloseDialog();
  // Its destructor writes pandel.ini when a value changed.
  if (app && app->GetSettings() == settings) app->SetSettings(nullptr);
  delete settings;
  editor.settings = nullptr;
  QSampleShutdown();
  delete editor.fps;
  editor.fps = nullptr;
  kzmGetDGlobal()->FreeManagers();
  // Nothing is left for the leak check: the view, its camera and the HUD
  // font go too.
  delete editor.director;
  delete editor.rail;
  delete editor.camera;
  editor.director = nullptr, editor.rail = nullptr, editor.camera = nullptr;
  delete editor.view;
  editor.view = nullptr;
  delete editor.hudFont;
  editor.hudFont = nullptr;
  qmsg("exitFunc() RET\n");
}
