/*
 * Reads signal definitions from an info file into fixed tables and keeps two such tables for the
 * whole program. The current one is shared: a reload puts a new table in its place, and holders of
 * the old pointer keep the old one. The analyser's table has a single owner, so pointers got from
 * it end when it is made anew.
 */
#include "vaska/telemetry/psignaltypedef.h"

#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qinfoiterator.h"

namespace {

constexpr const char *DEFS_FILE = "telemetry_signals.ini";

std::shared_ptr<PSignalTypeDefs> &Current() {
  static std::shared_ptr<PSignalTypeDefs> table;
  return table;
}

std::unique_ptr<PSignalTypeDefs> &Analyzer() {
  static std::unique_ptr<PSignalTypeDefs> table;
  return table;
}

} // namespace

void PSignalTypeDef::SetColor(float r, float g, float b) {
  color_[0] = r;
  color_[1] = g;
  color_[2] = b;
}

bool PSignalTypeDefs::Load(const char *path) {
  QInfo info(path, QInfo::NO_WARN_MISSING);
  if (!info.FileExists()) return false;
  // A file without a "signals" tree counts as loaded and adds nothing.
  if (!info.IsTree("signals")) return true;
  QInfoIterator it(&info, "signals");
  qstring child;
  while (it.GetNext(child)) {
    if (count_ == MAX_DEF) {
      qwarn("PSignalTypeDefs:Load(%s); maximum reached (%d) - skipping rest", path, MAX_DEF);
      break;
    }
    PSignalTypeDef &d = defs_[count_++];
    const char *full = child.GetCString();
    // The iterator gives full paths, so the 8 characters of "signals." are skipped:
    // "signals.velocity" has the key "velocity".
    d.key_ = full + sizeof("signals.") - 1;
    auto key = [&](const char *name) { return child + "." + name; };
    info.GetString(key("name"), d.name_, full);
    info.GetString(key("unit"), d.unit_, "-");
    d.min_ = info.GetFloat(key("min"), 0);
    d.max_ = info.GetFloat(key("max"), 1);
    d.factor_ = info.GetFloat(key("factor"), 1);
    d.offset_ = info.GetFloat(key("offset"), 0);
    d.flags_ = (info.GetBool(key("live"), false) ? PSignalTypeDef::LIVE : 0) |
               (info.GetBool(key("selectable"), true) ? PSignalTypeDef::SELECTABLE : 0);
    // Components the file leaves out become 0, so a definition without a colour is black, not the
    // white of the member's initialiser.
    info.GetFloats(key("color"), 3, d.color_);
    d.decimals_ = info.GetInt(key("decimals"), 2);
  }
  return true;
}

int PSignalTypeDefs::FindIndex(const char *key) const {
  for (int i = 0; i < count_; i++)
    if (defs_[i].GetKey() == key) return i;
  return -1;
}

std::shared_ptr<PSignalTypeDefs> PGetSignalTypeDefs() {
  if (!Current()) Current() = std::make_shared<PSignalTypeDefs>();
  return Current();
}

bool PReloadSignalTypeDefs() {
  Current() = std::make_shared<PSignalTypeDefs>();
  return Current()->Load(DEFS_FILE);
}

PSignalTypeDefs *PGetAnalyzerSignalTypeDefs() { return Analyzer().get(); }

bool PCreateSignalTypeDefs() {
  Analyzer() = std::make_unique<PSignalTypeDefs>();
  return Analyzer()->Load(DEFS_FILE);
}
