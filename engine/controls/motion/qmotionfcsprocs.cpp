// The FCS driver's blocking procedures: each sends, then until its target
// or time limit receives, reports and sends again, 1000 ms apart (10 ms
// raw). Without the allowed-to-move flag none of them sends.
#include "engine/controls/motion/qmotionplatformfcs.h"

#include "vendax/core/log.h"
#include "vendax/core/qtimer.h"

namespace {
// Milliseconds. FCS_SHORT_WAIT serves both as the limit for switching the wheel off and as the
// longest silence in Stop.
enum {
  FCS_LONG_WAIT = 50000,
  FCS_SHORT_WAIT = 5000,
  FCS_WHEEL_RESET_WAIT = 15000,
  FCS_CONNECT_WAIT = 2000
};
}

// Sends one packet and needs both a reply and an ACK within the wait. Forced mode is handled
// before the allowed flag is tested, as it sends nothing.
bool QMotionPlatformFCS::Connect() {
  if (!IsEnabled()) return false;
  if (flags_ & FORCE) return ForcedConnect("MotionFCS");
  if (!(flags_ & ALLOWED)) return false;
  Print(comm_, "MotionFCS: connecting.\n");
  // Cleared before the send, so a reply from an earlier exchange can't pass for this one.
  received_ = 0;
  SendPacket();
  WaitFor(FCS_CONNECT_WAIT, [&](int) { return received_ != 0; });
  if (!received_) {
    Print(comm_, "Timeout in response from MotionFCS; check hardware/ip/port");
    // Dropping ENABLED turns the driver off, not just this attempt: a later Connect returns false
    // at once until the flag is set again.
    flags_ &= ~ENABLED;
    return false;
  }
  if (!acked_) {
    Print(comm_, "No ACK received from MotionFCS; other host connected already?");
    flags_ &= ~ENABLED;
    return false;
  }
  flags_ |= CONNECTED;
  return true;
}

// Sends RESET and waits for END_OF_TRAINING or its hold. It returns true without sending when
// motion is off or forced.
bool QMotionPlatformFCS::RecoverMotion() {
  if (!(flags_ & ALLOWED)) return false;
  if (!(flags_ & MOTION) || (flags_ & FORCE)) return true;
  qdbg("QMotionPlatformFCS:RecoverMotion()");
  cmd_.controlCommand = CMD_RESET;
  SendPacket();
  QTimer failing;
  // A true from this condition only ends the wait. It also covers the emergency button and a reset
  // that has been given up, so the state is tested again below.
  WaitFor(FCS_LONG_WAIT, [&](int ms) {
    if (motionState_ == END_OF_TRAINING || motionState_ == END_OF_TRAINING_HOLD) return true;
    if (ms > 2000 && emergency_) {
      Print(comm_, "RecoverMotion: emergency button still depressed?");
      return true;
    }
    if (motionState_ == FAIL || motionState_ == NON_FAIL) {
      // Measures an unbroken stretch of FAIL or NON_FAIL. After 5 s of FAIL, one poll in another
      // state sets it back, and a further 8 s are needed to give up.
      if (!failing.IsRunning()) failing.Start();
      if (failing.GetMilliSeconds() > 8000) {
        Print(comm_, "RecoverMotion: more than 8 seconds of (non-)fail mode; reset failed");
        return true;
      }
    } else {
      failing.Reset();
    }
    return false;
  });
  if (motionState_ != END_OF_TRAINING && motionState_ != END_OF_TRAINING_HOLD) {
    qwarn("QMotionPlatformFCS: can't get out of Fail/NonFail/bad state (into "
          "EndOfTraining(Hold))/RecoverMotion");
    Print(comm_, "MotionFCS: can't get out of Fail/NonFail/bad state (into EndOfTraining(Hold))");
    return false;
  }
  qdbg("QMotionPlatformFCS:RecoverMotion() succesful");
  return true;
}

// Starts from a usable state, recovering if necessary, releases a hold, and then goes to ENGAGED
// or, with disengage set, through DISENGAGED to END_OF_TRAINING_HOLD.
bool QMotionPlatformFCS::GotoEngage(bool disengage) {
  if (!(flags_ & ALLOWED)) return false;
  if (!(flags_ & MOTION) || (flags_ & FORCE)) return true;
  qdbg("QMotionPlatformFCS::GotoEngage()\n");
  // Picks up a waiting status before the state is judged.
  RecvPacket();
  bool nonFailSeen = false;
  // A RecoverMotion that succeeds here leaves END_OF_TRAINING or its hold, both of which pass this
  // test, so the next round leaves the loop. A failed one ends the procedure.
  for (int round = 0; round < 2; round++) {
    const int s = motionState_;
    if (s == END_OF_TRAINING || s == END_OF_TRAINING_HOLD || s == DISENGAGED ||
        s == READY_FOR_TRAINING || s == ENGAGED)
      break;
    Print(comm_, "  get out of fail/NONFAIL or crashed condition\n");
    Print(comm_, "MotionFCS: unexpected state %s", GetStateName(s));
    Print(comm_, "MotionFCS: recovering from Fail/NONFAIL or bad state");
    if (s == NON_FAIL) {
      if (nonFailSeen) {
        Print(comm_, "MotionFCS: nonFail, already tried to recover");
        return false;
      }
      nonFailSeen = true;
      if (interlocks_)
        Print(comm_, "MotionFCS: nonFail, probably a 'Mechanical brake enabled' bug; interlocks=%d",
              interlocks_);
    }
    if (!RecoverMotion()) return false;
  }
  // The hold has to be released before either branch below. This wait ends early only on
  // END_OF_TRAINING, so a FAIL meanwhile uses up the full 50 s.
  if (motionState_ == END_OF_TRAINING_HOLD) {
    Print(comm_, "  get out of HOLD condition\n");
    Print(comm_, "MotionFCS: release EndOfTrainingHold\n");
    cmd_.controlCommand = CMD_RELEASE_HOLD;
    SendPacket();
    if (!WaitFor(FCS_LONG_WAIT, [&](int) {
          qdbg("Send cmd %d, in state %d\n", cmd_.controlCommand, motionState_);
          return motionState_ == END_OF_TRAINING;
        })) {
      Print(comm_, "MotionFCS: can't get out of EndOfTrainingHold state (into EndOfTraining)");
      return false;
    }
  }
  // Disengaging takes two commands, and the second is sent only once DISENGAGED has been reported;
  // the caller finds the platform in the hold state.
  if (disengage) {
    Print(comm_, "MotionFCS: switch to DISENGAGE\n");
    cmd_.controlCommand = CMD_DISENGAGE;
    SendPacket();
    if (!WaitFor(FCS_LONG_WAIT, [&](int) { return motionState_ == DISENGAGED; })) {
      Print(comm_, "MotionFCS/M: can't get into DISENGAGED state (from %s [%d])",
            GetStateName(motionState_), motionState_);
      return false;
    }
    Print(comm_, "MotionFCS: disengaged OK.\n");
    Print(comm_, "MotionFCS: switch to ENDOFTRAININGHOLD\n");
    cmd_.controlCommand = CMD_END_OF_TRAINING;
    SendPacket();
    if (!WaitFor(FCS_LONG_WAIT, [&](int) { return motionState_ == END_OF_TRAINING_HOLD; })) {
      Print(comm_, "MotionFCS/M: can't get into ENDOFTRAININGHOLD (from %s [%d])",
            GetStateName(motionState_), motionState_);
      return false;
    }
    Print(comm_, "MotionFCS: endoftraininghold OK.\n");
    return true;
  }
  Print(comm_, "  get into ENGAGE\n");
  Print(comm_, "MotionFCS: switch to ENGAGE\n");
  cmd_.controlCommand = CMD_ENGAGE;
  SendPacket();
  // FAIL and the emergency button cut the wait short, but only ENGAGED gives true.
  WaitFor(FCS_LONG_WAIT, [&](int) {
    if (emergency_) {
      Print(comm_, "MotionFCS/M; emergency button pressed.");
      return true;
    }
    return motionState_ == ENGAGED || motionState_ == FAIL;
  });
  if (motionState_ != ENGAGED) {
    Print(comm_, "MotionFCS/M: can't get into ENGAGED state (from %s [%d])",
          GetStateName(motionState_), motionState_);
    return false;
  }
  Print(comm_, "MotionFCS: engaged, all OK.\n");
  return true;
}

// Asks for END_OF_TRAINING and counts only the hold state as success. In forced mode it sets that
// state itself and sends nothing.
bool QMotionPlatformFCS::Stop() {
  if (!(flags_ & ALLOWED)) return false;
  if (!(flags_ & MOTION)) return true;
  if (flags_ & FORCE) {
    motionState_ = END_OF_TRAINING_HOLD;
    return true;
  }
  Print(comm_, "  get into ENDOFTRAINING\n");
  Print(comm_, "MotionFCS: switch to ENDOFTRAINING\n");
  cmd_.controlCommand = CMD_END_OF_TRAINING;
  // Shares the packet with the motion command, so the wheel channel is stopped along with the
  // platform.
  cmd_.channelCmd = CHN_STOP;
  SendPacket();
  QTimer silence;
  silence.Start();
  received_ = 0;
  // received_ is cleared after each reply so that the next one shows. More than 5 s without any
  // makes the driver set NON_FAIL itself, long before the 50 s limit. The target state is tested
  // first, so a platform already there isn't taken for silent.
  WaitFor(FCS_LONG_WAIT, [&](int) {
    if (received_) {
      received_ = 0;
      silence.Restart();
    }
    if (motionState_ == END_OF_TRAINING_HOLD) return true;
    if (silence.GetMilliSeconds() > FCS_SHORT_WAIT) {
      Print(comm_, "MotionFCS: no response, assuming NonFail mode\n");
      motionState_ = NON_FAIL;
      return true;
    }
    if (motionState_ == NON_FAIL) {
      Print(comm_, "MotionFCS: NON-FAIL mode; Ecue probably disconnected\n");
      return true;
    }
    if (motionState_ == FAIL) {
      Print(comm_, "MotionFCS: FAIL mode; no point in disengaging\n");
      return true;
    }
    return false;
  });
  if (motionState_ == END_OF_TRAINING_HOLD) return true;
  // NON_FAIL and FAIL have printed their reason inside the wait; this message is for a timeout in
  // another state.
  if (motionState_ != NON_FAIL && motionState_ != FAIL)
    Print(comm_, "MotionFCS: can't get into EndOfTrainingHold state (state=%s [%d])",
          GetStateName(motionState_), motionState_);
  return false;
}

// Resets the wheel channel, holds the reset for keepResetTime_, then switches to safe or normal
// running. Without the wheel flag, or in forced mode, it returns true and sends nothing.
bool QMotionPlatformFCS::WheelEngage(bool safe) {
  if (!(flags_ & ALLOWED)) return false;
  if (!(flags_ & WHEEL) || (flags_ & FORCE)) return true;
  Print(comm_, "MotionFCS/W: Resetting, please await calibration\n");
  cmd_.channelCmd = CHN_RESET;
  SendPacket();
  QTimer held;
  WaitFor(FCS_WHEEL_RESET_WAIT, [&](int) {
    if (!received_ || channelState_ == 1) return false;
    // Starts at the first poll that has a reply and a channel state other than 1, the failure
    // state. A keepResetTime_ of 0 ends the wait in that same poll.
    if (!held.IsRunning()) held.Start();
    if (held.GetMilliSeconds() >= keepResetTime_) return true;
    Print(comm_, "MotionFCS/W: holding on to RESET...");
    return false;
  });
  if (channelState_ == 1) {
    Print(comm_, "MotionFCS/W: timeout resetting out of FAIL mode");
    return false;
  }
  Print(comm_, safe ? ((flags_ & WHEEL_SAFE_MODE) ? "MotionFCS/W: Switching to safe mode\n"
                                                  : "MotionFCS/W: Switching to semi-safe mode\n")
                    : "MotionFCS/W: Engaging\n");
  // The channel answers with the command plus one: safe sends 2 and waits for state 3, normal
  // sends 1 and waits for state 2. Changing these numbers means changing the wait as well.
  cmd_.channelCmd = safe ? 2 : 1;
  SendPacket();
  if (!WaitFor(FCS_LONG_WAIT, [&](int) { return channelState_ == cmd_.channelCmd + 1; })) {
    Print(comm_, "MotionFCS/W: timeout going to normal (engage) mode");
    return false;
  }
  Print(comm_, "MotionFCS/W: wheel engaged ok.\n");
  return true;
}

bool QMotionPlatformFCS::WheelDisengage() {
  if (!(flags_ & ALLOWED)) return false;
  if (!(flags_ & WHEEL) || (flags_ & FORCE)) return true;
  Print(comm_, "MotionFCS/W: disengaging.\n");
  cmd_.channelCmd = CHN_OFF;
  SendPacket();
  // State 1 ends the wait early but gives false, as only state 0 counts as switched off.
  WaitFor(FCS_SHORT_WAIT, [&](int) {
    if (channelState_ == 1) {
      Print(comm_, "MotionFCS/W: wheel was in FAIL mode\n");
      return true;
    }
    return channelState_ == 0;
  });
  if (channelState_ != 0) {
    Print(comm_, "MotionFCS/W: timeout going to STANDBY mode");
    return false;
  }
  Print(comm_, "MotionFCS/W: device disengaged.\n");
  return true;
}

// The wheel is touched only if the motion part recovered. With motion off or forced RecoverMotion
// returns true, so a platform with just a wheel still gets this far.
bool QMotionPlatformFCS::GotoSafeMode() {
  Print(comm_, (flags_ & WHEEL_SAFE_MODE) ? "MotionFCS/W: goto safe mode.\n"
                                          : "MotionFCS/W: goto initial mode.\n");
  if (!RecoverMotion()) return false;
  return WheelEngage(true);
}
