// The simple devices a driver sits at: keyboard, mouse, the monitor (screen
// geometry for the car cameras), a delay device that holds up engaging for
// a while, and a motion-seat placeholder the engine always drops.
#pragma once

#include "engine/controls/devices/rcontroller.h"

#include <cstdint>

class QEvent;
class RKeyboardController : public RController {
public:
  using RController::RController;
  const char *GetTypeName() const override { return "keyboard"; }
  int GetKey(int key) override; // 1 while down

  // The host's event procedure keeps the key table: down on press, up on
  // release (the code's low byte); the console tells while it takes typing.
  static void SetKeyDown(int key, bool down);
  static bool IsKeyDown(int key); // the table as the events left it, typing or not
  static void ClearKeys();
  static void SetTyping(bool typing);
  // A keyboard handler of the application that keeps the table from the
  // key events it sees; it never takes them.
  static bool TrackKeyEvent(QEvent *e);
};

class RMouseController : public RController {
public:
  using RController::RController;
  const char *GetTypeName() const override { return "mouse"; }
  void Input() override;
  float GetAxis(int n) override; // 0 x, 1 y: -1..1 from the view's centre
  int GetButton(int n) override; // 0 left, 1 middle, 2 right

private:
  float x_ = 0, y_ = 0;
  int32_t buttons_[3] = {};
};

class RMonitorController : public RController {
public:
  using RController::RController;
  const char *GetTypeName() const override { return "monitor"; }
  bool Load(QInfo *info, const char *prefix) override;
  float GetProjectDown() const { return projectDown_; }
  float GetProjectUp() const { return projectUp_; }
  float GetFOV() const { return fov_; }

private:
  float projectDown_ = 0, projectUp_ = 1.0f, fov_ = 0;
};

// The first "monitor" controller of the engine, or null.
RMonitorController *vkFindMonitorController(RControllerEngine *engine);

class RDelayController : public RController {
public:
  using RController::RController;
  const char *GetTypeName() const override { return "delay"; }
  bool Load(QInfo *info, const char *prefix) override;
  // Blocks for the delay, a whole second at a time: each said on the
  // console, the controls' host's loading image shown, a second waited.
  bool Engage() override;
  void Input() override {}

private:
  int32_t minDelay_ = 0, maxDelay_ = 0;
};

class RDBoxController : public RController {
public:
  using RController::RController;
  bool Load(QInfo *info, const char *prefix) override;
  void Output() override {}
};
