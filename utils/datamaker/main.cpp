// datamaker: writes the engine's fonts and images into a data root.
//   datamaker [root]   (default: the working folder)
#include "enginedata.h"

#include <cstdio>

int main(int argc, char **argv) {
  if (argc > 2) {
    fprintf(stderr, "Usage: datamaker [root]\n");
    return 2;
  }
  std::vector<std::string> made;
  if (!MakeEngineData(argc == 2 ? argv[1] : ".", &made)) return 1;
  for (const std::string &f : made) printf("%s\n", f.c_str());
  return 0;
}
