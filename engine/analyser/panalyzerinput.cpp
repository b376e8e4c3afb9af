// The analyser's input (keys, mouse, widget clicks) and its per-frame work:
// playback, the heat refresh and the live runs.
//
//   key                      mode    command                          used up
//   Z                        any     zoom to the selection            yes
//   numpad + or =            any     zoom in                          yes
//   numpad - or -            any     zoom out                         yes
//   Shift+Z, Shift+(num)-    any     zoom out fully                   yes
//   R / L                    normal  view by run / by lap             yes
//   Ctrl+O                   normal  open a run                       no
//   Ctrl+L                   normal  add a live run                   yes
//   M                        any     minimap large or small           yes
//   Space / Ctrl+Space       normal  stop or resume / start playback  yes
//   [ ]  /  Shift+[ ]        any     cursor by 1 / to the range's end yes
//   Ctrl+E / Ctrl+H          normal  export DARAB / HTML              yes
//   T / D                    normal  time / distance axis             no
//   Shift+Delete             normal  the first live run emptied       yes
//   F1                       any     help, besides the above          -
//   F3, F5, Ctrl+D, Ctrl+A   heat    date, refresh, hide, show laps   -
#include "engine/analyser/panalyzer.h"
#include "engine/analyser/pgraphview.h"
#include "engine/controls/rdashlink.h"
#include "vaska/telemetry/psignals.h"
#include "vaska/telemetry/psignaltypedef.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"
#include "vendax/core/qtimer.h"

namespace {

// A letter key has the code of its capital, so 65 is A.
constexpr int KEY_A = 65, KEY_D = 68, KEY_E = 69, KEY_H = 72, KEY_L = 76, KEY_M = 77, KEY_O = 79,
              KEY_R = 82, KEY_T = 84, KEY_Z = 90;
constexpr int KEY_NUM_PLUS = 107, KEY_NUM_MINUS = 109, KEY_EQUALS = 187, KEY_MINUS = 189;
constexpr int KEY_F3 = 114, KEY_F5 = 116;
// The modifiers are or-ed into the key code, so a case label matches one exact combination: Z with
// Ctrl matches neither KEY_Z nor KEY_Z | SHIFT.
constexpr int SHIFT = QKEY_SHIFT, CTRL = QKEY_CTRL;

} // namespace

// Tries the commands of every mode first, then those of normal mode or of heat mode. The result
// says whether the key is used up, which is not the same as whether a command ran: opening a run
// answers false.
bool PAnalyzer::HandleKey(int key) {
  const bool normal = !IsHeatMode();
  // F1 has no case below, so the key still counts as unused after the help is shown.
  if (key == QK_F1) ShowHelp();
  switch (key) {
    case KEY_Z:
      view_->ZoomToSelection();
      return true;
    case KEY_NUM_PLUS:
    case KEY_EQUALS:
      view_->ZoomIn();
      return true;
    case KEY_NUM_MINUS:
    case KEY_MINUS:
      view_->ZoomOut();
      return true;
    case KEY_Z | SHIFT:
    case KEY_NUM_MINUS | SHIFT:
    case KEY_MINUS | SHIFT:
      view_->ZoomOutFull();
      return true;
    case KEY_M:
      // The rectangle's x alone tells the two sizes apart, so the small and the large minimap must
      // not share the same x.
      if (miniMapRect_.x != largeMiniMapRect_.x)
        EnlargeMiniMap();
      else
        ShrinkMiniMap();
      return true;
    case QK_BRACKET_OPEN:
      MoveCursor(-1);
      return true;
    case QK_BRACKET_CLOSE:
      MoveCursor(1);
      return true;
    case QK_BRACKET_OPEN | SHIFT:
      SetCursor(view_->from);
      return true;
    case QK_BRACKET_CLOSE | SHIFT:
      SetCursor(view_->to);
      return true;
    default:
      break;
  }
  // Every branch in here returns, so the switch after this block belongs to heat mode alone.
  if (normal) {
    switch (key) {
      case KEY_R:
        SetViewType(VIEW_BY_RUN);
        return true;
      case KEY_L:
        SetViewType(VIEW_BY_LAP);
        return true;
      case KEY_O | CTRL:
        GuiOpenRun();
        return false;
      case KEY_L | CTRL:
        AskLiveRun();
        return true;
      case QK_SPACE:
        if (IsAnimating())
          StopAnimation();
        else
          ResumeAnimation();
        return true;
      case QK_SPACE | CTRL:
        StartAnimation();
        return true;
      case KEY_E | CTRL:
        ExportDARAB();
        return true;
      case KEY_H | CTRL:
        ExportHtml();
        return true;
      case KEY_T:
        SwitchAxis(AXIS_TIME);
        return false;
      case KEY_D:
        SwitchAxis(AXIS_DISTANCE);
        return false;
      case QK_DELETE | SHIFT:
        // The key is used up even when there is no live run to empty.
        if (PRun *live = runs_.FindLiveRun(0)) live->signals->ClearSignals();
        return true;
      default:
        return false;
    }
  }
  switch (key) {
    case KEY_F3:
      AskDate();
      return false;
    case KEY_F5:
      RefreshHeats(false);
      return false;
    case KEY_D | CTRL:
      HideAllLaps();
      return false;
    case KEY_A | CTRL:
      ShowAllLaps();
      return false;
    default:
      return false;
  }
}

// Compares the target with the widgets the analyser holds, group by group, and the first match
// decides. Slots may be empty, so each is tested before it is compared. A target found in no group
// is left to others.
bool PAnalyzer::HandleClick(QWindow *target) {
  if (!target) return false;
  for (int i = 0; i < MENU_BUTTONS; i++) {
    if (!menu_[i] || target != menu_[i]) continue;
    switch (i) {
      case BUTTON_ADD_LIVE:
        AskLiveRun();
        break;
      case BUTTON_OPEN:
        GuiOpenRun();
        break;
      case BUTTON_DARAB:
        ExportDARAB();
        break;
      case BUTTON_ASCII:
        ExportASCII();
        break;
      case BUTTON_HTML:
        ExportHtml();
        break;
      case BUTTON_GHOST:
        ExportGhost();
        break;
      case BUTTON_RANGE:
        AskVisibleRange();
        break;
      case BUTTON_CLEAR:
        AskClearAllRuns();
        break;
      case BUTTON_SWITCH:
        SwitchAxis(AXIS_TOGGLE);
        break;
      default:
        break;
    }
    // Reached for every menu button, including one that has no command in the switch.
    return true;
  }
  if (help_ && target == help_) {
    ShowHelp();
    return true;
  }
  for (int i = 0; i < MAX_HEAT; i++)
    if (heatButtons_[i] && target == heatButtons_[i]) {
      // A button past the current number of heats swallows the click but selects nothing.
      if (i < heatCount_) SelectHeat(i);
      return true;
    }
  for (int j = 0; j < MAX_DRIVER_BUTTON; j++) {
    if (driverButtons_[j] && target == driverButtons_[j]) {
      ToggleDriver(j);
      return true;
    }
    if (bestEverButtons_[j] && target == bestEverButtons_[j]) {
      if (heatDrivers_) ToggleBestEver(j);
      return true;
    }
  }
  const PSignalTypeDefs *defs = PGetAnalyzerSignalTypeDefs();
  // Box i stands for the i-th signal definition, so boxes and definitions must stay in the same
  // order.
  for (int i = 0; i < MAX_SIGNAL_BOX; i++) {
    QCheck *box = signalBoxes_[i];
    if (!box || target != box) continue;
    const char *key = defs ? defs->Get(i)->GetKey().GetCString() : "";
    if (box->GetState())
      view_->AddSignalGroup(key);
    else
      view_->RemoveSignalGroup(key);
    // Unlike the other widgets here, a signal box reports its click as not used up.
    return false;
  }
  for (int i = 0; i < laps_.GetCount(); i++) {
    PLap *lap = laps_.Get(i);
    if (!lap->check || target != lap->check) continue;
    // The box's own state decides, not the lap's former one.
    if (lap->check->GetState()) {
      lap->Show();
      // Counted after Show, so 1 means this lap is the only one shown. Ticking a second lap gives
      // 2 and leaves the zoom as it is.
      if (viewType_ == VIEW_BY_LAP && laps_.CountShown() == 1) ZoomToDefault();
    } else {
      lap->Hide();
    }
    return true;
  }
  return false;
}

bool PAnalyzer::HandleEvent(QEvent *e) {
  if (!e) return false;
  switch (e->type) {
    case QEVENT_KEY_PRESS:
      return HandleKey(e->key);
    case QEVENT_BUTTON_PRESS: {
      // One bit a button. The range test keeps the shift within the 32 bits, beyond which it is
      // undefined.
      if (e->key >= 0 && e->key < 32) mouseButtons_ |= 1u << e->key;
      // The view expects pixels counted from its own left edge. A negative value ends the press
      // here, but the button's bit is already set, so dragging on into the plot still moves the
      // position.
      const float v = view_->PixelToValue(e->x - view_->rect.x);
      if (v < 0) return false;
      blinkTimer_->Restart();
      // Putting both on one value empties the selection. A drag then moves only the position, and
      // the span between the two becomes the new selection.
      view_->mark = view_->position = v;
      if (IsAnimating()) {
        animationTimer_->Restart();
        animationTimer_->AdjustMilliSeconds(int(v * 1000));
      }
      return true;
    }
    case QEVENT_MOTION: {
      // Only buttons 1 and 3 drag. The mark stays where the press put it.
      if (mouseButtons_ & ((1u << 1) | (1u << 3))) {
        const float v = view_->PixelToValue(e->x - view_->rect.x);
        if (v >= 0) view_->position = v;
      }
      return false;
    }
    case QEVENT_BUTTON_RELEASE:
      if (e->key >= 0 && e->key < 32) mouseButtons_ &= ~(1u << e->key);
      // Letting go of button 3 zooms to what was dragged over. Its bit is cleared first, so later
      // motion no longer drags.
      if (e->key == 3) {
        view_->ZoomToSelection();
        return true;
      }
      return false;
    case QEVENT_DOUBLE_CLICK:
      if (e->key == 1)
        view_->ZoomIn();
      else if (e->key == 3)
        view_->ZoomOut();
      return true;
    case QEVENT_WHEEL:
      // A wheel amount of 240 pans by 2, one of -120 by -1.
      view_->Pan(e->x / 120);
      return true;
    case QEVENT_CLICK:
      return HandleClick(e->target);
    default:
      return false;
  }
}

// Runs once a frame: playback moves the cursor, heats are refreshed when due, and each run takes
// in live data.
void PAnalyzer::Update() {
  if (IsAnimating()) {
    // Playback covers 1 unit a second on the time axis and 10 on the distance axis: after 5000 ms
    // the cursor stands at 5 or at 50.
    const float t =
        float(animationTimer_->GetMilliSeconds()) * (view_->axis == AXIS_DISTANCE ? 0.01f : 0.001f);
    // Past the visible range's end playback stops, and the cursor keeps the value of the last
    // frame within it.
    if (t <= view_->to)
      view_->mark = view_->position = t;
    else
      StopAnimation();
  }
  // A refresh time of 0 turns the timed refresh off. The timer restarts before the refresh, so the
  // time the refresh takes counts towards the next interval.
  if (IsHeatMode() && heatRefreshTime_ != 0 &&
      heatRefreshTimer_->GetMilliSeconds() > heatRefreshTime_) {
    qmsg("Refresh heats (timer)\n");
    heatRefreshTimer_->Restart();
    RefreshHeats(false);
  }
  for (int i = 0; i < runs_.GetCount(); i++) {
    PRun *run = runs_.Get(i);
    RDashData data;
    data.Clear();
    if (!run->ReceiveLive(&data)) continue;
    // A negative lap number empties the run's signals instead of updating its laps.
    if (data.lap < 0)
      run->signals->ClearSignals();
    else
      laps_.UpdateLiveLaps(run);
  }
}

// Without an analyser the event counts as not used up.
bool vkAnalyzerEvent(QEvent *e) {
  PAnalyzer *a = PGetAnalyzer();
  return a && a->HandleEvent(e);
}
