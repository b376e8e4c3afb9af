// joyscope: shows the live state of one game controller.
#include "joyscopedialog.h"
#include "sdljoyinput.h"

#include <wx/app.h>
#include <wx/init.h>

#include <clocale>
#include <cstdio>

// The toolkit's libraries keep caches to the end of the process; leak
// checks are for our own code.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\n"
         "leak:libcairo.so\nleak:libharfbuzz.so\nleak:libX11.so\nleak:libatk\n";
}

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
