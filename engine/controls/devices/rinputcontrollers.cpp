/*
 * Turns key events, the mouse position and loaded settings into what the simple controllers
 * report, and holds up engaging for a set time. Key state is one static table shared by the
 * keyboard controllers: events write it, and GetKey reads it unless typing is on. The mouse is
 * sampled in Input, and its axes and buttons answer from that sample until the next one. The
 * monitor and delay controllers work from defaults until Load has read their settings.
 */
#include "engine/controls/devices/rinputcontrollers.h"

#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/core/vkreport.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"
#include "vendax/core/qsleep.h"

#include <atomic>
#include <string>

namespace {

// Written by the main thread's events, read by the step.
std::atomic<uint8_t> keyDown[256];
std::atomic<bool> typing{false};

// One second of an engage delay: said, the loading image shown, waited.
void DelaySecond(int i, int seconds) {
  // i counts from 0, so a three-second delay reports 0, 1 and 2 out of 3.
  RCTX->ConsolePrint("RDelayCtrl: delaying %d out of %d", i, seconds);
  RControlsHost &host = RCTX->ControlsHost();
  host.PaintLoadingImage();
  host.Wait(1000);
}

} // namespace

// ---- keyboard

int RKeyboardController::GetKey(int key) {
  // Typing hides the keys only here. The table still follows the events, so a key released while
  // typing does not read as held afterwards.
  if (typing) return 0;
  return keyDown[key & 0xff] & 1;
}

// The mask keeps the index inside the 256 entries; codes that differ only above the low byte share
// one, as 0x141 and 0x41 do.
void RKeyboardController::SetKeyDown(int key, bool down) { keyDown[key & 0xff] = down ? 1 : 0; }

bool RKeyboardController::IsKeyDown(int key) { return keyDown[key & 0xff] & 1; }

void RKeyboardController::ClearKeys() {
  for (auto &k : keyDown) k = 0;
}

void RKeyboardController::SetTyping(bool on) { typing = on; }

bool RKeyboardController::TrackKeyEvent(QEvent *e) {
  if (e->type == QEVENT_KEY_PRESS || e->type == QEVENT_KEY_RELEASE)
    SetKeyDown(e->key, e->type == QEVENT_KEY_PRESS);
  return false;
}

// ---- mouse

void RMouseController::Input() {
  if (!app || !app->GetShell()) return;
  int width = app->GetShell()->GetWidth(), height = app->GetShell()->GetHeight();
  // Guards the divisions below; the previous sample stays in place.
  if (width <= 0 || height <= 0) return;
  // In a view 800 wide, a mouse at 600 gives (600 - 400) * 2 / 800 = 0.5.
  x_ = float(app->GetMouseX() - width / 2) * 2 / float(width);
  y_ = float(app->GetMouseY() - height / 2) * 2 / float(height);
  int b = app->GetMouseButtons();
  // Bit 0 of the mask is skipped: buttons 0, 1 and 2 come from bits 1, 2 and 3.
  for (int i = 0; i < 3; i++) buttons_[i] = (b >> (i + 1)) & 1;
}

float RMouseController::GetAxis(int n) { return n == 0 ? x_ : n == 1 ? y_ : 0.0f; }

int RMouseController::GetButton(int n) { return n >= 0 && n < 3 ? buttons_[n] : 0; }

// ---- monitor

RMonitorController *vkFindMonitorController(RControllerEngine *engine) {
  // The downcast relies on the type name, so no other class may call itself "monitor".
  return engine ? static_cast<RMonitorController *>(engine->FindControllerOfType("monitor"))
                : nullptr;
}

bool RMonitorController::Load(QInfo *info, const char *prefix) {
  if (!RController::Load(info, prefix)) return false;
  std::string p(prefix);
  projectDown_ = info->GetFloat((p + ".project_down").c_str(), 0);
  projectUp_ = info->GetFloat((p + ".project_up").c_str(), 1.0f);
  fov_ = info->GetFloat((p + ".fov").c_str(), 0);
  return true;
}

// ---- delay

bool RDelayController::Load(QInfo *info, const char *prefix) {
  RController::Load(info, prefix);
  std::string p(prefix);
  minDelay_ = info->GetInt((p + ".min_delay").c_str(), 0);
  maxDelay_ = info->GetInt((p + ".max_delay").c_str(), 0);
  return true;
}

bool RDelayController::Engage() {
  int n = minDelay_;
  // The upper bound is exclusive, and a maximum not above the minimum gives just the minimum. With
  // 2000 and 5000, n stays below 5000.
  if (maxDelay_ - minDelay_ > 0) n = minDelay_ + QRandom() % (maxDelay_ - minDelay_);
  // Part seconds are dropped: 2500 ms waits two seconds, and anything under 1000 ms does not wait.
  int seconds = n / 1000;
  for (int i = 0; i < seconds; i++) DelaySecond(i, seconds);
  return true;
}

// ---- motion seat

bool RDBoxController::Load(QInfo *info, const char *prefix) {
  (void)info, (void)prefix;
  return false;
}
