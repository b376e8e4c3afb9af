// Leak-check suppressions for processes that start the window toolkit: its
// libraries keep caches to the end of the process; leak checks are for our
// own code. Each such program and test binary returns the list from its one
// definition of __lsan_default_suppressions.
#pragma once

#define VELKOR_TOOLKIT_LEAK_SUPPRESSIONS                                                           \
  "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"        \
  "leak:libgio-2.0.so\nleak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\n"                        \
  "leak:libcairo.so\nleak:libharfbuzz.so\nleak:libX11.so\nleak:libatk\n"
