// The FCS driver's settings, packets and state reports; the procedures are
// in qmotionfcsprocs.cpp.
#include "engine/controls/motion/qmotionplatformfcs.h"

#include "ulmo/qnmessage.h"
#include "ulmo/qnsocket.h"
#include "vendax/core/qcomm.h"
#include "vendax/core/qinfo.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// Callers pass the address of a first member and let the loop run on into its neighbours:
// &c.forceInput with 4 sends forceInput, forceOff, forceGrad and fwdDamping. The member order of
// QMotionFCSCommand is therefore wire order, and a field put in between would shift the datagram.
void FCSFloats(QNMessage *m, const float *f, int n) {
  for (int i = 0; i < n; i++) m->AddFloat(f[i]);
}

void FCSZeros(QNMessage *m, int n) {
  for (int i = 0; i < n; i++) m->AddFloat(0);
}

} // namespace

// The record starts with CMD_NONE, so no real command stands in it until a procedure sets one;
// ApplyCommand leaves that field alone.
QMotionPlatformFCS::QMotionPlatformFCS() : QMotionPlatform(0, 4, 0, nullptr) {
  cmd_.controlCommand = CMD_NONE;
  cmd_.fwdDamping = dampingOffset_;
}

QMotionPlatformFCS::~QMotionPlatformFCS() = default;

// The shared settings come first, and without them nothing else is read and no link is opened. The
// damping is copied into the record again because the constructor could only use the default.
void QMotionPlatformFCS::Load(QInfo *info, const char *prefix) {
  std::string p(prefix);
  auto key = [&](const char *k) { return p + "." + k; };
  if (!LoadShared(info, prefix)) return;
  cmd_.fwdDamping = dampingOffset_;
  ecolMode_ = info->GetInt(key("ecol_mode").c_str(), 0);
  // This only warns; the value is kept as read and the load goes on.
  if (ecolMode_ >= 2) qwarn("RCtrlMotionFCS: ecolMode (%d) out of range 0..%d", ecolMode_, 1);
  WarnIfForced("MotionFCS");
  SetRaw(info->GetInt(key("raw").c_str(), 0));
  if (!OpenLink(info, prefix, "MotionFCS", "RMotionFCS")) return;
  if (link_.GetReadPort()) qdbg("MotionFCS responses at port %d", link_.GetReadPort());
}

// Builds one datagram in the shared message: the header unless raw, then the body that
// protocolOut_ selects, then the body length patched into the header. Commands and cues come from
// cmd_ as the procedures and ApplyCommand left them.
void QMotionPlatformFCS::SendPacket() {
  // A platform that did not acknowledge, or serves another host, gets nothing.
  if (!link_.IsOpen() || !IsEnabled()) return;
  const QMotionFCSCommand &c = cmd_;
  if (flags_ & DEBUG) {
    Print(comm_, "%s: acc=(%.3f, %.3f, %.3f), angAcc=(%.3f, %.3f, %.3f)\n",
          "RMotionFCS:SendPacket()", double(c.a[0]), double(c.a[1]), double(c.a[2]),
          double(c.angleA[0]), double(c.angleA[1]), double(c.angleA[2]));
    Print(comm_, "   roll=%.3f, pitch=%.3f, sysModelSw=%d\n", double(c.roll), double(c.pitch),
          c.systemModelSw);
  }
  QNMessage *m = message_;
  m->Clear();
  m->SetByteSwap();
  const bool raw = flags_ & RAW;
  if (!raw) {
    // A default header goes out with each packet, so msgCount stays 1 and does not number the
    // packets.
    const QMotionFCSHeader h;
    const uint16_t shorts[6] = {h.dstProcess, h.dstObject, h.srcProcess,
                                h.srcObject,  h.msgType,   h.objectType};
    for (uint16_t s : shorts) m->AddShort(int16_t(s));
    // Six shorts take bytes 0 to 11, so this placeholder lies at bytes 12 to 15, where the length
    // is written once the body is complete.
    m->AddInt(0); // dataLength, set below
    m->AddChar(char(h.info));
    m->AddChar(char(h.waitForACK));
    m->AddShort(int16_t(h.version));
    m->AddInt(int32_t(h.msgCount));
  }
  const float *cues = c.Cues();
  switch (protocolOut_) {
    // Wheel channel only: one int and four floats, 20 bytes of body, with no motion command.
    case 0:
      m->AddInt(c.channelCmd);
      m->AddFloat(c.forceInput);
      m->AddFloat(c.forceOff);
      m->AddFloat(c.forceGrad);
      m->AddFloat(c.vel);
      break;
    case 1:
      m->AddInt(c.controlCommand);
      // Nine floats cover a, angleA and buffetA.
      FCSFloats(m, cues, 9);
      m->AddFloat(c.vel);
      m->AddFloat(c.roll);
      m->AddFloat(c.pitch);
      break;
    case 2:
      // Three blocks of 15 four-byte values, 180 bytes in all. The first holds the wheel forces,
      // the other two the same engine values.
      for (int block = 0; block < 3; block++) {
        m->AddInt(c.channelCmd);
        if (block == 0) {
          const float f[6] = {c.forceInput, c.forceOff, c.forceGrad, c.vel, 0, 0};
          FCSFloats(m, f, 6);
          // An int zero fills the seventh slot here, where the other blocks carry maxGear as a
          // float, so the blocks stay equally long.
          m->AddInt(0);
        } else {
          const float f[7] = {0, 0, 0, c.vel, c.rpm, c.clutch, float(c.maxGear)};
          FCSFloats(m, f, 7);
        }
        FCSZeros(m, 6);
        m->AddInt(c.systemModelSw);
      }
      break;
    case 3:
      m->AddInt(c.controlCommand);
      // The full run of 17 cues does not fit this layout: groundFlightSwitch goes after the slope
      // here, so the fields behind the first nine are added by hand.
      FCSFloats(m, cues, 9);
      m->AddFloat(c.vel);
      m->AddFloat(c.roll);
      m->AddFloat(c.pitch);
      m->AddInt(c.systemModelSw);
      FCSFloats(m, c.vehiclePQRb, 3);
      m->AddFloat(c.terrSlopeRoll);
      m->AddFloat(c.groundFlightSwitch);
      FCSZeros(m, 5);
      break;
    case 4:
      m->AddInt(c.controlCommand);
      FCSFloats(m, cues, 17);
      m->AddInt(c.systemModelSw);
      m->AddInt(c.channelCmd);
      FCSFloats(m, &c.forceInput, 4);
      break;
    case 5:
    case 6:
    case 8:
      m->AddInt(c.controlCommand);
      // Protocol 8 sends zeros in place of angleA. Three floats, three zeros and the eleven cues
      // from buffetA on still make 17, so the fields behind them keep the offsets of protocols 5
      // and 6.
      if (protocolOut_ == 8) {
        FCSFloats(m, c.a, 3);
        FCSZeros(m, 3);
        FCSFloats(m, cues + 6, 11);
      } else {
        FCSFloats(m, cues, 17);
      }
      m->AddInt(c.systemModelSw);
      FCSFloats(m, c.pva, 18);
      m->AddInt(c.channelCmd);
      FCSFloats(m, &c.forceInput, 4);
      // Protocol 5 ends here with 42 values, 168 bytes; 6 and 8 add the two jam values and two
      // zeros for 184.
      if (protocolOut_ == 5) break;
      m->AddFloat(c.jamPos);
      m->AddFloat(c.jamOvrd);
      FCSZeros(m, 2);
      break;
    case 7: {
      // This protocol knows fewer commands: engage, reset and release pass unchanged, and both end
      // of training and disengage become 0. Anything else, CMD_NONE included, is warned about and
      // sent as 0.
      int cmd = 0;
      switch (c.controlCommand) {
        case 3:
        case 5:
        case 6:
          cmd = c.controlCommand;
          break;
        case 0:
        case 1:
          cmd = 0;
          break;
        default:
          qwarn("QMotionPlatformFCS:SendPacket(); no conversion for controlCmd %d\n",
                c.controlCommand);
          break;
      }
      m->AddInt(cmd);
      m->AddFloat(c.roll);
      m->AddFloat(c.pitch);
      break;
    }
    case 10: {
      // The command numbers differ here, so they are translated: engage 3 becomes 4, reset 5
      // becomes 6, release 6 becomes 2. An unknown command falls back to 0.
      int cmd = 0;
      switch (c.controlCommand) {
        case 1:
          cmd = 1;
          break;
        case 3:
          cmd = 4;
          break;
        case 5:
          cmd = 6;
          break;
        case 6:
          cmd = 2;
          break;
        case 0:
          cmd = 0;
          break;
        default:
          qwarn("QMotionPlatformFCS::SendPacket(); controlCommand %d unknown; sending StateOff(0)",
                c.controlCommand);
          break;
      }
      // This counter belongs to the protocol 10 body and goes up by one per packet, apart from the
      // header's msgCount.
      m->AddInt(protocol10Counter_++);
      m->AddInt(cmd);
      m->AddInt(c.systemModelSw);
      break;
    }
    default:
      Print(comm_, "RMotionFCS: send protocol (%d) not supported\n", protocolOut_);
      break;
  }
  unsigned char *d = m->GetData();
  if (!raw) {
    // The length leaves out the header and is stored high byte first by hand, since the bytes are
    // already laid out. Protocol 1 has 13 values: 76 bytes minus 24 gives 52, so d[15] is 0x34 and
    // the three before it are 0.
    const uint32_t n = uint32_t(m->GetLength() - QMotionFCSHeader::SIZE);
    d[12] = uint8_t(n >> 24), d[13] = uint8_t(n >> 16), d[14] = uint8_t(n >> 8), d[15] = uint8_t(n);
  }
  link_.Send(d, m->GetLength());
  sendCount_++;
}

bool QMotionPlatformFCS::RecvPacket() {
  return link_.ReceiveAll([this](const unsigned char *data, int n) { ReadDatagram(data, n); });
}

// Splits a datagram into header and body. One of exactly header size is read as a header even in
// raw mode, so an acknowledgement is recognised there too; any other raw datagram goes straight to
// ReadBody.
void QMotionPlatformFCS::ReadDatagram(const unsigned char *buffer, int n) {
  QMotionReader r(buffer, n, true);
  if (n == QMotionFCSHeader::SIZE || !(flags_ & RAW)) {
    QMotionFCSHeader h;
    r.Short(h.dstProcess), r.Short(h.dstObject), r.Short(h.srcProcess), r.Short(h.srcObject);
    r.Short(h.msgType), r.Short(h.objectType);
    uint32_t len = 0;
    int32_t l = 0, count = 0;
    r.Int(l);
    len = uint32_t(l);
    h.dataLength = len;
    r.Byte(h.info), r.Byte(h.waitForACK), r.Short(h.version);
    r.Int(count);
    h.msgCount = uint32_t(count);
    // One check covers all the reads above; a datagram too short for the header is dropped before
    // it can change anything.
    if (r.Failed()) return;
    if (flags_ & DEBUG) {
      Print(comm_, "dstProcess=%d, obj %d, srcProc=%d, obj=%d\n", h.dstProcess, h.dstObject,
            h.srcProcess, h.srcObject);
      Print(comm_, "msgType=%d, objtype=%d\n", h.msgType, h.objectType);
      Print(comm_, "dataLength=%d,info=%d, waitForACK=%d\n", int(h.dataLength), h.info,
            h.waitForACK);
      Print(comm_, "version %d, msgCount=%d\n", h.version, int(h.msgCount));
    }
    if (n == QMotionFCSHeader::SIZE) {
      // A header that is not an acknowledgement clears acked_ again. Either way the datagram
      // counts as received and does not reach ReadBody, so the motion state stays as it was.
      acked_ = h.IsAck();
      if (acked_) qdbg("QMotionPlatformFCS: ACK recv'd. Connection ok.");
      received_++;
      return;
    }
  }
  ReadBody(r);
}

// Reads the layout that protocolIn_ selects, starting where the reader stands. The state goes into
// a local first, because some protocols renumber it and a datagram that is too short must not
// change motionState_, raise received_ or cause a state report.
void QMotionPlatformFCS::ReadBody(QMotionReader &r) {
  int32_t ignored = 0, state = motionState_;
  float ignoredF = 0;
  switch (protocolIn_) {
    case 0:
    case 2:
      r.Int(state), r.Int(emergency_), r.Int(interlocks_);
      r.Float(wheelPosition_), r.Float(wheelForce_);
      if (protocolIn_ == 0) {
        r.Int(buttonBits_);
        r.Float(motionValue_[0]), r.Float(motionValue_[1]);
        break;
      }
      r.Float(ignoredF);
      for (float &v : motionValue_) {
        r.Float(v);
        // The values arrive in hundredths: 250 is stored as 2.5.
        v *= 0.01f;
      }
      r.Skip(6 * 4);
      for (int i = 0; i < 2; i++) {
        int32_t code = 0;
        r.Int(code);
        // Code 1024 in either of the two entries overrides the emergency value read at the start
        // of the datagram.
        if (code == 1024) emergency_ = 1024;
        r.Skip(i == 0 ? 13 : 12);
      }
      {
        int32_t button = 0;
        r.Int(button);
        // The platform sends a button number, which becomes a bit: 3 gives 0x4, and 0 or 33 gives
        // no bits. The unsigned shift keeps button 32 well defined.
        buttonBits_ = button >= 1 && button <= 32 ? int32_t(1u << (button - 1)) : 0;
      }
      // These words are not in this layout, so they are zeroed for GetSafetyFlags.
      channelState_ = safetyState_ = statusWord_ = 0;
      break;
    case 1:
      r.Int(ignored), r.Int(state);
      break;
    case 3:
      r.Int(ignored), r.Int(state);
      r.Skip(3 * 4);
      channelState_ = safetyState_ = statusWord_ = 0;
      break;
    case 4:
    case 6:
    case 9:
      r.Int(ignored), r.Int(state);
      // In state 12 the rest of this layout is not read; the new state is still stored, and the
      // other values keep what the last full status gave them.
      if (protocolIn_ == 9 && state == 12) break;
      r.Int(channelState_), r.Int(safetyState_);
      for (int i = 0; i < 6; i++) r.Int(status_[i]);
      if (protocolIn_ != 6) r.Skip(2 * 4);
      statusWord_ = status_[0];
      r.Float(wheelPosition_), r.Float(wheelForce_);
      if (protocolIn_ == 6) {
        // Protocol 6 reports 12 for what is handled here as END_OF_TRAINING_HOLD, 11.
        if (state == 12) state = 11;
        r.Floats(motion_, 18);
      }
      r.Float(ignoredF);
      break;
    case 7:
      r.Int(ignored), r.Int(state);
      // Renumbers the state: 11 becomes RESETTING, 16; higher ones become -1, and those up to 10
      // pass unchanged.
      state = state == 11 ? 16 : state > 11 ? -1 : state;
      for (int i = 0; i < 5; i++) r.Int(status_[i]);
      statusWord_ = status_[0];
      break;
    case 8:
      r.Int(ignored), r.Int(state), r.Int(channelState_), r.Int(ignored), r.Int(safetyState_),
          r.Int(interlocks_);
      r.Int(status_[0]), r.Int(status_[1]);
      statusWord_ = status_[0];
      r.Skip(18 * 4);
      r.Int(emergency_), r.Int(ignored);
      r.Float(wheelPosition_), r.Float(wheelForce_);
      break;
    case 10:
      r.Int(status_[0]), r.Int(status_[1]), r.Int(ignored), r.Int(state);
      if (state < END_OF_TRAINING || state > MECH_BUFFER_TEST) {
        qwarn("QMotionPlatformFCS::RecvPacket(); state %d unknown; assuming FAIL", state);
        state = FAIL;
      }
      // The loop writes over the two status words read before the state, so statusWord_ ends up
      // holding the fifth word of the body.
      for (int i = 0; i < 6; i++) r.Int(status_[i]);
      statusWord_ = status_[0];
      break;
    default:
      Print(comm_, "MotionFCS: unsupported protocolIn %d\n", protocolIn_);
      return;
  }
  // Past this point the whole layout was there, and the new state may take effect.
  if (r.Failed()) return;
  motionState_ = state;
  received_++;
  if (flags_ & DEBUG) {
    Print(comm_, "%s: stateMot=%d, interLocks=%d\n", "QMotionPlatformFCS:RecvPacket()",
          motionState_, interlocks_);
    Print(comm_, "  pos=%.2f, force=%.2f, chnSt=%d, sftySt=%d\n", double(wheelPosition_),
          double(wheelForce_), channelState_, safetyState_);
    const char *rows[3] = {"Mp", "Mv", "Ma"};
    for (int k = 0; k < 3; k++) {
      const float *v = motion_ + k * 6;
      Print(comm_, "  %s surge=%.2f sway=%.2f heave=%.2f, roll=%.2f, pitch=%.2f, yaw=%.2f\n",
            rows[k], double(v[0]), double(v[1]), double(v[2]), double(v[3]), double(v[4]),
            double(v[5]));
    }
  }
  ReportState();
}

// Reports changes only, however often the same state arrives. lastState_ starts at a value below
// UNKNOWN, so the first status read is reported too.
void QMotionPlatformFCS::ReportState() {
  if (motionState_ == lastState_) return;
  lastState_ = motionState_;
  Print(comm_, "MotionFCS: state changed to %s [%d]\n", GetStateName(motionState_), motionState_);
  qdbg("MotionFCS: state changed to %s [%d]; Cmd %s\n", GetStateName(motionState_), motionState_,
       GetCommandName(cmd_.controlCommand));
  Print(comm_, "#motion_state %d", motionState_);
}

// Translates the last status into flag bits that do not depend on the protocol. Protocols 2 and 3
// add none of their own; a forced disengaging sets 0x10 under all of them.
int QMotionPlatformFCS::GetSafetyFlags() const {
  const int c = channelState_, s = safetyState_, i = interlocks_, w = statusWord_;
  int f = 0;
  switch (protocolIn_) {
    case 2:
    case 3:
      break;
    case 7:
      if (w & 1) f |= 0x1;
      if (w & 2) f |= 0x8;
      if (w & 4) f |= 0x200;
      // Two platform bits can share one flag: a status word of 0x81 gives 0x1 and 0x4, together
      // 0x5.
      if (w & (8 | 0x80)) f |= 0x4;
      if (w & (0x10 | 0x100)) f |= 0x400;
      if (w & 0x20) f |= 0x80;
      if (w & (0x40 | 0x400)) f |= 0x800;
      if (w & 0x200) f |= 0x1000;
      break;
    case 8:
      // One bit can also raise several flags: 0x3080 is 0x2000, 0x1000 and 0x80.
      if (w & 8) f |= 0x3080;
      if (w & 0x10) f |= 0x4800;
      if (w & 1) f |= 0x1;
      if (w & 2) f |= 0x8;
      if (w & 4) f |= 0x20;
      break;
    case 9:
      if (c & 1) f |= 0x800;
      if (c & 4) f |= 0x6000;
      // The mask 0xFA takes the low eight bits except 1 and 4, which have flags of their own
      // above.
      if (c & 0xFA) f |= 0x40;
      break;
    default:
      if (c & 2) f |= 0x80;
      if (c & 4) f |= 0x6;
      break;
  }
  // Protocols 7 and 8 were decoded from the status word alone, so the safety and interlock words
  // count only for the remaining ones.
  if (protocolIn_ != 2 && protocolIn_ != 3 && protocolIn_ != 7 && protocolIn_ != 8) {
    if (s & 1) f |= 0x1;
    if (i & 1) f |= 0x40;
  }
  if (motionState_ == FORCED_DISENGAGING) f |= 0x10;
  return f;
}

// Takes over the controller's cues and prepares them for SendPacket. The scaling works in place,
// so a caller that passes the driver's own record must fill it anew each time: at scale 0.5 a
// second call on the same values would leave angleA at a quarter.
void QMotionPlatformFCS::ApplyCommand(const QMotionFCSCommand *in) {
  if (!IsEnabled()) return;
  if (in != &cmd_) {
    const int keep = cmd_.controlCommand, chn = cmd_.channelCmd;
    cmd_ = *in;
    cmd_.controlCommand = keep; // the procedures own the commands
    cmd_.channelCmd = chn;
  }
  QMotionFCSCommand &c = cmd_;
  for (float &v : c.angleA) v *= scale_;
  if (pvaUsage_ == 1) {
    // Scale(0) clears vel as well, so the fixed speed has to be set after it.
    Scale(0);
    c.vel = 50;
  } else if (pvaUsage_ == 2) {
    for (float &v : c.pva) v = 0;
  }
  // Limiting follows the scaling, so the limits apply to the scaled values.
  LimitCues(c, flags_ & WHEEL);
  c.systemModelSw = systemModelSwitch_;
}

// Multiplies in place, so calls add up: 0.5 twice leaves a quarter. Commands, switches,
// vehiclePQRb, jamPos and the other wheel settings keep their values.
void QMotionPlatformFCS::Scale(float x) {
  QMotionFCSCommand &c = cmd_;
  for (int i = 0; i < 3; i++) {
    c.a[i] *= x;
    c.angleA[i] *= x;
    c.buffetA[i] *= x;
  }
  c.vel *= x;
  c.roll *= x;
  c.pitch *= x;
  c.terrSlopeRoll *= x;
  c.forceInput *= x;
  c.jamOvrd *= x;
  for (float &v : c.pva) v *= x;
}

// Leaves motionState_ alone, so afterwards GetSafetyFlags can still return 0x10 for a forced
// disengaging, but nothing else.
void QMotionPlatformFCS::ClearStatus() {
  interlocks_ = channelState_ = safetyState_ = statusWord_ = emergency_ = buttonBits_ = 0;
  wheelPosition_ = wheelForce_ = 0;
  for (float &v : motionValue_) v = 0;
}

// Appends to the file, and does nothing if it cannot be opened. The header printed is a default
// one, so its data length reads 0 whatever was sent.
void QMotionPlatformFCS::Dump() {
  FILE *f = fopen("data/dump/motiondump.txt", "ab");
  if (!f) return;
  const QMotionFCSHeader h;
  const QMotionFCSCommand &c = cmd_;
  fprintf(f,
          "hdr: dataLen=%x, dstObj=%x, dstProc=%x, info=%x, msgCount=%x, msgType=%x, "
          "objectType=%x\nsrcObject=%x, "
          "srcProc=%x, version=%x, waitForACK=%x\n",
          unsigned(h.dataLength), h.dstObject, h.dstProcess, h.info, unsigned(h.msgCount),
          h.msgType, h.objectType, h.srcObject, h.srcProcess, h.version, h.waitForACK);
  DumpRecord(f, {c.controlCommand,
                 c.a,
                 c.angleA,
                 c.buffetA,
                 c.groundFlightSwitch,
                 &c.vel,
                 c.vehiclePQRb,
                 &c.terrSlopeRoll,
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
  fclose(f);
}

// The table is indexed by command, so its order must follow the CMD_ enum. CMD_NONE is -1 and has
// to be caught before the lookup.
const char *QMotionPlatformFCS::GetCommandName(int cmd) {
  static const char *const NAMES[] = {
      "EndOfTraining", "Disengage", "ReadyForTraining",         "Engage",
      "Hold",          "Reset",     "ReleaseEndOfTrainingHold", "HardEndOfTrainingHold",
      "Break"};
  if (cmd == CMD_NONE) return "<none>";
  return cmd >= 0 && cmd <= CMD_BREAK ? NAMES[cmd] : "<unknown ECUE_MCOM_xxx>";
}

const char *QMotionPlatformFCS::GetStateName(int state) {
  // Indexed by state: a new state needs its name at the same position, and the count passed below
  // must follow the last one.
  static const char *const NAMES[] = {"EndOfTraining",    "Fail",
                                      "NonFail",          "ForcedDisengaging",
                                      "Preparing",        "Initializing",
                                      "ReadyForTraining", "Engaged",
                                      "Holding",          "Disengaging",
                                      "Disengaged",       "EndOfTrainingHold",
                                      "RampGoesUp",       "RampGoesDown/RampToSafePos",
                                      "RampToIngressPos", "Booting",
                                      "Resetting",        "Mech brake test",
                                      "Mech buffer test"};
  return StateName(state, NAMES, MECH_BUFFER_TEST + 1, "<unknown_Ecue_State_%d>");
}
