// Reading and writing a generated 5 MB settings file, in MB/s of wall time
// (the write includes syncing the file to disk before it replaces the old one),
// and one long section read with every key looked up. Every run starts with
// a warm-up, so that no cold first pass (page cache, allocator) counts.
// The peer is inih (Debian's libinih-dev) reading the same sections, keys,
// values and comments in its own syntax: its plain parser with a handler
// that only counts, and INIReader, which keeps every value as we do.
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <INIReader.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ini.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Sections of keys, comments and nested trees, as a car or track file has
// them; ini is the same in inih's syntax, a nested tree as its own section.
std::string Generate(size_t bytes, bool ini = false) {
  std::string text;
  char line[256];
  const char *indent = ini ? "" : "  ";
  for (int s = 0; text.size() < bytes; s++) {
    snprintf(line, sizeof line,
             ini ? "; section %d\n[section%d]\n" : "; section %d\nsection%d\n{\n", s, s);
    text += line;
    for (int k = 0; k < 40; k++) {
      snprintf(line, sizeof line, "%skey%d=%d.%d 0x%x some text %d\n", indent, k, s, k, s * k, k);
      text += line;
    }
    for (int t = 0; t < 3; t++) {
      snprintf(line, sizeof line, ini ? "[section%d.sub%d]\n" : "  sub%d\n  {\n", ini ? s : t, t);
      text += line;
      for (int k = 0; k < 10; k++) {
        snprintf(line, sizeof line, "%s%svalue%d=%f %f %f\n", indent, indent, k, s * 0.5, k * 1.25,
                 t * 2.0);
        text += line;
      }
      if (!ini) text += "  }\n";
    }
    if (!ini) text += "}\n";
  }
  return text;
}

void WriteFile(const std::string &path, const std::string &text) {
  FILE *fp = fopen(path.c_str(), "wb");
  fwrite(text.data(), 1, text.size(), fp);
  fclose(fp);
}

struct Files {
  Files() {
    char tmpl[] = "/tmp/qinfo-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    in = dir + "/big.ini";
    out = dir + "/out.ini";
    std::string text = Generate(5 << 20);
    size = text.size();
    WriteFile(in, text);
    ini = dir + "/big_inih.ini";
    text = Generate(5 << 20, true);
    iniSize = text.size();
    WriteFile(ini, text);
  }
  ~Files() { std::filesystem::remove_all(dir); }
  std::string dir, in, out, ini;
  size_t size, iniSize;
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
BENCHMARK(BM_QInfoRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

void BM_QInfoWrite(benchmark::State &state) {
  Files &f = Data();
  QInfo info(f.in.c_str());
  for (auto _ : state) {
    if (!info.Write(f.out.c_str())) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.size));
}
BENCHMARK(BM_QInfoWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

// Bytes are the inih file's; values counts what the handler was given.
void BM_InihParse(benchmark::State &state) {
  Files &f = Data();
  int64_t values = 0;
  for (auto _ : state) {
    values = 0;
    int r = ini_parse(
        f.ini.c_str(),
        [](void *user, const char *, const char *, const char *) {
          return ++*static_cast<int64_t *>(user), 1;
        },
        &values);
    if (r != 0) state.SkipWithError("inih failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.iniSize));
  state.counters["values"] = double(values);
}
BENCHMARK(BM_InihParse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

void BM_InihINIReader(benchmark::State &state) {
  Files &f = Data();
  for (auto _ : state) {
    INIReader reader(f.ini);
    if (reader.ParseError() != 0) state.SkipWithError("INIReader failed");
    benchmark::DoNotOptimize(reader.GetInteger("section0", "key0", 0));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.iniSize));
}
BENCHMARK(BM_InihINIReader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

// One section of n keys (a long spline file): the file read and every key
// looked up by name. Per key the time must stay flat as n grows (and the
// index's slots looked at a key, shown, do); the peer is inih's ini_parse
// handing every key to a hash table, then the same lookups.
struct OneSection {
  explicit OneSection(int n) : keys(n) {
    char tmpl[] = "/tmp/qinfo-section-XXXXXX";
    dir = mkdtemp(tmpl);
    std::string text = "lines\n{\n", ini = "[lines]\n";
    char line[96];
    for (int i = 0; i < n; i++) {
      snprintf(line, sizeof line, "line%d=%d.5 %d.25 %d\n", i, i, i * 3, i % 7);
      text += "  ", text += line, ini += line;
    }
    text += "}\n";
    path = dir + "/spline.ini";
    iniPath = dir + "/spline_inih.ini";
    WriteFile(path, text);
    WriteFile(iniPath, ini);
    for (int i = 0; i < n; i++) names.push_back("line" + std::to_string(i));
  }
  ~OneSection() { std::filesystem::remove_all(dir); }
  int keys;
  std::string dir, path, iniPath;
  std::vector<std::string> names;
};

OneSection &Section(int n) {
  static std::map<int, std::unique_ptr<OneSection>> made;
  auto &s = made[n];
  if (!s) s = std::make_unique<OneSection>(n);
  return *s;
}

void BM_QInfoOneSectionLookups(benchmark::State &state) {
  OneSection &s = Section(int(state.range(0)));
  { QInfo warm(s.path.c_str()); } // the file in the page cache for both
  QInfoNode::GetWork() = {};
  for (auto _ : state) {
    QInfo info(s.path.c_str());
    size_t found = 0;
    std::string key;
    for (const std::string &name : s.names) {
      key = "lines." + name;
      found += info.GetStringTemp(key.c_str(), nullptr)[0] != 0;
    }
    if (found != s.names.size()) state.SkipWithError("a key was not found");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * s.keys);
  state.counters["probes_per_key"] = double(QInfoNode::GetWork().probes) /
                                     double(std::max<int64_t>(1, state.iterations() * s.keys));
}
BENCHMARK(BM_QInfoOneSectionLookups)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.3);

void BM_InihOneSectionLookups(benchmark::State &state) {
  OneSection &s = Section(int(state.range(0)));
  for (auto _ : state) {
    std::unordered_map<std::string, std::string> values;
    int r = ini_parse(
        s.iniPath.c_str(),
        [](void *user, const char *section, const char *name, const char *value) {
          auto &map = *static_cast<std::unordered_map<std::string, std::string> *>(user);
          map.emplace(std::string(section) + "." + name, value);
          return 1;
        },
        &values);
    if (r != 0) state.SkipWithError("inih failed");
    size_t found = 0;
    std::string key;
    for (const std::string &name : s.names) {
      key = "lines." + name;
      found += values.count(key);
    }
    if (found != s.names.size()) state.SkipWithError("a key was not found");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * s.keys);
}
BENCHMARK(BM_InihOneSectionLookups)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(0.3);

} // namespace
