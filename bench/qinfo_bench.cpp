// Reading and writing a generated 5 MB settings file, in MB/s of wall time
// (the write includes syncing the file to disk before it replaces the old one).
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Sections of keys, comments and nested trees, as a car or track file has them.
std::string Generate(size_t bytes) {
  std::string text;
  char line[256];
  for (int s = 0; text.size() < bytes; s++) {
    snprintf(line, sizeof line, "; section %d\nsection%d\n{\n", s, s);
    text += line;
    for (int k = 0; k < 40; k++) {
      snprintf(line, sizeof line, "  key%d=%d.%d 0x%x some text %d\n", k, s, k, s * k, k);
      text += line;
    }
    for (int t = 0; t < 3; t++) {
      snprintf(line, sizeof line, "  sub%d\n  {\n", t);
      text += line;
      for (int k = 0; k < 10; k++) {
        snprintf(line, sizeof line, "    value%d=%f %f %f\n", k, s * 0.5, k * 1.25, t * 2.0);
        text += line;
      }
      text += "  }\n";
    }
    text += "}\n";
  }
  return text;
}

struct Files {
  Files() {
    char tmpl[] = "/tmp/qinfo-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    in = dir + "/big.ini";
    out = dir + "/out.ini";
    std::string text = Generate(5 << 20);
    size = text.size();
    FILE *fp = fopen(in.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), fp);
    fclose(fp);
  }
  ~Files() { std::filesystem::remove_all(dir); }
  std::string dir, in, out;
  size_t size;
};

Files &Data() {
  static Files files;
  return files;
}

void BM_QInfoRead(benchmark::State &state) {
  Files &f = Data();
  for (auto _ : state) {
    QInfo info(f.in.c_str());
    benchmark::DoNotOptimize(info.GetRoot());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
}
BENCHMARK(BM_QInfoRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QInfoWrite(benchmark::State &state) {
  Files &f = Data();
  QInfo info(f.in.c_str());
  for (auto _ : state) {
    if (!info.Write(f.out.c_str())) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
}
BENCHMARK(BM_QInfoWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
