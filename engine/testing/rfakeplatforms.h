// Scripted motion platforms on 127.0.0.1 for the drivers', the controllers'
// and the console's tests: each reads what the driver sent, moves its states
// by the commands and answers with its status.
#pragma once

#include "engine/testing/rmotiontest.h"

#include "engine/controls/motion/qmotionplatforme2m.h"
#include "engine/controls/motion/qmotionplatformfcs.h"

#include <functional>
#include <vector>

namespace mtest {

// The E2M platform: answers every command datagram with a status (to the
// reply port, or to the sender without one); the script moves its states by
// the commands received.
class FakeE2M {
public:
  using E2M = QMotionPlatformE2M;
  explicit FakeE2M(int replyPort = 0) : replyPort(replyPort) {}
  void Step() {
    QNAddress sender;
    for (Bytes &b : rx.ReadAll(&sender)) {
      if (I32(b, 0) == E2M::PKT_REPORT && I32(b, 4) == 3) {
        reportRequests++;
        continue;
      }
      if (I32(b, 0) != E2M::PKT_COMMAND) continue;
      commands++;
      const int cmd = I32(b, 8), chn = I32(b, 220);
      if (script) script(cmd, chn);
      if (!silent) rx.SendTo(replyPort ? replyPort : sender.GetPort(), Status());
    }
  }
  Bytes Status() const {
    Writer w;
    w.Int(E2M::PKT_STATUS).Int(motion).Int(emergency).Ints(0, 5).Int(settled).Ints(0, 3);
    for (int i = 0; i < 36; i++) w.Float(0);
    w.Int(wheel).Int(0).Float(0.5f).Float(0.25f).Float(0).Float(0).Int(1).Int(0).Int(interlocks);
    return w.bytes;
  }
  // An obliging platform: every command reaches its state at once.
  void Obliging() {
    script = [this](int cmd, int chn) {
      switch (cmd) {
        case E2M::CMD_STOP:
        case E2M::CMD_RESET:
          motion = E2M::STOPPED;
          break;
        case E2M::CMD_OFF:
          motion = E2M::OFF;
          break;
        case E2M::CMD_RUN:
          motion = E2M::ENGAGED;
          break;
        case E2M::CMD_PARK:
          motion = E2M::PARKED;
          break;
        default:
          break;
      }
      wheel = chn == E2M::CL_RUN ? E2M::WHEEL_RUNNING : E2M::WHEEL_OFF;
    };
  }

  Receiver rx;
  int replyPort;
  int motion = E2M::STOPPED, wheel = E2M::WHEEL_OFF, settled = 1, emergency = 0, interlocks = 0;
  bool silent = false;
  int commands = 0, reportRequests = 0;
  std::function<void(int cmd, int chn)> script;
};

inline Writer FCSHeader(uint16_t msgType, uint32_t msgCount, uint16_t dstProcess) {
  Writer w(true);
  w.Short(dstProcess).Short(0).Short(0).Short(0).Short(msgType).Short(1).Int(0);
  w.Byte(0).Byte(0).Short(2).Int(int32_t(msgCount));
  return w;
}

// The FCS platform: its first answer is an acknowledgement (or a refusal),
// then each pause it reads what the driver sent, moves its motion and
// wheel states by the last command and answers with its status.
class FakeFCS {
public:
  using FCS = QMotionPlatformFCS;
  enum Mood { WORKING, STUCK_IN_FAIL, MUTE, REFUSING, GOES_SILENT_WHEN_PARKING };

  FakeFCS(int protocol, Mood mood) : protocol_(protocol), mood_(mood) {}
  int Port() const { return const_cast<Receiver &>(socket_).Port(); }
  void SetDriverPort(int port) { driverPort_ = port; }

  void Serve() {
    QNAddress sender;
    std::vector<Bytes> got = socket_.ReadAll(&sender);
    if (!got.empty() && !driverPort_) driverPort_ = sender.GetPort();
    if (got.empty() || mood_ == MUTE) return;
    for (const Bytes &b : got) Take(b);
    if (!greeted_) {
      greeted_ = true;
      socket_.SendTo(driverPort_, FCSHeader(3, mood_ == REFUSING ? 2 : 1, 1).bytes);
      return;
    }
    if (silent_) return;
    Writer w = FCSHeader(0, 1, 0);
    if (protocol_ == 10)
      w.Int(0).Int(0).Int(0).Int(motion_).Ints(0, 6);
    else
      w.Int(0).Int(motion_).Int(channel_).Int(0).Ints(0, 6).Ints(0, 2).Float(wheel).Float(0).Float(
          0);
    socket_.SendTo(driverPort_, w.bytes);
  }

  // The commands as they came over the wire, each change once.
  std::vector<int> wire;
  float wheel = 0.25f;

private:
  void Take(const Bytes &b) {
    const int command = protocol_ == 10 ? BE32(b, 28) : BE32(b, 24);
    if (wire.empty() || wire.back() != command) wire.push_back(command);
    // The wire's numbering back to the platform's commands.
    int c = command;
    if (protocol_ == 10) {
      const int meaning[7] = {FCS::CMD_END_OF_TRAINING,
                              FCS::CMD_DISENGAGE,
                              FCS::CMD_RELEASE_HOLD,
                              -1,
                              FCS::CMD_ENGAGE,
                              -1,
                              FCS::CMD_RESET};
      c = command >= 0 && command < 7 ? meaning[command] : -1;
    }
    if (mood_ == STUCK_IN_FAIL) {
      motion_ = FCS::FAIL;
    } else if (c == FCS::CMD_RESET) {
      motion_ = FCS::END_OF_TRAINING_HOLD;
    } else if (c == FCS::CMD_RELEASE_HOLD && motion_ == FCS::END_OF_TRAINING_HOLD) {
      motion_ = FCS::END_OF_TRAINING;
    } else if (c == FCS::CMD_ENGAGE && motion_ == FCS::END_OF_TRAINING) {
      motion_ = FCS::ENGAGED;
    } else if (c == FCS::CMD_DISENGAGE && motion_ != FCS::FAIL) {
      motion_ = FCS::DISENGAGED;
    } else if (c == FCS::CMD_END_OF_TRAINING && motion_ == FCS::DISENGAGED) {
      motion_ = FCS::END_OF_TRAINING_HOLD;
    } else if (c == FCS::CMD_END_OF_TRAINING && motion_ == FCS::ENGAGED) {
      if (mood_ == GOES_SILENT_WHEN_PARKING) silent_ = true;
      motion_ = FCS::END_OF_TRAINING_HOLD;
    }
    if (protocol_ == 10) return;
    switch (BE32(b, 100)) { // the wheel's channel command
      case FCS::CHN_RESET:
        channel_ = 0;
        break;
      case 1:
        channel_ = 2;
        break; // engage: normal
      case 2:
        channel_ = 3;
        break; // safe mode
      case FCS::CHN_OFF:
        channel_ = 0;
        break;
      default:
        break;
    }
  }

  Receiver socket_;
  int protocol_;
  Mood mood_;
  int driverPort_ = 0;
  bool greeted_ = false, silent_ = false;
  int motion_ = FCS::END_OF_TRAINING_HOLD, channel_ = 0;
};

// A driver's pauses (RWaitsTo) on the manual clock, each letting the fake
// of the test that runs one (steppedE2M) answer.
inline FakeE2M *steppedE2M = nullptr;
inline void SleepAndStepE2M(int ms) {
  ManualClock::Advance(ms);
  if (steppedE2M) steppedE2M->Step();
}

} // namespace mtest
