// Packing and unpacking a generated 50 MB tree with .ar archives, beside
// tar with gzip on the same tree in the same run, at gzip's fastest level
// (-1, the peer for speed) and its default (-6). Times are processor seconds:
// tar hands the compression to a gzip process of its own that runs beside
// it, so wall time would give the peer a second core; counted this way both
// sides pay for all their work. Each side makes its own folders when it
// unpacks.
#include "vendax/core/archive.h"
#include "vendax/core/log.h"
#include "vendax/core/qstring.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>
#include <ctime>

namespace {

namespace fs = std::filesystem;

constexpr size_t TREE_BYTES = 50u << 20;

// Settings-like text, image-like smooth bytes with flat areas, and noise
// (already packed data such as JPEG textures), in folders like a car's.
struct Tree {
  fs::path root, work;
  std::vector<std::string> files; // relative to root
  size_t bytes = 0;

  Tree() {
    char tmpl[] = "/tmp/archive_bench_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    work = tmpl;
    root = work / "tree";
    uint32_t x = 12345;
    auto next = [&x] {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      return x;
    };
    static const char *words[] = {"engine ",  "torque=", "350 ",   "gear ",
                                  "ratio=",   "3.25\n",  "wheel ", "tyre ",
                                  "pacejka ", "{\n",     "}\n",    "mass=1200\n"};
    for (int i = 0; bytes < TREE_BYTES; i++) {
      std::string dir = "cars/car" + std::to_string(i / 20);
      fs::create_directories(root / dir);
      size_t n = 64 * 1024 + next() % (512 * 1024);
      if (bytes + n > TREE_BYTES) n = TREE_BYTES - bytes;
      std::string data;
      data.reserve(n);
      std::string name;
      switch (i % 3) {
        case 0:
          name = dir + "/car" + std::to_string(i) + ".ini";
          while (data.size() < n) data += words[next() % 12];
          break;
        case 1:
          name = dir + "/skin" + std::to_string(i) + ".tga";
          for (size_t k = 0; k < n; k++) {
            size_t row = k / 1024;
            data += (row / 64) % 3 == 0 ? char(0) : char((k % 1024) / 8 + row % 7);
          }
          break;
        default:
          name = dir + "/photo" + std::to_string(i) + ".jpg";
          for (size_t k = 0; k < n; k++) data += char(next() >> 24);
      }
      data.resize(n);
      std::ofstream(root / name, std::ios::binary) << data;
      files.push_back(name);
      bytes += n;
    }
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(work, ec);
  }
};

Tree &GetTree() {
  static Tree tree;
  return tree;
}

void quiet(const char *) {}

double Seconds(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; }

// Processor seconds of this process so far.
double OwnSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Processor seconds of the finished child processes (and theirs) so far.
double ChildSeconds() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

fs::path PackTree(const Tree &t) {
  fs::path ar = t.work / "tree.ar";
  fs::current_path(t.root);
  QArchive a(ar.c_str(), QArchive::CREATE);
  for (auto &f : t.files)
    if (!a.AddFile(f.c_str())) abort();
  return ar;
}

void BM_ArchivePack(benchmark::State &state) {
  Tree &t = GetTree();
  fs::path ar;
  for (auto _ : state) {
    const double start = OwnSeconds();
    ar = PackTree(t);
    state.SetIterationTime(OwnSeconds() - start);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes));
  state.counters["ratio"] = double(fs::file_size(ar)) / double(t.bytes);
}

void BM_ArchiveUnpack(benchmark::State &state) {
  Tree &t = GetTree();
  fs::path ar = PackTree(t);
  qmsg_set_output(quiet); // one line per extracted file
  fs::path out = t.work / "unpacked";
  for (auto _ : state) {
    fs::remove_all(out);
    const double start = OwnSeconds();
    // The folders are part of unpacking: tar makes its own.
    for (auto &f : t.files) fs::create_directories((out / f).parent_path());
    fs::current_path(out);
    {
      QArchive a(ar.c_str());
      qstring name;
      while (a.GetNextEntry(name, nullptr, nullptr))
        if (!a.ExtractFile(name.GetCString())) abort();
    }
    state.SetIterationTime(OwnSeconds() - start);
  }
  qmsg_set_output(nullptr);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes));
}

void Shell(const std::string &cmd) {
  if (system(cmd.c_str()) != 0) abort();
}

// The archive at gzip's level state.range(0).
fs::path TarGz(const Tree &t, int64_t level) {
  fs::path tgz = t.work / ("tree" + std::to_string(level) + ".tar.gz");
  Shell("tar -I 'gzip -" + std::to_string(level) + "' -cf " + tgz.string() + " -C " +
        t.root.string() + " cars");
  return tgz;
}

void BM_TarCzf(benchmark::State &state) {
  Tree &t = GetTree();
  fs::path tgz;
  for (auto _ : state) {
    const double start = ChildSeconds();
    tgz = TarGz(t, state.range(0));
    state.SetIterationTime(ChildSeconds() - start);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes));
  state.counters["ratio"] = double(fs::file_size(tgz)) / double(t.bytes);
}

void BM_TarXzf(benchmark::State &state) {
  Tree &t = GetTree();
  fs::path tgz = TarGz(t, state.range(0));
  fs::path out = t.work / "untarred";
  for (auto _ : state) {
    fs::remove_all(out);
    fs::create_directories(out);
    const double start = ChildSeconds();
    Shell("tar xzf " + tgz.string() + " -C " + out.string());
    state.SetIterationTime(ChildSeconds() - start);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(t.bytes));
}

} // namespace

BENCHMARK(BM_ArchivePack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_TarCzf)
    ->ArgName("gzip")
    ->Arg(1)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
BENCHMARK(BM_ArchiveUnpack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_TarXzf)
    ->ArgName("gzip")
    ->Arg(1)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
