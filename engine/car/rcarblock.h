// The memory a car's fixed parts share. The parts a car makes for itself
// (and their parameter systems) are made and destroyed together, so they
// take one allocation between them instead of one each: the parts from the
// block's front, the parameter systems, rarely read, from its back. Once
// the block is closed or full, and for a part made without a car, a part
// comes from the heap as before; Delete tells the two apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

class PSystem;
class RCar;
struct PSystemEvent;

class RCarBlock {
public:
  RCarBlock() = default;
  ~RCarBlock() { Release(); }
  RCarBlock(const RCarBlock &) = delete;
  RCarBlock &operator=(const RCarBlock &) = delete;

  // A fresh block of the size; nothing made in the last one may be alive.
  void Open(size_t bytes);
  void Close() { open_ = false; } // later parts come from the heap
  void Release();                 // the memory goes; its parts must be gone
  bool Owns(const void *p) const {
    const auto a = reinterpret_cast<uintptr_t>(p);
    return a >= reinterpret_cast<uintptr_t>(begin_) && a < reinterpret_cast<uintptr_t>(end_);
  }

  // cold: rarely read by the step, kept apart from what it reads.
  template <class T, class... A> T *Make(bool cold, A &&...args) {
    if (void *p = Take(sizeof(T), alignof(T), cold)) return new (p) T(std::forward<A>(args)...);
    return new T(std::forward<A>(args)...);
  }
  // Destroys a part of either kind and clears the pointer.
  template <class T> void Delete(T *&p) {
    if (!p) return;
    if (Owns(p))
      p->~T();
    else
      delete p;
    p = nullptr;
  }

private:
  void *Take(size_t size, size_t align, bool cold);

  char *begin_ = nullptr, *end_ = nullptr;  // the block
  char *front_ = nullptr, *back_ = nullptr; // the free space between the two ends
  bool open_ = false;
};

// A part's parameter system: in its car's block while the car makes its
// parts, else on the heap; and its end, from whichever it came.
PSystem *RCarMakeSystem(RCar *car, const char *name, PSystem *parent,
                        void (*callback)(PSystemEvent *) = nullptr, void *userData = nullptr);
void RCarDeleteSystem(RCar *car, PSystem *&system);
