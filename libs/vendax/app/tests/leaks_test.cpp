// Process-wide settings of the test binary: SDL's joystick start-up and the
// test display leave caches of the desktop libraries (D-Bus, X) to the end of
// the process.
#include "platform/window/pdisplayleaks.h"
#include "vendax/core/toolkitleaks.h"

extern "C" const char *__lsan_default_suppressions() {
  return VELKOR_TOOLKIT_LEAK_SUPPRESSIONS VELKOR_DISPLAY_LEAK_SUPPRESSIONS;
}
