// The settings reader over arbitrary bytes, then the writer, the getters and
// the iterator over whatever tree it made; the written text is read again.
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qinfoiterator.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

static void Quiet(const char *) {}

static std::string TempName(const char *what) {
  // tmpfs: the writer syncs every file
  const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/qinfo_fuzz_" + std::to_string(getpid()) + "_" + what + ".ini";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Nothing to the log file: the debug title of the unused-keys dump would go there.
  static bool init = (qwarn_set_output(Quiet), qerr_set_output(Quiet), qmsg_set_output(Quiet),
                      qdbg_set_flags(0), true);
  (void)init;
  static const std::string in = TempName("in"), out = TempName("out");
  FILE *fp = fopen(in.c_str(), "wb");
  if (!fp) return 0;
  fwrite(data, 1, size, fp);
  fclose(fp);

  {
    QInfo info(in.c_str(), size > 0 && data[0] == '!' ? QInfo::STOP_AT_CLOSE : 0);
    QInfoIterator it(&info);
    qstring path, value;
    int steps = 0;
    while (it.GetNext(path, true) && steps++ < 10000) {
      info.GetString(path.GetCString(), value);
      info.GetInt(path.GetCString(), 0);
      int v[4];
      info.GetInts(path.GetCString(), 4, v, 0);
    }
    // The input as a path too.
    std::string text(reinterpret_cast<const char *>(data), size);
    info.GetInt(text.c_str(), 0);
    info.SetString(text.c_str(), "x");
    info.Dump("fuzz", 1);
    info.Dump("fuzz");
    info.Write(out.c_str());
  }
  {
    QInfo again(out.c_str());
    again.SetString("fuzz.a.b", "1");
    again.Delete("fuzz.a");
    if (size < 4096) again.Sort();
    again.Write(out.c_str());
  }
  unlink(in.c_str());
  unlink(out.c_str());
  return 0;
}
