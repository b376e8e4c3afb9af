// What the newer fuzz targets share: quiet messages, and a folder of this
// process alone for the files a reader wants on disk (two fuzzers, or a
// fuzzer and a test suite, never meet in it).
#pragma once

#include "vendax/core/log.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fuzz {

inline void Quiet(const char *) {}

inline void Silence() {
  static bool done = false;
  if (done) return;
  done = true;
  qerr_set_output(Quiet);
  qwarn_set_output(Quiet);
  qmsg_set_output(Quiet);
  qlogmsg_set_output(Quiet);
  qdbg_set_flags(0);
}

// Made on first use in memory-backed /dev/shm where it can be, removed when
// the process ends.
inline const std::string &PrivateDir() {
  // Never destroyed: the removal at exit runs after the statics are gone.
  static const std::string &dir = *[] {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    auto *made = new std::string(base + "/velkor-fuzz-XXXXXX");
    if (!mkdtemp(made->data())) abort();
    atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(PrivateDir(), ec);
    });
    return made;
  }();
  return dir;
}

inline std::string PrivateFile(const std::string &name) { return PrivateDir() + "/" + name; }

// Writes the bytes to a file of the private folder; its path.
inline std::string WriteFile(const std::string &name, const void *data, size_t size) {
  std::string path = PrivateFile(name);
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
  return path;
}

// A UDP socket bound to a port of 127.0.0.1 that the system chose, and
// that port.
inline int LoopbackSocket(int *port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
    abort();
  *port = ntohs(a.sin_port);
  return fd;
}

// The parts of the bytes between lines "===", at most max of them (the
// last one holds the rest).
inline std::vector<std::string> Parts(const uint8_t *data, size_t size, size_t max) {
  std::vector<std::string> parts;
  const std::string all(reinterpret_cast<const char *>(data), size);
  size_t at = 0;
  for (;;) {
    const size_t cut = all.find("\n===\n", at);
    parts.push_back(all.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
    if (cut == std::string::npos || parts.size() == max) break;
    at = cut + 5;
  }
  return parts;
}

// Equal bits, or both not a number.
inline bool SameFloat(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return memcmp(&a, &b, sizeof a) == 0;
}

// What a float stored as settings text ("%f") reads back as.
inline float AsStored(float v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%f", double(v));
  return float(atof(buf));
}

} // namespace fuzz
