// The base of the motion-platform drivers, and what both drivers share: the
// settings, the state and the allowed-to-move flag of a platform, its UDP
// link with a bounded reader of its datagrams, the loop of the blocking
// procedures and its pause (the controls' host's wait, so that a test's
// scripted platform answers and its manual clock moves while a procedure
// waits), and the error-report text.
#pragma once

#include "ulmo/qnaddress.h"
#include "vendax/core/log.h"
#include "vendax/core/qstring.h"
#include "vendax/core/qtimer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

class QComm;
class QInfo;
class QNMessage;
class QNSocket;

// The fields both platforms' dumps write, in the dump file's order; the
// null ones are left out.
struct QMotionDumpView {
  int32_t controlCommand;
  const float *a, *angleA, *buffetA; // 3 each
  float groundFlightSwitch;
  const float *velRollPitch; // 3 or null
  const float *vehiclePQRb;  // 3
  const float *terrSlopeRoll;
  int32_t channelCmd;
  float forceInput, forceOff, forceGrad, fwdDamping, jamPos, jamOvrd, rpm, clutch;
  int32_t systemModelSw, maxGear;
  const float *pva; // 18
};

// A platform's UDP link: the send socket (bound to the platform's port
// unless replies have a port of their own) and the optional reply socket.
// Received datagrams are taken only from the platform's address and port.
class QMotionLink {
public:
  // A call reads at most MAX_READS datagrams, a stranger's counted too: a
  // flood waits for the next call rather than holding this one.
  enum { MAX_DATAGRAM = 2000, MAX_READS = 64 };
  QMotionLink() = default;
  ~QMotionLink();
  QMotionLink(const QMotionLink &) = delete;
  QMotionLink &operator=(const QMotionLink &) = delete;

  // The failure texts carry the port as their one "%d"; false: nothing open.
  bool Open(const char *host, int port, bool hasReadPort, int readPort, const char *sendFailure,
            const char *readFailure);
  void Send(const void *data, int n);
  // Each waiting datagram of the platform to read(data, n), in order, up to
  // MAX_READS read; true when any.
  template <class Read> bool ReceiveAll(Read read);

  bool IsOpen() const { return send_ != nullptr; }
  QNSocket *GetSendSocket() const { return send_; }
  const QNAddress &GetDestination() const { return destination_; }
  const char *GetHost() const { return host_.GetCString(); }
  int GetPort() const { return port_; }
  int GetReadPort() const; // the bound reply port (0: replies come to the send socket)
  int GetDroppedCount() const { return dropped_; }

private:
  // The next datagram of the platform, a stranger's dropped on the way;
  // each one read counts down reads, and none is read at 0.
  int ReadOne(unsigned char *buffer, int size, int &reads);

  QNSocket *send_ = nullptr, *read_ = nullptr;
  QNAddress destination_, readAddress_;
  qstring host_;
  int32_t port_ = 0;
  int32_t dropped_ = 0;
};

template <class Read> bool QMotionLink::ReceiveAll(Read read) {
  unsigned char buffer[MAX_DATAGRAM];
  bool any = false;
  int reads = MAX_READS, n;
  while ((n = ReadOne(buffer, sizeof buffer, reads)) > 0) {
    any = true;
    read(buffer, n);
  }
  return any;
}

// Reads the fields of one received datagram in order, little- or
// big-endian; a read past the end fails and leaves the value 0.
class QMotionReader {
public:
  QMotionReader(const unsigned char *data, int length, bool bigEndian)
      : data_(data), length_(length), bigEndian_(bigEndian) {}
  bool Int(int32_t &v) {
    uint32_t u = 0;
    bool ok = Word(u);
    v = int32_t(u);
    return ok;
  }
  bool Float(float &v) {
    uint32_t u = 0;
    bool ok = Word(u);
    memcpy(&v, &u, 4);
    return ok;
  }
  // Out of line: g++ 12 misjudges the inlined loop's stores at -O3.
  __attribute__((noinline)) bool Floats(float *v, int n) {
    bool ok = true;
    for (int i = 0; i < n; i++) ok = Float(v[i]) && ok;
    return ok;
  }
  bool Skip(int bytes) {
    if (bytes < 0 || at_ + bytes > length_) return failed_ = true, false;
    at_ += bytes;
    return true;
  }
  bool Short(uint16_t &v) {
    if (at_ + 2 > length_) return v = 0, failed_ = true, false;
    const unsigned char *p = data_ + at_;
    v = bigEndian_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    at_ += 2;
    return true;
  }
  bool Byte(uint8_t &v) {
    if (at_ + 1 > length_) return v = 0, failed_ = true, false;
    v = data_[at_++];
    return true;
  }
  // The rest of the datagram as text, cut at its end or at n characters.
  void Text(char *out, int size, int n = 1 << 30) {
    int left = length_ - at_;
    if (n > left) n = left;
    if (n > size - 1) n = size - 1;
    if (n < 0) n = 0;
    memcpy(out, data_ + at_, size_t(n));
    out[n] = 0;
    at_ += n;
  }
  bool Failed() const { return failed_; }
  int Left() const { return length_ - at_; }

private:
  bool Word(uint32_t &u) {
    if (at_ + 4 > length_) return u = 0, failed_ = true, false;
    const unsigned char *p = data_ + at_;
    u = bigEndian_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    at_ += 4;
    return true;
  }

  const unsigned char *data_;
  int length_;
  int at_ = 0;
  bool bigEndian_;
  bool failed_ = false;
};

// What both platform drivers are: the settings they share, their UDP
// link, the state the platform last reported, the allowed-to-move flag and
// the blocking procedures' loop. Each driver adds its own record, protocols
// and procedures.
class QMotionPlatform {
public:
  // The flag bits both drivers have; each adds its own.
  enum : uint32_t {
    FORCE = 0x1, // the platform counts as connected and its motion procedures are skipped
    MOTION = 0x4,
    WHEEL = 0x8,
    WHEEL_SAFE_MODE = 0x40,
    ENABLED = 0x1000000,
    DEBUG = 0x4000000,
    CONNECTED = 0x8000000,
    ALLOWED = 0x20000000, // leave to move; the controller sets it before every call
  };
  enum { NO_MOTION = -2, UNKNOWN = -1 }; // motion states of no platform, and none reported yet

  virtual ~QMotionPlatform();
  QMotionPlatform(const QMotionPlatform &) = delete;
  QMotionPlatform &operator=(const QMotionPlatform &) = delete;

  // What the controllers drive either driver by.
  virtual void Load(QInfo *info, const char *prefix) = 0;
  virtual bool Connect() = 0;
  virtual bool GotoSafeMode() = 0;
  virtual void Scale(float x) = 0; // every cue of the record times x
  virtual int GetSafetyFlags() const = 0;

  void SetAllowed(bool on) { on ? flags_ |= ALLOWED : flags_ &= ~ALLOWED; }
  uint32_t GetFlags() const { return flags_; }
  bool IsEnabled() const { return flags_ & ENABLED; }
  bool IsConnected() const { return flags_ & CONNECTED; }
  void SetStatusCallback(void (*cb)(int *showSafetyImage)) { statusCallback_ = cb; }
  int GetButton(int n) const { return n >= 0 && n < 32 ? (buttonBits_ >> n) & 1 : 0; }
  int GetMotionState() const { return motionState_; }
  float GetScale() const { return scale_; }
  void SetScale(float scale) { scale_ = scale; } // the motion scale scripts set
  float GetLockFactor() const { return lockFactor_; }
  int GetProtocolIn() const { return protocolIn_; }
  void SetProtocolIn(int p) { protocolIn_ = p; }
  int GetDroppedCount() const { return link_.GetDroppedCount(); }
  int GetReadPort() const { return link_.GetReadPort(); }
  float GetDamping(float speed) const { return dampingOffset_ + dampingGradient_ * speed; }
  // "#motion_state %d" on the platform's channel, unless the state is unknown.
  void PrintMotionState();

  // The procedures' pauses: the controls' host's wait (RControlsHost::Wait).
  static void Sleep(int ms);
  // "Ctrl&Model timeout - IOCard problem - IOCard not found" by bits 1, 4, 8; "OK" for none.
  static const char *GetErrorReportText(int bits, char *buffer, int size);
  // A progress line to the platform's channel (none: nowhere).
  static void Print(QComm *comm, const char *fmt, ...) QPRINTF(2, 3);
  static void DumpRecord(FILE *f, const QMotionDumpView &v);

protected:
  // protocol: the default of protocol_in and protocol_out; jamOverride: the
  // jam override until the settings give one.
  QMotionPlatform(uint32_t flags, int protocol, float jamOverride, QComm *comm);

  // The settings both read under prefix; false when the platform is not
  // enabled (nothing more is read). Reads only: the driver says what it
  // warns of after its own settings.
  bool LoadShared(QInfo *info, const char *prefix);
  // The warning of a forced platform (name: "MotionE2M", "MotionFCS").
  void WarnIfForced(const char *name) const;
  // The link to the settings' host and port (and port_read); a link that
  // can't open leaves the platform disabled. owner names the driver in the
  // failure texts ("RMotionE2M").
  bool OpenLink(QInfo *info, const char *prefix, const char *name, const char *owner);
  // The connect of a forced platform: connected without asking it.
  bool ForcedConnect(const char *name);
  // A state's name from names[0..count-1], "No Motion" and the unknown
  // state's in the program's language; anything else by unknownFormat ("%d").
  static const char *StateName(int state, const char *const *names, int count,
                               const char *unknownFormat);
  static float Limit(float v, float max) { return v > max ? max : v < -max ? -max : v; }
  // Both records' accelerations within max_acc, the wheel's torque (none
  // unless torqueOn) through mz_factor within max_torque, and the jam override.
  template <class Record> void LimitCues(Record &c, bool torqueOn) const {
    for (float &v : c.a) v = Limit(v, maxAcc_);
    if (!torqueOn) c.forceInput = 0;
    c.forceInput = Limit(mzFactor_ * c.forceInput, maxTorque_);
    c.jamOvrd = jamOverride_;
  }

  // The procedure loop: until done(ms) or limitMs ms, the status callback,
  // receive, check, send again, pause.
  template <class Done> bool WaitFor(int limitMs, Done done);
  virtual bool ReceiveStatus() = 0; // every datagram waiting; true when any
  virtual void SendRecord() = 0;    // the command record (as the protocol has it)
  virtual int PauseMs() const = 0;  // between two rounds of a procedure

  uint32_t flags_;
  QMotionLink link_;
  QNMessage *message_;
  int32_t protocolIn_, protocolOut_;
  int32_t keepResetTime_ = 0, systemModelSwitch_ = 1, buildupTime_ = 0, pvaUsage_ = 0;
  float scale_ = 1, maxAcc_ = 1000, lockFactor_ = 0, maxTorque_ = 0, mzFactor_ = 0,
        mzPredictionTime_ = 0;
  float dampingGradient_ = 0, dampingOffset_ = 0.01f;
  float pvaGain_[4] = {0, 0, 0, 0};
  float jamOverride_;
  QComm *comm_;
  void (*statusCallback_)(int *) = nullptr;
  int32_t showSafetyImage_ = 0;
  int32_t motionState_ = UNKNOWN;
  int32_t buttonBits_ = 0;
  int32_t received_ = 0; // status datagrams since the procedure began
};

template <class Done> bool QMotionPlatform::WaitFor(int limitMs, Done done) {
  QTimer t;
  t.Start();
  for (;;) {
    if (statusCallback_) statusCallback_(&showSafetyImage_);
    ReceiveStatus();
    if (done(t.GetMilliSeconds())) return true;
    if (t.GetMilliSeconds() > limitMs) return false;
    SendRecord();
    Sleep(PauseMs());
  }
}
