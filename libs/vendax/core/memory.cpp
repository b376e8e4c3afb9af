#include "vendax/core/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
// A statistic: blocks are made and freed from several threads.
std::atomic<int> liveBlocks{0};
} // namespace

void *qcalloc(size_t n) {
  void *p = calloc(n ? n : 1, 1);
  if (p) liveBlocks++;
  return p;
}

void *qmalloc(size_t n) {
  void *p = malloc(n ? n : 1);
  if (p) liveBlocks++;
  return p;
}

void qfree(void *p) {
  if (!p) return;
  liveBlocks--;
  free(p);
}

char *qstrdup(const char *s) {
  if (!s) return nullptr;
  size_t n = strlen(s);
  char *p = (char *)qcalloc(n + 1);
  if (p) memcpy(p, s, n);
  return p;
}

int qmemgetlivecount() { return liveBlocks; }
