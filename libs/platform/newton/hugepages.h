// Large blocks in huge pages where the system offers them: a big tree
// otherwise spends much of its build and load faulting in small pages.
#pragma once

#include <cstddef>
#include <new>

void *HugePagesAlloc(size_t size); // malloc below 2 MB; release with free
// Makes Bullet take its blocks from HugePagesAlloc (once per process).
void HugePagesForBullet();

template <typename T> struct HugePagesAllocator {
  using value_type = T;
  HugePagesAllocator() = default;
  template <typename U> HugePagesAllocator(const HugePagesAllocator<U> &) {}
  T *allocate(size_t n) {
    if (n > size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    void *p = HugePagesAlloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T *>(p);
  }
  void deallocate(T *p, size_t);
  bool operator==(const HugePagesAllocator &) const { return true; }
};
