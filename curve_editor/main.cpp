// moltix: the curve editor.
#include "moltixapp.h"
#include "platform/wx/toolkitleaks.h"

#include <wx/app.h>

#include <clocale>

extern "C" const char *__lsan_default_suppressions() { return VELKOR_TOOLKIT_LEAK_SUPPRESSIONS; }

int main(int argc, char **argv) {
  // Keeps the decimal point for number parsing and printing; OnInit repeats it once the toolkit
  // has started.
  setlocale(LC_NUMERIC, "C");
  wxApp::SetInstance(new CMoltixApp);
  return wxEntry(argc, argv);
}
