// How one value of type T lives in the byte buffer of a script stack.
// Trivially copyable values (int, float, host handles) are stored in place;
// any other value (strings, file references) is stored as a pointer to its
// own heap copy, so values can be moved around the buffer as plain bytes at
// any 4-byte boundary. Slots are whole multiples of 4 bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

// Frees what a slot owns; null for values stored in place.
typedef void (*QScriptSlotRelease)(uint8_t *slot);

template <class T, bool InPlace = std::is_trivially_copyable_v<T>> struct QScriptSlot;

template <class T> struct QScriptSlot<T, true> {
  static constexpr int kSize = (int)(sizeof(T) + 3) / 4 * 4;
  static constexpr QScriptSlotRelease kRelease = nullptr;
  static void Release(uint8_t *) {}
  static void Store(uint8_t *slot, const T &v) { memcpy(slot, &v, sizeof(T)); }
  static void Load(const uint8_t *slot, T &out) { memcpy(&out, slot, sizeof(T)); }
  static void Set(uint8_t *slot, const T &v) { memcpy(slot, &v, sizeof(T)); }
};

// The pointer is written at bytes 0 and 12 of the slot: one of the two
// copies is always 8-byte aligned, which lets the leak checker see it.
template <class T> struct QScriptSlot<T, false> {
  static constexpr int kSecond = 12;
  static constexpr int kSize =
      (int)(sizeof(T) > kSecond + sizeof(T *) ? (sizeof(T) + 3) / 4 * 4 : kSecond + sizeof(T *));
  static T *Box(const uint8_t *slot) {
    T *box;
    memcpy(&box, slot, sizeof box);
    return box;
  }
  static void Free(uint8_t *slot) { delete Box(slot); }
  static constexpr QScriptSlotRelease kRelease = &Free;
  static void Release(uint8_t *slot) { Free(slot); }
  static void Store(uint8_t *slot, const T &v) {
    T *box = new T(v);
    memcpy(slot, &box, sizeof box);
    memcpy(slot + kSecond, &box, sizeof box);
  }
  static void Load(const uint8_t *slot, T &out) { out = *Box(slot); }
  static void Set(uint8_t *slot, const T &v) { *Box(slot) = v; }
};
