// DOF bytes built by hand for the tests: little-endian numbers and chunks
// whose lengths are filled in when they close.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace doftest {

struct Bytes {
  std::string s;
  std::vector<size_t> open;
  Bytes &id(const char *i) {
    s.append(i, 4);
    return *this;
  }
  Bytes &i32(int32_t v) {
    for (int k = 0; k < 4; k++) s += char((uint32_t(v) >> (8 * k)) & 0xFF);
    return *this;
  }
  Bytes &f32(float f) {
    int32_t v;
    memcpy(&v, &f, 4);
    return i32(v);
  }
  Bytes &u16(int v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
    return *this;
  }
  Bytes &str(const std::string &t) {
    u16(int(t.size()));
    s += t;
    return *this;
  }
  Bytes &begin(const char *i) {
    id(i);
    open.push_back(s.size());
    return i32(0);
  }
  Bytes &end() {
    size_t at = open.back();
    open.pop_back();
    int32_t len = int32_t(s.size() - at - 4);
    for (int k = 0; k < 4; k++) s[at + k] = char((uint32_t(len) >> (8 * k)) & 0xFF);
    return *this;
  }
};

// One material record in writer order; alpha goes into all four colours.
inline void Material(Bytes &b, const std::string &name, const std::vector<std::string> &textures,
                     float alpha, int blend) {
  b.begin("MAT0").begin("MHDR").str(name).str("cls").end();
  b.id("MCOL").i32(68);
  for (int i = 0; i < 16; i++) b.f32(i % 4 == 3 ? alpha : 0.5f);
  b.f32(10);
  b.id("MUVW").i32(28);
  for (float f : {0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 0.f}) b.f32(f);
  b.id("MTRA").i32(8).f32(0).i32(blend);
  b.id("MCFL").i32(4).i32(7);
  b.begin("MTEX").i32(int(textures.size()));
  for (auto &t : textures) b.str(t);
  b.end();
  b.begin("MSUB").i32(0).end();
  b.id("MEND").end();
}

// One triangle object with texture coordinates and normals, spare word 5.
inline void Triangle(Bytes &b, int material = 0) {
  b.begin("GOB1");
  b.id("GHDR").i32(12).i32(0).i32(5).i32(material);
  b.id("INDI").i32(10).i32(3).u16(0).u16(1).u16(2);
  b.id("VERT").i32(40).i32(3);
  for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) b.f32(f);
  b.id("TVER").i32(28).i32(3);
  for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 1.f}) b.f32(f);
  b.id("NORM").i32(40).i32(3);
  for (int i = 0; i < 3; i++) b.f32(0).f32(0).f32(1);
  b.id("BRST").i32(20).i32(1).i32(0).i32(9).i32(0).i32(3);
  b.id("GEND").end();
}

inline std::string Model(int mats = 1, int geobs = 1) {
  Bytes b;
  b.begin("DOF1").begin("MATS").i32(mats);
  for (int i = 0; i < mats; i++) Material(b, "mat" + std::to_string(i), {}, 1.0f, 0);
  b.end().begin("GEOB").i32(geobs);
  for (int i = 0; i < geobs; i++) Triangle(b);
  b.end().id("EDOF").end();
  return b.s;
}

// Two triangles sharing an edge, written as six vertices in two bursts of
// one material, beside a textured material nothing uses: what the optimisers
// shrink.
inline std::string Unoptimised() {
  Bytes b;
  b.begin("DOF1").begin("MATS").i32(2);
  Material(b, "unused", {"wall.bmp"}, 1.0f, 0);
  Material(b, "used", {}, 1.0f, 0);
  b.end().begin("GEOB").i32(1).begin("GOB1");
  b.id("GHDR").i32(12).i32(0).i32(0).i32(1);
  b.id("INDI").i32(16).i32(6);
  for (int i = 0; i < 6; i++) b.u16(i);
  b.id("VERT").i32(76).i32(6);
  for (float f :
       {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f})
    b.f32(f);
  b.id("BRST").i32(36).i32(2).i32(0).i32(9).i32(9).i32(9).i32(0).i32(0).i32(3).i32(3);
  b.id("GEND").end();
  b.end().id("EDOF").end();
  return b.s;
}

} // namespace doftest
