/*
 * Keeps the runs in a fixed array and fills the live ones from dash link packets. A run gets its
 * signal store either loaded from a file or as empty storage together with a receiver, and that
 * receiver is what marks it as live. ReceiveLive turns a data packet into one sample per signal,
 * placed by simulation time and not by order of arrival. Slots are reused, so FreeData has to come
 * before Clear, which just forgets the pointers.
 */
#include "engine/analyser/prun.h"

#include "engine/analyser/panalyzer.h"
#include "engine/controls/rdashlink.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/core/log.h"

#include <cstring>
#include <string>

PRun::PRun() = default;

PRun::~PRun() { FreeData(); }

void PRun::Clear() {
  flags = 0;
  path = "";
  name = "";
  signals = nullptr;
  receiver = nullptr;
  liveTime = liveLapDistance = 0;
  color = QColor(255, 255, 255, 255);
}

void PRun::FreeData() {
  delete signals;
  signals = nullptr;
  delete receiver;
  receiver = nullptr;
}

int PRun::GetLivePort() const { return receiver ? receiver->GetPort() : 0; }

namespace {

// A signal the store does not have is skipped, so the caller need not check which ones are
// defined.
void Write(PSignals *s, const char *key, float value, int index) {
  if (PSignal *signal = s->FindSignal(key)) signal->WriteLive(value, index);
}

} // namespace

bool PRun::ReceiveLive(RDashData *data) {
  if (!receiver || !signals || !data) return false;
  bool stored = false;
  RDashInfo1 info;
  for (;;) {
    const int got = receiver->Receive(data, &info);
    if (got == RDashLinkServer::NONE) break;
    if (got != RDashLinkServer::DATA) continue;
    char track[33];
    if (PPacketTrackName(*data, track))
      if (PAnalyzer *a = PGetAnalyzer()) a->CreateMiniMap(track);
    // The clearing comes before the writes below, so this packet's own sample survives it.
    if (data->lap < 0) signals->ClearSignals();
    liveTime = float(data->simTime) * 0.001f;
    liveLapDistance = data->lapDistance;
    PSignal *velocity = signals->FindSignal("velocity");
    const float interval = velocity ? velocity->GetTimeInterval() : 0;
    // A time of 12.34 s at an interval of 0.1 s gives 123.4, so sample 123. A missing signal or
    // zero interval gives -1, which the range test rejects. The test comes before the cast because
    // converting a double too large for int is undefined.
    const double at = interval > 0 ? double(liveTime) / double(interval) : -1;
    if (!velocity || at < 0 || at >= double(velocity->GetTimeCapacity())) {
      qmsg("out of range!\n");
      return false;
    }
    const int index = int(at);
    // Packet gears 0, 1, 2 and 3 are stored as 0, -1, 1 and 2.
    const int gear = data->gear == 0 ? 0 : data->gear == 1 ? -1 : data->gear - 1;
    const PSignal *rpm = signals->FindSignal("rpm");
    // Rpm is stored divided by the signal's factor: with a factor of 10, 5000 becomes 500. A
    // missing signal or a zero factor counts as 1, which avoids dividing by zero.
    const float rpmFactor = rpm && rpm->GetDef()->GetFactor() != 0 ? rpm->GetDef()->GetFactor() : 1;
    Write(signals, "velocity", data->speed, index);
    Write(signals, "throttle", data->throttle, index);
    Write(signals, "brakes", data->brakes, index);
    Write(signals, "clutch", data->clutch, index);
    Write(signals, "gear", float(gear), index);
    Write(signals, "acc_x", data->acc[0], index);
    Write(signals, "acc_y", data->acc[1], index);
    Write(signals, "acc_z", data->acc[2], index);
    Write(signals, "rpm", data->rpm / rpmFactor, index);
    Write(signals, "pos_x", data->pos[0], index);
    Write(signals, "pos_y", data->pos[1], index);
    Write(signals, "pos_z", data->pos[2], index);
    Write(signals, "lap", float(data->lap), index);
    Write(signals, "steering", data->steering, index);
    Write(signals, "time", float(data->simTime) * 0.001f, index);
    Write(signals, "laptime", float(data->lapTime) * 0.001f, index);
    Write(signals, "distance", data->distanceDriven, index);
    Write(signals, "lapdistance", data->lapDistance, index);
    stored = true;
  }
  return stored;
}

// The 33rd byte holds the terminator for a name that fills all 32. The text is copied to out even
// when the result is false.
bool PPacketTrackName(const RDashData &data, char (&out)[33]) {
  static_assert(sizeof data.trackName == 32);
  memcpy(out, data.trackName, sizeof data.trackName);
  out[sizeof data.trackName] = 0;
  return PIsPlainName(out);
}

// The folder goes first, so a dot in a folder name is not taken for the extension: "a.b/run" gives
// "run". A null path gives an empty name.
qstring PRunNameOfPath(const char *path) {
  std::string s = path ? path : "";
  const size_t slash = s.find_last_of("/\\");
  if (slash != std::string::npos) s.erase(0, slash + 1);
  const size_t dot = s.find_last_of('.');
  if (dot != std::string::npos) s.erase(dot);
  return qstring(s.c_str());
}

PRun *PRunList::AddRun() {
  if (count_ == MAX_RUN) {
    qwarn("PRunList:AddRun(); out of runs");
    return nullptr;
  }
  PRun *run = &runs_[count_++];
  run->FreeData();
  run->Clear();
  return run;
}

PRun *PRunList::AddRun(const char *path) {
  PRun *run = AddRun();
  if (!run) return nullptr;
  run->signals = new PSignals;
  // A failed load gives the slot back. It is the last one in use, so lowering count_ is enough for
  // the next AddRun to take it again.
  if (!run->signals->Load(path)) {
    run->FreeData();
    run->Clear();
    count_--;
    return nullptr;
  }
  run->path = path;
  run->name = PRunNameOfPath(path);
  return run;
}

PRun *PRunList::AddLiveRun(const char *name, int port) {
  PRun *run = AddRun();
  if (!run) return nullptr;
  run->name = name ? name : "";
  run->signals = new PSignals;
  run->signals->CreateStorage(LIVE_INTERVAL, LIVE_SECONDS);
  run->receiver = new RDashLinkServer(port);
  return run;
}

PRun *PRunList::FindLiveRun(int port) const {
  for (int i = 0; i < count_; i++)
    if (runs_[i].receiver && (port == 0 || runs_[i].receiver->GetPort() == port)) return Get(i);
  return nullptr;
}

PRun *PRunList::GetFirstSelected() const {
  for (int i = 0; i < count_; i++)
    if (runs_[i].IsSelected()) return Get(i);
  return nullptr;
}

PRun *PRunList::GetFirstSelectedFileRun() const {
  for (int i = 0; i < count_; i++)
    if (runs_[i].IsSelected() && !runs_[i].receiver) return Get(i);
  return nullptr;
}

int PRunList::IndexOf(const PRun *run) const {
  for (int i = 0; i < count_; i++)
    if (&runs_[i] == run) return i;
  return -1;
}

PSignal *PRunList::FindSignal(const char *key) const {
  for (int i = 0; i < count_; i++)
    if (runs_[i].signals)
      if (PSignal *s = runs_[i].signals->FindSignal(key)) return s;
  return nullptr;
}

void PRunList::Clear() {
  for (int i = 0; i < count_; i++) {
    runs_[i].FreeData();
    runs_[i].Clear();
  }
  count_ = 0;
}
