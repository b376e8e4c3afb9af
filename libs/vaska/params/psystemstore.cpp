#include "vaska/params/psystemstore.h"

#include "vendax/core/log.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t HEADER =
    (sizeof(void *) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

} // namespace

PSystemStore::PSystemStore(void *firstBlock, size_t firstSize)
    : at_(static_cast<char *>(firstBlock)), room_(firstSize), lastSize_(firstSize) {}

PSystemStore::~PSystemStore() {
  while (blocks_) {
    Block *next = blocks_->next;
    free(blocks_);
    blocks_ = next;
  }
}

void *PSystemStore::TakeNewBlock(size_t size) {
  // Each block twice the last: a system of any size needs only a few.
  size_t want = lastSize_ * 2;
  if (want < size) want = size;
  auto *b = static_cast<Block *>(malloc(HEADER + want));
  if (!b) qfatal("PSystemStore: out of memory (%zu bytes)", HEADER + want);
  b->next = blocks_;
  blocks_ = b;
  char *p = reinterpret_cast<char *>(b) + HEADER;
  at_ = p + size;
  room_ = lastSize_ = want;
  room_ -= size;
  return p;
}

const char *PSystemStore::Copy(const char *text) {
  if (!text || !*text) return "";
  const size_t n = strlen(text) + 1;
  auto *copy = static_cast<char *>(Take(n, 1));
  memcpy(copy, text, n);
  return copy;
}
