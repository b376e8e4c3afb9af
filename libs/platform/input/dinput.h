// Game controllers and force feedback in the shape of DirectInput 8, over
// SDL2's joystick and haptic subsystems. Only what the application layer
// calls is here; result codes keep DirectInput's values so the callers can
// print DirectInput's names for them (DIResultName).
//
// Devices are polled: Poll runs SDL's joystick update. A device unplugged
// while acquired reports DIERR_INPUTLOST once and is unacquired; while it
// stays away Acquire reports DIERR_INPUTLOST and Poll DIERR_UNPLUGGED. When a
// controller with the same identity comes back, the next Poll finds it and
// reports DIERR_NOTACQUIRED, and Acquire takes it.
#pragma once

#include <cstdint>
#include <memory>

typedef int32_t HRESULT;
typedef uint32_t DWORD;

#define DI_SUCCEEDED(hr) ((hr) >= 0)
#define DI_FAILED(hr) ((hr) < 0)

// Results (DirectInput's and the COM ones it passes on)
constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1; // same value as DI_PROPNOEFFECT
constexpr HRESULT DI_PROPNOEFFECT = 1;
constexpr HRESULT DI_DOWNLOADSKIPPED = 3;
constexpr HRESULT DI_EFFECTRESTARTED = 4;
constexpr HRESULT DI_TRUNCATED = 8;
constexpr HRESULT DI_TRUNCATEDANDRESTARTED = 0xC;
constexpr HRESULT E_PENDING = HRESULT(0x8000000A);
constexpr HRESULT DIERR_UNSUPPORTED = HRESULT(0x80004001);
constexpr HRESULT DIERR_NOINTERFACE = HRESULT(0x80004002);
constexpr HRESULT E_POINTER = HRESULT(0x80004003);
constexpr HRESULT DIERR_GENERIC = HRESULT(0x80004005);
constexpr HRESULT DIERR_NOAGGREGATION = HRESULT(0x80040110);
constexpr HRESULT DIERR_DEVICENOTREG = HRESULT(0x80040154);
constexpr HRESULT DIERR_INSUFFICIENTPRIVS = HRESULT(0x80040200);
constexpr HRESULT DIERR_DEVICEFULL = HRESULT(0x80040201);
constexpr HRESULT DIERR_MOREDATA = HRESULT(0x80040202);
constexpr HRESULT DIERR_NOTDOWNLOADED = HRESULT(0x80040203);
constexpr HRESULT DIERR_HASEFFECTS = HRESULT(0x80040204);
constexpr HRESULT DIERR_NOTEXCLUSIVEACQUIRED = HRESULT(0x80040205);
constexpr HRESULT DIERR_INCOMPLETEEFFECT = HRESULT(0x80040206);
constexpr HRESULT DIERR_NOTBUFFERED = HRESULT(0x80040207);
constexpr HRESULT DIERR_EFFECTPLAYING = HRESULT(0x80040208);
constexpr HRESULT DIERR_UNPLUGGED = HRESULT(0x80040209);
constexpr HRESULT DIERR_REPORTFULL = HRESULT(0x8004020A);
constexpr HRESULT DIERR_MAPFILEFAIL = HRESULT(0x8004020B);
constexpr HRESULT DIERR_NOTFOUND = HRESULT(0x80070002);
constexpr HRESULT DIERR_HANDLEEXISTS = HRESULT(0x80070005); // access denied
constexpr HRESULT DIERR_OTHERAPPHASPRIO = DIERR_HANDLEEXISTS;
constexpr HRESULT E_HANDLE = HRESULT(0x80070006);
constexpr HRESULT DIERR_NOTACQUIRED = HRESULT(0x8007000C);
constexpr HRESULT DIERR_OUTOFMEMORY = HRESULT(0x8007000E);
constexpr HRESULT DIERR_NOTINITIALIZED = HRESULT(0x80070015);
constexpr HRESULT DIERR_INPUTLOST = HRESULT(0x8007001E);
constexpr HRESULT DIERR_INVALIDPARAM = HRESULT(0x80070057);
constexpr HRESULT E_INVALIDARG = DIERR_INVALIDPARAM;
constexpr HRESULT DIERR_BADDRIVERVER = HRESULT(0x80070077);
constexpr HRESULT DIERR_ACQUIRED = HRESULT(0x800700AA);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = HRESULT(0x8007047E);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = HRESULT(0x80070481);
constexpr HRESULT DIERR_ALREADYINITIALIZED = HRESULT(0x800704DF);

// DirectInput's own spelling of a result; other values give "DIERR_%x" in
// a static buffer (overwritten by the next such call).
const char *DIResultName(HRESULT hr);

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr int DI_FFNOMINALMAX = 10000;

// Enumeration
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x1;
constexpr int DIENUM_STOP = 0;
constexpr int DIENUM_CONTINUE = 1;
constexpr DWORD DIDFT_AXIS = 0x3; // EnumObjects: absolute and relative axes
constexpr DWORD DIDFT_ABSAXIS = 0x2;
constexpr DWORD DIDFT_INSTANCEMASK = 0x00FFFF00;
constexpr DWORD DIDFT_MAKEINSTANCE(DWORD n) { return n << 8; }
constexpr DWORD DIDFT_GETINSTANCE(DWORD t) { return (t & DIDFT_INSTANCEMASK) >> 8; }

// Cooperative levels
constexpr DWORD DISCL_EXCLUSIVE = 0x1;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;

// Capabilities flags
constexpr DWORD DIDC_ATTACHED = 0x1;
constexpr DWORD DIDC_POLLEDDEVICE = 0x2;
constexpr DWORD DIDC_FORCEFEEDBACK = 0x100;

struct DIDEVCAPS { // 44 bytes
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
  DWORD dwFFSamplePeriod;
  DWORD dwFFMinTimeResolution;
  DWORD dwFirmwareRevision;
  DWORD dwHardwareRevision;
  DWORD dwFFDriverVersion;
};
static_assert(sizeof(DIDEVCAPS) == 44);

// The standard joystick state (80 bytes); axes in their set range, POVs in
// hundredths of a degree clockwise from north (0xFFFFFFFF centred), buttons
// 0x80 when pressed.
struct DIJOYSTATE {
  int32_t lX, lY, lZ;
  int32_t lRx, lRy, lRz;
  int32_t rglSlider[2];
  DWORD rgdwPOV[4];
  uint8_t rgbButtons[32];
};
static_assert(sizeof(DIJOYSTATE) == 80);

enum DIDataFormat { c_dfDIJoystick = 1 };

struct DIDEVICEINSTANCE {
  DWORD dwSize;
  DWORD dwDevType;
  char tszInstanceName[260];
  char tszProductName[260];
};

struct DIDEVICEOBJECTINSTANCE {
  DWORD dwSize;
  DWORD dwOfs;  // offset of the value in DIJOYSTATE
  DWORD dwType; // DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(n)
  char tszName[260];
};

// Properties
enum DIProperty { DIPROP_RANGE = 4, DIPROP_AUTOCENTER = 9 };
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;
constexpr DWORD DIPH_BYID = 2;
constexpr DWORD DIPROPAUTOCENTER_OFF = 0;
constexpr DWORD DIPROPAUTOCENTER_ON = 1;

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;
  DWORD dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
struct DIPROPRANGE {
  DIPROPHEADER diph;
  int32_t lMin;
  int32_t lMax;
};

// Force feedback
enum REFGUID { GUID_ConstantForce = 1, GUID_Friction, GUID_Damper, GUID_Inertia, GUID_Triangle };

constexpr DWORD DIEFT_ALL = 0;
constexpr DWORD DIEFT_CONSTANTFORCE = 0x01;
constexpr DWORD DIEFT_PERIODIC = 0x03;
constexpr DWORD DIEFT_CONDITION = 0x04;
constexpr DWORD DIEFT_GETTYPE(DWORD t) { return t & 0xFF; }

struct DIEFFECTINFO {
  DWORD dwSize;
  REFGUID guid;
  DWORD dwEffType;
  char tszName[260];
};

constexpr DWORD DIEFF_OBJECTIDS = 0x01;
constexpr DWORD DIEFF_OBJECTOFFSETS = 0x02;
constexpr DWORD DIEFF_CARTESIAN = 0x10;
constexpr DWORD DIEFF_POLAR = 0x20;
constexpr DWORD DIEFF_SPHERICAL = 0x40;
constexpr DWORD DIJOFS_X = 0;

// SetParameters flags
constexpr DWORD DIEP_DURATION = 0x1;
constexpr DWORD DIEP_GAIN = 0x4;
constexpr DWORD DIEP_AXES = 0x20;
constexpr DWORD DIEP_DIRECTION = 0x40;
constexpr DWORD DIEP_ENVELOPE = 0x80;
constexpr DWORD DIEP_TYPESPECIFICPARAMS = 0x100;
constexpr DWORD DIEP_START = 0x20000000;
constexpr DWORD DIEP_NORESTART = 0x40000000;

struct DICONSTANTFORCE {
  int32_t lMagnitude; // -10000..10000
};
struct DICONDITION {
  int32_t lOffset;
  int32_t lPositiveCoefficient;
  int32_t lNegativeCoefficient;
  DWORD dwPositiveSaturation;
  DWORD dwNegativeSaturation;
  int32_t lDeadBand;
};
struct DIPERIODIC {
  DWORD dwMagnitude;
  int32_t lOffset;
  DWORD dwPhase;  // hundredths of a degree
  DWORD dwPeriod; // microseconds
};
struct DIENVELOPE;

struct DIEFFECT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDuration; // microseconds or INFINITE
  DWORD dwSamplePeriod;
  DWORD dwGain;
  DWORD dwTriggerButton;
  DWORD dwTriggerRepeatInterval;
  DWORD cAxes;
  DWORD *rgdwAxes;
  int32_t *rglDirection;
  DIENVELOPE *lpEnvelope;
  DWORD cbTypeSpecificParams;
  void *lpvTypeSpecificParams;
  DWORD dwStartDelay;
};
constexpr DWORD DIEB_NOTRIGGER = 0xFFFFFFFF;

struct DIEFFESCAPE {
  DWORD dwSize;
  DWORD dwCommand;
  void *lpvInBuffer;
  DWORD cbInBuffer;
  void *lpvOutBuffer;
  DWORD cbOutBuffer;
};

class DIForceDevice;
class IDirectInputEffect;
class IDirectInputDevice8;

class IDirectInput8 {
public:
  typedef int (*EnumDevicesCallback)(const DIDEVICEINSTANCE *instance, void *ref);
  // Lists the attached game controllers in SDL's order; the instance stays
  // valid only during the call.
  HRESULT EnumDevices(DWORD devClass, EnumDevicesCallback callback, void *ref, DWORD flags);
  HRESULT CreateDevice(const DIDEVICEINSTANCE *instance, IDirectInputDevice8 **device, void *outer);
  void Release();

private:
  friend HRESULT DirectInput8Create(void *instance, DWORD version, IDirectInput8 **out,
                                    void *outer);
  IDirectInput8() = default;
  ~IDirectInput8() = default;
};

// Starts SDL's joystick (and, when it can, haptic) subsystem.
HRESULT DirectInput8Create(void *instance, DWORD version, IDirectInput8 **out, void *outer);

class IDirectInputDevice8 {
public:
  typedef int (*EnumObjectsCallback)(const DIDEVICEOBJECTINSTANCE *object, void *ref);
  typedef int (*EnumEffectsCallback)(const DIEFFECTINFO *effect, void *ref);

  HRESULT GetDeviceInfo(DIDEVICEINSTANCE *info);
  HRESULT SetDataFormat(DIDataFormat format);
  HRESULT SetCooperativeLevel(void *window, DWORD flags);
  HRESULT GetCapabilities(DIDEVCAPS *caps);
  HRESULT EnumObjects(EnumObjectsCallback callback, void *ref, DWORD flags);
  HRESULT EnumEffects(EnumEffectsCallback callback, void *ref, DWORD effType);
  HRESULT SetProperty(DIProperty prop, const DIPROPHEADER *header);
  HRESULT GetProperty(DIProperty prop, DIPROPHEADER *header);
  HRESULT Acquire();
  HRESULT Unacquire();
  HRESULT Poll();
  HRESULT GetDeviceState(DWORD size, void *state);
  HRESULT Escape(DIEFFESCAPE *escape);
  HRESULT CreateEffect(REFGUID guid, const DIEFFECT *effect, IDirectInputEffect **out, void *outer);
  void Release();

  struct Impl;

private:
  friend class IDirectInput8;
  explicit IDirectInputDevice8(Impl *impl) : impl_(impl) {}
  ~IDirectInputDevice8();
  Impl *impl_;
};

class IDirectInputEffect {
public:
  HRESULT SetParameters(const DIEFFECT *effect, DWORD flags);
  HRESULT Start(DWORD iterations, DWORD flags);
  HRESULT Stop();
  void Release();

private:
  friend class IDirectInputDevice8;
  IDirectInputEffect(std::shared_ptr<DIForceDevice> device, int handle)
      : device_(std::move(device)), handle_(handle) {}
  ~IDirectInputEffect() = default;
  std::shared_ptr<DIForceDevice> device_; // an effect may outlive its device

  int handle_;
};
