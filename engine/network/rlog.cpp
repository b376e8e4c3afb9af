/*
 * Samples one car at a fixed period of simulated time and writes it as a text file, a PDS file or
 * a KVX run. For the first two, the steps only put rows into a ring through Sample; Flush, called
 * from the frame, opens the output when needed and empties the ring into it, which keeps file work
 * out of the steps. KVX rows skip the ring, and their run is saved on request or at the end.
 * Finish closes whichever output is open. The frame changes what the steps read under an RStepLock
 * or through atomics.
 */
#include "engine/network/rlog.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include "vaska/telemetry/pifile.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qdate.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/stream.h"

#include <algorithm>
#include <cstring>

namespace {

// A log without an engine above it.
class NoLogHost final : public RLogHost {
public:
  const char *TrackName() override { return nullptr; }
  const char *DriverName(RCar *) override { return nullptr; }
  int LapTime(RCar *) override { return 0; }
  bool IsGameBroken() override { return false; }
  bool Pause(bool) override { return false; }
};

NoLogHost noLogHost;
RLogHost *logHost = nullptr;

RLogHost &Host() { return logHost ? *logHost : noLogHost; }

// The group keys under "log.groups.", bit by bit from 0x1.
const char *const GROUP_KEYS[] = {
    "suspension",  "slip_angle", "slip_ratio",       "tire_forces",  "steering", "controls",
    "orientation", "velocity",   "angular_velocity", "acceleration", "engine",   "position",
    "ai",          "lap",        "surface"};

// A file that can't be opened is tried again after this, doubling up to the
// most.
constexpr int RETRY_FIRST_MS = 1000, RETRY_MOST_MS = 60000;

} // namespace

void RLog::SetHost(RLogHost *host) { logHost = host; }

RLogHost &RLog::GetHost() { return Host(); }

bool RLog::HasHost() { return logHost != nullptr; }

QInfo *RLog::Settings() { return RCTX->info; }

// Null and empty names both become "-", so callers can write the result as it is.
const char *RLog::TrackName() {
  const char *name = Host().TrackName();
  return name && *name ? name : "-";
}

const char *RLog::DriverName(RCar *car) {
  const char *name = car ? Host().DriverName(car) : nullptr;
  return name && *name ? name : "-";
}

qstring RLog::DumpName(const char *extension) {
  qstring first;
  if (QInfo *info = Settings())
    info->GetString("log.filename", first, "race");
  else
    first = "race";
  // Made on every call, so the first log doesn't fail for want of the directory.
  QMkDir("data/dump");
  char path[512];
  // The date and time come from one static buffer each: copied one by one.
  qstring date = QGetDateString("%y%m%d");
  snprintf(path, sizeof path, "data/dump/%s_%s_%s.%s", first.GetCString(), date.GetCString(),
           QGetTimeString("%H%M%S"), extension);
  return path;
}

// Reads settings only; the ring and the output are made later, by Open, Prepare or Flush. Without
// any settings each value takes its default.
RLog::RLog(QInfo *settings) {
  QInfo *info = settings ? settings : Settings();
  auto Int = [info](const char *key, int def) { return info ? info->GetInt(key, def) : def; };
  if (Int("log.enable", 0)) state_ = LOGGING;
  type_ = Int("log.type", ASCII);
  bufferTime_ = Int("log.buffer_time", 1800000);
  char key[64];
  for (size_t i = 0; i < sizeof GROUP_KEYS / sizeof GROUP_KEYS[0]; i++) {
    snprintf(key, sizeof key, "log.groups.%s", GROUP_KEYS[i]);
    // The place in GROUP_KEYS is the bit: tire_forces at index 3 sets 0x8, and surface at index 14
    // sets 0x4000. A key put in the middle would shift the bits of those behind it.
    if (info && info->GetBool(key, false)) groups_ |= 1u << i;
  }
  if (info) info->GetString("log.database.dir", databaseDir_, "");
  if (databaseDir_.IsNotEmpty() && type_ != KVX)
    qerr("log.database.dir only supported for KVX output type");
  period_ = Int("log.period", 0);
  // A negative period is as unusable as none.
  if (period_ <= 0) {
    qwarn("RLog: log.period may not be 0. Using 10 (=100Hz).");
    period_ = 10;
  }
  if (info) info->GetString("race.cid", customerID_, "");
  forceOut_ = Int("dev.force_out_race_results", 0) != 0;
}

RLog::~RLog() {
  // Comes before the ring is deleted, because it still writes the waiting rows to an open file.
  WriteSignals();
  delete[] ring_;
}

bool RLog::Open(const char *path) {
  // Logging stays on throughout: no step in between finds it off.
  Finish(true);
  {
    // The steps read both state_ and ring_, so they change under the lock. KVX needs no ring.
    RStepLock lock;
    state_ |= LOGGING;
    if ((type_ == ASCII || type_ == PDS) && !ring_) ring_ = new RLogRow[RING_ROWS];
  }
  switch (type_) {
    case ASCII:
      return OpenASCII(path);
    case PDS: {
      // The file creator takes its time: the engine waits, as it was.
      const bool ran = Host().Pause(true);
      const bool ok = OpenPDS(path);
      if (ran) Host().Pause(false);
      return ok;
    }
    case KVX:
      return OpenKVX(path);
    // Other types have no output to open, and LogNow ignores them too.
    default:
      return true;
  }
}

void RLog::WriteSignals() { Finish(false); }

void RLog::Finish(bool keepLogging) {
  // What the steps left goes into the file still open; without one it
  // waits for the file that opens next.
  WriteRows(false);
  FILE *ascii;
  PSignals *run;
  PIFile *pds;
  {
    // The pointers are taken and nulled under the lock, while the slow closing and saving comes
    // after it. The steps are held up only briefly and can't reach an output that is being closed.
    // The KVX handles and PDS channels go here as well, before the run and file they belong to are
    // deleted.
    RStepLock lock;
    ascii = asciiFile_;
    asciiFile_ = nullptr;
    run = run_;
    run_ = nullptr;
    ClearKVXHandles();
    pds = pdsFile_;
    pdsFile_ = nullptr;
    DeletePDSChannels();
    if (!keepLogging) state_ &= ~LOGGING;
  }
  if (ascii) qfclose(ascii);
  if (run) {
    const bool broken = Host().IsGameBroken();
    // The run of a broken game is thrown away, unless dev.force_out_race_results is set or there
    // are no settings at all.
    if (!broken || !Settings() || forceOut_) {
      qdbg("RLog: writing signals in '%s'", fileName_.GetCString());
      run->Save(fileName_.GetCString());
      // The text export takes the run's own name with the extension changed, so race.kvx gets
      // race.txt beside it.
      if (databaseDir_.IsNotEmpty()) {
        qstring text = fileName_;
        text.CutExtension();
        text += ".txt";
        run->ExportASCII(text.GetCString());
      }
    }
    delete run;
  }
  delete pds; // closes the file; what it still buffered is dropped
}

void RLog::OnRaceResult(RCar *car) {
  // Only the logged car's result ends the log; other cars may finish while it runs. Afterwards
  // logging stays off until the next Open.
  if ((state_ & LOGGING) && car && car == car_.load(std::memory_order_relaxed)) WriteSignals();
}

void RLog::Sample() {
  if (!(state_ & LOGGING)) return;
  const int now = RSimNow();
  if (now < nextSampleTime_) return;
  LogNow();
  // Counted from now, not from the time that was due, so a late sample shifts the later ones
  // instead of causing a burst. With a period of 10, a sample at 1003 makes the next one due at
  // 1013.
  nextSampleTime_ = now + period_;
}

// Ignores the period and leaves nextSampleTime_ alone, so the regular samples go on undisturbed.
void RLog::LogOne() {
  if (state_ & LOGGING) LogNow();
}

RCar *RLog::FindCar() {
  RCar *car = car_.load(std::memory_order_relaxed);
  // Picks the local car when none is chosen and then keeps to it until ForgetCar or SetLocalCar
  // changes that.
  if (!car) car_.store(car = RCTX->GetLocalCar(), std::memory_order_relaxed);
  return car;
}

void RLog::LogNow() {
  if (type_ != ASCII && type_ != PDS && type_ != KVX) return;
  RCar *car = FindCar();
  if (!car) return;
  RLogRow row;
  RLogCaptureRow(car, RSimNow(), &row);
  row.lapTime = Host().LapTime(car);
  if (type_ == KVX)
    LogOneKVX(row);
  else
    TakeRow(row);
}

// The steps' end of a ring with one writer and one reader. Only the index is reduced to the ring's
// size, not the counters, so head - tail is the number of waiting rows: head 5 and tail 3 leave
// rows 3 and 4.
void RLog::TakeRow(const RLogRow &row) {
  if (!ring_) return;
  const uint32_t head = ringHead_.load(std::memory_order_relaxed);
  // A full ring gives up the new row, since overwriting an old one could change it while the frame
  // reads it. Flush reports the count.
  if (head - ringTail_.load(std::memory_order_acquire) >= RING_ROWS) {
    ringDropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  ring_[head % RING_ROWS] = row;
  // Published only after the row is copied. The acquire load in WriteRows pairs with this release,
  // so the frame sees complete rows; storing head earlier would let it write a half-filled one.
  ringHead_.store(head + 1, std::memory_order_release);
}

void RLog::WriteRows(bool dropUnwritten) {
  if (!ring_) return;
  const bool ascii = type_ == ASCII && asciiFile_;
  const bool pds = type_ == PDS && pdsFile_ && pdsFile_->HasFile();
  // Without a usable file the rows stay in the ring, unless the caller wants them dropped; then
  // the loop passes over them without writing.
  if (!ascii && !pds && !dropUnwritten) return;
  const uint32_t head = ringHead_.load(std::memory_order_acquire);
  uint32_t tail = ringTail_.load(std::memory_order_relaxed);
  for (; tail != head; tail++) {
    const RLogRow &row = ring_[tail % RING_ROWS];
    if (ascii)
      WriteASCIIRow(row);
    else if (pds)
      WritePDSRow(row);
  }
  // The slots are given back only once their rows are written, because TakeRow may refill them as
  // soon as it sees the new tail.
  ringTail_.store(tail, std::memory_order_release);
}

void RLog::OpenPendingOutput() {
  if (type_ == ASCII && !asciiFile_) {
    const int now = RSimNow();
    if (now < retryTime_) return;
    qstring path = DumpName("log");
    qdbg("Log filename is %s", path.GetCString());
    if (Open(path.GetCString())) {
      openWarned_ = false;
      retryDelay_ = 0;
      return;
    }
    // Said once; tried again later, with a new name, less and less often.
    if (!openWarned_) qwarn("RLog:OpenASCII(%s); can't open file", path.GetCString());
    openWarned_ = true;
    // Waits 1 s after the first failure, then 2, 4, 8, 16, 32 and from then on 60, in simulated
    // time. Rows taken meanwhile are dropped by Flush.
    retryDelay_ = retryDelay_ ? std::min(retryDelay_ * 2, RETRY_MOST_MS) : RETRY_FIRST_MS;
    retryTime_ = now + retryDelay_;
  } else if (type_ == PDS && !pdsFile_) {
    // A file that fails keeps its object: nothing is written for the run.
    Open(DumpName("pds").GetCString());
  }
}

void RLog::Prepare() {
  if (!(state_ & LOGGING)) return;
  if (type_ == KVX) {
    // Finish leaves fileName_ as it is, so once a run has had a name, no further run is started
    // from here.
    if (!run_ && fileName_.IsEmpty() && RCTX->GetLocalCar()) OpenKVXForCar();
  } else if ((type_ == ASCII || type_ == PDS) && !ring_) {
    // Allocated before the lock is taken, so the steps wait only for the pointer to be set.
    RLogRow *ring = new RLogRow[RING_ROWS];
    RStepLock lock;
    ring_ = ring;
  }
}

void RLog::Flush() {
  // The request is read and cleared in one go, so several SaveNow calls since the last frame make
  // one save. Without a run the request is dropped.
  if (saveRequested_.exchange(false) && run_) {
    RStepLock lock;
    run_->Save(fileName_.GetCString());
  }
  if (ring_ &&
      ringHead_.load(std::memory_order_acquire) != ringTail_.load(std::memory_order_relaxed)) {
    // Reached only when a row is waiting, so a session without samples leaves no empty file. With
    // logging off, no new file is opened for leftover rows.
    if (state_ & LOGGING) OpenPendingOutput();
    WriteRows(true); // rows without a file to go to are dropped
  }
  if (const uint32_t dropped = ringDropped_.exchange(0))
    qwarn("RLog: %u samples dropped; the frame fell behind the steps", dropped);
  ReportKVX();
  // A car that came in this frame is logged from the next frame's first step.
  Prepare();
}

void RLog::ForgetCar(RCar *car) {
  RStepLock lock;
  // Keeps the next sample from reading a car that is going away; FindCar then looks up the local
  // car afresh.
  if (car_.load(std::memory_order_relaxed) == car) car_.store(nullptr, std::memory_order_relaxed);
}

void RLog::SetLocalCar() {
  RStepLock lock;
  car_.store(RCTX->GetLocalCar(), std::memory_order_relaxed);
}

void RLog::ResetTimer() {
  RStepLock lock;
  // Makes the next Sample due at once. When simulated time starts over, an old due time of 90000
  // would otherwise silence the log until the clock got there again.
  nextSampleTime_ = 0;
}

bool RLog::IsOpen() const { return type_ == ASCII ? asciiFile_ != nullptr : pdsFile_ != nullptr; }

void RLog::OnLap(RCar *car, int time) {
  if (!(state_ & LOGGING) || !car || car != RCTX->GetFocusCar()) return;
  const int lap = RCTX->GetCurrentLap(car) + 1;
  if (pdsFile_) pdsFile_->AddLap(time, lap);
  if (run_) {
    char name[32], value[16];
    // Each lap gets a property of its own: a current lap of 2 is written as lap_start_3, with the
    // time as its value.
    snprintf(name, sizeof name, "lap_start_%d", lap);
    snprintf(value, sizeof value, "%d", time);
    run_->AddMetaProperty(name, value);
  }
}

void RLog::OnSector(RCar *car, int time) {
  if (!(state_ & LOGGING) || !car) return;
  int lap = -1, next = 0;
  RCTX->GetTimeLineState(car, &lap, &next);
  // With next at 0 the lap is counted one up: lap 2 and next 0 give sector_start_3_0, while lap 2
  // and next 1 give sector_start_2_1.
  if (next == 0) lap++;
  if (pdsFile_) pdsFile_->AddSector(time);
  if (run_) {
    char name[48], value[16];
    snprintf(name, sizeof name, "sector_start_%d_%d", lap, next);
    snprintf(value, sizeof value, "%d", time);
    run_->AddMetaProperty(name, value);
  }
}

bool RLog::SaveNow() {
  // Only leaves a request for the next Flush, so true means accepted, not yet written.
  saveRequested_ = true;
  return true;
}

bool RLog::ExportDARAB(const char *path) {
  if (type_ != KVX) {
    qwarn("RLogExportDARAB(%s); must use KVX format", path);
    return false;
  }
  if (!run_) return false;
  // Held for the whole export, so that no step adds to the run while it is being read.
  RStepLock lock;
  return run_->ExportDARAB(path);
}

const char *RLog::GetTypeName() const {
  switch (type_) {
    case ASCII:
      return "ASCII";
    case PDS:
      return "PDS";
    case KVX:
      return "KVX";
    default:
      return "<?RLOG_TYPE?>";
  }
}

void vkLogLapStart(RLog *log, RCar *car, int time) {
  // A slave's master marks the laps.
  if (log && car && !RCTX->multiviewSlave && !RCTX->autoJoinSlave) log->OnLap(car, time);
}
