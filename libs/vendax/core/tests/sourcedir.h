// The checkout's root folder for the tests of every library.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vtest {

// The root of the checkout (for its data/ folder), which ctest hands over in
// the environment as VELKOR_SOURCE_DIR: compiled in, the path would keep a
// checkout in another folder from sharing the compiles in the cache.
inline std::string SourceDir() {
  const char *dir = std::getenv("VELKOR_SOURCE_DIR");
  if (!dir || !*dir) {
    fprintf(stderr, "VELKOR_SOURCE_DIR is not set: run the tests through ctest, or set it to "
                    "the checkout's root folder\n");
    std::exit(2);
  }
  return dir;
}

} // namespace vtest
