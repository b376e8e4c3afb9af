// The E2M driver's blocking procedures. Each sends its command, then until
// its condition or time limit: the status callback, receive, check, send
// again, pause 50 ms. Without the allowed-to-move flag none of them sends.
#include "engine/controls/motion/qmotionplatforme2m.h"

#include "vendax/core/log.h"
#include "vendax/core/qtimer.h"

namespace {

// The mask is 0x10000 + 0x8000 + 0x2000; SetSeatMode waits until all three bits are clear.
enum { SEAT_EMPTY = 1, SEAT_OCCUPIED_FLAGS = 0x1A000 };
// Milliseconds. SETTLE_WAIT is slept through in full; the others are limits for WaitFor, and
// SHORT_WAIT is also the silence that Stop puts up with.
enum { SETTLE_WAIT = 3000, LONG_WAIT = 50000, SHORT_WAIT = 5000, WHEEL_RESET_WAIT = 15000 };

} // namespace

// When this is false, the motion procedures that ask it return true without sending, so a forced
// or disabled platform doesn't hold up its callers. Stop and the wheel procedures test the flags
// themselves.
bool QMotionPlatformE2M::MotionProcsActive() const {
  return (flags_ & MOTION) && (flags_ & ENABLED) && !(flags_ & FORCE);
}

// The emergency button's status is the platform's first status int.
#define E2M_EMERGENCY (status6_[0] != 0)
// Both macros read the member at each use, so the condition of a wait sees the current status and
// not a copy.
#define E2M_SETTLED (status4_[0] != 0)

// Brings the platform to STOPPED or OFF, by RESET if needed, and then, unless it is settled or
// skipSettle is set, through OFF and SETTLE. Seat and door modes are overridden meanwhile. True
// also covers inactive motion procedures, where nothing is sent. After success controlCommand
// still holds the last command sent here, so the caller has to set its own.
bool QMotionPlatformE2M::RecoverMotion(bool skipSettle) {
  if (!(flags_ & ALLOWED)) {
    Print(comm_, "QMotionPlatformE2M:RecoverMotion() Not allowed to move, skipping.");
    return false;
  }
  if (!MotionProcsActive()) return true;
  qdbg("QMotionPlatformE2M:RecoverMotion()");
  Print(comm_, "MotionE2M:RecoverMotion()");
  const int savedSeat = seatingMode_, savedWheel = cmd_.channelCmd;
  cmd_.seatingMode = seatingMode_ = 1;
  cmd_.doorsMode = doorsMode_ = 1;
  // Both ways out below run this, or the overridden modes would stay in cmd_. The door mode goes
  // back to doorsDefault_, not to its value on entry.
  auto restore = [&]() {
    cmd_.seatingMode = seatingMode_ = savedSeat;
    cmd_.doorsMode = doorsMode_ = doorsDefault_;
    cmd_.channelCmd = savedWheel;
  };
  // CMD_STOP is only stored here; it goes out with the next send.
  auto fail = [&]() {
    restore();
    cmd_.controlCommand = CMD_STOP;
    return false;
  };
  auto stoppedOrOff = [&]() { return motionState_ == STOPPED || motionState_ == OFF; };

  cmd_.controlCommand = CMD_STOP;
  Update();
  // The result is dropped because the next test reads the state itself; a timeout merely leads to
  // RESET.
  WaitFor(2000, [&](int) { return stoppedOrOff(); });
  // A stopped platform that isn't settled is reset too.
  if (!E2M_SETTLED || !stoppedOrOff()) {
    Print(comm_, "Phase1: RESET\n");
    cmd_.controlCommand = CMD_RESET;
    cmd_.channelCmd = CL_RESET;
    Update();
    // The emergency button counts only after 2000 ms, so a status from before the reset has time
    // to change. Returning true just ends the waiting; the state test below decides whether the
    // phase worked.
    WaitFor(LONG_WAIT, [&](int ms) {
      if (stoppedOrOff()) return true;
      if (ms > 2000 && E2M_EMERGENCY) {
        Print(comm_, "RecoverMotion: emergency button still depressed?");
        return true;
      }
      return false;
    });
    if (!stoppedOrOff()) {
      qwarn("QMotionPlatformE2M: can't get out of Fail/NonFail/bad state (into "
            "Stopped(Hold))/RecoverMotion");
      Print(comm_, "MotionE2M: can't get out of Fail/NonFail/bad state (into Stopped(Hold))");
      return fail();
    }
    Print(comm_, "Phase1: RESET ok\n");
    Sleep(SETTLE_WAIT);
  }
  // With skipSettle an unsettled platform passes as well, so a true result doesn't prove that it
  // has settled.
  if (E2M_SETTLED) {
    Print(comm_, "Motion settled; skipping Off/Ready/Stop\n");
  } else if (skipSettle) {
    Print(comm_, "No settle specified for this recover.\n");
  } else {
    Print(comm_, "Phase2: OFF\n");
    cmd_.controlCommand = CMD_OFF;
    Update();
    // FAIL ends the wait early, so a failure needn't cost the full 50 s; the second test then
    // tells OFF from FAIL.
    if (!WaitFor(LONG_WAIT, [&](int) { return motionState_ == OFF || motionState_ == FAIL; }) ||
        motionState_ != OFF) {
      if (motionState_ == FAIL)
        Print(comm_, "MotionE2M/Recover: Off phase failed; motion in Fail; interlocks open?");
      else
        Print(comm_, "QMotionPlatformE2M/Recover: can't get into Off state");
      return fail();
    }
    Print(comm_, "Phase2: OFF ok\n");
    Sleep(SETTLE_WAIT);
    Print(comm_, "Phase3: SETTLE\n");
    cmd_.controlCommand = CMD_SETTLE;
    Update();
    WaitFor(LONG_WAIT, [&](int) { return E2M_SETTLED || motionState_ == FAIL; });
    if (motionState_ == FAIL) {
      Print(comm_, "MotionE2M/Recover: SETTLE phase failed; motion in Fail; interlocks open?");
      return fail();
    }
    // FAIL was handled above with its own message. Left over are a timeout and a platform that
    // settled in a state other than STOPPED or OFF.
    if (!E2M_SETTLED || !stoppedOrOff()) {
      Print(comm_, "QMotionPlatformE2M/Recover: can't get into Off/Stopped state");
      return fail();
    }
    Print(comm_, "Phase3: SETTLE ok\n");
  }
  Print(comm_, "Recover motion succesful\n");
  qdbg("Recover motion succesful");
  restore();
  return true;
}

// Recovers with settling, empties the seat, then goes through OFF to PARKED, each step needing the
// one before. True also covers the cases where nothing was sent: no allowed flag, or inactive
// motion procedures. After a completed park the seat mode stays at empty; only a failure puts the
// old one back.
bool QMotionPlatformE2M::Park() {
  if (!(flags_ & ALLOWED)) {
    Print(comm_, "QMotionPlatformE2M:Park() Not allowed to move, skipping.");
    return true;
  }
  if (!MotionProcsActive()) return true;
  qdbg("QMotionPlatformE2M:Park()");
  Print(comm_, "MotionE2M:Park()");
  if (!RecoverMotion(false)) return false;
  const int savedSeat = seatingMode_;
  auto fail = [&]() {
    cmd_.seatingMode = seatingMode_ = savedSeat;
    cmd_.controlCommand = CMD_STOP;
    return false;
  };
  // SetSeatMode stores the new mode before it can fail, so the failure path has to restore it.
  if (!SetSeatMode(SEAT_EMPTY)) {
    Print(comm_, "QMotionPlatformE2M/Park: can't set seat mode to empty.");
    return fail();
  }
  Print(comm_, "Park phase1: OFF\n");
  cmd_.controlCommand = CMD_OFF;
  Update();
  WaitFor(LONG_WAIT, [&](int) { return motionState_ == OFF || motionState_ == FAIL; });
  if (motionState_ != OFF) {
    Print(comm_, motionState_ == FAIL
                     ? "MotionE2M/Park: Off phase failed; motion in Fail; interlocks open?"
                     : "QMotionPlatformE2M/Park: can't get into Off state");
    return fail();
  }
  Print(comm_, "Park phase1: OFF ok\n");
  Sleep(SETTLE_WAIT);
  Print(comm_, "Park phase2: PARK\n");
  cmd_.controlCommand = CMD_PARK;
  Update();
  WaitFor(LONG_WAIT, [&](int) { return motionState_ == PARKED || motionState_ == FAIL; });
  if (motionState_ != PARKED) {
    Print(comm_, motionState_ == FAIL
                     ? "MotionE2M/Park: park failed; motion in Fail; interlocks open?"
                     : "MotionE2M/Park: can't get into PARKED state");
    return fail();
  }
  Print(comm_, "Park phase2: PARK ok\n");
  Sleep(SETTLE_WAIT);
  Print(comm_, "Park succesful\n");
  return true;
}

// Stores the mode at once, even if it then returns false. Only SEAT_EMPTY sends and waits; another
// mode goes out with the next send.
bool QMotionPlatformE2M::SetSeatMode(int mode) {
  cmd_.seatingMode = seatingMode_ = mode;
  if (mode != SEAT_EMPTY || !MotionProcsActive()) return true;
  if (!(flags_ & ALLOWED)) return false;
  Update();
  // One bit of the mask is enough to keep waiting: 0x8000 & 0x1A000 is 0x8000, while 0x4000 &
  // 0x1A000 is 0 and passes.
  return WaitFor(LONG_WAIT, [&](int) { return !(GetSafetyFlags() & SEAT_OCCUPIED_FLAGS); });
}

// Gets the platform to OFF first, recovering at most once, and then either runs it up to ENGAGED
// or, with disengage set, leaves it STOPPED. The failures after a sent OFF or RUN store CMD_STOP
// for the next send.
bool QMotionPlatformE2M::GotoEngage(bool disengage) {
  if (!(flags_ & ALLOWED)) {
    Print(comm_, "QMotionPlatformE2M:GotoEngage() Not allowed to move, skipping.");
    return false;
  }
  if (!MotionProcsActive()) return true;
  qdbg("QMotionPlatformE2M::GotoEngage()\n");
  // The receive comes first so that the loop starts from a current state.
  if (statusCallback_) statusCallback_(&showSafetyImage_);
  Receive();
  bool recovered = false;
  // STOPPED is taken to OFF; POWER_OFF and OFF leave the loop; another state, ENGAGED included,
  // gets one RecoverMotion. Example: STOPPED, OFF sent, FAIL reported, recover, STOPPED again, OFF
  // sent a second time.
  for (;;) {
    const int s = motionState_;
    if (s == POWER_OFF || s == OFF) break;
    if (s == STOPPED) {
      Print(comm_, "MotionE2M: go into OFF mode\n");
      cmd_.controlCommand = CMD_OFF;
      Update();
      bool reroute = false;
      bool ok = WaitFor(LONG_WAIT, [&](int) {
        qdbg("Send cmd %d, in state %d\n", cmd_.controlCommand, motionState_);
        // The assignment ends the wait and marks why. Once recovered is set, FAIL no longer
        // reroutes, so the second attempt runs until OFF or the time limit and the loop can't go
        // round for ever.
        if (!recovered && (motionState_ == FAIL || motionState_ == FORCED_DISENGAGING))
          return reroute = true;
        return motionState_ == OFF;
      });
      if (reroute) continue;
      if (!ok) {
        Print(comm_, "MotionE2M: can't get out of Stopped state (into Off)");
        cmd_.controlCommand = CMD_STOP;
        return false;
      }
      break;
    }
    if (recovered) break;
    Print(comm_, "  get out of FAIL condition\n");
    Print(comm_, "MotionE2M: unexpected state %s", GetStateName(s));
    Print(comm_, "MotionE2M: recovering from Fail/NONFAIL or bad state");
    qdbg("MotionE2M: unexpected state %s", GetStateName(s));
    qdbg("MotionE2M: recovering from Fail/NONFAIL or bad state");
    recovered = true;
    RecoverMotion(false);
    // The state decides here, not the result of RecoverMotion: STOPPED needs another round for the
    // OFF step.
    if (motionState_ != STOPPED) break;
  }
  if (disengage) {
    Print(comm_, "MotionE2M: switch to OFF\n");
    cmd_.controlCommand = CMD_OFF;
    Update();
    WaitFor(LONG_WAIT, [&](int) { return motionState_ == OFF || motionState_ == FAIL; });
    // STOPPED is accepted too, although it doesn't end the wait above.
    if (motionState_ != STOPPED && motionState_ != OFF) {
      Print(comm_, "MotionE2M/M: can't get into DISENGAGED state (from %s [%d])",
            GetStateName(motionState_), motionState_);
      cmd_.controlCommand = CMD_STOP;
      return false;
    }
    Print(comm_, "MotionE2M: disengaged OK.\n");
    Print(comm_, "MotionE2M: switch to STOPPED\n");
    cmd_.controlCommand = CMD_STOP;
    Update();
    if (!WaitFor(LONG_WAIT, [&](int) { return motionState_ == STOPPED; })) {
      Print(comm_, "MotionE2M/M: can't get into STOPPED (from %s [%d])", GetStateName(motionState_),
            motionState_);
      return false;
    }
    Print(comm_, "MotionE2M: Stopped OK.\n");
    return true;
  }
  Print(comm_, "  get into ENGAGE\n");
  Print(comm_, "MotionE2M: switch to ENGAGE\n");
  cmd_.controlCommand = CMD_RUN;
  Update();
  // The button ends the wait without being a success; the ENGAGED test below gives the result.
  WaitFor(LONG_WAIT, [&](int) {
    if (E2M_EMERGENCY) {
      Print(comm_, "MotionE2M/M; emergency button pressed.");
      return true;
    }
    return motionState_ == ENGAGED || motionState_ == FAIL;
  });
  if (motionState_ != ENGAGED) {
    Print(comm_, "MotionE2M/M: can't get into ENGAGED state (from %s [%d])",
          GetStateName(motionState_), motionState_);
    cmd_.controlCommand = CMD_STOP;
    return false;
  }
  Print(comm_, "MotionE2M: engaged, all OK.\n");
  return true;
}

// Sets procedureMode_ to 2 before WheelEngage, which picks CL_SAFE by it.
bool QMotionPlatformE2M::GotoSafeMode() {
  Print(comm_, (flags_ & WHEEL_SAFE_MODE) ? "MotionE2M/W: goto safe mode.\n"
                                          : "MotionE2M/W: goto initial mode.\n");
  cmd_.forceInput = 0;
  procedureMode_ = 2;
  // RecoverMotion returns true without looking at the state when the motion procedures are
  // inactive, hence the extra FAIL test.
  if (!RecoverMotion(true) || motionState_ == FAIL) return false;
  // The wheel's result doesn't enter the return value.
  if (showSafetyImage_ == 1) WheelEngage();
  return true;
}

bool QMotionPlatformE2M::Engage() {
  procedureMode_ = 3;
  // Both calls are made before the results are joined; a direct && would skip the wheel whenever
  // the motion part failed.
  const bool motion = GotoEngage(false);
  const bool wheel = WheelEngage();
  return motion && wheel;
}

bool QMotionPlatformE2M::Stop() {
  if (!(flags_ & ALLOWED)) {
    Print(comm_, "QMotionPlatformE2M:Stop() Not allowed to move, skipping.");
    return false;
  }
  if (!(flags_ & MOTION)) return true;
  // Nothing is sent in forced mode, so the state is set by hand for those who read it later.
  if (flags_ & FORCE) {
    motionState_ = STOPPED;
    return true;
  }
  if (motionState_ == STOPPED) return true;
  Print(comm_, "MotionE2M: switch to STOP\n");
  cmd_.controlCommand = CMD_STOP;
  // Goes out in the same send as the stop, so in safe mode the wheel channel is told to keep
  // running.
  if (flags_ & WHEEL_SAFE_MODE) cmd_.channelCmd = CL_RUN;
  Update();
  QTimer silence;
  silence.Start();
  // Cleared here and after each reply, so a nonzero value means something new has arrived. If the
  // last reply comes at 12 s, the wait gives up just after 17 s instead of at 50 s, and the driver
  // sets FAIL itself.
  received_ = 0;
  WaitFor(LONG_WAIT, [&](int) {
    if (received_) {
      received_ = 0;
      silence.Restart();
    }
    if (motionState_ == STOPPED) return true;
    if (silence.GetMilliSeconds() > SHORT_WAIT) {
      Print(comm_, "MotionE2M: no response, assuming Fail mode\n");
      motionState_ = FAIL;
      return true;
    }
    if (motionState_ == FAIL) {
      Print(comm_, "MotionE2M: in FAIL; no point in disengaging\n");
      return true;
    }
    return false;
  });
  if (motionState_ != STOPPED) {
    Print(comm_, "MotionE2M: can't get into STOPPED state (state=%s [%d])",
          GetStateName(motionState_), motionState_);
    return false;
  }
  return true;
}

// Resets the wheel, holds the reset for keepResetTime_, then sends CL_RUN in safe or normal mode
// according to procedureMode_, which the caller must have set.
bool QMotionPlatformE2M::WheelEngage() {
  if (!(flags_ & ALLOWED)) {
    Print(comm_, "QMotionPlatformE2M:WheelEngage() Not allowed to move, skipping.");
    return false;
  }
  if (!(flags_ & WHEEL) || !(flags_ & ENABLED) || (flags_ & FORCE)) return true;
  // Zeroed before the first send, so no old force goes out with the reset.
  cmd_.forceInput = cmd_.forceOff = cmd_.forceGrad = 0;
  cmd_.channelCmd = CL_RESET;
  Update();
  Print(comm_, "MotionE2M/W: Resetting, please await calibration\n");
  received_ = 0;
  QTimer held;
  WaitFor(WHEEL_RESET_WAIT, [&](int) {
    if (!received_ || wheelState_ == WHEEL_FAIL) return false;
    // The hold time starts at the first poll with a reply and no FAIL. With keepResetTime_ 0 that
    // same poll ends the wait; with 2000 it takes about 40 more polls at 50 ms.
    if (!held.IsRunning()) held.Start();
    if (held.GetMilliSeconds() >= keepResetTime_) return true;
    Print(comm_, "MotionE2M/W: holding on to RESET...");
    return false;
  });
  if (wheelState_ == WHEEL_FAIL || !received_) {
    Print(comm_, "MotionE2M/W: timeout resetting out of FAIL mode");
    return false;
  }
  // WHEEL_SAFE_MODE changes only the message; CL_SAFE is used either way.
  if (procedureMode_ == 2) {
    Print(comm_, (flags_ & WHEEL_SAFE_MODE)
                     ? "MotionE2M/W: Switching to safe mode\n"
                     : "MotionE2M/W: Switching to menu mode (not really safe)\n");
    cmd_.clMode = CL_SAFE;
  } else {
    Print(comm_, "MotionE2M/W: Engaging\n");
    cmd_.clMode = CL_NORMAL;
  }
  cmd_.channelCmd = CL_RUN;
  Update();
  WaitFor(LONG_WAIT,
          [&](int) { return wheelState_ == WHEEL_RUNNING || wheelState_ == WHEEL_FAIL; });
  if (wheelState_ != WHEEL_RUNNING) {
    Print(comm_, "MotionE2M/W: timeout going to normal (engage) mode");
    return false;
  }
  Print(comm_, "MotionE2M/W: wheel engaged ok.\n");
  return true;
}

bool QMotionPlatformE2M::WheelDisengage() {
  if (!(flags_ & ALLOWED)) {
    Print(comm_, "QMotionPlatformE2M:WheelDisengage() Not allowed to move, skipping.");
    return false;
  }
  if (!(flags_ & WHEEL) || !(flags_ & ENABLED) || (flags_ & FORCE)) return true;
  Print(comm_, "MotionE2M/W: disengaging.\n");
  cmd_.forceInput = cmd_.forceOff = cmd_.forceGrad = 0;
  cmd_.channelCmd = CL_OFF;
  Update();
  // FAIL ends the wait early but still gives false, since only WHEEL_OFF counts.
  WaitFor(SHORT_WAIT, [&](int) {
    if (wheelState_ == WHEEL_FAIL) {
      Print(comm_, "MotionE2M/W: wheel was in FAIL mode\n");
      return true;
    }
    return wheelState_ == WHEEL_OFF;
  });
  if (wheelState_ != WHEEL_OFF) {
    Print(comm_, "MotionE2M/W: timeout going to OFF mode");
    return false;
  }
  Print(comm_, "MotionE2M/W: device disengaged.\n");
  return true;
}

// The forces are zeroed before Stop, so its send already carries them. The wheel is disengaged
// even if Stop fails.
bool QMotionPlatformE2M::Disengage() {
  cmd_.forceInput = cmd_.forceOff = cmd_.forceGrad = 0;
  const bool motion = Stop();
  const bool wheel = WheelDisengage();
  return motion && wheel;
}

// Sends the stop once and returns without waiting, so the caller learns nothing about the state
// reached.
void QMotionPlatformE2M::SendDisengage() {
  if (!(flags_ & ALLOWED)) {
    qdbg("QMotionPlatformE2M:SendDisengage() Not allowed to move, skipping DisEngage.");
    Print(comm_, "QMotionPlatformE2M:SendDisengage() Not allowed to move, skipping DisEngage.");
    return;
  }
  cmd_.controlCommand = CMD_STOP;
  Update();
}

#undef E2M_EMERGENCY
#undef E2M_SETTLED
