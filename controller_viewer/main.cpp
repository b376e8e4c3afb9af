// joyscope: shows the live state of one game controller.
#include "joyscopedialog.h"
#include "sdljoyinput.h"
#include "platform/wx/toolkitleaks.h"

#include <wx/app.h>
#include <wx/init.h>

#include <clocale>
#include <cstdio>

extern "C" const char *__lsan_default_suppressions() { return VELKOR_TOOLKIT_LEAK_SUPPRESSIONS; }

int main(int argc, char **argv) {
  setlocale(LC_NUMERIC, "C");
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    fprintf(stderr, "joyscope: the window system can't be started\n");
    return 1;
  }
  setlocale(LC_NUMERIC, "C"); // the toolkit has taken the user's locale
  int result;
  {
    JoyScopeDialog dialog(nullptr, SDLJoyInput::Create);
    result = dialog.ShowModal();
  }
  wxEntryCleanup();
  return result == JOY_END_FAILED ? 1 : 0;
}
