// The data analyser: a full-window 2-D overlay over the engine's display
// that opens run files and live runs, lists runs and laps, shows the picked
// signals as strip charts (PGraphView), the cars on a track minimap, plays
// the data back in real time and exports the selected run. Normal mode is
// for an engineer (menu buttons, keys); heat mode for a driving centre's
// visitors (heats and drivers from the statistics service).
//
// Its host calls, in this order: the constructor, SetInfo, LoadSettings,
// SetRect; then HandleEvent for input, Update and Paint once a frame.
//
// File index:
//   panalyzer.cpp          construction, settings, placing, layout
//   panalyzerpaint.cpp     run and lap lists, minimap, the whole picture
//   panalyzerinput.cpp     keys, mouse, widget clicks, the frame's update
//   panalyzercommands.cpp  the commands and the exports
//   panalyzerheat.cpp      heat mode
#pragma once

#include "engine/analyser/plap.h"
#include "engine/analyser/prun.h"
#include "engine/network/rstatsclient.h"
#include "vendax/core/qstring.h"
#include "vendax/image/qrect.h"

#include <cstdint>

class DBitMapTexture;
class PGraphView;
class QButton;
class QCheck;
class QEvent;
class QFont;
class QInfo;
class QTimer;
class QWindow;
class RMiniMap;
class RSplineRep;

// A heat's drivers: a count and 50 records the statistics client fills.
using PDriverList = RStatsHeatDrivers;

class PAnalyzer {
public:
  enum : uint32_t { HEAT_MODE = 1, SHOW_SECTOR_TIMES = 2 };
  enum { VIEW_BY_RUN = 0, VIEW_BY_LAP = 1 };
  enum { AXIS_TOGGLE = -1, AXIS_TIME = 0, AXIS_DISTANCE = 1 };
  enum {
    BUTTON_ADD_LIVE,
    BUTTON_OPEN,
    BUTTON_RANGE,
    BUTTON_CLEAR,
    BUTTON_SWITCH,
    BUTTON_DARAB,
    BUTTON_GHOST,
    BUTTON_ASCII,
    BUTTON_HTML,
    MENU_BUTTONS
  };
  enum { MAX_HEAT = 16, MAX_DRIVER_BUTTON = 8, MAX_SIGNAL_BOX = 1000 };

  explicit PAnalyzer(bool heatMode);
  ~PAnalyzer();
  PAnalyzer(const PAnalyzer &) = delete;
  PAnalyzer &operator=(const PAnalyzer &) = delete;

  void SetInfo(QInfo *info);
  void AdoptInfo(QInfo *info); // SetInfo, and deleted with the analyser
  void LoadSettings();
  void SetRect(const QRect &r);
  void Layout();
  void Paint();
  bool HandleEvent(QEvent *e);
  void Update();

  // Commands
  PRun *AddRun(const char *path);
  void GuiOpenRun();
  void AddLiveRun(int port);
  void AskLiveRun();
  void ClearAllRuns();
  void AskClearAllRuns();
  void AskVisibleRange();
  void SwitchAxis(int axis);
  void UpdateAxisCaptions();
  void SetViewType(int type);
  void ZoomToDefault();
  void StartAnimation();
  void ResumeAnimation();
  void StopAnimation();
  void SetCursor(float x);
  void MoveCursor(float d);
  void ShowHelp();
  void AddDefaultSignals();
  void ToggleLapsOfRun(const PRun *run);
  void CreateMiniMap(const char *track);
  bool ExportDARAB();
  bool ExportASCII();
  bool ExportHtml();
  bool ExportGhost();
  void ShowError(const char *text);

  // Heat mode
  void RefreshHeats(bool loadDrivers);
  void SelectHeat(int index);
  void CacheDrivers(int index);
  void HighlightHeat(int index);
  void StyleHeatButton(QButton *b);
  void AskDate();
  void ShowAllLaps();
  void HideAllLaps();
  void ToggleDriver(int j);
  void ToggleBestEver(int j);

  // Minimap size
  void EnlargeMiniMap() { miniMapRect_ = largeMiniMapRect_; }
  void ShrinkMiniMap() { miniMapRect_ = smallMiniMapRect_; }
  bool IsMiniMapLarge() const {
    return miniMapRect_.x == largeMiniMapRect_.x && miniMapRect_.x != smallMiniMapRect_.x;
  }

  // Accessors
  bool IsHeatMode() const { return flags_ & HEAT_MODE; }
  bool ShowsSectorTimes() const { return flags_ & SHOW_SECTOR_TIMES; }
  QInfo *GetInfo() const { return info_; }
  int GetLabelWidth() const { return labelWidth_; }
  int GetViewType() const { return viewType_; }
  const char *GetViewTypeName() const;
  bool IsAnimating() const;
  PRunList &GetRuns() { return runs_; }
  const PRunList &GetRuns() const { return runs_; }
  PRun *GetRun(int i) { return runs_.Get(i); }
  PLapList &GetLaps() { return laps_; }
  const PLapList &GetLaps() const { return laps_; }
  PGraphView *GetView() const { return view_; }
  const QRect &GetArea() const { return area_; }
  const QRect &GetLapArea() const { return lapArea_; }
  const QRect &GetRunArea() const { return runArea_; }
  const QRect &GetSignalArea() const { return signalArea_; }
  const QRect &GetMiniMapRect() const { return miniMapRect_; }
  RMiniMap *GetMiniMap() const { return miniMap_; }
  float GetTrackLength() const; // 0 without a track spline
  int GetBlinkMilliseconds() const;
  static bool CursorVisible(int ms) { return (ms & 1023) <= 510; }
  QButton *GetMenuButton(int i) const { return menu_[i]; }
  QButton *GetHelpButton() const { return help_; }
  QCheck *GetSignalBox(int i) const { return signalBoxes_[i]; }
  QButton *GetHeatButton(int i) const { return heatButtons_[i]; }
  QButton *GetDriverButton(int i) const { return driverButtons_[i]; }
  QButton *GetBestEverButton(int i) const { return bestEverButtons_[i]; }
  int GetHeatCount() const { return heatCount_; }
  int GetSelectedHeat() const { return selectedHeat_; }
  const qstring &GetDate() const { return date_; }
  void SetDate(const char *date) { date_ = date; }
  RStatsClient *GetStatsClient() const { return stats_; }
  const PDriverList &GetHeatDrivers() const { return *heatDrivers_; }
  bool HasBackground() const { return background_ != nullptr; }

private:
  void PaintAll(bool *created);
  void PaintRunList();
  void PaintLapList();
  bool PaintMiniMap();
  void PaintHeatHeader();
  void PaintDriversTitle();
  void PaintBestEverTitle();
  void PaintBackground();
  bool HandleKey(int key);
  bool HandleClick(QWindow *target);
  void LayoutHeat();
  PRun *LoadHeatRun(const char *folder, const RResultRecord &record, int colorIndex,
                    QButton *button, bool history);
  bool NeedsInfo(const char *what);
  void SetRangeToDefaultTime();

  uint32_t flags_;
  QRect area_{50, 50, 300, 300};
  QRect signalArea_, runArea_, lapArea_;
  PGraphView *view_ = nullptr;
  QFont *smallFont_ = nullptr;
  QFont *largeFont_ = nullptr;
  QTimer *blinkTimer_ = nullptr;
  QTimer *heatRefreshTimer_ = nullptr;
  int heatRefreshTime_ = 0;
  QRect miniMapRect_, largeMiniMapRect_, smallMiniMapRect_;
  RMiniMap *miniMap_ = nullptr;
  RSplineRep *spline_ = nullptr;
  PRunList runs_;
  PLapList laps_;
  int labelWidth_ = 100;
  qstring runsFolder_;
  QButton *menu_[MENU_BUTTONS] = {};
  QCheck *signalBoxes_[MAX_SIGNAL_BOX] = {};
  QButton *heatButtons_[MAX_HEAT] = {};
  QButton *driverButtons_[MAX_DRIVER_BUTTON] = {};
  QButton *bestEverButtons_[MAX_DRIVER_BUTTON] = {};
  // The run each button toggles: a file that did not open shifts no other.
  PRun *driverRuns_[MAX_DRIVER_BUTTON] = {}, *bestEverRuns_[MAX_DRIVER_BUTTON] = {};
  QButton *help_ = nullptr;
  int viewType_ = VIEW_BY_LAP;
  uint32_t mouseButtons_ = 0;
  QInfo *info_ = nullptr;
  QInfo *ownInfo_ = nullptr;
  QTimer *animationTimer_ = nullptr;
  DBitMapTexture *background_ = nullptr;
  RStatsClient *stats_ = nullptr;
  qstring heatNames_[MAX_HEAT];
  PDriverList *heatDrivers_ = nullptr, *bestEverDrivers_ = nullptr;
  int heatCount_ = 0, selectedHeat_ = 0;
  qstring date_;

  // The background and the strip charts but their cursors, kept as a
  // picture while nothing they show changes: a frame then copies it back
  // instead of drawing a thousand curves again, and a cursor move draws
  // again only where the curves' read-outs change (panalyzerpaint.cpp).
  uint64_t PictureKey() const; // 0: not to be kept (a live run, a window it doesn't fill)
  bool PaintKeptPicture(uint64_t key);
  bool BlitKeptPicture();     // false: the driver can't, the quad draws it
  bool MakeKeptFramebuffer(); // false: the driver can't blit
  void KeepPicture(uint64_t key);
  void CopyToPicture(int x, int y, int w, int h); // window rows, bottom first
  bool PaintReadOutChanges(); // over the kept picture after a cursor move; false: paint all
  float keptPosition_ = 0;    // the cursor's position in the kept picture
  unsigned keptPaints_ = 0;   // the view's paint that drew it
  unsigned keptTexture_ = 0;
  unsigned keptFramebuffer_ = 0; // reads keptTexture_ for a blit
  bool blitRefused_ = false;     // the driver can't blit it: drawn as a quad
  // Rows kept top first, as blits put them: the window's rows run the other
  // way in a software GL, which then copies them back without a flip.
  bool keptUpsideDown_ = false;
  uint64_t keptKey_ = 0;
  int keptWidth_ = 0, keptHeight_ = 0;
  bool keepRefused_ = false; // the window's pixels can't be copied (multisampled, an error)
};

PAnalyzer *PGetAnalyzer(); // the one analyser, or null
// A name from a packet or a service that may become one folder of a path:
// not empty, no separator, no "..".
bool PIsPlainName(const char *name);
// A driver button's "+" mark: its laps are shown.
bool PHasCaptionMark(QWindow *w);
void PToggleCaptionMark(QWindow *w);
// The keyboard handler its host installs: the open analyser's HandleEvent.
bool vkAnalyzerEvent(QEvent *e);
