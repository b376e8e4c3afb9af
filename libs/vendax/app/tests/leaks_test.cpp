// Process-wide settings of the test binary: SDL's joystick start-up leaves
// caches of the desktop libraries (D-Bus) to the end of the process.
#include "vendax/core/toolkitleaks.h"

extern "C" const char *__lsan_default_suppressions() { return VELKOR_TOOLKIT_LEAK_SUPPRESSIONS; }
