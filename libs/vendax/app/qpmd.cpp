/*
 * Reads a data-acquisition board through functions looked up at run time in a library that the
 * board objects share under a user count. The constructor loads the settings and the library, sets
 * both ports to input and may start the scan loop. The loop calls UpdateDigital and UpdateAnalog,
 * which store readings in atomics, and the getters return the stored values without touching the
 * board. With no thread the owner must call the update methods itself. The destructor ends the
 * loop first, then the background scan, then gives up the library, because the first two still
 * call into it.
 */
#include "vendax/app/qpmd.h"

#include "vendax/app/qpmdlibrary.h"
#include "vendax/core/log.h"
#include "vendax/core/qcomm.h"
#include "vendax/core/qdynamiclibrary.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qsleep.h"
#include "vendax/core/qstring.h"
#include "vendax/core/qthread.h"
#include "vendax/core/qtimer.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

// The limits start crossed over so that the first reading sets both: a first reading of 2000 is
// below 65535 and above 0, which makes minimum and maximum 2000.
constexpr int CALIBRATION_START_MIN = 65535; // the top of the 16-bit count range
constexpr int CALIBRATION_START_MAX = 0;
constexpr int STOP_WAIT_MS = 2000;

qstring libraryName("libcbw32.so");
// Guards the library pointer and its user count while boards are created and destroyed.
std::mutex libraryLock;
QDynamicLibrary *library = nullptr;
int libraryUsers = 0;

CbDConfigPortFunc cbDConfigPort;
CbDeclareRevisionFunc cbDeclareRevision;
CbErrHandlingFunc cbErrHandling;
CbAInFunc cbAIn;
CbAInScanFunc cbAInScan;
CbDInFunc cbDIn;
CbStopIOBackgroundFunc cbStopIOBackground;
CbGetErrMsgFunc cbGetErrMsg;
CbFlashLEDFunc cbFlashLED;
CbAOutFunc cbAOut;

// One flag for every board: only one scanning board per program.
std::atomic<bool> stopScan{false};

// Guards the two variables below, since the scan thread and the owner can both report errors.
std::mutex reportLock;
// Needed because lastCode1 starts at 0: without it, a first error at second 1 would count as a
// repeat and stay silent.
bool reportedCode1 = false;
uint32_t lastCode1 = 0; // whole seconds

template <typename F> bool lookUp(F *f, const char *name) {
  *f = reinterpret_cast<F>(library->GetSymbol(name));
  return *f != nullptr;
}

// Only the first user loads the library; later ones just raise the count. After a failure the
// count stays 0, so the next board tries again.
bool loadLibrary() {
  std::lock_guard<std::mutex> lk(libraryLock);
  if (libraryUsers > 0) {
    libraryUsers++;
    return true;
  }
  library = new QDynamicLibrary(libraryName);
  bool ok = library->IsOK();
  // Every look-up runs, so that each missing one is reported.
  ok = lookUp(&cbDConfigPort, "cbDConfigPort") & ok;
  ok = lookUp(&cbDeclareRevision, "cbDeclareRevision") & ok;
  ok = lookUp(&cbErrHandling, "cbErrHandling") & ok;
  ok = lookUp(&cbAIn, "cbAIn") & ok;
  ok = lookUp(&cbAInScan, "cbAInScan") & ok;
  ok = lookUp(&cbDIn, "cbDIn") & ok;
  ok = lookUp(&cbStopIOBackground, "cbStopIOBackground") & ok;
  ok = lookUp(&cbGetErrMsg, "cbGetErrMsg") & ok;
  ok = lookUp(&cbFlashLED, "cbFlashLED") & ok;
  ok = lookUp(&cbAOut, "cbAOut") & ok;
  if (!ok) {
    qwarn("Can't load '%s'", libraryName.GetCString());
    delete library;
    library = nullptr;
    return false;
  }
  libraryUsers = 1;
  return true;
}

void releaseLibrary() {
  std::lock_guard<std::mutex> lk(libraryLock);
  // Only the last user unloads; the test for 0 keeps the count from going negative.
  if (libraryUsers == 0 || --libraryUsers > 0) return;
  delete library;
  library = nullptr;
}

} // namespace

// Takes effect at the next load, so a board created while another holds the library still uses the
// one already loaded.
void QPMD::SetLibraryName(const char *name) { libraryName = name; }
const char *QPMD::GetLibraryName() { return libraryName.GetCString(); }

// Without info the board is enabled as number 1 with no thread, and its analog limits are both 0,
// so GetAnalogState returns 0 until a calibration sets them.
QPMD::QPMD(QInfo *info, const char *prefix)
    : flags_(0), boardNumber_(0), range_(0), timePerUpdate_(20), analogChannelsPerUpdate_(0),
      analogChannels_(0), digitalPorts_(0), thread_(nullptr), debug_(nullptr),
      calibratedChannel_(0), scanBuffer_(), holdsLibrary_(false) {
  for (auto &d : digital_) d = 0;
  for (int i = 0; i < ANALOG_INPUTS; i++) raw_[i] = minimum_[i] = maximum_[i] = 0;
  qstring p(prefix ? prefix : "");
  if (info) {
    if (info->GetBool(p + ".enable", false)) flags_ |= ENABLED;
    if (info->GetBool(p + ".thread", true)) flags_ |= USE_THREAD;
    if (info->GetBool(p + ".debug_timing", false)) flags_ |= DEBUG_TIMING;
    timePerUpdate_ = info->GetInt(p + ".time_per_update", 20);
    analogChannels_ = info->GetInt(p + ".analog_channels", 4);
    if (analogChannels_ < 1) {
      qwarn("QPMD: need at least 1 analog channel");
      analogChannels_ = 1;
    }
    digitalPorts_ = info->GetInt(p + ".digital_ports", 2);
    analogChannelsPerUpdate_ = info->GetInt(p + ".analog_channels_per_update", 4);
    char key[256];
    for (int i = 0; i < ANALOG_INPUTS; i++) {
      snprintf(key, sizeof key, "%s.analog%d.min", p.GetCString(), i);
      minimum_[i] = info->GetInt(key, 0);
      snprintf(key, sizeof key, "%s.analog%d.max", p.GetCString(), i);
      maximum_[i] = info->GetInt(key, 4095);
    }
    qstring rangeKey = p + ".range";
    int volts = info->GetInt(rangeKey, 5);
    if (volts == 5)
      range_ = cb::BIP5VOLTS;
    else if (volts == 10)
      range_ = cb::BIP10VOLTS;
    else if (volts == 20)
      range_ = cb::BIP20VOLTS;
    else {
      qwarn("%s value (%d) is not supported; defaulting to +/-10V", rangeKey.GetCString(), volts);
      range_ = cb::BIP10VOLTS;
    }
  } else {
    flags_ = ENABLED;
  }
  // A disabled board leaves here with holdsLibrary_ false, which later makes SetEnabled(true)
  // refuse.
  if (!(flags_ & ENABLED)) return;

  if (!loadLibrary()) qfatal("DLL loading (%s) failed", libraryName.GetCString());
  holdsLibrary_ = true;
  boardNumber_ = info ? info->GetInt(p + ".boardnumber", 0) : 1;
  float revision = cb::CURRENTREVNUM;
  CheckError("RPMD_FS ctor; cbDeclareRevision", cbDeclareRevision(&revision));
  // Makes the library hand errors back as return codes instead of printing or stopping, so that
  // CheckError can report them.
  cbErrHandling(cb::DONTPRINT, cb::DONTSTOP);
  int r = cbDConfigPort(boardNumber_, cb::FIRSTPORTA, cb::DIGITALIN);
  CheckError("QPMD ctor; set PORTA to input", r);
  if (r != cb::NOERRORS) {
    qwarn("Perhaps no cb.cfg file exists in the installation directory (C:\\MCC?).");
    qwarn("Run INSCAL32.exe, detect the board and set to 8 single ended.");
    // The library stays held, so SetEnabled(true) can still switch this board on, though without a
    // scan thread.
    flags_ &= ~ENABLED;
    return;
  }
  CheckError("QPMD ctor; set PORTB to input",
             cbDConfigPort(boardNumber_, cb::FIRSTPORTB, cb::DIGITALIN));
  // Started last, once the ports are set up. If the thread can't be created, thread_ goes back to
  // null so that the destructor doesn't wait for a loop that never ran.
  if (flags_ & USE_THREAD) {
    thread_ = new QThread(&QPMD::ScanLoop, this, "PMD");
    if (!thread_->Create()) {
      delete thread_;
      thread_ = nullptr;
    }
  }
}

QPMD::~QPMD() {
  qdbg("QPMD dtor");
  if (thread_) {
    // The flag works both ways: true asks the loop to end, and the loop sets it back to false as
    // its last act. That also leaves it ready for the next board.
    stopScan = true;
    // Measured, not counted in sleeps: a busy machine stretches each sleep.
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(STOP_WAIT_MS);
    while (stopScan && std::chrono::steady_clock::now() < giveUp) QSleep(10);
    if (stopScan) {
      qerr("QPMD; thread wouldn't die - timeout");
      // The loop still uses this object: it must end before the object goes.
      while (stopScan) QSleep(10);
    }
    qdbg("QPMD dtor - delete thread");
    delete thread_;
    thread_ = nullptr;
  }
  qdbg("QPMD dtor - StopScan");
  // Sent whether or not StartScan was called, and before the release, since the function lives in
  // the library.
  if (flags_ & ENABLED)
    CheckError("QPMD:StopScan()", cbStopIOBackground(boardNumber_, cb::AIFUNCTION));
  qdbg("QPMD dtor - RET");
  if (holdsLibrary_) releaseLibrary();
}

int QPMD::GetDigitalState(int n) {
  if (!(flags_ & ENABLED)) return 0;
  if (n < 0 || n >= DIGITAL_INPUTS) {
    qwarn("QPMD:GetDigitalState(%d) out of range\n", n);
    return 0;
  }
  return digital_[n];
}

int QPMD::GetRawAnalogState(int n) {
  if (!(flags_ & ENABLED)) return 0;
  if (n < 0 || n >= ANALOG_INPUTS) {
    qwarn("QPMD:GetRawAnalogState(%d) out of range\n", n);
    return 0;
  }
  return raw_[n];
}

int QPMD::GetAnalogState(int n) {
  if (!(flags_ & ENABLED)) return 0;
  if (n < 0 || n >= ANALOG_INPUTS) {
    qwarn("QPMD:GetAnalogState(%d) out of range\n", n);
    return 0;
  }
  // Both limits are read once, because a calibration in the scan thread may change them between
  // the zero test and the division.
  int lo = minimum_[n], hi = maximum_[n];
  if (lo == hi) return 0;
  // With limits 0 and 4095 a reading of 2048 gives 2048000 / 4095 = 500. Nothing is clamped: with
  // limits 1000 and 3000 a reading of 3500 gives 1250.
  return int((int64_t(raw_[n]) - lo) * 1000 / (int64_t(hi) - lo));
}

bool QPMD::SetEnabled(bool on) {
  if (!on) {
    // The scan thread is not ended: its updates return at once while the flag is off and read
    // again when it is back on.
    flags_ &= ~ENABLED;
    return true;
  }
  // Without the library every read would call into nothing.
  if (!holdsLibrary_) return false;
  flags_ |= ENABLED;
  return true;
}

void QPMD::StartCalibration(int channel) {
  if (channel < 0 || channel >= ANALOG_INPUTS) return;
  calibratedChannel_ = channel;
  minimum_[channel] = CALIBRATION_START_MIN;
  maximum_[channel] = CALIBRATION_START_MAX;
  // Set after the channel and its limits, so that a running loop doesn't start widening limits
  // that are then reset.
  flags_ |= CALIBRATING;
}

// Writes the limits of all four channels, calibrated or not, under keys such as
// "controllers.pmd.analog2.min". The constructor finds them again only with the prefix
// "controllers.pmd".
void QPMD::SaveCalibration(QInfo *info) {
  if (!info) return;
  char key[64];
  for (int i = 0; i < ANALOG_INPUTS; i++) {
    snprintf(key, sizeof key, "controllers.%s.analog%d.min", "pmd", i);
    info->SetInt(key, minimum_[i]);
    snprintf(key, sizeof key, "controllers.%s.analog%d.max", "pmd", i);
    info->SetInt(key, maximum_[i]);
  }
  info->Write();
}

void QPMD::UpdateDigital() {
  if (!(flags_ & ENABLED)) return;
  static const int ports[2] = {cb::FIRSTPORTA, cb::FIRSTPORTB};
  static const char *const contexts[2] = {"QPMD:UpdateDigital-A", "QPMD:UpdateDigital-B"};
  for (int port = 0; port < 2 && port < digitalPorts_; port++) {
    uint16_t v = 0;
    int r = cbDIn(boardNumber_, ports[port], &v);
    CheckError(contexts[port], r);
    if (r != cb::NOERRORS) continue; // keep the last good reading
    // The ports are active low, so each bit is inverted: 0xFE on port A sets input 0 to 1 and
    // inputs 1 to 7 to 0. Port B fills inputs 8 to 15.
    for (int bit = 0; bit < 8; bit++) digital_[port * 8 + bit] = (v >> bit & 1) ? 0 : 1;
  }
}

void QPMD::UpdateAnalog(int channel) {
  if (!(flags_ & ENABLED)) return;
  if (channel == -1) {
    for (int i = 0; i < ANALOG_INPUTS; i++) readAnalog(i);
  } else if (channel >= 0 && channel < ANALOG_INPUTS) {
    readAnalog(channel);
    // Copied once, so that the pointer tested is the one used even if the owner changes the
    // channel meanwhile.
    QComm *d = debug_;
    if ((flags_ & DEBUG_TIMING) && d) d->Printf("UpdateAnalog chn=%d\n", channel);
  }
}

void QPMD::readAnalog(int channel) {
  uint16_t v = 0;
  int r = cbAIn(boardNumber_, channel, range_, &v);
  CheckError("QPMD:UpdateAnalog", r);
  // A failed read keeps the last good value and leaves the calibration limits alone.
  if (r != cb::NOERRORS) return;
  raw_[channel] = v;
  if ((flags_ & CALIBRATING) && channel == calibratedChannel_) {
    if (v < minimum_[channel]) minimum_[channel] = v;
    if (v > maximum_[channel]) maximum_[channel] = v;
  }
}

void QPMD::StartScan() {
  if (!(flags_ & ENABLED)) return;
  int32_t rate = 300;
  // The library goes on filling scanBuffer_ after this call returns, so the scan must be stopped
  // before the object goes.
  CheckError("QPMD:StartScan()", cbAInScan(boardNumber_, 0, 3, 93, &rate, cb::BIP10VOLTS,
                                           scanBuffer_, cb::BACKGROUND | cb::CONTINUOUS));
  qdbg("QPMD:StartScan(); actual rate=%d (%d chns so %d effective)", int(rate), 4, int(rate) / 4);
}

void QPMD::StopScan() {
  if (flags_ & ENABLED)
    CheckError("QPMD:StopScan()", cbStopIOBackground(boardNumber_, cb::AIFUNCTION));
}

// A wrong channel is not refused: the value goes to channel 0. The output range is fixed at 5
// volts, whatever range_ says, and only the low 16 bits of the value are sent.
void QPMD::SetAnalogOut(int channel, int value) {
  if (channel < 0 || channel > 1) {
    qwarn("QPMD:SetAnalogOut(); chn=%d out of range 0..1. Using channel0", channel);
    channel = 0;
  }
  if (flags_ & ENABLED)
    CheckError("QPMD:SetAnalogOut()",
               cbAOut(boardNumber_, channel, cb::BIP5VOLTS, uint16_t(value)));
}

void QPMD::FlashLED() {
  if (flags_ & ENABLED) CheckError("QPMD:FlashLED()", cbFlashLED(boardNumber_));
}

void QPMD::CheckError(const char *context, int code) {
  if (code == cb::NOERRORS) return;
  if (code == 1) {
    // Code 1 comes with every read while it lasts: report it every 2 seconds.
    std::lock_guard<std::mutex> lk(reportLock);
    uint32_t now = QGetTick() / 1000;
    // The time is shared by all callers and boards: after a report at second 10, second 11 is
    // silent and second 12 reports again.
    if (reportedCode1 && now - lastCode1 < 2) return;
    reportedCode1 = true;
    lastCode1 = now;
  }
  // One byte more than the library's limit, so that the terminator set below fits after a message
  // of full length.
  char text[cb::ERRSTRLEN + 1] = "";
  if (cbGetErrMsg) cbGetErrMsg(code, text);
  text[cb::ERRSTRLEN] = 0;
  qwarn("%s: error code 0x%x (%s)", context, unsigned(code), text);
}

void QPMD::ScanLoop(void *self) { static_cast<QPMD *>(self)->scan(); }

void QPMD::scan() {
  QTimer timer;
  timer.Restart();
  QComm *d = debug_;
  if (d) d->Printf("QPMD: contIn (thread)");
  int next = 0, last = 0;
  // UpdateAnalog ignores channels outside 0 to 3, so a larger setting would waste turns in the
  // rotation.
  int channels = analogChannels_ < 1               ? 1
                 : analogChannels_ > ANALOG_INPUTS ? ANALOG_INPUTS
                                                   : analogChannels_;
  while (!stopScan) {
    UpdateDigital();
    for (int i = 0; i < analogChannelsPerUpdate_; i++) {
      UpdateAnalog(next);
      // The position carries over between passes: with 4 channels and 3 per update, the first pass
      // reads 0, 1, 2 and the second 3, 0, 1.
      next = (next + 1) % channels;
    }
    if (flags_ & DEBUG_TIMING) {
      int now = timer.GetMilliSeconds();
      d = debug_;
      if (d) d->Printf("QPMD: contIn read interval=%d ms\n", now - last);
      last = now;
    }
  }
  // Must stay the last step: the destructor is waiting for it and then lets the object go.
  stopScan = false;
}

// An unknown status gives a placeholder name, so the result is never null.
const char *QPMDScanStatusName(int status) {
  switch (status) {
    case 0:
      return "AI_SCAN_STOPPED";
    case 1:
      return "AI_SCAN_RUNNING";
    case 2:
      return "AI_SCAN_ERROR";
    case 3:
      return "AI_DATA_OVERRANGE";
    default:
      return "AI_SCAN_?";
  }
}
