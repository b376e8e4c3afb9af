/*
 * Holds the parts the motion drivers share: settings, connection, state names, console output and
 * a debug dump. LoadShared has to run before the procedures, since it sets the flags they test;
 * with the section disabled it stops there. OpenLink then passes host and ports on to QMotionLink,
 * which owns the UDP sockets and hands up only packets from its peer. A failed open clears
 * ENABLED, while ForcedConnect marks the platform connected with no traffic at all.
 */
#include "engine/controls/motion/qmotionplatform.h"

#include "engine/controls/rpeer.h"
#include "engine/core/rcontext.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnsocket.h"
#include "vendax/app/qapp.h"
#include "vendax/core/qcomm.h"
#include "vendax/core/qinfo.h"

#include <cstdarg>

#include <cstdio>
#include <string>

// The message is allocated here and deleted in the destructor; comm isn't deleted there, so it
// remains the caller's.
QMotionPlatform::QMotionPlatform(uint32_t flags, int protocol, float jamOverride, QComm *comm)
    : flags_(flags), message_(new QNMessage), protocolIn_(protocol), protocolOut_(protocol),
      jamOverride_(jamOverride), comm_(comm) {}

QMotionPlatform::~QMotionPlatform() {
  flags_ &= ~(CONNECTED | ENABLED);
  delete message_;
}

bool QMotionPlatform::LoadShared(QInfo *info, const char *prefix) {
  std::string p(prefix);
  auto key = [&](const char *k) { return p + "." + k; };
  // Clears as well as sets, so loading again removes bits that an earlier load had switched on.
  auto setFlag = [&](uint32_t bit, bool on) { on ? flags_ |= bit : flags_ &= ~bit; };
  setFlag(ENABLED, info->GetBool(key("enable").c_str(), false));
  // With the section disabled the other settings and flags keep their former values.
  if (!IsEnabled()) return false;
  setFlag(DEBUG, info->GetBool(key("debug").c_str(), false));
  keepResetTime_ = info->GetInt(key("keep_reset_time").c_str(), 0);
  // If the key is missing, the protocol given to the constructor stays.
  protocolIn_ = info->GetInt(key("protocol_in").c_str(), protocolIn_);
  protocolOut_ = info->GetInt(key("protocol_out").c_str(), protocolOut_);
  systemModelSwitch_ = info->GetInt(key("system_model_switch").c_str(), 1);
  scale_ = info->GetFloat(key("scale").c_str(), 1.0f);
  maxAcc_ = info->GetFloat(key("max_acc").c_str(), 1000);
  lockFactor_ = info->GetFloat(key("lock_factor").c_str(), 0);
  maxTorque_ = info->GetFloat(key("max_torque").c_str(), 0);
  mzFactor_ = info->GetFloat(key("mz_factor").c_str(), 0);
  mzPredictionTime_ = info->GetFloat(key("mz_prediction_time").c_str(), 0);
  buildupTime_ = info->GetInt(key("buildup_time").c_str(), 0);
  dampingGradient_ = info->GetFloat(key("damping_gradient").c_str(), 0);
  dampingOffset_ = info->GetFloat(key("damping_offset").c_str(), 0.01f);
  pvaUsage_ = info->GetInt(key("pva_usage").c_str(), 0);
  const char *gains[4] = {"pva_yawrate_gain", "pva_lateral_gain", "pva_xa_gain", "pva_ya_gain"};
  // The order of the names fixes the index: pvaGain_[0] is the yaw rate gain, pvaGain_[3] the ya
  // gain.
  for (int i = 0; i < 4; i++) pvaGain_[i] = info->GetFloat(key(gains[i]).c_str(), 0);
  jamOverride_ = info->GetFloat(key("jam_override").c_str(), 0);
  // These four keys are integers, and a value other than 0 switches the flag on.
  setFlag(WHEEL_SAFE_MODE, info->GetInt(key("use_wheel_safe_mode").c_str(), 0));
  setFlag(FORCE, info->GetInt(key("force").c_str(), 0));
  setFlag(MOTION, info->GetInt(key("enable_motion").c_str(), 0));
  setFlag(WHEEL, info->GetInt(key("enable_wheel").c_str(), 0));
  return true;
}

void QMotionPlatform::WarnIfForced(const char *name) const {
  if (flags_ & FORCE)
    qwarn("!!! %s: force is on: the platform counts as connected and its motion procedures are "
          "skipped !!!",
          name);
}

// The mere presence of port_read asks for a second socket, whatever its value. On failure ENABLED
// is cleared.
bool QMotionPlatform::OpenLink(QInfo *info, const char *prefix, const char *name,
                               const char *owner) {
  std::string p(prefix);
  qstring host;
  info->GetString((p + ".host").c_str(), host, "");
  const int port = info->GetInt((p + ".port").c_str(), 0);
  qdbg("%s attempt connection to %s:%d", name, host.GetCString(), port);
  const std::string readPort = p + ".port_read";
  // Used later as a printf format with the port as its argument, so owner must not contain a
  // percent sign.
  const std::string sendFailure = std::string(owner) + ":Enable(); can't open socket at port %d";
  const std::string readFailure =
      std::string(owner) + ":Enable(); can't open read socket at port %d";
  if (link_.Open(host.GetCString(), port, info->PathExists(readPort.c_str()),
                 info->GetInt(readPort.c_str(), 0), sendFailure.c_str(), readFailure.c_str()))
    return true;
  flags_ &= ~ENABLED;
  return false;
}

bool QMotionPlatform::ForcedConnect(const char *name) {
  qwarn("!!! %s: forced connect (force=1) !!!", name);
  Print(comm_, "%s: forced connect.", name);
  flags_ |= CONNECTED;
  return true;
}

void QMotionPlatform::PrintMotionState() {
  if (motionState_ != UNKNOWN) Print(comm_, "#motion_state %d", motionState_);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
const char *QMotionPlatform::StateName(int state, const char *const *names, int count,
                                       const char *unknownFormat) {
  // The two special states are tested before the table, so they get their own text whatever their
  // values are.
  if (state == NO_MOTION) return "No Motion";
  if (state == UNKNOWN) return app && app->GetLanguageNumber() == 1 ? "Inconnue" : "Unknown";
  if (state >= 0 && state < count) return names[state];
  // One buffer serves all callers: the next state without a name overwrites the text returned
  // before, so copy it if it must last.
  static char buffer[64];
  snprintf(buffer, sizeof buffer, unknownFormat, state);
  return buffer;
}
#pragma GCC diagnostic pop

void QMotionPlatform::Sleep(int ms) { RCTX->ControlsHost().Wait(ms); }

// Joins the texts of the known bits: 5 gives "Ctrl&Model timeout - IOCard problem". Unlisted bits
// are ignored, so 2 alone gives "OK". The result is cut to fit size.
const char *QMotionPlatform::GetErrorReportText(int bits, char *buffer, int size) {
  std::string text;
  const struct {
    int bit;
    const char *text;
  } TEXTS[] = {{1, "Ctrl&Model timeout"}, {4, "IOCard problem"}, {8, "IOCard not found"}};
  for (const auto &t : TEXTS) {
    if (!(bits & t.bit)) continue;
    if (!text.empty()) text += " - ";
    text += t.text;
  }
  snprintf(buffer, size_t(size), "%s", text.empty() ? "OK" : text.c_str());
  return buffer;
}

// Does nothing without a comm. The text is cut at 511 characters.
void QMotionPlatform::Print(QComm *comm, const char *fmt, ...) {
  if (!comm) return;
  char line[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  // The finished line goes through "%s", so a percent sign in it isn't read as a format again.
  comm->Printf("%s", line);
}

// Writes one record as text. velRollPitch and terrSlopeRoll may be null, and their lines are then
// left out.
void QMotionPlatform::DumpRecord(FILE *f, const QMotionDumpView &v) {
  auto three = [f](const char *label, const float *x) {
    fprintf(f, label, double(x[0]), double(x[1]), double(x[2]));
  };
  fprintf(f, "--- Dump ---\n");
  fprintf(f, "controlCommand=%d\n", v.controlCommand);
  three("a=%f, %f, %f", v.a);
  three("angleA=%f, %f, %f\n", v.angleA);
  three("buffetA=%f, %f, %f\n", v.buffetA);
  fprintf(f, "groundFlightSwitch=%f\n", double(v.groundFlightSwitch));
  if (v.velRollPitch) three("vel=%f, roll=%f, pitch=%f\n", v.velRollPitch);
  three("vehiclePQRb=%f, %f, %f\n", v.vehiclePQRb);
  if (v.terrSlopeRoll) fprintf(f, "terrSlopeRoll=%f\n", double(*v.terrSlopeRoll));
  fprintf(f, "channelCmd=%d\n", v.channelCmd);
  fprintf(f, "forceInput=%f, forceOff=%f, forceGrad=%f\n", double(v.forceInput), double(v.forceOff),
          double(v.forceGrad));
  fprintf(f, "fwdDamping=%f, jamPos=%f, jamOvrd=%f\n", double(v.fwdDamping), double(v.jamPos),
          double(v.jamOvrd));
  fprintf(f, "rpm=%f, clutch=%f, systemModelSw=%d\n", double(v.rpm), double(v.clutch),
          v.systemModelSw);
  fprintf(f, "maxGear=%d\n", v.maxGear);
  const char *names[6] = {"X", "Y", "Z", "XA", "YA", "ZA"};
  // pva holds three values per axis, position, velocity and acceleration in turn: XA is i = 3 and
  // uses elements 9, 10 and 11.
  for (int i = 0; i < 6; i++)
    fprintf(f, "pvaP%s/V%s/A%s=%f %f %f\n", names[i], names[i], names[i], double(v.pva[i * 3]),
            double(v.pva[i * 3 + 1]), double(v.pva[i * 3 + 2]));
  fflush(f);
}

QMotionLink::~QMotionLink() {
  delete send_;
  delete read_;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// Opens one socket for both directions, or two if replies have a port of their own. After a
// failure both pointers are null, so there is never half a link.
bool QMotionLink::Open(const char *host, int port, bool hasReadPort, int readPort,
                       const char *sendFailure, const char *readFailure) {
  delete send_;
  delete read_;
  // Set to null at once, as an early return below would otherwise leave pointers to deleted
  // sockets.
  send_ = read_ = nullptr;
  host_ = host;
  port_ = port;
  send_ = new QNSocket;
  // With a reply port of its own the send socket needs no fixed port.
  if (!send_->Open(hasReadPort ? 0 : port, QNSocket::UDP, 0, nullptr)) {
    qwarn(sendFailure, port);
    delete send_;
    send_ = nullptr;
    return false;
  }
  // Without this a read with nothing waiting would block the caller's polling.
  send_->SetNonBlocking(true);
  destination_.SetPort(port);
  destination_.GetByName(host);
  if (!hasReadPort) return true;
  read_ = new QNSocket;
  if (!read_->Open(readPort, QNSocket::UDP, 0, nullptr)) {
    qwarn(readFailure, readPort);
    delete read_;
    read_ = nullptr;
    delete send_;
    send_ = nullptr;
    return false;
  }
  read_->SetNonBlocking(true);
  read_->GetLocalAddress(&readAddress_);
  return true;
}
#pragma GCC diagnostic pop

// 0 means that there is no separate read socket and replies arrive on the send socket.
int QMotionLink::GetReadPort() const { return read_ ? readAddress_.GetPort() : 0; }

void QMotionLink::Send(const void *data, int n) {
  if (send_) send_->Write(data, n, &destination_);
}

// Returns the size of the next packet from the peer and skips others, counting them in dropped_.
// reads is the caller's allowance and goes down for each packet: with 3, two strangers and then
// the peer bring it to 0 and still return the peer's packet.
int QMotionLink::ReadOne(unsigned char *buffer, int size, int &reads) {
  QNSocket *s = read_ ? read_ : send_;
  if (!s) return 0;
  QNAddress sender;
  int n = 0;
  while (reads > 0 && (n = s->Read(buffer, size, &sender)) > 0) {
    reads--;
    if (RIsFromPeer(sender, destination_, port_)) return n;
    dropped_++;
  }
  // When the allowance ran out, n still holds the size of a dropped packet, so 0 is returned in
  // its place.
  return reads > 0 ? n : 0;
}
