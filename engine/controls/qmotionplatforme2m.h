// The E2M motion platform and its force-feedback steering wheel (the "CL"
// channel) over UDP, little-endian. The E2M controller fills the command
// record every output period; Update sends it at most once per throttle
// interval; Receive reads the platform's status. The procedures (connect,
// recover, park, engage, stop, the wheel's engage and disengage) block
// while they send and read every 50 ms until the platform reports the
// wanted state, a failure or a time-out. Nothing moves without the
// allowed-to-move flag, which the controller sets before every call.
//
//   datagram out: int 1001, int sequence, the payload of protocol_out
//   datagram in:  int 1000 status | 11 error text | 10 log text | 20 stopped
//   error-report request: int 100, int 3
//
// Replies are taken only from the platform's address and port.
#pragma once

#include "engine/controls/qmotionplatform.h"
#include "ulmo/qnaddress.h"
#include "vendax/core/log.h"
#include "vendax/core/qstring.h"
#include "vendax/core/qtimer.h"

#include <cstdint>
#include <cstdio>

class QComm;
class QInfo;
class QNMessage;
class QNSocket;
class QNUDPClient;

// The command record, in the order of the dump file.
struct QMotionE2MCommand {
  int32_t controlCommand;
  float a[3]; // surge, sway, heave acceleration
  float gravity[3];
  float angleA[3];
  float buffetA[3];
  float groundFlightSwitch;
  float speed;
  float rollBC, pitchBC; // relative to the road
  float roll, pitch;
  float rollFilter[3]; // value, rate, acceleration
  float pitchFilter[3];
  float vehiclePQRb[3];
  int32_t channelCmd; // wheel: 0 Off, 1 Run, 2 Reset
  int32_t clMode;     // wheel: 1 normal, 5 safe
  float forceInput, forceOff, forceGrad, fwdDamping;
  float friction; // negative: by speed
  float jamPos, jamOvrd;
  float lock; // degrees
  int32_t seatingMode, doorsMode, parkMode, tuningSet;
  float rpm, clutch;
  int32_t systemModelSw, maxGear;
  float pva[18];
};

class QMotionPlatformE2M : public QMotionPlatform {
public:
  enum : uint32_t {
    FORCE = 0x1,
    MOTION = 0x4,
    WHEEL = 0x8,
    CUES_PASS = 0x10,
    WHEEL_TORQUE = 0x20,
    WHEEL_SAFE_MODE = 0x40,
    OWN_COMM = 0x80,
    MULTICAST = 0x100,
    ADD_GRAVITY = 0x200,
    FAKE = 0x800000,
    ENABLED = 0x1000000,
    DEBUG = 0x4000000,
    CONNECTED = 0x8000000,
    HACK_INTERLOCK = 0x10000000,
    ALLOWED = 0x20000000,
    HEAVE_TEST = 0x40000000,
  };
  enum { CMD_NONE = -1, CMD_STOP, CMD_OFF, CMD_READY, CMD_RUN, CMD_RESET, CMD_PARK, CMD_SETTLE };
  enum { CL_OFF, CL_RUN, CL_RESET };
  enum { CL_NORMAL = 1, CL_SAFE = 5 };
  enum {
    NO_MOTION = -2,
    UNKNOWN = -1,
    POWER_OFF,
    STOPPED,
    OFF,
    MOVE_BRIDGE,
    INITIALIZING,
    READY,
    ENGAGED,
    DISENGAGING,
    FORCED_DISENGAGING,
    FDOCK_BRIDGE,
    FAIL,
    PARKING,
    PARKED,
  };
  enum {
    WHEEL_UNKNOWN = -1,
    WHEEL_OFF,
    WHEEL_INITIALIZING,
    WHEEL_RUNNING,
    WHEEL_DISENGAGING,
    WHEEL_FAIL
  };
  enum {
    PKT_STATUS = 1000,
    PKT_COMMAND = 1001,
    PKT_ERROR = 11,
    PKT_LOG = 10,
    PKT_STOPPED = 20,
    PKT_REPORT = 100
  };
  enum { MAX_DATAGRAM = 2000, PAUSE = 50 };

  QMotionPlatformE2M();
  ~QMotionPlatformE2M() override;

  void Load(QInfo *info, const char *prefix);
  bool Connect();
  void Update(); // sends the record (RMotionE2M::Update)
  bool Receive();
  // One datagram from the platform (Receive's reader, open for fuzzing).
  void ReadDatagram(const unsigned char *data, int n);
  void ApplyCommand(const QMotionE2MCommand *cmd);
  void SetAllowed(bool on) { on ? flags_ |= ALLOWED : flags_ &= ~ALLOWED; }
  void Scale(float x);
  void SetWheelSafe();
  void SetWheelRun();

  bool RecoverMotion(bool skipSettle);
  bool Park();
  bool GotoEngage(bool disengage);
  bool GotoSafeMode();
  bool Engage();
  bool Stop();
  bool WheelEngage();
  bool WheelDisengage();
  bool Disengage();
  void SendDisengage();
  bool SetSeatMode(int mode); // for the heave test: waits for an empty seat
  // The modes the next records carry, as they are; no procedure runs.
  void SetSeatingMode(int mode) { seatingMode_ = mode; }
  void SetDoorsMode(int mode) { doorsMode_ = mode; }
  void SetParkMode(int mode) { parkMode_ = mode; }
  void SetTuningSet(int set) { tuningSet_ = set; }
  int GetSeatingMode() const { return seatingMode_; }
  int GetDoorsMode() const { return doorsMode_; }
  int GetParkMode() const { return parkMode_; }
  int GetTuningSet() const { return tuningSet_; }
  // "#motion_state %d" on the platform's channel, unless the state is unknown.
  void PrintMotionState();

  int GetButton(int n) const { return n >= 0 && n < 32 ? (buttonBits_ >> n) & 1 : 0; }
  int GetSafetyFlags() const;
  void Dump();

  void SetComm(QComm *comm);
  void SetStatusCallback(void (*cb)(int *showSafetyImage)) { statusCallback_ = cb; }
  void StartHeaveTest(float amplitude, float frequency);
  void AdjustHeaveTest(float amplitude, float frequency) {
    heaveAmplitude_ = amplitude, heaveFrequency_ = frequency;
  }
  void StopHeaveTest() { flags_ &= ~HEAVE_TEST; }

  static const char *GetCommandName(int cmd);
  static const char *GetWheelCommandName(int cmd);
  static const char *GetStateName(int state);
  static int GetStateClass(int state);
  static const char *GetWheelStateName(int state);

  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t f) { flags_ = f; }
  bool IsEnabled() const { return flags_ & ENABLED; }
  bool IsConnected() const { return flags_ & CONNECTED; }
  void SetConnected(bool on) { on ? flags_ |= CONNECTED : flags_ &= ~CONNECTED; }
  bool IsHeaveTest() const { return flags_ & HEAVE_TEST; }
  QMotionE2MCommand *GetCommand() { return &cmd_; }
  int GetMotionState() const { return motionState_; }
  int GetWheelState() const { return wheelState_; }
  float GetWheelAngle() const { return wheelAngle_; }
  float GetWheelValue(int n) const { return n >= 1 && n <= 8 ? wheelValue_[n - 1] : 0; } // 1..8
  int GetInterlockBits() const { return interlockBits_; }
  int GetButtonBits() const { return buttonBits_; }
  float GetScale() const { return scale_; }
  void SetScale(float scale) { scale_ = scale; } // the motion scale scripts set
  float GetLockFactor() const { return lockFactor_; }
  int GetClMode() const { return clModeSetting_; }
  int GetProtocolIn() const { return protocolIn_; }
  void SetProtocolIn(int p) { protocolIn_ = p; }
  int GetSequence() const { return sequence_; }
  int GetDroppedCount() const { return link_.GetDroppedCount(); }
  int GetReadPort() const { return link_.GetReadPort(); }
  float GetDamping(float speed) const { return dampingOffset_ + dampingGradient_ * speed; }

private:
  void ReportStates();
  void RequestErrorReport();
  void SendRaw(const void *data, int n);
  // The procedure loop: until done() or limit ms, callback, receive, send, pause.
  template <class Done> bool WaitFor(int limitMs, Done done);
  bool MotionProcsActive() const;

  uint32_t flags_ = CUES_PASS | WHEEL_TORQUE | OWN_COMM;
  QMotionLink link_;
  QNMessage *message_;
  QNUDPClient *viewer_ = nullptr;
  int32_t protocolIn_ = 0, protocolOut_ = 0;
  int32_t sequence_ = 0;

  // Settings.
  int32_t keepResetTime_ = 0, systemModelSwitch_ = 1, buildupTime_ = 0, pvaUsage_ = 0,
          clModeSetting_ = 1;
  float scale_ = 1, maxAcc_ = 1000, lockFactor_ = 0, maxTorque_ = 0, mzFactor_ = 0,
        mzPredictionTime_ = 0;
  float dampingGradient_ = 0, dampingOffset_ = 0.01f, maxGradient_ = 0;
  float frictionSlow_ = 1, frictionFast_ = 2, frictionCutoff_ = 5;
  float pvaGain_[4] = {0, 0, 0, 0};
  float jamOverride_ = 40;

  QMotionE2MCommand cmd_ = {};
  // Status read from the platform.
  int32_t motionState_ = UNKNOWN;
  int32_t status6_[6] = {}, status4_[4] = {};
  float statusF_[36] = {}; // the arrays of 6, 6, 6 and 18
  int32_t wheelState_ = WHEEL_UNKNOWN, wheelInt_ = 0;
  float wheelAngle_ = 0, wheelValue_[8] = {};
  int32_t buttonBits_ = 0, interlockBits_ = 0;
  int32_t received_ = 0; // status datagrams since the procedure began

  void (*statusCallback_)(int *) = nullptr;
  int32_t showSafetyImage_ = 0;
  int32_t procedureMode_ = 2, seatingMode_ = 2, doorsMode_ = 1, parkMode_ = 1, tuningSet_ = 0,
          doorsDefault_ = 1;
  int32_t throttle_ = 0;
  QTimer sendTimer_;
  int32_t lastSend_ = 0;
  QTimer testTimer_;
  float heaveAmplitude_ = 0, heaveFrequency_ = 0;
  int32_t lastMotionState_ = -1, lastWheelState_ = -1;
  bool failReportRequested_ = false;
  QComm *comm_;
  FILE *dump_ = nullptr;
};
