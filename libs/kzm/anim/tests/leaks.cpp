/*
 * Hands LeakSanitizer the suppressions that the display header defines.
 */
#include "platform/window/pdisplayleaks.h"

extern "C" const char *__lsan_default_suppressions() { return VELKOR_DISPLAY_LEAK_SUPPRESSIONS; }
