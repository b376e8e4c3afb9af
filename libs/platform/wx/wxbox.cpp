/*
 * Sends a message to a wxWidgets box or, when nobody could answer one, to a line on standard
 * error. The watcher, if set, is called first in both cases, so it also sees what is never shown.
 */
#include "platform/wx/wxbox.h"

#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
WxBoxWatcher g_watcher;
}

bool WxHeadless() {
  const char *h = getenv("VELKOR_HEADLESS");
  if (h && strcmp(h, "1") == 0) return true;
  const char *x = getenv("DISPLAY"), *w = getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return !(x && *x) && !(w && *w);
}

void WxBox(const char *caption, const char *text, WxBoxIcon icon, wxWindow *parent) {
  if (g_watcher) g_watcher(caption, text);
  if (WxHeadless()) {
    fprintf(stderr, "%s: %s\n", caption, text);
    return;
  }
  long style = wxOK | (icon == WXBOX_ERROR ? wxICON_ERROR : wxICON_EXCLAMATION);
  wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), style, parent);
}

WxBoxWatcher WxSetBoxWatcher(WxBoxWatcher watcher) {
  WxBoxWatcher old = g_watcher;
  g_watcher = watcher;
  return old;
}
