// Whatever bytes it is given, as a WAV file: the header is read, and the
// data delivered is never more than the chunk and the file hold.
#include "vendax/app/qwavefile.h"
#include "vendax/core/log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string path;
  if (path.empty()) {
    auto quiet = [](const char *) {};
    qerr_set_output(quiet);
    qwarn_set_output(quiet);
    qmsg_set_output(quiet);
    qlogmsg_set_output(quiet);
    path = "/tmp/velkor-wavefile-fuzz-" + std::to_string(getpid()) + ".wav";
  }
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  QWaveFile wf;
  if (wf.Open(path.c_str()) != QWaveFile::OK) return 0;
  const QWaveFormat &fmt = wf.GetFormat();
  if (fmt.extraSize && !wf.GetExtra()) abort();
  if (wf.GetDataSize() > size) abort();
  uint8_t buf[4096];
  size_t total = 0;
  int n;
  while ((n = wf.Read(int(sizeof buf), buf)) > 0) total += size_t(n);
  if (n < 0 || total > wf.GetDataSize()) abort();
  // the extra bytes are readable
  volatile uint8_t v = 0;
  for (int i = 0; i < fmt.extraSize; i++) v = v ^ wf.GetExtra()[i];
  (void)v;
  return 0;
}
