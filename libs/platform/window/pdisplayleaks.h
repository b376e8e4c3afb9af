// Leak-check suppressions for processes that open the display: SDL's video
// start-up, the X and D-Bus client libraries and the GL driver keep caches to
// the end of the process. Each such program and test binary returns the list
// from its one definition of __lsan_default_suppressions.
#pragma once

#define VELKOR_DISPLAY_LEAK_SUPPRESSIONS                                                           \
  "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb.so\nleak:libGLX_mesa.so\n"                       \
  "leak:libgallium\nleak:libLLVM\nleak:swrast_dri.so\nleak:libSDL2\n"
