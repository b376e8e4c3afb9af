/*
 * Scans the arguments twice, help first, so that "-x --help" prints the usage and gives 0 instead
 * of failing on -x.
 */
#include "vendax/core/qtooloptions.h"

#include <cstring>

int QToolOptions(int argc, char **argv, const char *program, void (*usage)(FILE *to)) {
  for (int i = 1; i < argc; i++)
    if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
      usage(stdout);
      return 0;
    }
  for (int i = 1; i < argc; i++)
    if (argv[i][0] == '-') {
      fprintf(stderr, "%s: unknown option '%s'\n", program, argv[i]);
      usage(stderr);
      return 2;
    }
  return -1;
}
