/*
 * Hands out memory by moving two marks towards each other through one allocation. Take returns
 * null when the block is closed or the gap is too small, and Make then uses the heap. Space of a
 * destroyed part is not reused before the next Open.
 */
#include "engine/car/rcarblock.h"

#include "engine/car/rcar.h"
#include "vaska/params/psystem.h"

void RCarBlock::Open(size_t bytes) {
  Release();
  begin_ = front_ = static_cast<char *>(::operator new(bytes));
  end_ = back_ = begin_ + bytes;
  open_ = true;
}

void RCarBlock::Release() {
  ::operator delete(begin_);
  begin_ = end_ = front_ = back_ = nullptr;
  open_ = false;
}

void *RCarBlock::Take(size_t size, size_t align, bool cold) {
  if (!open_) return nullptr;
  const auto front = reinterpret_cast<uintptr_t>(front_), back = reinterpret_cast<uintptr_t>(back_);
  if (cold) {
    // Tested before the subtraction, which could otherwise wrap round below zero.
    if (back - front < size) return nullptr;
    // Rounds down to the alignment, a power of two: 1000 - 100 at alignment 64 gives 896.
    const uintptr_t at = (back - size) & ~uintptr_t(align - 1);
    if (at < front) return nullptr;
    back_ = begin_ + (at - reinterpret_cast<uintptr_t>(begin_));
    return back_;
  }
  const uintptr_t at = (front + align - 1) & ~uintptr_t(align - 1);
  if (at > back || back - at < size) return nullptr;
  char *p = begin_ + (at - reinterpret_cast<uintptr_t>(begin_));
  front_ = p + size;
  return p;
}

PSystem *RCarMakeSystem(RCar *car, const char *name, PSystem *parent, PSystemCallback callback,
                        void *userData) {
  if (!car) return new PSystem(name, parent, callback, userData);
  return car->partBlock.Make<PSystem>(true, name, parent, callback, userData);
}

void RCarDeleteSystem(RCar *car, PSystem *&system) {
  if (car)
    car->partBlock.Delete(system);
  else {
    delete system;
    system = nullptr;
  }
}
