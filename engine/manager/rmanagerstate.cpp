// The state file and the check of identifiers that tracks and cars carry.
//
// The state file (velkor.sav by default) holds the clock's record (simulated
// time and last frame time, two little-endian int32) followed by the
// scene's record. The scene saves and loads nothing yet and says so, so both
// operations answer false after the clock's part.
#include "engine/manager/rmanager.h"

#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"

namespace {

const char *const STATE_FILE = "velkor.sav";
constexpr int MAX_ID_LENGTH = 32;

// The scene's part of the state file (RScene::SaveState, LoadState).
bool SaveSceneState(QFile *) { return false; }
bool LoadSceneState(QFile *) { return false; }

bool IsIDChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

bool RManager::SaveState(const char *path) {
  QFile f(path ? path : STATE_FILE, QFile::WRITE);
  if (!f.IsOpen()) return false;
  // The physics thread must not step between the two times.
  RStepLock lock;
  if (!time->SaveState(&f) || !SaveSceneState(&f)) return false;
  qmsg("RManager:SaveState(); file length=%d\n", int(f.Tell()));
  return true;
}

bool RManager::LoadState(const char *path) {
  QFile f(path ? path : STATE_FILE, QFile::READ);
  if (!f.IsOpen()) return false;
  // A short file would leave the clock with times nobody saved.
  if (f.Size() < RTime::STATE_BYTES) {
    qwarn("RManager:LoadState(); %s is too short for a state", path ? path : STATE_FILE);
    return false;
  }
  RStepLock lock;
  if (!time->LoadState(&f) || !LoadSceneState(&f)) return false;
  qmsg("RManager:LoadState(); file length=%d\n", int(f.Tell()));
  return true;
}

bool RManager::IsValidID(const char *id) const {
  if (!id) id = "";
  for (int i = 0; id[i]; i++) {
    if (i == MAX_ID_LENGTH) {
      qwarn("ID '%s' is too long. Max is 32 chars", id);
      return false;
    }
    if (!IsIDChar(id[i])) {
      qwarn("ID '%s' contains invalid chars; only use AZaz09_", id);
      return false;
    }
  }
  if (!id[0]) {
    qwarn("ID '%s' invalid; empty", id);
    return false;
  }
  return true;
}
