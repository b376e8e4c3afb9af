// The application object of every windowed program: it owns the main window
// (shell), the window manager, the event queue, the optional BC canvas window
// with its effect managers, the default fonts and the language table, and it
// runs the main loop. One instance exists; `app` points at it.
//
// Start-up hands the lower layers what they wait for (window manager, shell,
// modifier word, display mode, title, clean-up registrar, canvas hooks, the
// bitmap scaler, the movie blitter, the BC swap, the crash procedures, the
// display's wake-up: PKeepDisplayAwake, SDL's screen-saver inhibition, run
// once the shell exists); Create sets the window manager, shell, gel list and
// BC canvas links. The destructor takes them all back.
//
// Step either runs the idle procedure or takes one event, tracks modifiers,
// buttons and pointer, and offers it to the keyboard handlers (keys only),
// the window manager, the event procedure and the state manager (when there
// is one); an unclaimed close of the shell ends the program. Exit runs the
// exit procedure and up to 100 clean-up procedures, then ends the process
// (QExit) unless ReturnFromNextExit was called (tests use it).
#pragma once

#include "vendax/core/qobject.h"
#include "vendax/core/qstring.h"
#include "vendax/gl/qdisplaymode.h"
#include "vendax/image/qrect.h"
#include "vendax/app/qevent.h"

class QBC;
class QCursor;
class QDisplay;
class QFont;
class QFXManager;
class QGelList;
class QInfo;
class QLanguage;
class QScreenScale;
class QShell;
class QState;
class QStateManager;
class QWindowManager;

class QApp : public QObject {
public:
  enum {
    OPT_NO_SHELL = 0x01,
    OPT_NO_BC = 0x02,
    OPT_NO_STATE_MANAGER = 0x04,
    OPT_PREF_WM = 0x08,
    OPT_PREF_FULLSCREEN = 0x10,
    OPT_RESERVED = 0x20,
    OPT_NO_MAXIMIZE_BOX = 0x40,
  };
  enum { STATE_RETURN_FROM_EXIT = 0x1, STATE_OWN_SYSTEM_FONT = 0x2, STATE_OWN_FIXED_FONT = 0x4 };
  enum { MAX_KEYBOARD_HANDLERS = 5, MAX_CLEANUP_PROCS = 100, MAX_CRASH_PROCS = 10 };
  enum { MOD_SHIFT = 0x10000, MOD_CTRL = 0x40000, MOD_ALT = 0x80000 };

  typedef void (*Proc)();
  typedef bool (*EventProc)(QEvent *e);

  QApp(const char *name, const char *title);
  ~QApp() override;
  QApp(const QApp &) = delete;
  QApp &operator=(const QApp &) = delete;
  const char *ClassName() const override { return "QApp"; }

  // Options, read by Create only.
  void NoShell() { options_ |= OPT_NO_SHELL; }
  void NoBC() { options_ |= OPT_NO_BC; }
  void NoStateManager(bool on = true) { SetOption(OPT_NO_STATE_MANAGER, on); } // on by default
  void PrefWM(bool on) { SetOption(OPT_PREF_WM, on); }
  void PrefFullScreen() { options_ |= OPT_PREF_FULLSCREEN; }
  void SetReservedOption(bool on) { SetOption(OPT_RESERVED, on); }
  void NoMaximizeBox() { options_ |= OPT_NO_MAXIMIZE_BOX; }
  int GetOptions() const { return options_; }

  void SetWindowRect(const QRect *r); // x or y of -1 centres on the work area
  const QRect &GetWindowRect() const { return windowRect_; }
  void SetBCRect(QRect *r) { bcRect_ = r; }
  void SetIcon(void *icon) { icon_ = icon; }
  bool Create();

  void SetIdleProc(Proc f) { idleProc_ = f; }
  void SetEventProc(EventProc f) { eventProc_ = f; }
  void SetExitProc(Proc f) { exitProc_ = f; }
  Proc GetIdleProc() const { return idleProc_; }
  EventProc GetEventProc() const { return eventProc_; }
  bool AddKeyboardHandler(EventProc f);
  bool RemoveKeyboardHandler(EventProc f);
  bool AddCleanupProc(Proc f);
  int GetCleanupProcCount() const { return cleanupCount_; }
  bool AddCrashProc(Proc f);
  void RunCrashProcs();

  QLanguage *SetLanguage(const char *file);
  QLanguage *GetLanguage() const { return language_; }
  // Which of the texts the system has in two languages: 1 French, else English.
  int GetLanguageNumber() const { return languageNumber_; }
  void SetLanguageNumber(int n) { languageNumber_ = n; }
  void SetSettings(QInfo *info) { settings_ = info; }
  QInfo *GetSettings() const { return settings_; }
  void SetShell(QShell *shell);
  QShell *GetShell() const { return shell_; }
  void SetSystemFont(QFont *font);
  void SetFixedFont(QFont *font);
  QFont *GetSystemFont() const { return systemFont_; }
  QFont *GetFixedFont() const { return fixedFont_; }
  void DeleteOwnedFonts();
  void CreateFonts();
  void SetBC(QBC *bc);
  QBC *GetBC() const { return bc_; }
  QWindowManager *GetWindowManager() const { return wm_; }
  QDisplayMode *GetDisplayMode() { return &displayMode_; }

  // 2: the idle procedure ran (or nothing was pending); 0: a receiver took
  // the event; 1: nobody did.
  int Step();
  // The loop; SIGTERM or SIGINT ends it through Exit with 128 + the signal.
  [[noreturn]] void Run(QState *initial, QState *global);
  // From now on SIGTERM and SIGINT end the program through the next Step
  // (Run does this itself).
  static void CatchTerminate();
  bool RunPoll(QState *initial, QState *global);
  void GotoState(QState *s); // recorded; only with a state manager
  void SettleEffects();
  // Runs the exit and clean-up procedures, then ends the process, unless
  // ReturnFromNextExit was called before: then it returns once.
  void Exit(int code);
  void ReturnFromNextExit() { stateFlags_ |= STATE_RETURN_FROM_EXIT; }

  int GetModifiers() const { return modifiers_; }
  void ClearModifiers() { SetModifiers(modifiers_ & ~(MOD_SHIFT | MOD_CTRL | MOD_ALT)); }
  void SetModifiers(int m);
  int GetMouseX() const { return mouseX_; }
  int GetMouseY() const { return mouseY_; }
  int GetMouseButtons() const { return mouseButtons_; }
  void GetCursorPos(int *x, int *y);
  QDisplay *GetDisplay() const { return display_; }
  const char *GetTitle() const { return title_.GetCString(); }
  const char *GetProgramName() const { return name_; }
  const char *GetProgramPath() const { return path_.GetCString(); }
  // The first of "t/<prefix>00001.tga", ... that doesn't exist yet.
  char *GetScreenshotName(const char *prefix, char *buffer);
  QEvent *GetCurrentEvent() { return &event_; }
  QStateManager *GetStateManager() const { return stateManager_; }
  QGelList *GetGelList() const { return gelList_; }
  QFXManager *GetFXManager(int i) const { return (i >= 0 && i < 3) ? fxManagers_[i] : nullptr; }

  // Kept for other platforms.
  int GetEventFD();
  int AddTimer(int ms, Proc f);
  [[noreturn]] int GetVTraceCount();

private:
  void SetOption(int bit, bool on) { on ? options_ |= bit : options_ &= ~bit; }
  void TrackEvent();
  void Screenshot(QWindow *w, const char *prefix, const char *what);
  void InstallHooks();
  void RemoveHooks();
  void EnterStates(QState *initial, QState *global);

  QRect windowRect_{0, 0, 1280, 1024};
  QRect *bcRect_ = nullptr;
  int options_ = OPT_NO_STATE_MANAGER | OPT_RESERVED;
  void *icon_ = nullptr;
  int stateFlags_ = 0;
  char *name_ = nullptr;
  qstring title_;
  qstring path_;
  Proc idleProc_ = nullptr;
  EventProc eventProc_ = nullptr;
  Proc exitProc_ = nullptr;
  EventProc keyboardHandlers_[MAX_KEYBOARD_HANDLERS] = {};
  Proc cleanupProcs_[MAX_CLEANUP_PROCS] = {};
  int cleanupCount_ = 0;
  Proc crashProcs_[MAX_CRASH_PROCS] = {};
  int crashCount_ = 0;
  QDisplay *display_ = nullptr;
  QDisplayMode displayMode_;
  QWindowManager *wm_ = nullptr;
  QFont *systemFont_ = nullptr;
  QFont *fixedFont_ = nullptr;
  QShell *shell_ = nullptr;
  QScreenScale *screenScale_ = nullptr;
  QCursor *shellCursor_ = nullptr;
  QStateManager *stateManager_ = nullptr;
  QEvent event_;
  int modifiers_ = 0;
  int mouseX_ = 0, mouseY_ = 0;
  int mouseButtons_ = 0;
  QLanguage *language_ = nullptr;
  int languageNumber_ = 0;
  QInfo *settings_ = nullptr;
  QBC *bc_ = nullptr;
  QCursor *bcCursor_ = nullptr;
  QFXManager *fxManagers_[3] = {};
  QGelList *gelList_ = nullptr;
  bool queueMade_ = false;
};

extern QApp *app;
