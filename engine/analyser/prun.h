// The analyser's runs: a run file loaded once from disk, or a live run that
// fills itself from the dash link's data packets (RDashLinkServer). At most
// 10 runs; Run 1 is index 0.
#pragma once

#include "vendax/core/qcolor.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class PSignals;
class RDashLinkServer;
struct RDashData;

class PRun {
public:
  enum : uint32_t { SELECTED = 1 };

  PRun();
  ~PRun();
  PRun(const PRun &) = delete;
  PRun &operator=(const PRun &) = delete;

  void Clear();            // back to the constructed state; frees nothing
  void FreeData();         // deletes the store and the receiver
  int GetLivePort() const; // 0 without a receiver
  // Takes in every waiting packet; true when a data packet was stored. The
  // last data packet stays in data.
  bool ReceiveLive(RDashData *data);

  bool IsSelected() const { return flags & SELECTED; }
  bool IsLive() const { return receiver != nullptr; }
  QColor *GetColor() { return &color; }

  uint32_t flags = 0;
  qstring path, name;
  PSignals *signals = nullptr;
  RDashLinkServer *receiver = nullptr;
  float liveTime = 0, liveLapDistance = 0;
  QColor color{255, 255, 255, 255};
};

class PRunList {
public:
  enum { MAX_RUN = 10 };
  static constexpr float LIVE_INTERVAL = 0.1f; // seconds a live sample
  static constexpr int LIVE_SECONDS = 72000;

  PRun *AddRun();                 // the next free run, or null when full
  PRun *AddRun(const char *path); // a run file loaded into the next run
  PRun *AddLiveRun(const char *name, int port);
  PRun *FindLiveRun(int port) const; // port 0 matches any live run
  PRun *GetFirstSelected() const;
  PRun *GetFirstSelectedFileRun() const;
  int IndexOf(const PRun *run) const;
  class PSignal *FindSignal(const char *key) const; // first run that has it
  void Clear();                                     // every run freed, none in use

  int GetCount() const { return count_; }
  PRun *Get(int i) const { return i >= 0 && i < count_ ? const_cast<PRun *>(&runs_[i]) : nullptr; }

private:
  PRun runs_[MAX_RUN];
  int count_ = 0;
};

// The run name of a path: no folder ('/' or '\\'), no extension.
qstring PRunNameOfPath(const char *path);
// A data packet's track name as a folder name: read within its 32-byte
// field (which need not end inside it) into out, and true only for a plain
// folder name (not empty, no separator, no "..").
bool PPacketTrackName(const RDashData &data, char (&out)[33]);
