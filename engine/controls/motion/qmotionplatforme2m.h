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

#include "engine/controls/motion/qmotionplatform.h"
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
  // Its own flag bits, beside the shared ones.
  enum : uint32_t {
    CUES_PASS = 0x10,
    WHEEL_TORQUE = 0x20,
    OWN_COMM = 0x80,
    MULTICAST = 0x100,
    ADD_GRAVITY = 0x200,
    FAKE = 0x800000,
    HACK_INTERLOCK = 0x10000000,
    HEAVE_TEST = 0x40000000,
  };
  enum { CMD_NONE = -1, CMD_STOP, CMD_OFF, CMD_READY, CMD_RUN, CMD_RESET, CMD_PARK, CMD_SETTLE };
  enum { CL_OFF, CL_RUN, CL_RESET };
  enum { CL_NORMAL = 1, CL_SAFE = 5 };
  enum {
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

  void Load(QInfo *info, const char *prefix) override;
  bool Connect() override;
  void Update(); // sends the record (RMotionE2M::Update)
  bool Receive();
  // One datagram from the platform (Receive's reader, open for fuzzing).
  void ReadDatagram(const unsigned char *data, int n);
  void ApplyCommand(const QMotionE2MCommand *cmd);
  void Scale(float x) override;
  void SetWheelSafe();
  void SetWheelRun();

  bool RecoverMotion(bool skipSettle);
  bool Park();
  bool GotoEngage(bool disengage);
  bool GotoSafeMode() override;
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

  int GetSafetyFlags() const override;
  void Dump();

  void SetComm(QComm *comm);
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

  void SetFlags(uint32_t f) { flags_ = f; }
  void SetConnected(bool on) { on ? flags_ |= CONNECTED : flags_ &= ~CONNECTED; }
  bool IsHeaveTest() const { return flags_ & HEAVE_TEST; }
  QMotionE2MCommand *GetCommand() { return &cmd_; }
  int GetWheelState() const { return wheelState_; }
  float GetWheelAngle() const { return wheelAngle_; }
  float GetWheelValue(int n) const { return n >= 1 && n <= 8 ? wheelValue_[n - 1] : 0; } // 1..8
  int GetInterlockBits() const { return interlockBits_; }
  int GetButtonBits() const { return buttonBits_; }
  int GetClMode() const { return clModeSetting_; }
  int GetSequence() const { return sequence_; }

private:
  bool ReceiveStatus() override { return Receive(); }
  void SendRecord() override { Update(); }
  int PauseMs() const override { return PAUSE; }
  void ReportStates();
  void RequestErrorReport();
  void SendRaw(const void *data, int n);
  bool MotionProcsActive() const;

  QNUDPClient *viewer_ = nullptr;
  int32_t sequence_ = 0;

  // Its own settings.
  int32_t clModeSetting_ = 1;
  float maxGradient_ = 0;
  float frictionSlow_ = 1, frictionFast_ = 2, frictionCutoff_ = 5;

  QMotionE2MCommand cmd_ = {};
  // Status read from the platform.
  int32_t status6_[6] = {}, status4_[4] = {};
  float statusF_[36] = {}; // the arrays of 6, 6, 6 and 18
  int32_t wheelState_ = WHEEL_UNKNOWN, wheelInt_ = 0;
  float wheelAngle_ = 0, wheelValue_[8] = {};
  int32_t interlockBits_ = 0;

  int32_t procedureMode_ = 2, seatingMode_ = 2, doorsMode_ = 1, parkMode_ = 1, tuningSet_ = 0,
          doorsDefault_ = 1;
  int32_t throttle_ = 0;
  QTimer sendTimer_;
  int32_t lastSend_ = 0;
  QTimer testTimer_;
  float heaveAmplitude_ = 0, heaveFrequency_ = 0;
  int32_t lastMotionState_ = -1, lastWheelState_ = -1;
  bool failReportRequested_ = false;
  FILE *dump_ = nullptr;
};
