/*
 * Ties a program's windows, fonts, effects and states together and drives its event loop. The
 * constructor publishes the object in the global app and installs hooks through which lower layers
 * reach it; Create then builds the event queue, window manager, shell, BC and state manager as the
 * options ask. Run calls Step for ever, and Step records input state in TrackEvent before offering
 * each event to a chain of handlers. The way out is Exit, which runs the registered procs and
 * deletes the object, whose destructor undoes it all and withdraws the hooks.
 */
#include "vendax/app/qapp.h"

#include "kzm/gl/dglobal.h"
#include "kzm/gl/dobject.h"
#include "kzm/gl/textureload.h"
#include "platform/window/pdisplay.h"
#include "platform/window/psystem.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdisplay.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qfx.h"
#include "vendax/app/qgel.h"
#include "vendax/app/qmovie.h"
#include "vendax/app/qstate.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/app/qtitlebar.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/language.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qcrash.h"
#include "vendax/core/qscreenscale.h"
#include "vendax/gl/qxwindow.h"
#include "vendax/image/qbitmap.h"

#include <csignal>
#include <cstdio>
#include <malloc.h>

// Set by the constructor and cleared by the destructor. The hook functions below carry no object
// argument and find the program through it, so they must cope with null.
QApp *app = nullptr;

namespace {

// Returns false without an application or with a full table; the proc will then not be called at
// exit.
bool RegisterCleanup(void (*proc)()) { return app && app->AddCleanupProc(proc); }

void CrashProcs() {
  if (app) app->RunCrashProcs();
}

const char *Title() { return app ? app->GetTitle() : ""; }

// The pointer travels as void *, so it must have been a QDraw * when it was converted. A pointer
// of another type would be misread by this cast.
void SwapWindow(void *window) {
  if (window) static_cast<QDraw *>(window)->Swap();
}

// Placed 3-D objects draw into the main window.
QCanvas *MainCanvas() {
  // Null until the shell exists, for instance with OPT_NO_SHELL; the callers then draw nothing.
  if (!app || !app->GetShell()) return nullptr;
  return app->GetShell()->GetCanvas();
}
void SelectMainCanvas() {
  if (QCanvas *c = MainCanvas()) c->Select();
}
void MainCanvasTo3D() {
  if (QCanvas *c = MainCanvas()) c->Set3D();
}

void KeepAwake() { PKeepDisplayAwake(); }

void BlitMovieFrame(const QBitMap *frame, int x, int y, int width, int height, bool) {
  QCanvas *c = MainCanvas();
  if (!c) return;
  // Blending goes off first so that the frame replaces what is below it. It isn't switched back on
  // here.
  c->Blend(false);
  c->Blit(const_cast<QBitMap *>(frame), x, y, width, height);
}

} // namespace

QApp::QApp(const char *name, const char *title) {
  QInstallCrashHandler();
  // A software GL driver frees its per-draw memory at each flush; with the C
  // heap's default trimming that memory goes back to the kernel every frame and
  // is faulted in again draw by draw (frames 2-10x slower). Keep it mapped.
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  // Set before anything else is built, so that code reached from the steps below already finds the
  // application.
  app = this;
  name_ = qstrdup(name ? name : "");
  qlog_set_app_name(name_);
  title_ = title ? title : "Vendax";
  language_ = new QLanguage();
  screenScale_ = new QScreenScale(800, 600);
  display_ = new QDisplay(0);
  display_->Open();
  path_ = PExecutablePath().substr(0, 260).c_str();
  InstallHooks();
}

// Windows go before the things made for them: the BC before the shell it was created with, each
// window before its cursor, the window manager and display after both. Each pointer is nulled
// after its delete. Members that Create never reached are null, and deleting null does nothing, so
// this also cleans up after a failed Create.
QApp::~QApp() {
  DeleteOwnedFonts();
  delete bc_;
  bc_ = nullptr;
  delete shell_;
  shell_ = nullptr;
  delete shellCursor_;
  shellCursor_ = nullptr;
  delete stateManager_;
  stateManager_ = nullptr;
  delete gelList_;
  gelList_ = nullptr;
  for (QFXManager *&m : fxManagers_) {
    delete m;
    m = nullptr;
  }
  delete bcCursor_;
  bcCursor_ = nullptr;
  if (queueMade_) QEventFree();
  queueMade_ = false;
  delete language_;
  language_ = nullptr;
  QAppSetWindowManager(nullptr);
  delete wm_;
  wm_ = nullptr;
  delete screenScale_;
  screenScale_ = nullptr;
  qfree(name_);
  name_ = nullptr;
  delete display_;
  display_ = nullptr;
  RemoveHooks();
  qlog_set_app_name(nullptr);
  if (app == this) app = nullptr;
}

void QApp::InstallHooks() {
  QSetCrashProcs(CrashProcs);
  // This hook receives the address of a member, so RemoveHooks has to withdraw it before the
  // object is gone.
  QXWindowSetDisplayMode(&displayMode_);
  QXWindowSetTitleFunc(Title);
  kzmSetCleanupRegistrar(RegisterCleanup);
  QBitMapSetScaler(kzmScaleRGBA);
  DObjectSetCanvasHooks(SelectMainCanvas, MainCanvasTo3D);
  QCanvasInstallHooks();
  QFXManager::SetSwap(SwapWindow);
  QMovieSetBlitter(BlitMovieFrame);
  QSetPowerSavingWakeUpFunc(KeepAwake);
  QAppSetModifiers(modifiers_);
  QTitleBarInstallDialogHooks(true);
  QTextDialogInstallAsker(true);
}

// Besides the functions from InstallHooks, this withdraws the shell, gel list and BC canvas that
// were registered later by Create, SetShell and SetBC.
void QApp::RemoveHooks() {
  QSetCrashProcs(nullptr);
  QXWindowSetDisplayMode(nullptr);
  QXWindowSetTitleFunc(nullptr);
  kzmSetCleanupRegistrar(nullptr);
  DObjectSetCanvasHooks(nullptr, nullptr);
  QFXManager::SetSwap(nullptr);
  QMovieSetBlitter(nullptr);
  QSetPowerSavingWakeUpFunc(nullptr);
  QAppSetShell(nullptr);
  QAppSetGelList(nullptr);
  QAppSetBCCanvas(nullptr);
  QAppSetModifiers(0);
  QTitleBarInstallDialogHooks(false);
  QTextDialogInstallAsker(false);
}

// A coordinate of -1 asks for one derived from the work area, each axis on its own: a window 800
// wide in an area 1920 wide gets x = 560. If the area can't be read, the -1 stays.
void QApp::SetWindowRect(const QRect *r) {
  windowRect_ = *r;
  if (r->x != -1 && r->y != -1) return;
  int ax = 0, ay = 0, aw = 0, ah = 0;
  if (!PDisplayGetWorkArea(&ax, &ay, &aw, &ah)) return;
  if (r->x == -1) windowRect_.x = (aw - r->width) / 2;
  if (r->y == -1) windowRect_.y = (ah - r->height) / 2;
}

// Returns false as soon as a window can't be made and leaves what exists so far to the destructor.
// The shell comes first because the BC, the fonts and the state manager build on it.
bool QApp::Create() {
  QEventInit();
  queueMade_ = true;
  wm_ = new QWindowManager();
  QColor grey(94, 94, 94, 255);
  wm_->SetBackgroundColor(&grey);
  QAppSetWindowManager(wm_);

  if (!(options_ & OPT_NO_SHELL)) {
    shell_ =
        new QShell(nullptr, windowRect_.x, windowRect_.y, windowRect_.width, windowRect_.height);
    if (options_ & OPT_PREF_WM) shell_->PrefWM(true);
    if (options_ & OPT_PREF_FULLSCREEN) shell_->PrefFullScreen();
    // The shell is stored and registered before its Create, so after a failure the destructor
    // still deletes it.
    QAppSetShell(shell_);
    if (!shell_->Create()) {
      qerr("QApp::Create(); can't create the main window\n");
      return false;
    }
    if (QXWindow *xw = shell_->GetOwnQXWindow()) {
      if (icon_) xw->SetIcon(icon_);
      if (options_ & OPT_NO_MAXIMIZE_BOX) xw->RemoveMaximizeBox();
    }
    if (shell_->GetCanvas()) shell_->GetCanvas()->SetDrawBuffer(1);
    shellCursor_ = new QCursor(1, 1);
    if (QXWindow *xw = shell_->GetOwnQXWindow()) xw->SetCursor(shellCursor_);
    CreateFonts();
    // A starting position in the middle of the window, until the first motion event brings a real
    // one.
    mouseX_ = windowRect_.width / 2;
    mouseY_ = windowRect_.height / 2;
    // A running program keeps the display awake.
    QPowerSavingWakeUp();
  }

  if (!(options_ & OPT_NO_BC)) {
    QBC *bc = bcRect_ ? new QBC(shell_, 5, bcRect_->x, bcRect_->y, bcRect_->width, bcRect_->height)
                      : new QBC(shell_, 1, 45, 45, 0, 0);
    if (!bc->Create()) {
      qerr("QApp::Create(); can't create the BC window\n");
      // Deleted here because it hasn't reached SetBC yet; the destructor knows nothing of it.
      delete bc;
      return false;
    }
    if (bc->GetCanvas()) bc->GetCanvas()->SetDrawBuffer(1);
    bcCursor_ = new QCursor(0, 1);
    if (QXWindow *xw = bc->GetOwnQXWindow()) xw->SetCursor(bcCursor_);
    SetBC(bc);
  }

  // Does nothing if the fonts exist already. It matters when the shell was not made above but
  // handed in through SetShell.
  CreateFonts();
  if (!(options_ & OPT_NO_STATE_MANAGER)) {
    QRect r{45, 634, 150, 40};
    stateManager_ = new QStateManager(shell_, &r);
  }
  return true;
}

// systemFont_ stands for both fonts: once it is set, neither is created. The flags record that the
// two belong to this object, which the setters and the destructor go by.
void QApp::CreateFonts() {
  if (systemFont_ || !shell_) return;
  systemFont_ = new QFont("ms sans serif", 10, 0, 0, 0);
  fixedFont_ = new QFont("courier", 8, 1, 0, 0);
  systemFont_->Create();
  fixedFont_->Create();
  stateFlags_ |= STATE_OWN_SYSTEM_FONT | STATE_OWN_FIXED_FONT;
}

// The destructor deletes whichever shell is set here, so the caller gives it up.
void QApp::SetShell(QShell *shell) {
  shell_ = shell;
  QAppSetShell(shell);
  if (shell) CreateFonts();
}

// A font made by CreateFonts is deleted, but the new one stays the caller's: with the flag
// cleared, the destructor leaves it alone. SetFixedFont works the same way.
void QApp::SetSystemFont(QFont *font) {
  if (stateFlags_ & STATE_OWN_SYSTEM_FONT) delete systemFont_;
  stateFlags_ &= ~STATE_OWN_SYSTEM_FONT;
  systemFont_ = font;
}

void QApp::SetFixedFont(QFont *font) {
  if (stateFlags_ & STATE_OWN_FIXED_FONT) delete fixedFont_;
  stateFlags_ &= ~STATE_OWN_FIXED_FONT;
  fixedFont_ = font;
}

void QApp::DeleteOwnedFonts() {
  if (stateFlags_ & STATE_OWN_SYSTEM_FONT) {
    delete systemFont_;
    systemFont_ = nullptr;
  }
  if (stateFlags_ & STATE_OWN_FIXED_FONT) {
    delete fixedFont_;
    fixedFont_ = nullptr;
  }
  stateFlags_ &= ~(STATE_OWN_SYSTEM_FONT | STATE_OWN_FIXED_FONT);
}

// Also builds the effect managers and the gel list, of which only the first manager gets the list.
// Null just forgets the BC.
void QApp::SetBC(QBC *bc) {
  bc_ = bc;
  if (!bc) return;
  CreateFonts();
  for (QFXManager *&m : fxManagers_) {
    m = new QFXManager();
    m->SetWindow(bc);
  }
  gelList_ = new QGelList();
  fxManagers_[0]->SetGelList(gelList_);
  QAppSetGelList(gelList_);
  QAppSetBCCanvas(bc->GetCanvas());
}

QLanguage *QApp::SetLanguage(const char *file) {
  // Pointers returned by an earlier call are invalid from here on.
  delete language_;
  language_ = new QLanguage(file, 2);
  return language_;
}

// Takes the first free slot, and Step asks the handlers in slot order. A handler added after the
// one in slot 0 was removed is therefore asked first, not last.
bool QApp::AddKeyboardHandler(EventProc f) {
  for (EventProc &slot : keyboardHandlers_) {
    if (!slot) {
      slot = f;
      return true;
    }
  }
  qwarn("QApp::AddKeyboardHandler(); out of handlers\n");
  return false;
}

bool QApp::RemoveKeyboardHandler(EventProc f) {
  for (EventProc &slot : keyboardHandlers_) {
    if (slot == f) {
      slot = nullptr;
      return true;
    }
  }
  qwarn("QApp::RemoveKeyboardHandler(); can't find handler (%p)\n", reinterpret_cast<void *>(f));
  return false;
}

bool QApp::AddCleanupProc(Proc f) {
  if (cleanupCount_ >= MAX_CLEANUP_PROCS) {
    qerr("QApp::AddCleanupProc(); out of space - memory leaks WILL occur!\n");
    return false;
  }
  cleanupProcs_[cleanupCount_++] = f;
  return true;
}

bool QApp::AddCrashProc(Proc f) {
  if (crashCount_ >= MAX_CRASH_PROCS) {
    qerr("QApp::AddCrashProc(); out of space\n");
    return false;
  }
  if (!f) {
    qerr("QApp:AddCrashProc(); func=0\n");
    return false;
  }
  crashProcs_[crashCount_++] = f;
  return true;
}

// Called from the crash handler, in order of registration, when the program's state may already be
// damaged; procs should rely on as little as possible.
void QApp::RunCrashProcs() {
  for (int i = 0; i < crashCount_; i++) crashProcs_[i]();
}

// The modifiers are held twice, here and behind QAppSetModifiers; changing them through this
// method keeps the two equal.
void QApp::SetModifiers(int m) {
  modifiers_ = m;
  QAppSetModifiers(m);
}

void QApp::GetCursorPos(int *x, int *y) { QAppGetCursorPos(x, y); }

// Gives the first unused number: with t/bc00001.tga present, the prefix bc yields t/bc00002.tga,
// and a gap left by a deleted file is filled again. The buffer needs the prefix's length plus 12
// bytes for numbers of five digits.
char *QApp::GetScreenshotName(const char *prefix, char *buffer) {
  QCreateDirs("t"); // the screenshot folder under the working folder, made on demand
  for (int n = 1;; n++) {
    sprintf(buffer, "t/%s%05d.tga", prefix, n);
    if (!QFileExists(buffer)) return buffer;
  }
}

void QApp::Screenshot(QWindow *w, const char *prefix, const char *what) {
  if (!w) {
    qmsg("> No %s present.\n", what);
    return;
  }
  char name[300];
  GetScreenshotName(prefix, name);
  qmsg("> Saving screenshot of %s in '%s'\n", what, name);
  w->SaveScreenshot(name);
}

// Runs before any handler sees the event, so handlers find the modifiers, buttons and mouse
// position up to date, and key codes with the modifier bits added.
void QApp::TrackEvent() {
  QEvent &e = event_;
  const int mods[3][2] = {{16, MOD_SHIFT}, {17, MOD_CTRL}, {18, MOD_ALT}};
  switch (e.type) {
    case QEVENT_KEY_PRESS:
    case QEVENT_KEY_RELEASE: {
      int code = e.key & 0xFFFF;
      // The modifier state changes before it is merged into the key, so pressing Shift reports its
      // own bit while releasing it doesn't.
      for (auto &m : mods)
        if (code == m[0])
          SetModifiers(e.type == QEVENT_KEY_PRESS ? modifiers_ | m[1] : modifiers_ & ~m[1]);
      e.key = code | modifiers_;
      if (e.type == QEVENT_KEY_PRESS) {
        // The whole value is compared, modifiers included: 122 matches only with none held, and
        // 0xC007A is the same key, 0x7A, with the bits 0xC0000.
        if (e.key == 122)
          Screenshot(bc_, "bc", "BC");
        else if (e.key == 0xC007A)
          Screenshot(shell_, "ui", "UI");
      }
      break;
    }
    case QEVENT_BUTTON_PRESS:
      // The low five bits pick the bit, so button 1 sets the value 2; the mask keeps the shift
      // below 32.
      mouseButtons_ |= 1 << (e.key & 31);
      break;
    case QEVENT_BUTTON_RELEASE:
      mouseButtons_ &= ~(1 << (e.key & 31));
      break;
    case QEVENT_MOTION:
      mouseX_ = e.nativeX;
      mouseY_ = e.nativeY;
      break;
    case QEVENT_ACTIVATE:
      // A modifier released while another window was active may not be reported here and would
      // otherwise seem held.
      ClearModifiers();
      break;
    default:
      break;
  }
}

namespace {

// The termination signal that asked the program to end, 0 while none did.
volatile sig_atomic_t terminateSignal = 0;
// Only stores the number, since little else is allowed inside a signal handler. Step does the work
// at its next call.
void OnTerminate(int sig) { terminateSignal = sig; }

} // namespace

void QApp::CatchTerminate() {
  struct sigaction sa = {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

// Handles at most one event. Returns 2 when none was waiting, 0 when a handler consumed it and 1
// when nobody did.
int QApp::Step() {
  // Asked to end from outside: the usual exit with its clean-up, and the
  // shell's status for a signal, so nobody takes it for success.
  if (const int sig = terminateSignal) {
    // Cleared first because Exit can return, see STATE_RETURN_FROM_EXIT; the next Step would
    // otherwise exit again.
    terminateSignal = 0;
    qmsg("QApp: signal %d, exiting\n", sig);
    // SIGINT, 2, gives 130 and SIGTERM, 15, gives 143.
    Exit(128 + sig);
  }
  if (!QEventPending()) {
    if (idleProc_) idleProc_();
    return 2;
  }
  QEventNext(&event_);
  TrackEvent();
  if (event_.type == QEVENT_KEY_PRESS || event_.type == QEVENT_KEY_RELEASE) {
    for (EventProc h : keyboardHandlers_)
      if (h && h(&event_)) return 0;
  }
  if (wm_ && wm_->ProcessEvent(&event_)) return 0;
  if (eventProc_ && eventProc_(&event_)) return 0;
  if (stateManager_ && stateManager_->ProcessEvent(&event_)) return 0;
  // Reached only if no handler consumed the close event, which is how a program can refuse to end.
  if (event_.type == QEVENT_CLOSE && shell_ && event_.target == shell_) Exit(0);
  return 1;
}

void QApp::EnterStates(QState *initial, QState *global) {
  // Modal loops poll without states: they keep the program's global state.
  if (stateManager_ && global) stateManager_->SetGlobalState(global);
  if (!initial) return;
  if (stateManager_) stateManager_->GotoState(initial, false);
  initial->Start();
}

void QApp::Run(QState *initial, QState *global) {
  CatchTerminate();
  EnterStates(initial, global);
  if (stateManager_) stateManager_->Paint(nullptr);
  for (;;) Step();
}

// Handles what is waiting and returns, for loops that keep control themselves. It doesn't install
// the signal handlers; Run does.
bool QApp::RunPoll(QState *initial, QState *global) {
  EnterStates(initial, global);
  while (QEventPending()) Step();
  return false;
}

void QApp::GotoState(QState *s) {
  if (!stateManager_) {
    qwarn("QApp::GotoState(); no state manager\n");
    return;
  }
  stateManager_->GotoState(s, false);
}

void QApp::SettleEffects() {
  QFXManager *fx = fxManagers_[0];
  if (!fx) return;
  fx->Run();
  if (!bc_) return;
  QGelList *gels = QAppGetGelList();
  // At least one iteration runs, even without a gel list; with one, it goes on until nothing needs
  // repainting.
  do fx->Iterate(0);
  while (gels && gels->NeedsRepaint());
}

void QApp::Exit(int code) {
  if (exitProc_) exitProc_();
  for (int i = 0; i < cleanupCount_; i++) {
    qmsg("QApp: calling cleanup proc %d...\n", i);
    cleanupProcs_[i]();
    qmsg("  cleanup %d returned.\n", i);
  }
  if (stateFlags_ & STATE_RETURN_FROM_EXIT) {
    // The flag holds for one call only. The procs have run by now, but the object lives on and the
    // caller continues.
    stateFlags_ &= ~STATE_RETURN_FROM_EXIT;
    return;
  }
  // The object must therefore come from new. No member may be touched after this line; code is a
  // parameter and remains usable.
  delete this;
  QExit(code);
}

int QApp::GetEventFD() {
  qerr("QApp:GetEventFD() not supported on this platform.\n");
  return 0;
}

int QApp::AddTimer(int, Proc) {
  qerr("QApp:AddTimer() not supported on Win32/Linux\n");
  return 0;
}

// There is no return statement, so this relies on qfatal not coming back.
int QApp::GetVTraceCount() { qfatal("QApp:GetVTraceCount() no longer supported"); }
