// One game controller (wheel, joystick, pedals): found by its place among the
// attached controllers, every axis set to -1000..1000, read whole on every
// poll, re-acquired when its input is lost. Also the device's auto-centre
// spring, the force effects it offers and the LED bar of wheels that have one.
#pragma once

#include "vendax/core/qobject.h"
#include "vendax/core/qstring.h"

#include "platform/input/dinput.h"

class QDXJoy : public QObject {
public:
  enum { FF_CONSTANT = 0x1, FF_FRICTION = 0x2, FF_INERTIA = 0x4 }; // GetForceFeedbackFlags
  enum { EXT_LEDS = 0x1 };                                         // SetExtensions
  static constexpr int MAX_REPORTED_POLL_FAILURES = 5;             // per program run

  explicit QDXJoy(int index);
  ~QDXJoy() override;

  const char *ClassName() const override { return "QDXJoy"; }

  bool Create();
  bool IsOpen() const { return device_ != nullptr; }
  void Poll();
  bool Acquire();
  bool Unacquire();
  bool HasForceFeedback() const;
  bool DisableAutoCenter();
  bool EnableAutoCenter();
  void SetLEDs(float level); // 0..1
  void Close();

  int GetIndex() const { return index_; }
  const qstring &GetKindName() const { return kindName_; }
  int GetForceFeedbackFlags() const { return ffSupport_; }
  int GetExtensions() const { return extensions_; }
  void SetExtensions(int flags) { extensions_ = flags; }
  const DIDEVCAPS &GetCapabilities() const { return caps_; }
  IDirectInputDevice8 *GetDevice() const { return device_; }

  // State of the last poll: axes -1000..1000, POVs in hundredths of a degree
  // as the device reports them, buttons 1 pressed, 0 released.
  int x = 0, y = 0, z = 0;
  int rx = 0, ry = 0, rz = 0;
  int slider[2] = {};
  unsigned pov[4] = {};
  unsigned char button[32] = {};

private:
  void ClearState();
  void ReleaseDevice();
  bool ReadState(); // false when the state read fails; reports it
  void ReportPollFailure(HRESULT hr);

  IDirectInputDevice8 *device_ = nullptr;
  DIDEVCAPS caps_ = {};
  int index_;
  qstring kindName_;
  int ffSupport_ = 0;
  int extensions_ = 0;
  bool holdsInput_ = true; // this controller's Open of the shared QDXInput
};
