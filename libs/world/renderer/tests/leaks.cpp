#include "platform/window/pdisplayleaks.h"

extern "C" const char *__lsan_default_suppressions() { return VELKOR_DISPLAY_LEAK_SUPPRESSIONS; }

// Under parallel load the leak check at exit crashed reading a bogus
// dynamic-TLS record of the GL driver's (as a driver thread ended). Without
// that record tracking, static TLS, stacks and the heap are still scanned.
extern "C" const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }
