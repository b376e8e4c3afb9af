// The first look of a command-line tool at its arguments.
#pragma once

#include <cstdio>

// "-h" or "--help" anywhere asks for the usage: printed on standard output,
// 0. Another argument starting with '-' is a mistake: named on standard
// error with the usage, 2. -1: none of these, the tool goes on.
int QToolOptions(int argc, char **argv, const char *program, void (*usage)(FILE *to));
