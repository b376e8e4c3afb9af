// The memory of one parameter system: its name, its child table, its values
// and their texts sit in a few blocks taken as the system grows and given
// back all at once when it goes. A car registers some three hundred values
// when it is made; one allocation each (and three for their texts) made a
// car's construction mostly a walk through the allocator.
#pragma once

#include <cstddef>
#include <memory_resource>

class PSystemStore {
public:
  // The first block is the caller's (inside the system itself), so a small
  // system takes nothing from the heap; each later block is larger than the
  // last, so a system of any size needs only a few.
  PSystemStore(void *firstBlock, size_t firstSize) : memory_(firstBlock, firstSize) {}
  PSystemStore(const PSystemStore &) = delete;
  PSystemStore &operator=(const PSystemStore &) = delete;

  // Room for size bytes at the given alignment; never null.
  void *Take(size_t size, size_t align) { return memory_.allocate(size, align); }
  // A copy of the text that lives as long as the store; null gives "".
  const char *Copy(const char *text);

private:
  std::pmr::monotonic_buffer_resource memory_;
};
