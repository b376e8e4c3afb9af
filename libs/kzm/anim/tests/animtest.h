// Byte builder for .anim fixtures and small skeletons for the tests.
#pragma once

#include "kzm/anim/dskeleton.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace animtest {

// Little-endian bytes in the file's own layout, written by hand so that the
// tests don't check the writer against itself.
struct Bytes {
  std::string s;
  Bytes &id(const char *four) {
    s.append(four, 4);
    return i32(0);
  }
  Bytes &i32(int32_t v) {
    for (int i = 0; i < 4; i++) s += char(uint32_t(v) >> (8 * i));
    return *this;
  }
  Bytes &f(float v) {
    int32_t u;
    std::memcpy(&u, &v, 4);
    return i32(u);
  }
  Bytes &str(const std::string &t) {
    s += char(t.size() & 0xFF);
    s += char(t.size() >> 8);
    s += t;
    return *this;
  }
  Bytes &mat(const float *m) {
    for (int i = 0; i < 16; i++) f(m[i]);
    return *this;
  }
  Bytes &raw(const std::string &t) {
    s += t;
    return *this;
  }
  Bytes &bone(const std::string &name, const std::string &parent, int track, const float *bind,
              const float *rel, float length) {
    return id("BONE").str(name).str(parent).i32(track).mat(bind).mat(rel).f(length).id("BOEE");
  }
  Bytes &bone(const std::string &name, const std::string &parent) {
    static const float I[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return bone(name, parent, -1, I, I, 1);
  }
};

inline DMatrix4 Translation(float x, float y, float z) {
  DMatrix4 m;
  m.m[12] = x, m.m[13] = y, m.m[14] = z;
  return m;
}

} // namespace animtest
