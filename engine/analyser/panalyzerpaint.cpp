// The analyser's picture: background, strip charts, signal list title, run
// and lap lists (or the heat titles), minimap, then every widget.
#include "engine/analyser/panalyzer.h"
#include "engine/analyser/pdrawing.h"
#include "engine/analyser/pgraphview.h"
#include "engine/track/rminimap.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/math/dvector3.h"
#include "platform/gl/pgl.h"
#include "vaska/telemetry/pgraphvalues.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qwindowmanager.h"

#include <cctype>
#include <string>

namespace {

void TitleBar(QCanvas *c, int x, int y, int w, int h, const char *text) {
  c->SetColor(255, 255, 255);
  c->Rectfill(x, y, w, h);
  c->SetColor(0, 0, 0);
  c->Text(text, x + 2, y);
}

} // namespace

void PAnalyzer::Paint() {
  bool created = false;
  PaintAll(&created);
  // The minimap made in this frame shows in this frame.
  if (created) PaintAll(&created);
}

void PAnalyzer::PaintBackground() {
  QCanvas *c = PAnalyzerCanvas();
  c->SetColor(255, 255, 255);
  c->Rectfill(area_);
  if (!background_) return;
  background_->Select();
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  const float x = float(area_.x), y = float(area_.y), w = float(area_.width),
              h = float(area_.height);
  const int H = c->GetHeight();
  glBegin(GL_QUADS);
  glTexCoord2f(0, 1);
  glVertex2f(x, float(H) - y);
  glTexCoord2f(1, 1);
  glVertex2f(x + w, float(H) - y);
  glTexCoord2f(1, 0);
  glVertex2f(x + w, float(H) - y - h);
  glTexCoord2f(0, 0);
  glVertex2f(x, float(H) - y - h);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

void PAnalyzer::PaintAll(bool *created) {
  QCanvas *c = PAnalyzerCanvas();
  if (!c) return;
  c->Set2D();
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  c->SetFont(smallFont_);
  c->Blend(false);
  PaintBackground();
  for (int i = 0; i < runs_.GetCount(); i++) {
    PRun *run = runs_.Get(i);
    if (run->IsSelected() && view_->axis == AXIS_DISTANCE && run->signals &&
        run->signals->NeedsDistanceData())
      run->signals->GenerateDistanceData();
  }
  view_->Paint();
  c->SetFont(smallFont_);
  TitleBar(c, signalArea_.x, signalArea_.y, signalArea_.width, PAnalyzerFontHeight(c) + 1,
           "Signal list");
  if (IsHeatMode()) {
    PaintHeatHeader();
    PaintDriversTitle();
    PaintBestEverTitle();
    c->SetFont(smallFont_);
  } else {
    PaintRunList();
    PaintLapList();
  }
  *created = PaintMiniMap();
  if (app && app->GetWindowManager()) app->GetWindowManager()->PaintAll();
}

void PAnalyzer::PaintRunList() {
  QCanvas *c = PAnalyzerCanvas();
  const int lh = PAnalyzerFontHeight(c) + 1;
  int x = runArea_.x, y = runArea_.y;
  TitleBar(c, x, y, runArea_.width, lh, "Runs");
  y += lh;
  c->SetColor(0, 0, 0);
  if (runs_.GetCount() == 0) {
    c->Text("** no runs loaded **", x + 2, y);
    return;
  }
  for (int i = 0; i < runs_.GetCount(); i++, y += lh) {
    const PRun *run = runs_.Get(i);
    std::string line = "Run " + std::to_string(i + 1) + ": " + run->name.GetCString();
    if (run->IsLive()) line += " [LIVE]";
    if (run->IsSelected()) line += " [SEL]";
    c->Text(line.c_str(), x + 2, y);
  }
  const PRun *sel = runs_.GetFirstSelected();
  if (!sel || !sel->signals) return;
  y += lh;
  TitleBar(c, x, y, runArea_.width, lh, "Run properties");
  y += lh;
  for (int i = 0; i < sel->signals->GetPropertyCount(); i++, y += lh) {
    qstring name, value;
    sel->signals->GetProperty(i, name, value);
    std::string n = name.GetCString();
    for (size_t k = 0; k < n.size(); k++)
      n[k] = char(k == 0 ? toupper(uint8_t(n[k])) : tolower(uint8_t(n[k])));
    c->Text((n + ": " + value.GetCString()).c_str(), x + 2, y);
  }
}

void PAnalyzer::PaintLapList() {
  QCanvas *c = PAnalyzerCanvas();
  const int fh = PAnalyzerFontHeight(c), lh = fh + 1;
  TitleBar(c, lapArea_.x, lapArea_.y + lh, lapArea_.width, lh, "Laps (*=best lap)");
  c->SetColor(0, 0, 0);
  if (laps_.GetCount() == 0) {
    c->Text("** no laps present **", lapArea_.x + 2, lapArea_.y + 2 * lh);
    return;
  }
  for (int i = 0; i < laps_.GetCount(); i++) {
    const PLap *lap = laps_.Get(i);
    if (!lap->check) continue;
    const int bx = lap->check->GetRelativeX(), by = lap->check->GetRelativeY();
    c->SetColor(0, 0, 0);
    c->Text(lap->label, bx + fh + 28, by);
    if (!lap->IsShown()) continue;
    QColor color;
    PGetRunColor(i, color);
    c->SetColor(&color);
    c->Rectfill(bx + 22, by + 1, fh - 1, fh - 1);
    c->SetColor(0, 0, 0);
    c->Rectangle(bx + 22, by + 1, fh - 1, fh - 1);
  }
}

bool PAnalyzer::PaintMiniMap() {
  QCanvas *c = PAnalyzerCanvas();
  const bool large = IsMiniMapLarge();
  c->Blend(large);
  c->SetColor(255, 255, 255, large ? 200 : 255);
  c->Rectfill(miniMapRect_);
  c->Blend(false);
  PRun *sel = runs_.GetFirstSelected();
  if (!sel) return false;
  bool created = false;
  if (!miniMap_ && !sel->IsLive() && sel->signals) {
    qstring track;
    if (sel->signals->FindProperty("track", track)) {
      CreateMiniMap(track.GetCString());
      created = miniMap_ != nullptr;
    }
  }
  if (!miniMap_) return created;
  const QRect shrunk(miniMapRect_.x + 5, miniMapRect_.y + 5, miniMapRect_.width - 10,
                     miniMapRect_.height - 10);
  miniMap_->Paint(float(shrunk.x), float(area_.y + area_.height - shrunk.y), float(shrunk.width),
                  float(shrunk.height));
  glDisable(GL_TEXTURE_2D);
  auto marker = [&](PRun *run, float at, const QColor &color) {
    PSignals *s = run->signals;
    if (!s) return;
    auto value = [&](const char *key) {
      const PSignal *sig = s->FindSignal(key);
      return sig ? sig->GetValueAt(at) : 0.0f;
    };
    DVector3 p(value("pos_x"), value("pos_y"), value("pos_z"));
    if (p.x == 0 && p.y == 0 && p.z == 0) return;
    float mx, my;
    miniMap_->WorldToMap(p, shrunk, &mx, &my);
    const int size = large ? 20 : 5;
    c->SetColor(&color);
    c->Rectfill(int(mx) - size / 2, int(my) - size / 2, size, size);
  };
  // A live run's marker follows its last packet: its time, or its lap
  // distance from the start of its current lap.
  auto liveAt = [&](const PRun *run) {
    if (view_->axis != AXIS_DISTANCE) return run->liveTime;
    const PLap *current = laps_.Get(laps_.FindFirstOfRun(run));
    return (current ? current->distanceFrom : 0) + run->liveLapDistance;
  };
  if (viewType_ == VIEW_BY_LAP) {
    for (int i = 0; i < laps_.GetCount(); i++) {
      PLap *lap = laps_.Get(i);
      if (!lap->IsShown() || !lap->run || !lap->run->signals ||
          !lap->run->signals->FindSignal("distance"))
        continue;
      const float start = view_->axis == AXIS_DISTANCE ? lap->distanceFrom : lap->timeFrom;
      const float at = lap->run->IsLive() ? liveAt(lap->run) : start + view_->position;
      QColor color = lap->run->color;
      if (!IsHeatMode()) PGetRunColor(i, color);
      marker(lap->run, at, color);
    }
  } else {
    marker(sel, sel->IsLive() ? liveAt(sel) : view_->position, QColor(0, 255, 0, 255));
  }
  return created;
}
