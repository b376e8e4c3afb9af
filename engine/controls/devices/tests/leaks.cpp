#include "platform/window/pdisplayleaks.h"

extern "C" const char *__lsan_default_suppressions() { return VELKOR_DISPLAY_LEAK_SUPPRESSIONS; }

// The GL driver's threads leave a dynamic-TLS record that the leak check at
// exit would read after it is gone (see libs/world/renderer/tests/leaks.cpp).
extern "C" const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }
