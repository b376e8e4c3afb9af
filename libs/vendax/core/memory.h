// Heap blocks of the base library and the memory report.
//
// Blocks handed out by the library (names, values, escaped copies) come from
// the counting functions and are freed with qfree. The debug allocator (Mq*)
// wraps each block in guard words and keeps it in a list of live blocks for
// leak hunting; callers use it instead of the counting functions.
#pragma once

#include <cstddef>

// Counting functions
void *qcalloc(size_t n);      // n zeroed bytes
void *qmalloc(size_t n);      // n bytes, not cleared
void qfree(void *p);          // null is ignored
char *qstrdup(const char *s); // counted copy; null when memory runs out (or s is null)
int qmemgetlivecount();       // live blocks (counting functions and debug allocator)
