#include "editor.h"

#include "platform/window/pdisplayleaks.h"

#include <clocale>

extern "C" const char *__lsan_default_suppressions() { return VELKOR_DISPLAY_LEAK_SUPPRESSIONS; }
// The GL driver's threads leave a dynamic-TLS record that the leak check at
// exit would read after it is gone.
extern "C" const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }

int main(int argc, char **argv) {
  setlocale(LC_NUMERIC, "C");
  return PandelMain(argc, argv);
}
