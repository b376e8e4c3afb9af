#include "platform/gl/pgl.h"

#include <cstdlib>
#include <cstring>

// A name counts where it starts the stretch being searched (the list at
// first, then the text after the previous occurrence) or follows a space,
// and is followed by a space or the end. So "GL_ARB_multitexture" is not
// found in "GL_ARB_multitexture_foo", is in "GL_ARB_multitexture_foo
// GL_ARB_multitexture", and also in the name written twice with nothing
// between (the second copy starts the stretch after the first).
bool PGLFindExtension(const char *list, const char *name) {
  if (!list || !name || !*name || strchr(name, ' ')) return false;
  size_t length = strlen(name);
  for (const char *start = list;;) {
    const char *at = strstr(start, name);
    if (!at) return false;
    const char *end = at + length;
    if ((at == start || at[-1] == ' ') && (*end == ' ' || *end == 0)) return true;
    start = end;
  }
}

bool PGLVersionAtLeast(const char *version, int major, int minor) {
  if (!version) return false;
  char *rest = nullptr;
  long ma = strtol(version, &rest, 10);
  if (rest == version || *rest != '.') return false;
  const char *minorText = rest + 1;
  long mi = strtol(minorText, &rest, 10);
  if (rest == minorText) return false;
  return ma > major || (ma == major && mi >= minor);
}
