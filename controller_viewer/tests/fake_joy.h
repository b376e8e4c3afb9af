// A fake input system with scripted controllers, for the viewer's logic.
#pragma once

#include "joydevice.h"
#include "joyscope.h"

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Script for one controller. Positions in axes are the axis numbers, and the default failRangeAt
// of -1 matches none of them, so every range request for -1000..1000 succeeds.
struct FakeDeviceSetup {
  FakeDeviceSetup(std::vector<JoyAxisType> axes = {}, int povs = 0, int failRangeAt = -1,
                  bool openFails = false)
      : axes(std::move(axes)), povs(povs), failRangeAt(failRangeAt), openFails(openFails) {}
  std::vector<JoyAxisType> axes;
  int povs;
  int failRangeAt; // SetAxisRange refuses this axis
  bool openFails;
};

// What the fakes do and what was done to them; shared with the test.
struct FakeJoyWorld {
  bool inputFails = false;
  std::vector<FakeDeviceSetup> devices;
  JoyState state{};
  // Consumed one a call; Ok once empty.
  std::deque<JoyResult> pollResults, stateResults, acquireResults;

  int opened = -1; // controller of the last device made
  // One flag for the whole world: making a device clears it, so the viewer has to acquire again
  // after each open.
  bool acquired = false;
  // Calls are counted even when they fail, so a test can tell that a read was tried.
  int acquires = 0, polls = 0, reads = 0;
  // The max fields keep the highest count reached. A maxDevicesAlive of 1 shows that the old
  // device was destroyed before the next was made.
  int inputsAlive = 0, devicesAlive = 0, maxInputsAlive = 0, maxDevicesAlive = 0;

  // With {InputLost, Failed} queued, the first call gives InputLost, the second Failed and the
  // third Ok.
  static JoyResult Next(std::deque<JoyResult> &q) {
    if (q.empty()) return JoyResult::Ok;
    JoyResult r = q.front();
    q.pop_front();
    return r;
  }
};

class FakeJoyDevice : public JoyDevice {
public:
  FakeJoyDevice(FakeJoyWorld *w, const FakeDeviceSetup &setup) : w_(w), setup_(setup) {
    // The increment happens inside the comparison, so the peak includes this device.
    w_->maxDevicesAlive = std::max(w_->maxDevicesAlive, ++w_->devicesAlive);
    w_->acquired = false;
  }
  ~FakeJoyDevice() override { w_->devicesAlive--; }

  int AxisCount() const override { return int(setup_.axes.size()); }
  // at() throws for an axis number outside the script instead of reading past the end.
  JoyAxisType AxisType(int n) const override { return setup_.axes.at(n); }
  bool SetAxisRange(int n, int32_t min, int32_t max) override {
    // Accepts only the range the viewer is expected to ask for, so a changed range looks like a
    // refusal.
    return n != setup_.failRangeAt && min == -1000 && max == 1000;
  }
  int PovCount() const override { return setup_.povs; }
  JoyResult Acquire() override {
    w_->acquires++;
    JoyResult r = FakeJoyWorld::Next(w_->acquireResults);
    // A scripted InputLost or Failed leaves the flag as it was.
    if (r == JoyResult::Ok) w_->acquired = true;
    return r;
  }
  void Unacquire() override { w_->acquired = false; }
  JoyResult Poll() override {
    w_->polls++;
    // An unacquired poll fails without using up a scripted result.
    return w_->acquired ? FakeJoyWorld::Next(w_->pollResults) : JoyResult::Failed;
  }
  JoyResult GetState(JoyState *state) override {
    w_->reads++;
    if (!w_->acquired) return JoyResult::Failed;
    JoyResult r = FakeJoyWorld::Next(w_->stateResults);
    // On InputLost the caller's buffer keeps its earlier contents, as the JoyDevice interface
    // demands.
    if (r == JoyResult::Ok) *state = w_->state;
    return r;
  }

private:
  FakeJoyWorld *w_;
  FakeDeviceSetup setup_;
};

class FakeJoyInput : public JoyInput {
public:
  explicit FakeJoyInput(FakeJoyWorld *w) : w_(w) {
    w_->maxInputsAlive = std::max(w_->maxInputsAlive, ++w_->inputsAlive);
  }
  ~FakeJoyInput() override { w_->inputsAlive--; }
  int DeviceCount() override { return int(w_->devices.size()); }
  std::unique_ptr<JoyDevice> CreateDevice(int n) override {
    // The device copies this setup, so later changes to the world's list don't reach a controller
    // already open.
    const FakeDeviceSetup &setup = w_->devices.at(n);
    if (setup.openFails) return nullptr;
    // Reached only when the open succeeds, so a refused controller leaves the previous number in
    // place.
    w_->opened = n;
    return std::make_unique<FakeJoyDevice>(w_, setup);
  }

private:
  FakeJoyWorld *w_;
};

// The world is captured by pointer and must outlive the factory, the inputs and the devices made
// from it.
inline JoyScope::InputFactory FakeFactory(FakeJoyWorld *w) {
  return [w]() -> std::unique_ptr<JoyInput> {
    if (w->inputFails) return nullptr;
    return std::make_unique<FakeJoyInput>(w);
  };
}

// Two slider entries, though JoyScope enables both slider fields for either one.
inline const std::vector<JoyAxisType> ALL_AXES = {
    JoyAxisType::X,  JoyAxisType::Y,  JoyAxisType::Z,      JoyAxisType::RX,
    JoyAxisType::RY, JoyAxisType::RZ, JoyAxisType::Slider, JoyAxisType::Slider};

// Value ids and label ids of the eight axis fields.
inline const std::vector<std::pair<int, int>> AXIS_FIELDS = {
    {IDC_X_AXIS, IDC_X_AXIS_TEXT},   {IDC_Y_AXIS, IDC_Y_AXIS_TEXT},   {IDC_Z_AXIS, IDC_Z_AXIS_TEXT},
    {IDC_X_ROT, IDC_X_ROT_TEXT},     {IDC_Y_ROT, IDC_Y_ROT_TEXT},     {IDC_Z_ROT, IDC_Z_ROT_TEXT},
    {IDC_SLIDER0, IDC_SLIDER0_TEXT}, {IDC_SLIDER1, IDC_SLIDER1_TEXT},
};
