/*
 * Finds a game controller by index, sets it up and copies its DirectInput state into plain fields.
 * The constructor opens the shared QDXInput, making it if there is none; Create then picks and
 * configures the device, and Poll refreshes the fields. Create does not acquire the device: the
 * first Poll does so when it is told the device is not acquired. Close gives up the device and
 * this object's hold on QDXInput. The two counters below are plain variables shared by the
 * controllers, so Create and Poll need to run on one thread.
 */
#include "vendax/app/qdxjoy.h"

#include "vendax/app/qdxinput.h"
#include "vendax/core/log.h"

#include <cstring>

namespace {

// Shared by every controller: devices still to skip in the running
// enumeration, and poll failures reported so far.
int skipCount = 0;
int pollFailures = 0;

// A lost device that keeps reporting lost input while being re-acquired is
// given up after this many tries until the next poll.
constexpr int MAX_REACQUIRE_TRIES = 3;

// Passed through the enumeration: di goes in, device comes out and stays null if nothing matched,
// and joy receives the product name.
struct Finder {
  IDirectInput8 *di;
  IDirectInputDevice8 *device;
  QDXJoy *joy;
};

// Called for each attached controller until it returns DIENUM_STOP. With index 2 the first two
// calls only count skipCount down to 0 and the third creates the device. If that creation fails,
// the next controller is tried in its place.
int FindDevice(const DIDEVICEINSTANCE *inst, void *ref) {
  auto *f = static_cast<Finder *>(ref);
  if (skipCount > 0) {
    skipCount--;
    return DIENUM_CONTINUE;
  }
  if (DI_FAILED(f->di->CreateDevice(inst, &f->device, nullptr))) return DIENUM_CONTINUE;
  DIDEVICEINSTANCE info = {};
  info.dwSize = sizeof info;
  if (DI_SUCCEEDED(f->device->GetDeviceInfo(&info))) f->joy->SetName(info.tszProductName);
  return DIENUM_STOP;
}

// Gives one axis the range -1000..1000, addressed by its object ID. An axis that refuses is
// skipped, while a failed read-back ends the enumeration; Create does not look at either outcome.
int SetAxisRange(const DIDEVICEOBJECTINSTANCE *obj, void *ref) {
  auto *device = static_cast<IDirectInputDevice8 *>(ref);
  DIPROPRANGE range = {};
  range.diph.dwSize = sizeof range;
  range.diph.dwHeaderSize = sizeof range.diph;
  range.diph.dwHow = DIPH_BYID;
  range.diph.dwObj = obj->dwType;
  range.lMin = -1000;
  range.lMax = 1000;
  if (DI_FAILED(device->SetProperty(DIPROP_RANGE, &range.diph))) {
    qwarn("QDXJoy: Can't set axis range (axis=%d)", int(obj->dwOfs));
    return DIENUM_CONTINUE;
  }
  if (DI_FAILED(device->GetProperty(DIPROP_RANGE, &range.diph))) {
    qwarn("QDXJoy: Can't get axis range (axis=%d)", int(obj->dwOfs));
    return DIENUM_STOP;
  }
  return DIENUM_CONTINUE;
}

int NoteEffect(const DIEFFECTINFO *effect, void *ref) {
  int *support = static_cast<int *>(ref);
  DWORD type = DIEFT_GETTYPE(effect->dwEffType);
  if (type == DIEFT_CONSTANTFORCE) {
    *support |= QDXJoy::FF_CONSTANT;
  } else if (type == DIEFT_CONDITION) {
    // Conditions are told apart by the name the device gives them, compared in lower case, so
    // "Friction" matches but a translated name sets no flag.
    qstring name(effect->tszName);
    name.ToLower();
    qmsg("QDXJoy: condition force '%s' supported by device", name.GetCString());
    if (name == "inertia") *support |= QDXJoy::FF_INERTIA;
    if (name == "friction") *support |= QDXJoy::FF_FRICTION;
  }
  return DIENUM_CONTINUE;
}

const char *AcquireErrorName(HRESULT hr) {
  if (hr == DIERR_INSUFFICIENTPRIVS) return "DIERR_INSUFFICIENTPRIVS";
  if (hr == DIERR_OTHERAPPHASPRIO) return "DIERR_OTHERAPPHASPRIO";
  // The callers print the number too, so other errors can still be told apart.
  return "DIERR_???";
}

} // namespace

QDXJoy::QDXJoy(int index) : index_(index), kindName_("Joystick") {
  SetName("QDXJoy");
  // The new object puts itself in instance_, so the pointer need not be kept here; Close deletes
  // it with the last user.
  if (!QDXInput::GetInstance()) new QDXInput;
  QDXInput::GetInstance()->Open();
}

QDXJoy::~QDXJoy() { Close(); }

// Can be called again: the previous device is released first. Each failure below releases the
// device too, so IsOpen is true only after the data format, cooperative level and capabilities all
// succeeded.
bool QDXJoy::Create() {
  ReleaseDevice();
  QDXInput *input = QDXInput::GetInstance();
  Finder finder = {input ? input->GetDI() : nullptr, nullptr, this};
  skipCount = index_;
  // An enumeration that runs to its end without a match still succeeds, so finder.device has to be
  // tested as well.
  if (!finder.di ||
      DI_FAILED(
          finder.di->EnumDevices(DI8DEVCLASS_GAMECTRL, FindDevice, &finder, DIEDFL_ATTACHEDONLY)) ||
      !finder.device) {
    qwarn("QDXJoy: can't create/find joystick #%d", index_);
    return false;
  }
  device_ = finder.device;
  if (DI_FAILED(device_->SetDataFormat(c_dfDIJoystick))) {
    qwarn("QDXJoy: can't set data format for joystick #%d", index_);
    ReleaseDevice();
    return false;
  }
  // SDL's controllers belong to no window, so there is no main window to hand over.
  HRESULT hr = device_->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND);
  if (DI_FAILED(hr)) {
    qwarn("QDXJoy: can't set cooperative level for joystick #%d (%s)", index_,
          QDXInput::GetErrorName(hr));
    qdbg("hdc=0x%x, err_invalidparam=%x, notinitialized=%x, e_handle=%x\n", 0u,
         unsigned(E_INVALIDARG), 0x80070015u, unsigned(E_HANDLE));
    ReleaseDevice();
    return false;
  }
  caps_ = {};
  caps_.dwSize = sizeof caps_;
  if (DI_FAILED(device_->GetCapabilities(&caps_))) {
    qwarn("QDXJoy: can't get capabilities for joystick #%d", index_);
    ReleaseDevice();
    return false;
  }
  device_->EnumObjects(SetAxisRange, device_, DIDFT_AXIS);
  // NoteEffect only adds bits, and relies on ffSupport_ being 0 here, as ReleaseDevice leaves it.
  device_->EnumEffects(NoteEffect, &ffSupport_, DIEFT_ALL);
  // Has an effect only if SetExtensions was called with EXT_LEDS before Create.
  SetLEDs(0);
  return true;
}

void QDXJoy::ClearState() {
  x = y = z = rx = ry = rz = 0;
  memset(slider, 0, sizeof slider);
  memset(pov, 0, sizeof pov);
  memset(button, 0, sizeof button);
}

void QDXJoy::ReportPollFailure(HRESULT hr) {
  if (pollFailures >= MAX_REPORTED_POLL_FAILURES) return;
  qwarn("QDXJoy:Poll(); can't poll controller (%s)", QDXInput::GetErrorName(hr));
  // The fifth failure prints its own warning and then this notice; the count is never reset.
  if (++pollFailures == MAX_REPORTED_POLL_FAILURES)
    qwarn("QDXJoy: too many poll failures; no more reporting");
}

bool QDXJoy::ReadState() {
  DIJOYSTATE s;
  // The structure must match the c_dfDIJoystick format set in Create. The fields are written only
  // after a successful read, so they never mix two polls.
  HRESULT hr = device_->GetDeviceState(sizeof s, &s);
  if (DI_FAILED(hr)) {
    ReportPollFailure(hr);
    return false;
  }
  x = s.lX;
  y = s.lY;
  z = s.lZ;
  rx = s.lRx;
  ry = s.lRy;
  rz = s.lRz;
  slider[0] = s.rglSlider[0];
  slider[1] = s.rglSlider[1];
  for (int i = 0; i < 4; i++) pov[i] = s.rgdwPOV[i];
  // The high bit of each byte means pressed: 0x80 gives 1, 0x00 gives 0.
  for (int i = 0; i < 32; i++) button[i] = (s.rgbButtons[i] & 0x80) ? 1 : 0;
  return true;
}

// Leaves either a fresh state or all zeros. On a device not yet acquired, the first round gets
// DIERR_NOTACQUIRED and acquires it, and the second round polls and reads.
void QDXJoy::Poll() {
  if (!device_) return;
  // Each successful acquisition goes back to polling; the bound keeps a
  // device that acquires but never reads from spinning here.
  for (int round = 0; round <= MAX_REACQUIRE_TRIES; round++) {
    HRESULT hr = device_->Poll();
    if (DI_SUCCEEDED(hr)) {
      if (ReadState()) return;
      break;
    }
    if (hr == DIERR_INPUTLOST) {
      // Starts as lost so that the loop runs at least once; success or a different error ends it
      // early.
      HRESULT ahr = DIERR_INPUTLOST;
      for (int i = 0; i < MAX_REACQUIRE_TRIES && ahr == DIERR_INPUTLOST; i++) {
        // Switched off before every acquisition, so the device's own spring does not mix with the
        // force effects. A caller's EnableAutoCenter therefore does not outlast a reacquisition.
        DisableAutoCenter();
        ahr = device_->Acquire();
      }
      if (DI_SUCCEEDED(ahr)) continue;
      qwarn("QDXJoy:Poll(); input lost and can't reacquire (%s)", QDXInput::GetErrorName(ahr));
      break;
    }
    if (hr == DIERR_NOTACQUIRED) {
      DisableAutoCenter();
      if (DI_SUCCEEDED(device_->Acquire())) continue;
      break;
    }
    ReportPollFailure(hr);
    break;
  }
  // Reached by every failure above and when the rounds run out. Zeros keep the caller from acting
  // on the last position of a controller that no longer answers.
  ClearState();
}

// The result says only whether there is a device. A refused acquisition is logged, and a later
// Poll tries again.
bool QDXJoy::Acquire() {
  if (!device_) return false;
  HRESULT hr = device_->Acquire();
  if (DI_FAILED(hr))
    qwarn("QDXJoy:Acquire(); failed (%s/0x%x)", AcquireErrorName(hr), unsigned(hr));
  return true;
}

bool QDXJoy::Unacquire() {
  if (!device_) return false;
  HRESULT hr = device_->Unacquire();
  if (DI_FAILED(hr))
    qwarn("QDXJoy:Unacquire(); failed (%s/0x%x)", AcquireErrorName(hr), unsigned(hr));
  return true;
}

bool QDXJoy::HasForceFeedback() const { return device_ && (caps_.dwFlags & DIDC_FORCEFEEDBACK); }

namespace {

HRESULT SetAutoCenter(IDirectInputDevice8 *device, DWORD value) {
  if (!device) return DIERR_NOTINITIALIZED;
  DIPROPDWORD p = {};
  p.diph.dwSize = sizeof p;
  p.diph.dwHeaderSize = sizeof p.diph;
  // With DIPH_DEVICE the property belongs to the whole device, so the object must be 0.
  p.diph.dwObj = 0;
  p.diph.dwHow = DIPH_DEVICE;
  p.dwData = value;
  return device->SetProperty(DIPROP_AUTOCENTER, &p.diph);
}

} // namespace

bool QDXJoy::DisableAutoCenter() {
  qmsg("DisableAutoCenter()\n");
  HRESULT hr = SetAutoCenter(device_, DIPROPAUTOCENTER_OFF);
  if (DI_FAILED(hr)) {
    qwarn("QDXJoy:DisableAutoCenter() failed (%s)", QDXInput::GetErrorName(hr));
    return false;
  }
  return true;
}

bool QDXJoy::EnableAutoCenter() {
  HRESULT hr = SetAutoCenter(device_, DIPROPAUTOCENTER_ON);
  if (DI_FAILED(hr)) {
    qwarn("QDXJoy:EnableAutoCenter() failed (%s)", QDXInput::GetErrorName(hr));
    return false;
  }
  return true;
}

void QDXJoy::SetLEDs(float level) {
  if (!device_ || !(extensions_ & EXT_LEDS)) return;
  // The wheel's LED block: size, version, current value, value at which the
  // first LED lights, value at which all are lit.
  struct {
    DWORD size;
    DWORD version;
    float current;
    float first;
    float all;
  } leds = {20, 1, level, 0, 1};
  // The size field is written as a literal, five members of 4 bytes, so padding or a new member
  // must not go unnoticed.
  static_assert(sizeof leds == 20);
  // With first at 0, a current value of 0 would already be at the point where the first LED
  // lights. Moving the thresholds to 10 and 20 puts 0 well below it, so the bar goes dark.
  if (level < 0.001f) {
    leds.current = 0;
    leds.first = 10;
    leds.all = 20;
  }
  DIEFFESCAPE esc = {};
  esc.dwSize = sizeof esc;
  esc.dwCommand = 0;
  esc.lpvInBuffer = &leds;
  esc.cbInBuffer = sizeof leds;
  HRESULT hr = device_->Escape(&esc);
  if (DI_FAILED(hr)) qwarn("QDXJoy:SetLEDs() failed (%s)", QDXInput::GetErrorName(hr));
}

// Unacquires before the release, then clears what was learned about the device so that a later
// Create starts from zero.
void QDXJoy::ReleaseDevice() {
  if (!device_) return;
  Unacquire();
  device_->Release();
  device_ = nullptr;
  caps_ = {};
  ffSupport_ = 0;
}

void QDXJoy::Close() {
  ReleaseDevice();
  QDXInput *input = QDXInput::GetInstance();
  // The hold is given back once, so an explicit Close followed by the destructor lowers the shared
  // count by one, not two.
  if (!holdsInput_ || !input) return;
  holdsInput_ = false;
  input->Close();
  // Deleting it clears instance_, and the next QDXJoy makes a new one.
  if (input->GetRefCount() == 0) delete input;
}
