// Heat mode: the heats of a day as buttons, a heat's drivers with their
// logged runs and their best laps ever, buttons that toggle a driver's laps,
// the date dialog and the heat refresh.
#include "engine/analyser/panalyzer.h"
#include "engine/analyser/pdrawing.h"
#include "engine/analyser/pgraphview.h"
#include "engine/core/vkformat.h"
#include "vaska/telemetry/pgraphvalues.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qstringdialog.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

// Turns answers of the statistics service into buttons and runs. A refresh settles the date,
// fetches that day's heats and, if asked, loads the selected one; loading a heat fetches its
// drivers and their best laps, labels the buttons, clears the old runs and opens the new files.
// One index ties a driver's record, button and run together, so these arrays must be filled in
// step. A leading plus in a caption is the only record of a button's state, which is why the
// commands that show or hide laps also change captions.
std::string Replaced(const char *text, char from, char to) {
  std::string s = text ? text : "";
  std::replace(s.begin(), s.end(), from, to);
  return s;
}

// Only digits and the separator: a date or time from the service becomes
// part of a file name.
bool IsDateText(const char *text, char separator) {
  // Null and empty text are refused. With '-' as separator 2024-05-01 passes, while 2024/05/01
  // does not, since a slash is neither a digit nor the separator.
  if (!text || !text[0]) return false;
  for (const char *p = text; *p; p++)
    if (!(*p >= '0' && *p <= '9') && *p != separator) return false;
  return true;
}

void Caption(QButton *b, const std::string &text) {
  if (b) b->SetText(text.c_str());
}

} // namespace

// False for null, for a widget that is no button and for an empty caption, whose first character
// is the terminator.
bool PHasCaptionMark(QWindow *w) {
  QButton *b = dynamic_cast<QButton *>(w);
  return b && b->GetText().GetCString()[0] == '+';
}

void PToggleCaptionMark(QWindow *w) {
  QButton *b = dynamic_cast<QButton *>(w);
  if (!b) return;
  const std::string caption = b->GetText().GetCString();
  // "+Ann" becomes "Ann" and "Ann" becomes "+Ann". The temporary strings live until SetText
  // returns, so the pointers stay valid during the call.
  b->SetText(caption[0] == '+' ? caption.substr(1).c_str() : ("+" + caption).c_str());
}

void PAnalyzer::StyleHeatButton(QButton *b) {
  if (!b) return;
  b->SetFont(largeFont_);
  b->SetTextColor(QColor(255, 255, 255, 255));
  b->SetPressedTextColor(QColor(255, 255, 128, 255));
  b->SetKeyPassThrough(true);
  b->ClearFilled();
  b->SetFlat();
}

void PAnalyzer::LayoutHeat() {
  // The title painters use the same row height and the same fallback of 24; a change has to be
  // made in all of them or buttons and titles drift apart.
  const int h = largeFont_ ? int(largeFont_->GetHeight()) : 24;
  for (int i = 0; i < MAX_HEAT; i++)
    if (QButton *b = heatButtons_[i]) {
      // Row 0 is left for the painted title. With the area at y 50 and a height of 24, the first
      // button sits at 71, right below the title's 21-pixel band, and the second at 95.
      b->Move(runArea_.x, runArea_.y + (i + 1) * h - 3, false);
      b->Size(runArea_.width - 20, h);
    }
  for (int i = 0; i < MAX_DRIVER_BUTTON; i++) {
    if (QButton *b = driverButtons_[i]) {
      b->Move(signalArea_.x, signalArea_.y + (i + 1) * h - 3, false);
      b->Size(signalArea_.width - 20, h);
    }
    if (QButton *b = bestEverButtons_[i]) {
      // The best-ever list starts half the area's height lower, the offset PaintBestEverTitle uses
      // too.
      b->Move(signalArea_.x, signalArea_.y + (i + 1) * h + area_.height / 2 - 3, false);
      b->Size(signalArea_.width - 20, h);
    }
  }
  // The lap checks and signal boxes have no place in heat mode. They are moved past the right edge
  // of the window rather than deleted, so other code can still set and read their state.
  const int away = PAnalyzerMainWidth() + 10;
  for (int i = 0; i < laps_.GetCount(); i++)
    if (QCheck *c = laps_.Get(i)->check) c->Move(away, 0, false);
  for (QCheck *box : signalBoxes_)
    if (box && box->IsVisible()) box->Move(away, 0, false);
}

void PAnalyzer::RefreshHeats(bool loadDrivers) {
  // The date is filled in only while empty, first from the settings and then from today's local
  // date, so a date the user entered survives every refresh.
  if (date_.IsEmpty() && info_) info_->GetString("dev.fixed_date", date_, "");
  if (date_.IsEmpty()) {
    char today[16];
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(today, sizeof today, "%Y-%m-%d", &local);
    date_ = today;
  }
  // The count becomes a bound for the name and button arrays, so it is held between 0 and 16
  // whatever the service returns.
  heatCount_ = stats_ ? std::clamp(stats_->GetHeats(date_.GetCString(), heatNames_, MAX_HEAT), 0,
                                   int(MAX_HEAT))
                      : 0;
  // The selection is remembered by caption, because a heat's index may change between refreshes:
  // if "Heat 3" moves from the third button to the fourth, the selection follows it. A heat that
  // is gone gives way to the first. This must be read before the captions are overwritten.
  const std::string selected = heatButtons_[selectedHeat_]
                                   ? heatButtons_[selectedHeat_]->GetText().GetCString()
                                   : std::string();
  selectedHeat_ = 0;
  for (int i = 0; i < heatCount_; i++) {
    const std::string caption = std::string("Heat ") + heatNames_[i].GetCString();
    Caption(heatButtons_[i], caption);
    if (caption == selected) selectedHeat_ = i;
  }
  if (heatCount_ == 0) Caption(heatButtons_[0], "** No heats **");
  // Starts at 1 at the earliest, so that the notice on the first button isn't blanked when there
  // are no heats.
  for (int i = std::max(heatCount_, 1); i < MAX_HEAT; i++) Caption(heatButtons_[i], "");
  HighlightHeat(selectedHeat_);
  if (loadDrivers) CacheDrivers(selectedHeat_);
}

void PAnalyzer::SelectHeat(int index) {
  HighlightHeat(index);
  CacheDrivers(index);
}

void PAnalyzer::HighlightHeat(int index) {
  for (int i = 0; i < MAX_HEAT; i++)
    if (heatButtons_[i])
      heatButtons_[i]->SetTextColor(i == index ? QColor(255, 80, 80, 255)
                                               : QColor(255, 255, 255, 255));
}

PRun *PAnalyzer::LoadHeatRun(const char *folder, const RResultRecord &r, int colorIndex,
                             QButton *button, bool history) {
  // The customer id, date and time become a path: refused unless plain.
  if (!PIsPlainName(r.cid.GetCString()) || !IsDateText(r.racedate.GetCString(), '-') ||
      !IsDateText(r.racetime.GetCString(), ':')) {
    qwarn("PAnalyzer: no run file for cid '%s' at '%s %s'", r.cid.GetCString(),
          r.racedate.GetCString(), r.racetime.GetCString());
    return nullptr;
  }
  // Customer 42 with date 2024-05-01 and time 14:30:00 gives folder/42/2024_05_01__14_30_00.kvx.
  const std::string path = std::string(folder) + "/" + r.cid.GetCString() + "/" +
                           Replaced(r.racedate.GetCString(), '-', '_') + "__" +
                           Replaced(r.racetime.GetCString(), ':', '_') + ".kvx";
  if (history) qmsg("History fname: %s\n", path.c_str());
  qmsg("PAnalyzer:AddRun(%s)\n", path.c_str());
  PRun *run = runs_.AddRun(path.c_str());
  if (!run) return nullptr;
  run->flags |= PRun::SELECTED;
  laps_.AddLapsOfRun(run, this);
  Layout();
  // The button takes the run's colour, so the two can be matched by eye.
  PGetRunColor(colorIndex, run->color);
  if (button) button->SetTextColor(run->color);
  return run;
}

void PAnalyzer::CacheDrivers(int index) {
  if (index < 0 || index >= MAX_HEAT) return;
  selectedHeat_ = index;
  // Emptied before the request, so that without a service, or for an index past the last heat, no
  // drivers of the previous heat remain.
  heatDrivers_->count = 0;
  if (stats_ && index < heatCount_)
    stats_->GetHeatDrivers(date_.GetCString(), heatNames_[index].GetCString(), heatDrivers_);
  // Limits the count to the 50 records the list can hold before it is used as an index.
  const int drivers = std::clamp(int(heatDrivers_->count), 0, int(PDriverList::MAX));
  for (int j = 0; j < drivers && j < MAX_DRIVER_BUTTON; j++) {
    const RResultRecord &d = heatDrivers_->entry[j];
    RStatsCustomer customer;
    if (stats_) stats_->GetCustomer(d.cid.GetCString(), &customer);
    std::string name = customer.firstName.GetCString();
    if (!customer.lastName.IsEmpty()) name += std::string(" ") + customer.lastName.GetCString();
    char time[32];
    vkFormatTime(d.bestlap, time, 5);
    Caption(driverButtons_[j], "+" + name + ", " + time);
    RResultRecord &best = bestEverDrivers_->entry[j];
    // The record is reused from heat to heat, so it is cleared in case the service has no best lap
    // to put there.
    best.Clear();
    if (stats_)
      stats_->GetBestLap(d.car.GetCString(), d.track.GetCString(), d.cid.GetCString(), &best);
    qdbg("CacheDrivers: GetBestLap drivers %d gives cid %s\n", j, best.cid.GetCString());
    vkFormatTime(best.bestlap, time, 5);
    Caption(bestEverButtons_[j], "+" + name + ", " + time);
  }
  for (int j = drivers; j < MAX_DRIVER_BUTTON; j++) {
    Caption(driverButtons_[j], "");
    Caption(bestEverButtons_[j], "");
  }
  qstring velkor;
  if (info_) info_->GetString("external.velkor", velkor, "");
  std::string folder;
  {
    // The run folder is found in two steps: the analyser's settings name a directory, and the
    // velkor.ini in it names the folder of the logged runs.
    QInfo main((std::string(velkor.GetCString()) + "/velkor.ini").c_str(), QInfo::NO_WARN_MISSING);
    qstring dir;
    main.GetString("log.database.dir", dir, "");
    folder = dir.GetCString();
  }
  // Must come before the loads below, as it also sets the buttons' run pointers to null. Slots
  // past the last driver then stay null.
  ClearAllRuns();
  // All drivers' runs are loaded, including those beyond the eight buttons: with ten drivers, the
  // last two get a run but no button.
  for (int j = 0; j < drivers; j++) {
    PRun *run = LoadHeatRun(folder.c_str(), heatDrivers_->entry[j], j,
                            j < MAX_DRIVER_BUTTON ? driverButtons_[j] : nullptr, false);
    if (j < MAX_DRIVER_BUTTON) driverRuns_[j] = run;
  }
  for (int j = 0; j < drivers && j < MAX_DRIVER_BUTTON; j++)
    bestEverRuns_[j] = LoadHeatRun(folder.c_str(), bestEverDrivers_->entry[j], drivers + j,
                                   bestEverButtons_[j], true);
  for (int i = 0; i < laps_.GetCount(); i++) {
    PLap *lap = laps_.Get(i);
    // Only the best laps are shown at first. Their runs get distance data here because the view is
    // put on the distance axis below.
    if (!lap->IsBest()) continue;
    lap->Show();
    if (lap->run && lap->run->signals) lap->run->signals->GenerateDistanceData();
  }
  AddDefaultSignals();
  if (viewType_ != VIEW_BY_LAP) SetViewType(VIEW_BY_LAP);
  SetRangeToDefaultTime();
  if (PRun *first = runs_.GetFirstSelected()) first->signals->GenerateDistanceData();
  // Set after SetViewType and the default time range, whose zoom no longer counts: ZoomToDefault
  // comes last and reads this axis.
  view_->axis = AXIS_DISTANCE;
  StopAnimation();
  UpdateAxisCaptions();
  ZoomToDefault();
}

void PAnalyzer::AskDate() {
  char text[256];
  snprintf(text, sizeof text, "%s", date_.GetCString());
  if (QStringDlg("Date selection", "Enter date to view (YYYY-MM-DD)", text, sizeof text) !=
      QStringDialog::RESULT_OK)
    return;
  // An empty entry is not an error: RefreshHeats then falls back to the date in the settings or to
  // today.
  date_ = text;
  RefreshHeats(true);
}

void PAnalyzer::ShowAllLaps() {
  for (int i = 0; i < laps_.GetCount(); i++) laps_.Get(i)->Show();
  // A heat may have up to 50 drivers but there are only eight buttons of each kind. A mark is
  // added only where it is missing, so a second call changes nothing.
  const int drivers = std::min(int(heatDrivers_->count), int(MAX_DRIVER_BUTTON));
  for (int j = 0; j < drivers; j++) {
    if (driverButtons_[j] && !PHasCaptionMark(driverButtons_[j]))
      PToggleCaptionMark(driverButtons_[j]);
    if (bestEverButtons_[j] && !PHasCaptionMark(bestEverButtons_[j]))
      PToggleCaptionMark(bestEverButtons_[j]);
  }
}

// The mirror of ShowAllLaps: laps without a button are hidden as well, and only existing marks are
// removed.
void PAnalyzer::HideAllLaps() {
  for (int i = 0; i < laps_.GetCount(); i++) laps_.Get(i)->Hide();
  const int drivers = std::min(int(heatDrivers_->count), int(MAX_DRIVER_BUTTON));
  for (int j = 0; j < drivers; j++) {
    if (driverButtons_[j] && PHasCaptionMark(driverButtons_[j]))
      PToggleCaptionMark(driverButtons_[j]);
    if (bestEverButtons_[j] && PHasCaptionMark(bestEverButtons_[j]))
      PToggleCaptionMark(bestEverButtons_[j]);
  }
}

void PAnalyzer::ToggleDriver(int j) {
  if (j < 0 || j >= MAX_DRIVER_BUTTON) return;
  // Null when the driver's file did not open; there are no laps to flip then.
  if (driverRuns_[j]) ToggleLapsOfRun(driverRuns_[j]);
  PToggleCaptionMark(driverButtons_[j]);
}

void PAnalyzer::ToggleBestEver(int j) {
  if (j < 0 || j >= MAX_DRIVER_BUTTON) return;
  PToggleCaptionMark(bestEverButtons_[j]);
  if (bestEverRuns_[j]) ToggleLapsOfRun(bestEverRuns_[j]);
}

void PAnalyzer::PaintHeatHeader() {
  QCanvas *c = PAnalyzerCanvas();
  c->SetFont(largeFont_);
  const int h = largeFont_ ? int(largeFont_->GetHeight()) : 24;
  c->SetColor(255, 255, 255);
  c->Rectfill(runArea_.x, runArea_.y, runArea_.width, h - 3);
  c->SetColor(0, 0, 0);
  c->Text("Select the heat of the day", runArea_.x + 2, runArea_.y);
  // Puts the date band just above the minimap's height at the bottom of the area. With the area
  // from 50, 700 high, a 200-pixel minimap and a row height of 24, y is 527: the band ends at 548
  // and two pixels remain free.
  const int y = runArea_.y + area_.height - miniMapRect_.height - (h - 3) - 2;
  c->SetColor(255, 255, 255);
  c->Rectfill(runArea_.x, y, runArea_.width, h - 3);
  struct tm day = {};
  char shown[32] = "";
  // A date that doesn't give three numbers leaves the text empty, and only the label is painted.
  if (sscanf(date_.GetCString(), "%d-%d-%d", &day.tm_year, &day.tm_mon, &day.tm_mday) == 3) {
    // The C library counts years from 1900 and months from 0, so 2024-05-01 is stored as 124, 4
    // and 1. In the C locale it is painted as 01-May-24.
    day.tm_year -= 1900;
    day.tm_mon -= 1;
    mktime(&day);
    strftime(shown, sizeof shown, "%d-%b-%y", &day);
  }
  c->SetColor(0, 0, 0);
  c->Text((std::string("Date: ") + shown).c_str(), runArea_.x + 2, y);
}

void PAnalyzer::PaintDriversTitle() {
  QCanvas *c = PAnalyzerCanvas();
  // The height comes from the large font but the font isn't set here, so it must already be
  // current on the canvas, as PaintHeatHeader leaves it.
  const int h = largeFont_ ? int(largeFont_->GetHeight()) : 24;
  c->SetColor(255, 255, 255);
  c->Rectfill(signalArea_.x, signalArea_.y, runArea_.width, h - 3);
  c->SetColor(0, 0, 0);
  c->Text("Drivers", signalArea_.x + 2, signalArea_.y);
}

void PAnalyzer::PaintBestEverTitle() {
  QCanvas *c = PAnalyzerCanvas();
  const int h = largeFont_ ? int(largeFont_->GetHeight()) : 24;
  const int y = signalArea_.y + area_.height / 2;
  c->SetColor(255, 255, 255);
  c->Rectfill(signalArea_.x, y, runArea_.width, h - 3);
  c->SetColor(0, 0, 0);
  c->Text("Drivers - best ever", signalArea_.x + 2, y);
  // Yellow stays the canvas colour for whatever is drawn next without setting its own.
  c->SetColor(255, 255, 0);
}
