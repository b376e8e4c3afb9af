#include "joyscope.h"
#include "joytext.h"

namespace {

// Value and label of each axis field, in the order of the state's axes.
struct AxisField {
  int value, label;
};
constexpr AxisField FIELDS[8] = {
    {IDC_X_AXIS, IDC_X_AXIS_TEXT},   {IDC_Y_AXIS, IDC_Y_AXIS_TEXT},   {IDC_Z_AXIS, IDC_Z_AXIS_TEXT},
    {IDC_X_ROT, IDC_X_ROT_TEXT},     {IDC_Y_ROT, IDC_Y_ROT_TEXT},     {IDC_Z_ROT, IDC_Z_ROT_TEXT},
    {IDC_SLIDER0, IDC_SLIDER0_TEXT}, {IDC_SLIDER1, IDC_SLIDER1_TEXT},
};

// A device that keeps reporting lost input is given up for this tick
// rather than hanging the dialog.
constexpr int MAX_REACQUIRE = 16;

const char *const CAPTION = "Error";

} // namespace

JoyScope::JoyScope(JoyScopeView *view, InputFactory factory)
    : view_(view), factory_(std::move(factory)) {}

JoyScope::~JoyScope() { Release(); }

void JoyScope::Release() {
  device_.reset();
  input_.reset();
}

void JoyScope::ResetFields() {
  for (const AxisField &f : FIELDS) {
    view_->EnableItem(f.value, false);
    view_->EnableItem(f.label, false);
  }
  view_->SetItemText(IDC_POV, "");
}

bool JoyScope::Open() {
  // Fields of the previous controller must not stay lit for this one.
  ResetFields();
  povs_ = 0;
  input_ = factory_();
  if (!input_) return false;
  int count = input_->DeviceCount();
  // A controller that can't be opened is passed over for the next one.
  for (int n = index_; index_ >= 0 && n < count && !device_; n++) device_ = input_->CreateDevice(n);
  if (!device_) {
    view_->ErrorBox(CAPTION, "Controller not found or no controllers found at all");
    return false;
  }
  povs_ = device_->PovCount();
  for (int n = 0; n < device_->AxisCount(); n++) {
    if (!device_->SetAxisRange(n, -1000, 1000)) break;
    int first = 0, last = -1; // fields lit by this axis
    switch (device_->AxisType(n)) {
      case JoyAxisType::X:
        first = last = 0;
        break;
      case JoyAxisType::Y:
        first = last = 1;
        break;
      case JoyAxisType::Z:
        first = last = 2;
        break;
      case JoyAxisType::RX:
        first = last = 3;
        break;
      case JoyAxisType::RY:
        first = last = 4;
        break;
      case JoyAxisType::RZ:
        first = last = 5;
        break;
      case JoyAxisType::Slider:
        first = 6, last = 7;
        break;
    }
    for (int f = first; f <= last; f++) {
      view_->EnableItem(FIELDS[f].value, true);
      view_->EnableItem(FIELDS[f].label, true);
    }
  }
  return true;
}

bool JoyScope::Reopen() {
  Release();
  if (!Open()) {
    view_->ErrorBox(CAPTION, "Error Initializing DirectInput");
    return false;
  }
  // The dialog is usually active already when the controller opens, and no
  // activation may follow to acquire it.
  Activate(active_);
  return true;
}

bool JoyScope::Init() { return Reopen(); }

bool JoyScope::Select(int index) {
  index_ = index;
  return Reopen();
}

void JoyScope::Activate(bool active) {
  active_ = active;
  if (!device_) return;
  if (active)
    device_->Acquire();
  else
    device_->Unacquire();
}

bool JoyScope::Tick() {
  if (!active_ || !device_) return true;
  if (ReadState()) return true;
  view_->StopTimer();
  view_->ErrorBox(CAPTION, "Error Reading Input State");
  return false;
}

bool JoyScope::ReadState() {
  if (device_->Poll() == JoyResult::Failed) return false;
  JoyResult r = device_->GetState(&state_);
  if (r == JoyResult::Failed) return false;
  // After lost input the buffer is shown as it stands.
  for (int tries = 0; r == JoyResult::InputLost && tries < MAX_REACQUIRE; tries++) {
    r = device_->Acquire();
    if (r == JoyResult::Failed) return false;
  }
  const int32_t values[8] = {state_.lX,  state_.lY,  state_.lZ,           state_.lRx,
                             state_.lRy, state_.lRz, state_.rglSlider[0], state_.rglSlider[1]};
  for (int n = 0; n < 8; n++) view_->SetItemText(FIELDS[n].value, JoyValueText(values[n]).c_str());
  if (povs_ > 0) view_->SetItemText(IDC_POV, JoyPovText(state_.rgdwPOV[0]).c_str());
  view_->SetItemText(IDC_BUTTONS, JoyButtonsText(state_).c_str());
  return true;
}
