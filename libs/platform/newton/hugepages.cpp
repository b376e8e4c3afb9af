/*
 * Serves large blocks from 2 MB aligned memory advised for huge pages and small ones from malloc;
 * both go back through free, so Bullet's hook and the allocator need no record of the source.
 */
#include "platform/newton/hugepages.h"

#include <LinearMath/btAlignedAllocator.h>

#include <cstdlib>
#include <sys/mman.h>

namespace {
constexpr size_t HUGE_PAGE = size_t(1) << 21;
} // namespace

void *HugePagesAlloc(size_t size) {
  if (size < HUGE_PAGE) return malloc(size);
  // 3 MB becomes 4 MB; a sum that wraps ends up below size and is refused next.
  size_t rounded = (size + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  if (rounded < size) return nullptr;
  void *p = aligned_alloc(HUGE_PAGE, rounded);
  if (p) madvise(p, rounded, MADV_HUGEPAGE);
  return p;
}

template <typename T> void HugePagesAllocator<T>::deallocate(T *p, size_t) { free(p); }
template struct HugePagesAllocator<float>;
template struct HugePagesAllocator<int>;

void HugePagesForBullet() {
  static bool done = false;
  if (done) return;
  done = true;
  btAlignedAllocSetCustom([](size_t size) { return HugePagesAlloc(size); }, free);
}
