// The E2M driver's settings, sending, receiving and state reports; the
// procedures are in qmotione2mprocs.cpp.
#include "engine/controls/motion/qmotionplatforme2m.h"

#include "ulmo/qnmessage.h"
#include "ulmo/qnsocket.h"
#include "ulmo/qnudpclient.h"
#include "vendax/core/log.h"
#include "vendax/core/qcomm.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstdarg>
#include <string>

// Until SetComm gives it a channel, the driver prints to a silent one of its own; OWN_COMM records
// that this object must delete it.
QMotionPlatformE2M::QMotionPlatformE2M()
    : QMotionPlatform(CUES_PASS | WHEEL_TORQUE | OWN_COMM, 0, 40, new QComm(QComm::SILENT)) {
  testTimer_.Start();
  sendTimer_.Start();
  // The record starts as a stop, so an Update before any ApplyCommand asks for no motion.
  cmd_.controlCommand = CMD_STOP;
  cmd_.clMode = CL_NORMAL;
  cmd_.fwdDamping = dampingOffset_;
}

QMotionPlatformE2M::~QMotionPlatformE2M() {
  delete viewer_;
  if (flags_ & OWN_COMM) delete comm_;
  if (dump_) fclose(dump_);
}

// The caller keeps ownership of comm, which must outlive its use here. Clearing OWN_COMM keeps a
// second call or the destructor from deleting the caller's channel.
void QMotionPlatformE2M::SetComm(QComm *comm) {
  if (flags_ & OWN_COMM) delete comm_;
  flags_ &= ~OWN_COMM;
  comm_ = comm;
}

// When LoadShared finds the platform not enabled, the driver's own settings below keep their
// earlier values.
void QMotionPlatformE2M::Load(QInfo *info, const char *prefix) {
  std::string p(prefix);
  auto key = [&](const char *k) { return (p + "." + k); };
  auto setFlag = [&](uint32_t bit, bool on) { on ? flags_ |= bit : flags_ &= ~bit; };
  if (!LoadShared(info, prefix)) return;
  cmd_.fwdDamping = dampingOffset_;
  setFlag(FAKE, info->GetBool(key("fake").c_str(), false));
  seatingMode_ = info->GetInt(key("seating_mode").c_str(), 2);
  parkMode_ = info->GetInt(key("park_mode").c_str(), 1);
  tuningSet_ = info->GetInt(key("tuningset").c_str(), 0);
  setFlag(HACK_INTERLOCK, info->GetBool(key("hack_interlock").c_str(), false));
  if (flags_ & HACK_INTERLOCK)
    qwarn("!!! MotionE2M: hack_interlock is on: the platform's interlock bits are shifted right by "
          "one !!!");
  if (lockFactor_ != 1)
    qwarn("QMotionPlatformE2M:Load(); lock_factor is not 1, Velkor now uses direct degrees so "
          "normally it should be 1!");
  // The least gap in milliseconds between two command datagrams; Update drops calls that come
  // sooner.
  throttle_ = info->GetInt(key("throttler_duration").c_str(), 0);
  maxGradient_ = info->GetFloat(key("max_gradient").c_str(), 0);
  doorsDefault_ = doorsMode_ = info->GetInt(key("doors_default_mode").c_str(), 1);
  frictionSlow_ = info->GetFloat(key("friction_slow").c_str(), 1);
  frictionFast_ = info->GetFloat(key("friction_fast").c_str(), 2);
  frictionCutoff_ = info->GetFloat(key("friction_cutoff").c_str(), 5);
  clModeSetting_ = info->GetInt(key("cl_mode").c_str(), 1);
  if (clModeSetting_ > 5) {
    qwarn("RCtrlMotionE2M: ecolMode (%d) out of range 0..%d", clModeSetting_, 5);
    clModeSetting_ = 1;
  }
  setFlag(ADD_GRAVITY, info->GetBool(key("add_gravity_vector").c_str(), true));
  WarnIfForced("MotionE2M");

  qstring viewerHost;
  info->GetString(key("platform_viewer_host").c_str(), viewerHost, "");
  int viewerPort = info->GetInt(key("platform_viewer_port").c_str(), 0);
  // A repeated Load replaces the viewer. Port 0, the default, means none, and ReadDatagram tests
  // the pointer before it writes.
  delete viewer_;
  viewer_ = viewerPort ? new QNUDPClient(viewerHost.GetCString(), viewerPort) : nullptr;

  if (!OpenLink(info, prefix, "MotionE2M", "RMotionE2M")) return;
  // Looping is turned off so that this host's own commands don't come back to it. The MULTICAST
  // flag also makes Connect repeat its command while it waits.
  if (link_.GetDestination().IsMulticast()) {
    flags_ |= MULTICAST;
    link_.GetSendSocket()->JoinMulticastGroup(link_.GetHost());
    link_.GetSendSocket()->SetMulticastLoop(0);
  }
  if (link_.GetReadPort()) qdbg("MotionE2M responses will come in at port %d", link_.GetReadPort());
}

// Blocks for about two seconds at most, until a status or stopped datagram arrives. A failure
// clears ENABLED, after which Connect, Update and ApplyCommand return at once until the flag is
// set again.
bool QMotionPlatformE2M::Connect() {
  if (!IsEnabled()) return false;
  if (flags_ & FORCE) return ForcedConnect("MotionE2M");
  Print(comm_, "MotionE2M: connecting.");
  cmd_.controlCommand = CMD_STOP;
  // Waits longer than the throttle; otherwise Update could drop this stop command as too early and
  // the platform would have nothing to answer.
  Sleep(throttle_ + 10);
  Update();
  QTimer t;
  t.Start();
  while (t.GetMilliSeconds() <= 2000) {
    // Only status and stopped datagrams raise this count, so an error or log text from the
    // platform doesn't end the wait.
    received_ = 0;
    Receive();
    if (received_) {
      if (motionState_ == UNKNOWN) {
        Print(comm_, "No ACK received from MotionE2M; other host connected already?");
        flags_ &= ~ENABLED;
        return false;
      }
      Print(comm_, "MotionE2M responded. Assuming connected.");
      flags_ |= CONNECTED;
      return true;
    }
    // A single platform is asked once, before the loop; a multicast group is asked again each
    // round, as far as the throttle lets it.
    if (flags_ & MULTICAST) Update();
    Sleep(PAUSE);
  }
  Print(comm_, "No response from MotionE2M; is it at %s port %d?", link_.GetHost(),
        link_.GetPort());
  flags_ &= ~ENABLED;
  return false;
}

// Sends cmd_ as it stands. Scaling by the settings and limiting are done by ApplyCommand, which
// has to run first for each new record.
void QMotionPlatformE2M::Update() {
  // A platform that did not answer, or answers another host, gets nothing.
  if (!link_.IsOpen() || !IsEnabled()) return;
  const int now = sendTimer_.GetMilliSeconds();
  // The comparison includes equality: with a throttle of 0 and a last send at 100 ms, a call at
  // 100 is dropped and one at 101 goes out.
  if (now <= lastSend_ + throttle_) return;
  lastSend_ = now;
  QMotionE2MCommand &c = cmd_;
  // Safe mode overrides whatever friction and damping the record brought. Otherwise a negative
  // friction asks for one worked out from speed: with slow 1, fast 2 and cutoff 5, speed 2.5 gives
  // 1.5, and 5 or more gives 2. The result is stored in the record, so it isn't worked out again
  // until a new record brings a negative value.
  if (c.clMode == CL_SAFE) {
    c.friction = 5;
    c.fwdDamping = 1;
  } else if (c.friction < 0) {
    c.friction = frictionCutoff_ > c.speed
                     ? frictionSlow_ + (frictionFast_ - frictionSlow_) * c.speed / frictionCutoff_
                     : frictionFast_;
  }
  // Runs after the friction is chosen, since Scale(0) also clears the speed that friction depends
  // on. The heave is written after the scaling or it would be zeroed too. At frequency 1 the
  // sine's argument reaches pi after 1000 ms, so a full swing takes two seconds.
  if (flags_ & HEAVE_TEST) {
    Scale(0);
    if (heaveFrequency_ > 0)
      c.a[2] = heaveAmplitude_ *
               sinf(float(testTimer_.GetMilliSeconds()) * heaveFrequency_ * float(M_PI) * 0.001f);
  }
  if (flags_ & DEBUG) {
    Print(comm_, "%s: acc=(%.3f, %.3f, %.3f), angAcc=(%.3f, %.3f, %.3f)\n", "RMotionE2M:Update()",
          double(c.a[0]), double(c.a[1]), double(c.a[2]), double(c.angleA[0]), double(c.angleA[1]),
          double(c.angleA[2]));
    Print(comm_, "  rollBC=%.3f, pitchBC=%.3f, sysModelSw=%d\n", double(c.rollBC),
          double(c.pitchBC), c.systemModelSw);
    Print(comm_, "  chnCmd %d, clMode %d\n", c.channelCmd, c.clMode);
  }
  QNMessage *m = message_;
  m->Clear();
  m->AddInt(PKT_COMMAND);
  m->AddInt(sequence_);
  switch (protocolOut_) {
    case 0:
    case 2:
    // Protocols 2 and 4 extend protocol 0's layout, so a change to the common part moves the
    // fields of all three. Counting the two header fields, they send 66, 78 and 88 fields for
    // protocols 0, 2 and 4.
    case 4: {
      m->AddInt(c.controlCommand);
      // Gravity is added only to what is sent; the record keeps the plain accelerations, which
      // protocol 4 sends again further on.
      const bool g = flags_ & ADD_GRAVITY;
      for (int i = 0; i < 3; i++) m->AddFloat(c.a[i] + (g ? c.gravity[i] : 0));
      for (int i = 0; i < 3; i++) m->AddFloat(c.angleA[i]);
      for (int i = 0; i < 3; i++) m->AddFloat(0);
      m->AddFloat(c.speed);
      // Unused fields still go out as zeros, because the fields behind them are found by position.
      for (int i = 0; i < 6 + 18 + 18; i++) m->AddFloat(0);
      m->AddInt(c.channelCmd);
      m->AddInt(c.clMode);
      const float wheel[7] = {c.forceInput, c.forceOff, c.forceGrad, c.fwdDamping,
                              c.jamPos,     c.jamOvrd,  c.friction};
      for (float f : wheel) m->AddFloat(f);
      m->AddInt(c.seatingMode);
      m->AddInt(c.doorsMode);
      if (protocolOut_ == 0) break;
      // The lock is split evenly about the centre: 900 goes out as 450 and -450.
      m->AddFloat(c.lock * 0.5f);
      m->AddFloat(c.lock * -0.5f);
      m->AddInt(c.tuningSet);
      m->AddInt(c.parkMode);
      if (protocolOut_ == 2) {
        for (int i = 0; i < 8; i++) m->AddInt(0);
        break;
      }
      for (int i = 0; i < 3; i++) m->AddFloat(c.a[i]);
      const float attitude[5] = {c.rollBC, c.pitchBC, c.roll, c.pitch, c.rollFilter[0]};
      for (float f : attitude) m->AddFloat(f);
      for (int i = 0; i < 10; i++) m->AddInt(0);
      break;
    }
    // This layout carries the wheel's fields only; neither the motion command nor the
    // accelerations are sent.
    case 1:
      m->AddInt(c.channelCmd);
      m->AddInt(c.clMode);
      for (int i = 0; i < 3; i++) m->AddFloat(0);
      m->AddFloat(c.fwdDamping);
      m->AddFloat(3.1413612f);
      m->AddFloat(-3.1413612f);
      m->AddFloat(c.forceInput);
      for (int i = 0; i < 8; i++) m->AddFloat(0);
      break;
    default:
      Print(comm_, "RMotionE2M: send protocol (%d) not supported\n", protocolOut_);
      break;
  }
  SendRaw(m->GetData(), m->GetLength());
  sequence_++;
}

void QMotionPlatformE2M::SendRaw(const void *data, int n) { link_.Send(data, n); }

// True when the platform sent a datagram of whatever kind. The simulated wheel comes after the
// reading, so with FAKE set it replaces the values just received.
bool QMotionPlatformE2M::Receive() {
  const bool any =
      link_.ReceiveAll([this](const unsigned char *data, int n) { ReadDatagram(data, n); });
  if (flags_ & FAKE) {
    const float t = float(testTimer_.GetMilliSeconds()) * 0.001f;
    const int ms = testTimer_.GetMilliSeconds();
    wheelValue_[0] = (sinf(3 * t) + 1) / 2;
    wheelValue_[1] = (sinf(2.13f * t) + 1) / 2;
    wheelAngle_ = 160 * sinf(1.23f * t);
    // Each button follows one bit of the clock: button 0 changes every 256 ms, button 1 every 512.
    // At 300 ms the bits are 2, at 600 ms they are 1.
    buttonBits_ = ((ms & 0x100) ? 0 : 0x1) | ((ms & 0x200) ? 0 : 0x2);
  }
  return any;
}

// Handles one little-endian datagram. Status fields are read into locals and copied to the members
// only once the reader reports no failure; as its failure flag sticks, one check after the last
// read covers them all.
void QMotionPlatformE2M::ReadDatagram(const unsigned char *data, int n) {
  QMotionReader r(data, n, false);
  int32_t kind = 0;
  if (!r.Int(kind)) return;
  char text[MAX_DATAGRAM];
  if (kind == PKT_ERROR) {
    r.Text(text, sizeof text);
    qwarn("E2M error: '%s'", text);
    Print(comm_, "E2M error: %s", text);
    return;
  }
  if (kind == PKT_LOG) {
    r.Text(text, sizeof text);
    qwarn("E2M: log pkt: '%s'\n", text);
    Print(comm_, "E2M log: %s", text);
    return;
  }
  // Counts as an answer for Connect and the procedures, but returns before ReportStates, so this
  // datagram itself prints no state change.
  if (kind == PKT_STOPPED) {
    motionState_ = STOPPED;
    received_++;
    return;
  }
  if (kind != PKT_STATUS) return;

  // A datagram cut short changes nothing.
  int32_t state = 0, status6[6], status4[4], wheelState = 0, wheelInt = 0, b0 = 0, b1 = 0,
          interlocks = 0;
  float f[36], angle = 0, wv[8];
  // Starts from the current values because most layouts fill only some of the eight; the others
  // must carry over. Protocols 0 and 1 fill the first three, protocol 3 fills all.
  for (int i = 0; i < 8; i++) wv[i] = wheelValue_[i];
  int32_t buttons = 0;
  if (protocolIn_ == 0 || protocolIn_ == 2 || protocolIn_ == 3) {
    r.Int(state);
    for (int32_t &v : status6) r.Int(v);
    for (int32_t &v : status4) r.Int(v);
    r.Floats(f, 36);
    r.Int(wheelState);
    r.Int(wheelInt);
    r.Float(angle);
    r.Floats(wv, 3);
    if (protocolIn_ != 0) {
      r.Float(wv[3]);
      r.Float(wv[6]);
    }
    r.Int(b0);
    r.Int(b1);
    buttons = (b0 ? 0x1 : 0) | (b1 ? 0x2 : 0);
    r.Int(interlocks);
    // Skipped bytes count towards the length check, so a datagram without them is rejected. With
    // the kind field, protocol 0 needs 228 bytes, and protocols 2 and 3 need 268.
    if (protocolIn_ == 2) r.Skip(8 * 4);
    if (protocolIn_ == 3) {
      r.Float(wv[4]);
      r.Float(wv[5]);
      r.Float(wv[7]);
      // The four extra buttons follow the first two, as bits 0x4, 0x8, 0x10 and 0x20.
      for (int i = 0; i < 4; i++) {
        int32_t b = 0;
        r.Int(b);
        if (b) buttons |= 0x4 << i;
      }
      r.Skip(4);
    }
    if (r.Failed()) return;
    motionState_ = state;
    for (int i = 0; i < 6; i++) status6_[i] = status6[i];
    for (int i = 0; i < 4; i++) status4_[i] = status4[i];
    for (int i = 0; i < 36; i++) statusF_[i] = f[i];
    if (flags_ & HACK_INTERLOCK) {
      if (flags_ & DEBUG) Print(comm_, "Hack interlocks, shifting >>1\n");
      // Shifted as unsigned so that a set top bit isn't copied down into the result; 0x6 becomes
      // 0x3.
      interlocks = int32_t(uint32_t(interlocks) >> 1);
    }
    interlockBits_ = interlocks;
    if (flags_ & DEBUG) Print(comm_, "E2M interlocks 0x%x\n", unsigned(interlocks));
  } else if (protocolIn_ == 1) {
    r.Int(wheelState);
    r.Int(wheelInt);
    r.Skip(8);
    r.Float(angle);
    r.Skip(20);
    r.Float(wv[0]);
    r.Skip(16);
    r.Float(wv[1]);
    r.Float(wv[2]);
    r.Int(b0);
    r.Int(b1);
    if (r.Failed()) return;
    buttons = (b0 ? 0x1 : 0) | (b1 ? 0x2 : 0);
    // This layout has no interlocks and no motion state: the former are cleared, while
    // motionState_ keeps its last value.
    interlockBits_ = 0;
  } else {
    Print(comm_, "MotionE2M: unsupported protocolIn %d\n", protocolIn_);
    return;
  }
  wheelState_ = wheelState;
  wheelInt_ = wheelInt;
  // The platform sends radians and the member holds degrees: 0.5 becomes about 28.65.
  wheelAngle_ = angle * 57.29578f;
  for (int i = 0; i < 8; i++) wheelValue_[i] = wv[i];
  buttonBits_ = buttons;
  received_++;

  if (viewer_) {
    // In these states a fixed value replaces the reported one, in statusF_ itself and not just in
    // what the viewer gets. The viewer takes the three values reordered, with two signs turned.
    if ((motionState_ >= STOPPED && motionState_ <= MOVE_BRIDGE) ||
        motionState_ == FORCED_DISENGAGING || motionState_ == FAIL)
      statusF_[2] = -2.015f;
    const float v[3] = {-statusF_[1], -statusF_[2], statusF_[0]};
    viewer_->Write(v, int(sizeof v));
  }
  ReportStates();
}

// Goes straight to the link, so neither the throttle nor the sequence number applies.
void QMotionPlatformE2M::RequestErrorReport() {
  const int32_t request[2] = {PKT_REPORT, 3};
  SendRaw(request, int(sizeof request));
}

// Prints only when a state differs from the last one reported. Both failures share one flag, so a
// wheel failure during a motion failure sends no second request.
void QMotionPlatformE2M::ReportStates() {
  if (motionState_ != lastMotionState_) {
    lastMotionState_ = motionState_;
    Print(comm_, "MotionE2M: state changed to %s [%d]\n", GetStateName(motionState_), motionState_);
    qdbg("MotionE2M: state changed to %s [%d]; Cmd %s\n", GetStateName(motionState_), motionState_,
         GetCommandName(cmd_.controlCommand));
    PrintMotionState();
    if (motionState_ == FAIL && !failReportRequested_) {
      failReportRequested_ = true;
      Print(comm_, "E2M: motion fail; request error report\n");
      RequestErrorReport();
    }
  }
  if (wheelState_ != lastWheelState_) {
    lastWheelState_ = wheelState_;
    Print(comm_, "MotE2M: wheel state changed to %s [%d]\n", GetWheelStateName(wheelState_),
          wheelState_);
    qdbg("MotE2M: wheel state changed to %s [%d]; Cmd %s\n", GetWheelStateName(wheelState_),
         wheelState_, GetWheelCommandName(cmd_.channelCmd));
    if (wheelState_ == WHEEL_FAIL && !failReportRequested_) {
      failReportRequested_ = true;
      Print(comm_, "E2M: wheel fail; request error report\n");
      RequestErrorReport();
    }
  }
  // The flag is released only when both are out of failure. If motion recovers while the wheel
  // still fails, it stays set, and a new motion failure then asks for nothing.
  if (failReportRequested_ && motionState_ != FAIL && wheelState_ != WHEEL_FAIL) {
    failReportRequested_ = false;
    Print(comm_, "E2M: motion & wheel ok; failReportRequested set to false\n");
  }
}

// Prepares the record for the next Update and sends nothing itself. Passing cmd_ itself is
// allowed, but the angular accelerations are scaled in place, so each such call multiplies them by
// scale_ again.
void QMotionPlatformE2M::ApplyCommand(const QMotionE2MCommand *in) {
  if (!IsEnabled()) return;
  if (in != &cmd_) cmd_ = *in;
  QMotionE2MCommand &c = cmd_;
  for (float &v : c.angleA) v *= scale_;
  // The two uses exclude each other: 1 clears the cues, keeps pva and pins the speed at 50; 2
  // keeps the cues and clears pva.
  if (pvaUsage_ == 1) {
    const int keep = c.controlCommand;
    Scale(0);
    c.controlCommand = keep;
    c.speed = 50;
  } else if (pvaUsage_ == 2) {
    for (float &v : c.pva) v = 0;
  }
  if (!(flags_ & CUES_PASS)) Scale(0);
  // Has to follow the Scale(0) calls, which clear the jam override; LimitCues sets it again from
  // the settings. Torque passes only with both flags set.
  LimitCues(c, (flags_ & WHEEL_TORQUE) && (flags_ & WHEEL));
  c.channelCmd = CL_RUN;
  // The settings win over whatever modes the caller's record carried; clMode isn't among them and
  // stays as the record has it.
  c.seatingMode = seatingMode_;
  c.doorsMode = doorsMode_;
  c.parkMode = parkMode_;
  c.tuningSet = tuningSet_;
}

// Works in place, so 0 can't be undone by a later factor. Commands, modes, friction, damping and
// pva are left alone.
void QMotionPlatformE2M::Scale(float x) {
  QMotionE2MCommand &c = cmd_;
  // The gravity vector tilts the platform like any cue, so it goes too.
  for (int i = 0; i < 3; i++) {
    c.a[i] *= x;
    c.gravity[i] *= x;
    c.angleA[i] *= x;
    c.rollFilter[i] *= x;
    c.pitchFilter[i] *= x;
  }
  c.speed *= x;
  c.rollBC *= x;
  c.pitchBC *= x;
  c.roll *= x;
  c.pitch *= x;
  c.forceInput *= x;
  c.jamOvrd *= x;
}

// Takes effect with the next Update, which then forces the safe friction and damping. An
// ApplyCommand with another record replaces clMode by that record's.
void QMotionPlatformE2M::SetWheelSafe() {
  cmd_.channelCmd = CL_RUN;
  cmd_.clMode = CL_SAFE;
}

void QMotionPlatformE2M::SetWheelRun() {
  cmd_.channelCmd = CL_RUN;
  cmd_.clMode = CL_NORMAL;
}

// Translates the platform's interlock bits into the controller's flags. For example, 0x11 gives
// 0x2000 and 0x20000, so 0x22000.
int QMotionPlatformE2M::GetSafetyFlags() const {
  int f = 0;
  if (protocolIn_ == 0 || protocolIn_ == 2) {
    const int i = interlockBits_;
    if (i & 1) f |= 0x2000;
    if (i & 2) f |= 0x8000;
    if (i & 4) f |= 0x10000;
    if (i & 0x40) f |= 0x80;
    if (i & 0x80) f |= 0x1000;
    if (i & 0x30) f |= 0x20000;
    // The mask holds the bits handled above; any other bit, such as 0x8 or 0x100, is reported as
    // this one flag.
    if (i & ~0xF7) f |= 0x40;
  }
  if (motionState_ == FAIL) f |= 0x10;
  return f;
}

// From here on each Update that sends replaces the cues by the heave alone. A frequency of 0 or
// less leaves the heave at zero too.
void QMotionPlatformE2M::StartHeaveTest(float amplitude, float frequency) {
  heaveAmplitude_ = amplitude;
  heaveFrequency_ = frequency;
  flags_ |= HEAVE_TEST;
}

void QMotionPlatformE2M::Dump() {
  // Opened on the first call, which empties an older file, then kept open so that later records
  // follow. If opening fails, the next call tries again.
  if (!dump_) dump_ = fopen("data/dump/motiondump.txt", "wb");
  if (!dump_) return;
  const QMotionE2MCommand &c = cmd_;
  // The values must stand in the order of QMotionDumpView's fields; the two nulls are fields this
  // platform has no value for.
  DumpRecord(dump_, {c.controlCommand,
                     c.a,
                     c.angleA,
                     c.buffetA,
                     c.groundFlightSwitch,
                     nullptr,
                     c.vehiclePQRb,
                     nullptr,
                     c.channelCmd,
                     c.forceInput,
                     c.forceOff,
                     c.forceGrad,
                     c.fwdDamping,
                     c.jamPos,
                     c.jamOvrd,
                     c.rpm,
                     c.clutch,
                     c.systemModelSw,
                     c.maxGear,
                     c.pva});
}

const char *QMotionPlatformE2M::GetCommandName(int cmd) {
  static const char *const NAMES[] = {"Stop", "Off", "Ready", "Run", "Reset", "Park", "Settle"};
  if (cmd == CMD_NONE) return "<none>";
  return cmd >= 0 && cmd <= CMD_SETTLE ? NAMES[cmd] : "<unknown E2M_MOTION_CMD_xxx>";
}

const char *QMotionPlatformE2M::GetWheelCommandName(int cmd) {
  static const char *const NAMES[] = {"Off", "Run", "Reset"};
  return cmd >= 0 && cmd <= CL_RESET ? NAMES[cmd] : "<unknown E2M_CL_CMD_xxx>";
}

const char *QMotionPlatformE2M::GetStateName(int state) {
  static const char *const NAMES[] = {
      "PowerOff", "Stopped", "Off",         "MoveBridge",        "Initializing",
      "Ready",    "Engaged", "Disengaging", "ForcedDisengaging", "FDockBridge",
      "Fail",     "Parking", "Parked"};
  // The count must match the table, as StateName takes it as the number of names.
  return StateName(state, NAMES, PARKED + 1, "<unknown_E2M_MOTION_STATE_%d>");
}

// 1 for a state in transition or not yet known, 2 for a failure or forced disengaging, 0 for the
// rest.
int QMotionPlatformE2M::GetStateClass(int state) {
  if (state == INITIALIZING || state == DISENGAGING || state == UNKNOWN) return 1;
  if (state == FORCED_DISENGAGING || state == FAIL) return 2;
  return 0;
}

const char *QMotionPlatformE2M::GetWheelStateName(int state) {
  static const char *const NAMES[] = {"Unknown", "Off",         "Initializing",
                                      "Running", "Disengaging", "Fail"};
  // The names start at the unknown state, which is below zero, hence the shift by one.
  return state >= WHEEL_UNKNOWN && state <= WHEEL_FAIL ? NAMES[state + 1]
                                                       : "<E2M_CL_CHN_STATUS_xxx?>";
}
