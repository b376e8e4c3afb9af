// The FCS motion platform ("Ecue") and its steering wheel over UDP. Every
// datagram is big-endian and, unless raw, starts with the 24-byte header
// below; a 24-byte datagram from the platform is an acknowledgement. The
// FCS controller fills the record every output period; the procedures
// block while they send and read (1000 ms apart, 10 ms raw) until the
// platform reports the wanted state or a time-out.
//
//   header: u16 dstProcess, dstObject, srcProcess, srcObject, msgType,
//           objectType; u32 dataLength; u8 info, waitForACK; u16 version;
//           u32 msgCount
//
// Replies are taken only from the platform's address and port.
#pragma once

#include "engine/controls/motion/qmotionplatform.h"
#include "ulmo/qnaddress.h"
#include "vendax/core/log.h"
#include "vendax/core/qstring.h"

#include <cstddef>
#include <cstdint>

class QComm;
class QInfo;
class QNMessage;
class QNSocket;

struct QMotionFCSHeader {
  enum { SIZE = 24 };
  uint16_t dstProcess = 0, dstObject = 0, srcProcess = 1, srcObject = 0, msgType = 0,
           objectType = 1;
  uint32_t dataLength = 0;
  uint8_t info = 0, waitForACK = 0;
  uint16_t version = 2;
  uint32_t msgCount = 1;
  bool IsAck() const {
    return dstProcess == 1 && dstObject == 0 && srcObject == 0 && msgType == 3 && dataLength == 0 &&
           info == 0 && waitForACK == 0 && msgCount == 1;
  }
};

// The motion record, in the order of the dump file.
struct QMotionFCSCommand {
  int32_t controlCommand;
  float a[3], angleA[3], buffetA[3];
  float groundFlightSwitch;
  float vel, roll, pitch;
  float vehiclePQRb[3];
  float terrSlopeRoll;
  int32_t channelCmd;
  float forceInput, forceOff, forceGrad, fwdDamping, jamPos, jamOvrd;
  float rpm, clutch;
  int32_t systemModelSw, maxGear;
  float pva[18];
  // The 17 floats from a to terrSlopeRoll, in order.
  const float *Cues() const { return a; }
};
static_assert(offsetof(QMotionFCSCommand, terrSlopeRoll) - offsetof(QMotionFCSCommand, a) ==
              16 * sizeof(float));

class QMotionPlatformFCS : public QMotionPlatform {
public:
  // Its own flag bit, beside the shared ones.
  enum : uint32_t { RAW = 0x100 };
  enum {
    CMD_NONE = -1,
    CMD_END_OF_TRAINING,
    CMD_DISENGAGE,
    CMD_READY_FOR_TRAINING,
    CMD_ENGAGE,
    CMD_HOLD,
    CMD_RESET,
    CMD_RELEASE_HOLD,
    CMD_HARD_HOLD,
    CMD_BREAK,
  };
  enum {
    END_OF_TRAINING,
    FAIL,
    NON_FAIL,
    FORCED_DISENGAGING,
    PREPARING,
    INITIALIZING,
    READY_FOR_TRAINING,
    ENGAGED,
    HOLDING,
    DISENGAGING,
    DISENGAGED,
    END_OF_TRAINING_HOLD,
    RAMP_UP,
    RAMP_DOWN,
    RAMP_TO_INGRESS,
    BOOTING,
    RESETTING,
    MECH_BRAKE_TEST,
    MECH_BUFFER_TEST,
  };
  // Wheel channel commands and states.
  enum { CHN_OFF = 0, CHN_STOP = 9, CHN_RESET = 10 };
  enum { MAX_DATAGRAM = 2000 };

  QMotionPlatformFCS();
  ~QMotionPlatformFCS() override;

  void Load(QInfo *info, const char *prefix) override; // RMotionFCS::Enable
  bool Connect() override;
  void Disconnect() { flags_ &= ~CONNECTED; }
  void SendPacket();
  bool RecvPacket();
  // One datagram from the platform (RecvPacket's reader, open for fuzzing).
  void ReadDatagram(const unsigned char *data, int n);
  void ApplyCommand(const QMotionFCSCommand *cmd);
  void Scale(float x) override;

  bool RecoverMotion();
  bool GotoEngage(bool disengage);
  bool Stop();
  bool WheelEngage(bool safe);
  bool WheelDisengage();
  bool GotoSafeMode() override;
  void ClearStatus();
  void Dump();

  int GetSafetyFlags() const override;
  void SetComm(QComm *comm) { comm_ = comm; }

  static const char *GetCommandName(int cmd);
  static const char *GetStateName(int state);

  bool IsAcknowledged() const { return acked_; }
  QMotionFCSCommand *GetCommand() { return &cmd_; }
  float GetWheelPosition() const { return wheelPosition_; }
  float GetMotionValue(int n) const { return n >= 1 && n <= 3 ? motionValue_[n - 1] : 0; }
  int GetEcolMode() const { return ecolMode_; }
  void SetRaw(bool on) { on ? flags_ |= RAW : flags_ &= ~RAW; }
  int GetSendCount() const { return sendCount_; }

private:
  bool ReceiveStatus() override { return RecvPacket(); }
  void SendRecord() override { SendPacket(); }
  int PauseMs() const override { return (flags_ & RAW) ? 10 : 1000; }
  void ReadBody(QMotionReader &r);
  void ReportState();

  int32_t ecolMode_ = 0;
  int32_t sendCount_ = 0, protocol10Counter_ = 0;

  QMotionFCSCommand cmd_ = {};
  int32_t lastState_ = UNKNOWN - 10;
  int32_t interlocks_ = 0, channelState_ = 0, safetyState_ = 0, statusWord_ = 0, emergency_ = 0;
  float wheelPosition_ = 0, wheelForce_ = 0, motionValue_[3] = {};
  int32_t status_[6] = {};
  float motion_[18] =
      {}; // position, velocity, acceleration of surge, sway, heave, roll, pitch, yaw
  bool acked_ = false;
};
