// Language files on any bytes, read as each of the three file types, then
// looked up by index and by key (8-bit and 16-bit texts).
#include "fuzz_support.h"
#include "vendax/core/language.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  std::string path = fuzz::WriteFile("lang.txt", data, size);
  // One table as the fallback of the next: missing keys go down the chain.
  QLanguage *previous = nullptr;
  QLanguage tables[3] = {QLanguage(path.c_str(), 1), QLanguage(path.c_str(), 2),
                         QLanguage(path.c_str(), 3)};
  for (QLanguage &l : tables) {
    if (l.GetCount() < 0 || l.GetCount() > QLanguage::MAX_STRINGS) abort();
    if (previous) l.SetFallback(previous);
    previous = &l;
    for (int i = -1; i <= l.GetCount(); i++)
      if (!l.GetString(i)) abort();
    for (const char *key : {"", "a", "menu.file", "title", "x.y.z"}) {
      if (!l.GetString(key)) abort();
      if (!l.GetString(key, "default")) abort();
      if (!l.GetStringUC(key)) abort();
    }
  }
  return 0;
}
