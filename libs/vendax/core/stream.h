// Counted opening and closing of C library streams, and a bounded copy.
#pragma once

#include <cstddef>
#include <cstdio>

// Opens a stream (fopen modes) and counts it; null when it can't be opened.
// A backslash in the name is a folder separator.
FILE *qfopen(const char *name, const char *mode);
// Counts down and closes; a null stream is an error and does nothing else.
void qfclose(FILE *fp);
// Streams opened through qfopen and not yet closed.
int qfopen_count();

// Copies at most size-1 bytes of src and terminates dst when size > 0;
// with size 0 nothing is written.
void qstrncpy(char *dst, int size, const char *src);
