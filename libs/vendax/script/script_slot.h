// How one value of type T lives in the byte buffer of a script stack.
// Trivially copyable values (int, float, host handles) are stored in place;
// any other value (strings, file references) is stored as a pointer to its
// own heap copy, so values can be moved around the buffer as plain bytes at
// any 4-byte boundary. Slots are whole multiples of 4 bytes.
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Frees what a slot owns; null for values stored in place.
typedef void (*QScriptSlotRelease)(uint8_t *slot);

template <class T, bool InPlace = std::is_trivially_copyable_v<T>> struct QScriptSlot;

template <class T> struct QScriptSlot<T, true> {
  static constexpr int SIZE = (int)(sizeof(T) + 3) / 4 * 4;
  static constexpr QScriptSlotRelease RELEASE = nullptr;
  static void Release(uint8_t *) {}
  static void Store(uint8_t *slot, const T &v) { memcpy(slot, &v, sizeof(T)); }
  static void Load(const uint8_t *slot, T &out) { memcpy(&out, slot, sizeof(T)); }
  static void Take(uint8_t *slot, T &out) { Load(slot, out); } // then the slot is gone
  static void Set(uint8_t *slot, const T &v) { memcpy(slot, &v, sizeof(T)); }
};

// Boxes of released texts wait here for the next text: a text pushed and
// popped on every step then reuses both its box and its buffer instead of
// allocating them again. Only texts: other values (files) act when their
// box goes. One pool per thread.
template <class T> class QScriptBoxPool {
public:
  static T *Take(const T &v) {
    Pool &p = Get();
    // A 16-bit text is copied as it is; reusing a box would change its
    // form. So is an empty one: assigned, a text without a buffer would get
    // one (and read as 0, not -1, as an int).
    if (v.IsUnicode() || v.IsEmpty() || p.count == 0) return new T(v);
    T *box = p.boxes[--p.count];
    *box = v;
    return box;
  }
  static void Give(T *box) {
    Pool &p = Get();
    if (p.closed || p.count == MAX_BOXES) {
      delete box;
      return;
    }
    p.boxes[p.count++] = box;
  }

private:
  static constexpr int MAX_BOXES = 64;
  // Plain data, so that values freed after the thread's cleanup (stacks in
  // longer-lived objects) still find it, closed.
  struct Pool {
    T *boxes[MAX_BOXES];
    int count;
    bool closed;
  };
  struct Closer {
    ~Closer() {
      while (pool.count) delete pool.boxes[--pool.count];
      pool.closed = true;
    }
  };
  static Pool &Get() {
    thread_local Closer closer; // set up on first use, so it runs before anything older goes
    (void)closer;
    return pool;
  }
  static inline thread_local Pool pool{};
};

// The pointer is written at bytes 0 and 12 of the slot: one of the two
// copies is always 8-byte aligned, which lets the leak checker see it.
template <class T> struct QScriptSlot<T, false> {
  static constexpr int SECOND = 12;
  static constexpr int SIZE =
      (int)(sizeof(T) > SECOND + sizeof(T *) ? (sizeof(T) + 3) / 4 * 4 : SECOND + sizeof(T *));
  static T *Box(const uint8_t *slot) {
    T *box;
    memcpy(&box, slot, sizeof box);
    return box;
  }
  static void Free(uint8_t *slot) {
    if constexpr (std::is_same_v<T, qstring>)
      QScriptBoxPool<T>::Give(Box(slot));
    else
      delete Box(slot);
  }
  static constexpr QScriptSlotRelease RELEASE = &Free;
  static void Release(uint8_t *slot) { Free(slot); }
  static void Store(uint8_t *slot, const T &v) {
    T *box;
    if constexpr (std::is_same_v<T, qstring>)
      box = QScriptBoxPool<T>::Take(v);
    else
      box = new T(v);
    memcpy(slot, &box, sizeof box);
    memcpy(slot + SECOND, &box, sizeof box);
  }
  static void Load(const uint8_t *slot, T &out) { out = *Box(slot); }
  // The value out of a slot that goes next: a text is exchanged, not
  // copied (the box leaves with out's old buffer, for the next text).
  static void Take(uint8_t *slot, T &out) {
    if constexpr (std::is_same_v<T, qstring>)
      out = std::move(*Box(slot));
    else
      Load(slot, out);
  }
  static void Set(uint8_t *slot, const T &v) { *Box(slot) = v; }
};
