// Slide lists on any bytes: every entry read must be a line of two words
// the list holds, and walking the show stays inside it.
#include "fuzz_support.h"
#include "vendax/core/uslideshow.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  std::string path = fuzz::WriteFile("slides.lst", data, size);
  USlideShow show;
  if (!show.Load(path.c_str())) abort();
  if (show.GetCount() < 0 || show.GetCount() > show.GetCapacity()) abort();
  std::string text(reinterpret_cast<const char *>(data), size);
  for (int i = 0; i < show.GetCount(); i++) {
    const char *name = show.GetEntry(i).name.GetCString();
    if (!name || text.find(name) == std::string::npos) abort();
  }
  show.Restart();
  for (int i = 0; i < 3; i++) {
    const USlideShow::Entry *e = show.GetCurrent();
    if ((e == nullptr) != (show.GetCount() == 0)) abort();
    show.Advance();
    show.Pause(i == 1);
  }
  show.Stop();
  return 0;
}
