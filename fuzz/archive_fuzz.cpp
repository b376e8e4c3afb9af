// Reads whatever bytes it is given as an .ar archive: the directory, every
// entry through each reader, and an entry added in update mode. Also feeds
// the bytes to the chunk decoder directly.
#include "vendax/core/archive.h"
#include "vendax/core/archive_chunk.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qstring.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void quiet(const char *) {}

struct Paths {
  std::string archive, source;
  Paths() {
    // Memory-backed when there is one: the target writes a file per input.
    std::string base = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                       std::string("/archive_fuzz_") + std::to_string(getpid());
    archive = base + ".ar";
    source = base + ".src";
    FILE *f = fopen(source.c_str(), "wb");
    if (f) {
      fputs("added by the fuzzer, added by the fuzzer", f); // 40 bytes
      fclose(f);
    }
    qerr_set_output(quiet);
    qwarn_set_output(quiet);
    qmsg_set_output(quiet);
    qlogmsg_set_output(quiet);
    // The archive writer prints its own failures on standard output.
    if (!freopen("/dev/null", "w", stdout)) abort();
  }
};

void readAll(QArchive &ar) {
  qstring name;
  int offset, size;
  std::vector<std::string> names;
  std::map<std::string, int> firstSize;
  ar.Rewind();
  while (ar.GetNextEntry(name, &offset, &size)) {
    names.push_back(name.GetCString());
    // Lookups find the first entry of a name.
    if (!firstSize.count(names.back())) firstSize[names.back()] = size;
    void *buf = nullptr;
    int n = 0;
    if (ar.ReadFile(name.GetCString(), &buf, &n)) {
      if (n != firstSize[names.back()]) abort();
      qfree(buf);
    }
    if (QFile *f = ar.OpenFile(name.GetCString())) delete f;
    ar.ExtractFile(name.GetCString(), "/dev/null");
  }
  // FindFile moves the walk, so after it.
  for (auto &n : names)
    if (ar.FindFile(n.c_str(), true)) ar.MeasureData();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Paths paths;

  std::vector<uint8_t> out(QAR_CHUNK_MAX);
  int cap = size ? data[0] * 80 : 0;
  if (cap > QAR_CHUNK_MAX) cap = QAR_CHUNK_MAX;
  if (size <= QAR_CHUNK_MAX) QArchiveDecodeChunk(data, int(size), out.data(), cap);

  FILE *f = fopen(paths.archive.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  {
    QArchive ar(paths.archive.c_str());
    readAll(ar);
  }
  bool added = false;
  {
    QArchive ar(paths.archive.c_str(), QArchive::UPDATE);
    added = ar.AddFile(paths.source.c_str(), "added");
  }
  if (added) {
    // Whatever was there before, the new entry must read back whole.
    QArchive ar(paths.archive.c_str());
    qstring name;
    int offset, n, named = 0, lastSize = -1;
    while (ar.GetNextEntry(name, &offset, &n)) {
      if (name == "added") named++;
      lastSize = n;
    }
    if (lastSize != 40) abort();
    void *buf = nullptr;
    if (named == 1) {
      if (!ar.ReadFile("added", &buf, &n) || n != 40) abort();
      qfree(buf);
    }
  }
  return 0;
}
