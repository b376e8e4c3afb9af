// KVX0 run files on any bytes: the loader, then for a run it took, a save
// that must load back the same, the distance view and the text exports.
#include "vaska/telemetry/psignals.h"
#include "vendax/core/log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void Quiet(const char *) {}

void Check(bool ok, const char *what) {
  if (ok) return;
  fprintf(stderr, "run file round trip: %s\n", what);
  abort();
}

// Signals without samples are counted in the file but not stored.
bool SameSignals(const PSignals &a, const PSignals &b) {
  int j = 0;
  for (int i = 0; i < a.GetSignalCount(); i++) {
    const PSignal *x = a.GetSignal(i);
    if (x->GetCount() == 0) continue;
    if (j == b.GetSignalCount()) return false;
    const PSignal *y = b.GetSignal(j++);
    if (x->GetCount() != y->GetCount() || !(x->GetKey() == y->GetKey())) return false;
    float ix = x->GetInterval(), iy = y->GetInterval();
    if (memcmp(&ix, &iy, sizeof ix) != 0) return false;
    if (memcmp(x->GetSamples(), y->GetSamples(), size_t(x->GetCount()) * 4) != 0) return false;
  }
  if (j != b.GetSignalCount()) return false;
  if (a.GetPropertyCount() != b.GetPropertyCount() ||
      a.GetMetaPropertyCount() != b.GetMetaPropertyCount())
    return false;
  qstring n1, v1, n2, v2;
  for (int i = 0; i < a.GetPropertyCount(); i++)
    if (a.GetProperty(i, n1, v1) && b.GetProperty(i, n2, v2) && (n1 != n2 || v1 != v2))
      return false;
  for (int i = 0; i < a.GetMetaPropertyCount(); i++)
    if (a.GetMetaProperty(i, n1, v1) && b.GetMetaProperty(i, n2, v2) && (n1 != n2 || v1 != v2))
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string base = [] {
    qmsg_set_output(Quiet);
    qwarn_set_output(Quiet);
    qerr_set_output(Quiet);
    qdbg_set_flags(0);
    // tmpfs: every save syncs its file
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/runfile_fuzz." + std::to_string(getpid());
  }();
  const std::string in = base + ".kvx", again = base + ".again.kvx", text = base + ".txt";
  FILE *f = fopen(in.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  PSignals run;
  if (run.Load(in.c_str())) {
    Check(run.Save(again.c_str()), "save");
    PSignals back;
    Check(back.Load(again.c_str()), "load of the saved run");
    Check(SameSignals(run, back), "the saved run differs");
    run.ExportDARAB(text.c_str());
    run.ExportASCII(text.c_str());
    run.ExportHtml(text.c_str());
    // The distance view takes a sample per metre: only short ranges here.
    if (const PSignal *d = run.FindSignal("distance")) {
      float min, max;
      d->GetMinMax(&min, &max);
      if (max - min < 100000) run.GenerateDistanceData();
    }
    run.GetBestLap();
    unlink(again.c_str());
    unlink(text.c_str());
  }
  unlink(in.c_str());
  return 0;
}
