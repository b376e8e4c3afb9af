// The curve editor's imports (text, CSV, Dyno2000) and CSV fields on any bytes.
#include "curveimport.h"
#include "qcsv.h"

#include "platform/wx/wxbox.h"
#include "vendax/core/log.h"
#include "vendax/core/qcurve.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
void Quiet(const char *) {}
} // namespace

// Puts the input in a file whose name holds the process id, runs the three importers over it on
// one shared curve, then walks the same file as CSV records.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = [] {
    qmsg_set_output(Quiet);
    qwarn_set_output(Quiet);
    qerr_set_output(Quiet);
    setenv("VELKOR_HEADLESS", "1", 1); // boxes answer at once
    return "/tmp/curve_import_fuzz." + std::to_string(getpid());
  }();
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  // Closing flushes the buffered bytes, so the importers, which get only the path, find the whole
  // input.
  fclose(f);

  QCurve curve;
  ImportText(&curve, path.c_str());
  ImportCSV(&curve, path.c_str());
  ImportDyno2000(&curve, path.c_str());
  // Equal neighbours pass, only a falling x traps; a curve of zero or one point skips the loop.
  for (int i = 1; i < curve.GetCount(); i++)
    if (curve.GetPoint(i - 1)->x > curve.GetPoint(i)->x) __builtin_trap();

  QCSVFile csv(path.c_str());
  char field[16];
  while (csv.NextRecord())
    for (int n = 0; n < 4; n++) csv.GetField(n, field, sizeof(field));
  return 0;
}
