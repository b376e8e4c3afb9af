#include "editor.h"

#include "editormodes.h"
#include "editortrack.h"
#include "editorview.h"

#include "engine/car/rcar.h"
#include "engine/core/vkapp.h"
#include "engine/manager/rmanager.h"
#include "kzm/camera/dcamera.h"
#include "kzm/camera/ddirector.h"
#include "kzm/camera/drail.h"
#include "kzm/gl/dfps.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexfont.h"
#include "pandel/modeltools/asecut.h"
#include "platform/window/ptestscript.h"
#include "platform/window/pwindow.h"
#include "ulmo/qnet.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qtitlebar.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"
#include "world/scene/worldscene.h"
#include "world/renderer/worldrenderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

Editor editor;

namespace {

// The editor runs no multiview system and is never a passive host.
bool NotPassive() { return false; }
RMultiview *NoMultiview() { return nullptr; }

// The window holds the whole layout: the view, the menu rows under it and
// the column of buttons and panels beside it.
void FitLayout(QRect *window, const QRect &view) {
  const QRect need = EditorLayoutExtent(view);
  window->width = std::max(window->width, need.width);
  window->height = std::max(window->height, need.height);
}

} // namespace

QRect EditorReadSettings() {
  // A first start has no settings file: every key takes its default and the
  // file is written at exit.
  QInfo *settings = new QInfo("pandel.ini", QInfo::NO_WARN_MISSING);
  editor.settings = settings;
  qdbg_setup(settings);
  QRect window;
  window.x = settings->GetInt("resolution.x", -1);
  window.y = settings->GetInt("resolution.y", -1);
  window.width = settings->GetInt("resolution.width", EDITOR_DEFAULT_WIDTH);
  window.height = settings->GetInt("resolution.height", EDITOR_DEFAULT_HEIGHT);
  editor.viewRect.width = std::max(1, settings->GetInt("view.width", 512));
  editor.viewRect.height = std::max(1, settings->GetInt("view.height", 512));
  FitLayout(&window, editor.viewRect);
  editor.outputWidth = window.width;
  editor.outputHeight = window.height;
  return window;
}

int PandelMain(int, char **) {
  // The command line's words are not used.
  // Without a desktop the window would open where nobody sees it and the
  // program would run until killed: only a run that asks for that does.
  const char *headless = getenv("VELKOR_HEADLESS");
  if (!(headless && strcmp(headless, "1") == 0) && !PHasDesktop()) {
    fprintf(stderr,
            "pandel: no display to open the editor's window on (%s).\n"
            "Run it on a desktop or under xvfb-run, or set VELKOR_HEADLESS=1 to run "
            "it without one.\n",
            getenv("DISPLAY") ? "DISPLAY can't be opened" : "DISPLAY is not set");
    return 1;
  }
  const QRect window = EditorReadSettings();
  QInfo *settings = editor.settings;
  QApp *a = new QApp("pandel", "Pandel");
  a->SetSettings(settings);
  a->NoBC();
  a->NoStateManager();
  a->SetBCRect(&editor.viewRect);
  a->SetWindowRect(&window);
  if (settings->GetInt("resolution.fullscreen", 0)) a->PrefFullScreen();
  QDisplayMode *mode = a->GetDisplayMode();
  mode->width = window.width;
  mode->height = window.height;
  mode->bits = settings->GetInt("resolution.bits", 32);
  if (!a->Create()) {
    qerr("pandel: can't open the main window\n");
    return 1;
  }
  EditorRun();
  return 0;
}

void EditorRun() {
  EditorInit();
  if (editor.settings->GetInt("dev.test_asecut_ms", 0)) {
    const bool cut = ASECutMS(EDITOR_ASECUT_TEST_FILE, EDITOR_ASECUT_TEST_FOLDER, false);
    // A failed cut says so in the exit code too, so a script that runs it
    // does not take it for done.
    if (!cut) qerr("pandel: dev.test_asecut_ms: can't cut '%s' apart", EDITOR_ASECUT_TEST_FILE);
    app->Exit(cut ? 0 : 1);
  }
  app->Run(nullptr, nullptr);
}

void EditorInit() {
  // A test script runs the clock by its frames, so that what the editor
  // shows is the same on every run.
  if (PTestFrameMilliseconds() > 0) QSetTickSource(&PTestClock);
  app->RunPoll(nullptr, nullptr);
  qnInit();
  editor.snapToVertex = false;
  kzmGetDGlobal()->flags |= DGlobal::SHARE_TEXTURES;

  editor.hudFont = new QFont("data/fonts/din14");
  if (editor.hudFont->Create()) {
    editor.hudFont->GetTexFont()->SetScale(0.85f, 1.0f);
  } else {
    qwarn("pandel: no HUD font data/fonts/din14; the HUD shows no text");
    delete editor.hudFont;
    editor.hudFont = nullptr;
  }
  editor.titleBar = new QTitleBar(app->GetShell(), EDITOR_TITLE, nullptr);
  editor.view = new EditorView();

  vkIsPassive = &NotPassive;
  vkGetMultiview = &NoMultiview;
  RManager *manager = new RManager(1);
  manager->Init();
  editor.rolloff = manager->info ? manager->info->GetFloat("audio.rolloff_factor", 0) : 0;
  if (WorldScene *world = manager->worldScene)
    if (auto *renderer = static_cast<WorldRenderer *>(world->GetRenderer());
        renderer && !renderer->GetPipe())
      renderer->SetPipe(world->GetPipe());

  editor.camera = new DCameraAnimated();
  editor.rail = new DRail();
  editor.rail->AddCamera(editor.camera);
  editor.director = new DDirector();
  editor.director->AddRail(editor.rail);
  editor.director->SelectCamera(editor.rail, 0);
  editor.selectedSpline = -1;
  if (!editor.defaultCar) editor.defaultCar = new RCar(EDITOR_DEFAULT_CAR, 0);
  NewTrack();
  editor.fps = new DFPS(1);
  CreateMenu();
  app->RunPoll(nullptr, nullptr);

  app->SetIdleProc(&idleFunc);
  app->SetExitProc(&exitFunc);
  app->SetEventProc(&eventFunc);

  QInfo *settings = editor.settings;
  if (settings->GetInt("settings.auto_load", 0))
    ChooseTrack(settings->GetStringTemp("track.lasttrack", ""));
  SetMode(settings->GetInt("settings.mode", 0));
  // Missing numbers are 0, but for the field of view: a first start looks
  // from the origin with the view's own.
  EditorView &v = *editor.view;
  const float defaults[7] = {0, 0, 0, 0, 0, 0, v.fov};
  float t[7];
  settings->GetFloats("settings.transform", 7, t, defaults);
  v.x = t[0], v.y = t[1], v.z = t[2];
  v.pitch = t[3], v.yaw = t[4], v.roll = t[5];
  v.fov = t[6];
}
