/*
 * Routes each message to the watcher and then to either the installed shower or standard error;
 * the setters swap these shared callbacks and return the old one for restoring.
 */
#include "moltixbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
MoltixBoxFunc g_shower, g_watcher;
}

void MoltixBox(const char *caption, const char *text) {
  if (g_watcher) g_watcher(caption, text);
  if (g_shower && !MoltixHeadless())
    g_shower(caption, text);
  else
    fprintf(stderr, "%s: %s\n", caption, text);
}

MoltixBoxFunc MoltixSetBoxShower(MoltixBoxFunc f) {
  MoltixBoxFunc old = g_shower;
  g_shower = f;
  return old;
}

MoltixBoxFunc MoltixSetBoxWatcher(MoltixBoxFunc f) {
  MoltixBoxFunc old = g_watcher;
  g_watcher = f;
  return old;
}

bool MoltixHeadless() {
  const char *h = getenv("VELKOR_HEADLESS");
  if (h && strcmp(h, "1") == 0) return true;
  const char *x = getenv("DISPLAY"), *w = getenv("WAYLAND_DISPLAY");
  // A display variable that is set but empty counts as missing.
  return !(x && *x) && !(w && *w);
}
