/*
 * Copies texts into the store, giving empty ones a shared literal instead.
 */
#include "vaska/params/psystemstore.h"

#include <cstring>

const char *PSystemStore::Copy(const char *text) {
  if (!text || !*text) return "";
  const size_t n = strlen(text) + 1;
  auto *copy = static_cast<char *>(Take(n, 1));
  memcpy(copy, text, n);
  return copy;
}
