// What the telemetry tests share: a private working folder holding a small
// definitions file, and a builder for run-file bytes.
#pragma once

#include "vendax/core/tests/support.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace ttest {

// velocity and lap are live; rpm is scaled; the rest take the defaults.
constexpr const char *DEFS = "signals\n"
                             "{\n"
                             "  velocity\n"
                             "  {\n"
                             "    name=Velocity\n"
                             "    unit=m/s\n"
                             "    factor=3.6\n"
                             "    min=0\n"
                             "    max=90\n"
                             "    live=1\n"
                             "    color=1 0 0\n"
                             "    decimals=1\n"
                             "  }\n"
                             "  rpm\n"
                             "  {\n"
                             "    factor=2\n"
                             "    offset=100\n"
                             "  }\n"
                             "  time\n"
                             "  distance\n"
                             "  lap\n"
                             "  {\n"
                             "    live=1\n"
                             "    selectable=0\n"
                             "  }\n"
                             "}\n";

// The working folder while it lives, with "telemetry_signals.ini".
class RunFolder {
public:
  // The definitions are written straight away, so this has to be built before any run that looks
  // them up.
  explicit RunFolder(const std::string &defs = DEFS) {
    vtest::WriteFileBytes(dir_.file("telemetry_signals.ini"), defs);
  }
  std::string file(const std::string &name) const { return dir_.file(name); }

private:
  // Makes the folder the working folder, which lets tests use bare file names.
  vtest::TempDir dir_{true};
};

// Run-file bytes, little-endian.
struct Kvx {
  std::string b;
  // Writes exactly four characters without a terminator; t must have at least four.
  Kvx &Tag(const char *t) { return Raw(t, 4); }
  Kvx &U16(uint16_t v) {
    char c[2] = {char(v), char(v >> 8)};
    return Raw(c, 2);
  }
  // Low byte first by shifting, whatever the host's byte order: 25 becomes 19 00 00 00.
  Kvx &U32(uint32_t v) {
    char c[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return Raw(c, 4);
  }
  // Copies the bit pattern, so a NaN keeps its exact bits.
  Kvx &F32(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return U32(v);
  }
  // A 16-bit length and then the characters, with no terminator: "car" takes 5 bytes.
  Kvx &Str(const std::string &s) { return U16(uint16_t(s.size())).Raw(s.data(), s.size()); }
  // Pads with zeros to 32 bytes. A name of 32 or more leaves no zero at the end, so tests pass at
  // most 31 characters.
  Kvx &Name(const std::string &s) {
    std::string n = s;
    n.resize(32, '\0');
    return Raw(n.data(), 32);
  }
  // The count is written as given and is not tied to the blocks that follow, so tests can make the
  // two disagree.
  Kvx &Header(uint32_t signals, float interval) { return Tag("KVX0").U32(signals).F32(interval); }
  Kvx &Empty() { return Tag("PROP").U32(0).Tag("MPRP").U32(0); } // no properties
  // The sample count always matches the list; blocks with a false count are put together from Tag,
  // U32 and Name.
  Kvx &Signal(const std::string &name, std::initializer_list<float> samples) {
    Tag("SGNL").U32(123).U32(uint32_t(samples.size())).Name(name);
    for (float f : samples) F32(f);
    return *this;
  }
  // Every other writer ends here. The explicit length lets zero bytes through, and returning the
  // object allows chaining.
  Kvx &Raw(const char *p, size_t n) {
    b.append(p, n);
    return *this;
  }
};

} // namespace ttest
