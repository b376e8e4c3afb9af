#include "joybox.h"

#include <wx/msgdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
JoyBoxHook g_hook;
int g_selectResult = 1;
std::string g_selectText = "0";
} // namespace

bool JoyHeadless() {
  const char *h = getenv("VELKOR_HEADLESS");
  if (h && strcmp(h, "1") == 0) return true;
  const char *x = getenv("DISPLAY"), *w = getenv("WAYLAND_DISPLAY");
  return !(x && *x) && !(w && *w);
}

void JoyErrorBox(wxWindow *parent, const char *caption, const char *text) {
  if (g_hook) g_hook(caption, text);
  if (JoyHeadless()) {
    fprintf(stderr, "%s: %s\n", caption, text);
    return;
  }
  wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_ERROR, parent);
}

JoyBoxHook JoySetBoxHook(JoyBoxHook hook) {
  JoyBoxHook old = g_hook;
  g_hook = hook;
  return old;
}

void JoySetSelectAnswer(int result, const char *text) {
  g_selectResult = result;
  g_selectText = text;
}
int JoySelectAnswerResult() { return g_selectResult; }
const char *JoySelectAnswerText() { return g_selectText.c_str(); }
