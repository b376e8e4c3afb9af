// The memory of one parameter system: its name, its child table, its values
// and their texts sit in a few blocks taken as the system grows and given
// back all at once when it goes. A car registers some three hundred values
// when it is made; one allocation each (and three for their texts) made a
// car's construction mostly a walk through the allocator.
#pragma once

#include <cstddef>
#include <cstdint>

class PSystemStore {
public:
  // The first block is the caller's (inside the system itself), so a small
  // system takes nothing from the heap.
  PSystemStore(void *firstBlock, size_t firstSize);
  ~PSystemStore();
  PSystemStore(const PSystemStore &) = delete;
  PSystemStore &operator=(const PSystemStore &) = delete;

  // Room for size bytes at the given alignment (a power of two no larger
  // than any object needs); never null.
  void *Take(size_t size, size_t align) {
    const size_t skip = size_t(-reinterpret_cast<uintptr_t>(at_)) & (align - 1);
    if (skip > room_ || room_ - skip < size) return TakeNewBlock(size);
    char *p = at_ + skip;
    at_ = p + size;
    room_ -= skip + size;
    return p;
  }
  // A copy of the text that lives as long as the store; null gives "".
  const char *Copy(const char *text);

private:
  void *TakeNewBlock(size_t size);

  struct Block {
    Block *next;
  };

  char *at_;                // the free room of the newest block
  size_t room_;             // bytes left there
  size_t lastSize_;         // the newest block's size; the next one is twice that
  Block *blocks_ = nullptr; // heap blocks, the newest first
};
