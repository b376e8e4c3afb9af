// The XML reader on arbitrary bytes, then path lookups and output of what it
// made.
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qxml.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
void quiet(const char *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool once = [] {
    qerr_set_output(quiet);
    qwarn_set_output(quiet);
    return true;
  }();
  (void)once;
  QXml x;
  x.Parse(reinterpret_cast<const char *>(data), int(size));
  // Paths taken from the input's own bytes.
  std::string path(reinterpret_cast<const char *>(data), size < 32 ? size : 32);
  for (char &c : path)
    if (c == 0) c = '.';
  x.GetString(path.c_str());
  x.GetInt(path.c_str());
  x.CountNamed(path.c_str());
  x.GetAttribute(path.c_str(), "a");
  char *out = x.OutputXml();
  qfree(out);
  char fixed[64];
  x.OutputXml(fixed, sizeof fixed);
  return 0;
}
