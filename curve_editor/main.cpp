// moltix: the curve editor.
#include "moltixapp.h"

#include <wx/app.h>

#include <clocale>

// The toolkit's libraries keep caches to the end of the process; leak
// checks are for our own code.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\n"
         "leak:libcairo.so\nleak:libharfbuzz.so\nleak:libX11.so\nleak:libatk\n";
}

int main(int argc, char **argv) {
  setlocale(LC_NUMERIC, "C");
  wxApp::SetInstance(new CMoltixApp);
  return wxEntry(argc, argv);
}
