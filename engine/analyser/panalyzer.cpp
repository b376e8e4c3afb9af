/*
 * Builds, lays out and tears down the analyser's screen: buttons, signal check boxes, graph view,
 * fonts, timers and result lists. The constructor registers the object as the one PGetAnalyzer
 * returns and creates the widgets of one of two modes, heat buttons or the run menu. SetInfo or
 * AdoptInfo has to come before LoadSettings, which reads from that info. SetRect splits the screen
 * into areas and then calls Layout, which moves the widgets into them. Without a main window the
 * widget pointers stay null, so code using them has to allow for that.
 */
#include "engine/analyser/panalyzer.h"

#include "engine/analyser/pdrawing.h"
#include "engine/analyser/pgraphview.h"
#include "engine/track/rminimap.h"
#include "engine/track/rsplinerep.h"
#include "kzm/gl/dbitmaptexture.h"
#include "platform/gl/pgl.h"
#include "vaska/telemetry/psignaltypedef.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfont.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"

#include <cstring>
#include <string>

namespace {

// Set by the constructor and cleared by the destructor; it doesn't own the analyser.
PAnalyzer *theAnalyzer = nullptr;

// Caption i labels menu_[i], the array the BUTTON_ constants index, so the order here must follow
// those constants. The order on screen is set separately in Layout.
const char *const MENU_CAPTIONS[PAnalyzer::MENU_BUTTONS] = {
    "Add live run (Ctrl-L)", "Open run (Ctrl-O)",      "Set visible time range",
    "Clear all runs",        "*Switch to other unit*", "Export to DARAB (Ctrl-E)",
    "Export Ghost lap",      "Export ASCII",           "Export Summary in HTML (Ctrl-H)"};

// Returns null when there is no main window. The analyser keeps the button and deletes it in its
// destructor.
QButton *NewButton(const char *caption, int x, int y, int w, int h) {
  QWindow *parent = PAnalyzerMainWindow();
  if (!parent) return nullptr;
  QRect r(x, y, w, h);
  QButton *b = new QButton(parent, &r, caption);
  return b;
}

void Place(QWindow *w, int x, int y, int width, int height) {
  if (!w) return;
  w->Move(x, y, false);
  w->Size(width, height);
}

// Takes the pointer by reference to null it as well, so a second call does nothing.
template <class T> void Destroy(T *&p) {
  delete p;
  p = nullptr;
}

} // namespace

PAnalyzer *PGetAnalyzer() { return theAnalyzer; }

// Accepts a bare file name only: "lap1" passes, while null, "", "a/b" and "a\b" are refused. Two
// dots in a row are refused anywhere, so "lap..1" fails too.
bool PIsPlainName(const char *name) {
  if (!name || !name[0]) return false;
  if (strchr(name, '/') || strchr(name, '\\')) return false;
  return strstr(name, "..") == nullptr;
}

PAnalyzer::PAnalyzer(bool heatMode) : flags_(heatMode ? uint32_t(HEAT_MODE) : 0u) {
  // A second analyser is reported, and the pointer then moves on to the newer one.
  if (theAnalyzer) qerr("PAnalyzer created twice - should be a singleton");
  theAnalyzer = this;
  heatDrivers_ = new PDriverList;
  bestEverDrivers_ = new PDriverList;
  for (RResultRecord &r : heatDrivers_->entry) r.Clear();
  for (RResultRecord &r : bestEverDrivers_->entry) r.Clear();
  // Borrowed from the application, so the destructor leaves it alone; largeFont_ is created here
  // and is destroyed there.
  smallFont_ = app ? app->GetSystemFont() : nullptr;
  if (heatMode) {
    largeFont_ = new QFont("fonts/verdana40");
    largeFont_->SetScale(0.6f, 0.6f);
  }
  blinkTimer_ = new QTimer;
  blinkTimer_->Start();
  // Not started here, unlike the other two timers; IsAnimating reports whether it runs.
  animationTimer_ = new QTimer;
  heatRefreshTimer_ = new QTimer;
  heatRefreshTimer_->Start();
  PCreateSignalTypeDefs();
  view_ = new PGraphView(this);
  if (heatMode) {
    // The assignment inside the call stores each button in its slot before it is styled.
    for (QButton *&b : heatButtons_) StyleHeatButton(b = NewButton("Heat", 10, 10, 100, 50));
    for (QButton *&b : driverButtons_) StyleHeatButton(b = NewButton("", 10, 10, 100, 50));
    for (QButton *&b : bestEverButtons_) StyleHeatButton(b = NewButton("", 10, 10, 100, 50));
  } else {
    for (int i = 0; i < MENU_BUTTONS; i++) menu_[i] = NewButton(MENU_CAPTIONS[i], 10, 10, 100, 50);
    UpdateAxisCaptions();
  }
  // 107 is the button's width of 100 plus a margin of 7 at the right edge.
  help_ = NewButton("Help (F1)", PAnalyzerMainWidth() - 107, 7, 100, 25);
  const PSignalTypeDefs *defs = PGetAnalyzerSignalTypeDefs();
  for (int i = 0; defs && i < defs->GetCount() && PAnalyzerMainWindow(); i++) {
    const PSignalTypeDef *def = defs->Get(i);
    std::string caption = def->GetName().GetCString();
    if (def->IsLive()) caption += " [Live]";
    QRect r(10, 10, 100, 16);
    QCheck *box = new QCheck(PAnalyzerMainWindow(), &r, caption.c_str());
    box->SetTextColor(QColor(255, 255, 255, 255));
    // Hidden boxes are still created and stored, so slot i keeps matching definition i; Layout
    // gives them no row.
    if (!def->IsSelectable()) box->Hide();
    signalBoxes_[i] = box;
  }
  // Without its picture the analyser still works, on a plain background.
  if (QFileExists("images/bgr.tga")) {
    background_ = new DBitMapTexture();
    // A failed load leaves the pointer null, so the message below covers both a missing and an
    // unreadable picture.
    if (!background_->LoadFromFile("images/bgr.tga")) Destroy(background_);
  }
  if (!background_) qerr("Can't load menu background image (%s)", "images/bgr.tga");
}

PAnalyzer::~PAnalyzer() {
  // Every widget goes with the analyser: one opened again starts clean.
  for (QButton *&b : menu_) Destroy(b);
  for (QButton *&b : heatButtons_) Destroy(b);
  for (QButton *&b : driverButtons_) Destroy(b);
  for (QButton *&b : bestEverButtons_) Destroy(b);
  for (QCheck *&c : signalBoxes_) Destroy(c);
  Destroy(help_);
  // The texture is deleted only when Detach returns true; the pointer is dropped either way.
  if (background_ && background_->Detach()) delete background_;
  background_ = nullptr;
  Destroy(stats_);
  Destroy(view_);
  Destroy(blinkTimer_);
  Destroy(animationTimer_);
  Destroy(heatRefreshTimer_);
  Destroy(miniMap_);
  Destroy(spline_);
  Destroy(largeFont_);
  Destroy(heatDrivers_);
  Destroy(bestEverDrivers_);
  // The EXT entry point is tested first because it can be null where the driver lacks the
  // extension. Names of 0 mean nothing was created.
  if (keptFramebuffer_ && glDeleteFramebuffersEXT) glDeleteFramebuffersEXT(1, &keptFramebuffer_);
  if (keptTexture_) glDeleteTextures(1, &keptTexture_);
  // Only the registered analyser clears the pointer, so destroying an older one doesn't unregister
  // a newer one.
  if (theAnalyzer == this) theAnalyzer = nullptr;
  runs_.Clear();
  laps_.Clear();
  // Deleted last, since info_ may point to the same object.
  Destroy(ownInfo_);
}

// Keeps the pointer without owning it, so the caller must keep the info alive. Null is accepted
// and leaves the label width as it was.
void PAnalyzer::SetInfo(QInfo *info) {
  info_ = info;
  if (info_) labelWidth_ = info_->GetInt("view.width_meta", 220);
}

// Like SetInfo, but the analyser also takes ownership and deletes the info in its destructor.
void PAnalyzer::AdoptInfo(QInfo *info) {
  SetInfo(info);
  ownInfo_ = info;
}

void PAnalyzer::LoadSettings() {
  if (!info_) {
    qerr("PAnalyzer:LoadSettings() needs info first");
    return;
  }
  // A port of 0, also the default, means no live run.
  if (const int port = info_->GetInt("app.live_run", 0)) AddLiveRun(port);
  heatRefreshTime_ = info_->GetInt("view.heat_refresh_time", 0);
  if (info_->GetInt("view.show_sector_times", 1)) flags_ |= SHOW_SECTOR_TIMES;
  // The client is created once; calling this again neither replaces it nor repeats the first heat
  // refresh.
  if (!stats_ && info_->PathExists("statsclient")) {
    stats_ = new RStatsClient;
    stats_->Load(info_, "statsclient");
    if (IsHeatMode()) RefreshHeats(true);
  }
}

// The outer columns are 350 wide and the graph gets the rest: with a width of 1280 it is 580 wide,
// and the signal column starts at x + 930.
void PAnalyzer::SetRect(const QRect &r) {
  area_ = r;
  runArea_ = QRect(r.x, r.y, 350, 100);
  lapArea_ = QRect(r.x, r.y + 250, 350, 300);
  view_->SetRect(QRect(r.x + 350, r.y, r.width - 700, r.height));
  largeMiniMapRect_ = view_->rect;
  signalArea_ = QRect(r.x + r.width - 350, r.y, 350, r.height);
  // 350 * 3 / 4 is 262 in integers, the same 262 taken off the height, so the map ends at the
  // bottom edge. It sits on the left in heat mode and under the signals otherwise.
  miniMapRect_ = QRect(IsHeatMode() ? r.x : signalArea_.x, r.y + r.height - 262, 350, 350 * 3 / 4);
  smallMiniMapRect_ = miniMapRect_;
  Layout();
}

void PAnalyzer::Layout() {
  if (IsHeatMode()) {
    LayoutHeat();
    return;
  }
  for (int i = 0; i < laps_.GetCount(); i++) {
    PLap *lap = laps_.Get(i);
    if (lap->check) lap->check->Move(lapArea_.x, lapArea_.y + 36 + 18 * i, false);
  }
  static const int FROM_BOTTOM[MENU_BUTTONS] = {BUTTON_ADD_LIVE, BUTTON_OPEN,  BUTTON_GHOST,
                                                BUTTON_HTML,     BUTTON_ASCII, BUTTON_DARAB,
                                                BUTTON_CLEAR,    BUTTON_RANGE, BUTTON_SWITCH};
  // Stacks the menu upwards from the bottom. With an area 768 high starting at 0, the first button
  // is at 728, the next at 693 and the ninth at 448; steps of 35 leave 5 between buttons 30 high.
  for (int i = 0; i < MENU_BUTTONS; i++)
    Place(menu_[FROM_BOTTOM[i]], area_.x + 10, area_.y + area_.height - 40 - 35 * i,
          runArea_.width - 20, 30);
  // Counts visible boxes only, so hidden signals leave no gap in the column.
  int row = 0;
  for (QCheck *box : signalBoxes_) {
    if (!box || !box->IsVisible()) continue;
    Place(box, signalArea_.x + 2, signalArea_.y + 32 + 18 * row++, signalArea_.width - 4, 16);
  }
}

const char *PAnalyzer::GetViewTypeName() const {
  return viewType_ == VIEW_BY_RUN   ? "View by run"
         : viewType_ == VIEW_BY_LAP ? "View by lap"
                                    : "<?viewType?>";
}

bool PAnalyzer::IsAnimating() const { return animationTimer_ && animationTimer_->IsRunning(); }

int PAnalyzer::GetBlinkMilliseconds() const {
  return blinkTimer_ ? blinkTimer_->GetMilliSeconds() : 0;
}

// Gives 0 as long as there is no spline, so callers must check before dividing by it.
float PAnalyzer::GetTrackLength() const { return spline_ ? spline_->GetLength() : 0; }
