// Extension lists and version strings as a driver might report them: the
// whole-word search never reads past the list and agrees with a plain split
// into words wherever the name is a word of the list.
#include "platform/gl/pgl.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  size_t cut = text.find('\n');
  if (cut == std::string::npos) return 0;
  std::string name = text.substr(0, cut), list = text.substr(cut + 1);
  if (name.find('\0') != std::string::npos || list.find('\0') != std::string::npos) return 0;

  bool found = PGLFindExtension(list.c_str(), name.c_str());
  if (found && list.find(name) == std::string::npos) __builtin_trap();
  bool word = false;
  if (!name.empty() && name.find(' ') == std::string::npos) {
    // Words as separated by single spaces: an empty word between two spaces
    // never equals a non-empty name.
    size_t start = 0;
    for (;;) {
      size_t end = list.find(' ', start);
      if (list.compare(start, end == std::string::npos ? std::string::npos : end - start, name) ==
          0)
        word = true;
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  if (word && !found) __builtin_trap();

  PGLVersionAtLeast(list.c_str(), 2, 0);
  PGLVersionAtLeast(name.c_str(), 1, 5);
  return 0;
}
