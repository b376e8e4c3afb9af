// The controller viewer's logic: opening the chosen controller, enabling
// the fields of the axes it has, and showing its state on every tick. The
// dialog it runs in is reached through JoyScopeView, so the logic does not
// depend on the toolkit.
#pragma once

#include "joydevice.h"

#include <functional>
#include <memory>

// Control ids of the viewer's dialog
enum {
  IDC_CLOSE = 1001,
  IDC_X_AXIS = 1010, // values
  IDC_Y_AXIS = 1011,
  IDC_Z_AXIS = 1012,
  IDC_X_ROT = 1020,
  IDC_Y_ROT = 1021,
  IDC_Z_ROT = 1022,
  IDC_SLIDER0 = 1030,
  IDC_SLIDER1 = 1031,
  IDC_POV = 1040,
  IDC_BUTTONS = 1041,
  IDC_X_AXIS_TEXT = 1013, // labels
  IDC_Y_AXIS_TEXT = 1014,
  IDC_Z_AXIS_TEXT = 1015,
  IDC_X_ROT_TEXT = 1016,
  IDC_Y_ROT_TEXT = 1017,
  IDC_Z_ROT_TEXT = 1018,
  IDC_SLIDER0_TEXT = 1019,
  IDC_SLIDER1_TEXT = 1023,
  IDC_SELECT = 1024,
  IDC_INDEX = 1025, // edit field of the selection dialog
};

class JoyScopeView {
public:
  virtual ~JoyScopeView() = default;
  virtual void EnableItem(int id, bool enable) = 0;
  virtual void SetItemText(int id, const char *text) = 0;
  // Modal box with an error icon; returns once it is answered.
  virtual void ErrorBox(const char *caption, const char *text) = 0;
  virtual void StopTimer() = 0;
};

class JoyScope {
public:
  // Starts the input system; null when it can't.
  using InputFactory = std::function<std::unique_ptr<JoyInput>()>;

  JoyScope(JoyScopeView *view, InputFactory factory);
  ~JoyScope();

  // Each returns false when the dialog must end; the reason has been shown.
  bool Init();                // opens controller 0
  bool Select(int index);     // opens another controller
  bool Tick();                // reads and shows the state while active
  void Activate(bool active); // the dialog became active or inactive
  void Release();             // device, then input system

  int Index() const { return index_; }
  bool Active() const { return active_; }
  bool HasDevice() const { return device_ != nullptr; }

private:
  bool Open();
  bool Reopen();
  void ResetFields();
  bool ReadState();

  JoyScopeView *view_;
  InputFactory factory_;
  std::unique_ptr<JoyInput> input_;
  std::unique_ptr<JoyDevice> device_;
  int index_ = 0;
  bool active_ = true;
  int povs_ = 0;
  JoyState state_{};
};
