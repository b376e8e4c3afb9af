// Any file offered as a replay is either refused or taken whole: every
// frame it leaves in the buffer plays back without reading past its end,
// and what loads without cars is saved and loaded again to the same frames. Car names
// lead to no car here (the folder holds no cars), so the file's cars fail
// to load as a missing car would.
#include "engine/track/replay/rreplay.h"
#include "fuzz_support.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>> Frames(const RReplay &r) {
  std::vector<std::vector<uint8_t>> all;
  for (const uint8_t *f = r.GetFirstFrame(); f; f = r.NextFrame(f))
    all.emplace_back(f, f + (f[0] | (f[1] << 8)));
  return all;
}

RReplay &Replay() {
  static RReplay *r = [] {
    auto *made = new RReplay;
    made->Init();
    made->SetSize(RReplay::MIN_SIZE * 4); // small, so that "too large" is reachable
    made->Init();
    return made;
  }();
  return *r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  const std::string path = fuzz::WriteFile("in.rpl", data, size);
  RReplay &r = Replay();
  r.Reset();
  if (!r.Load(path.c_str())) return 0;
  const auto frames = Frames(r);
  for (const auto &f : frames) {
    const int t = int(uint32_t(f[2]) | (uint32_t(f[3]) << 8) | (uint32_t(f[4]) << 16) |
                      (uint32_t(f[5]) << 24));
    r.PlayFrame(t);
    if (t < INT32_MAX) r.PlayFrame(t + 1);
  }
  // A save names the scene's cars (none here): only a file without cars
  // must come back the same.
  if (data[76] | data[77] | data[78] | data[79]) return 0;
  r.SetTrackName("fuzz");
  if (!r.Save(fuzz::PrivateFile("out.rpl").c_str())) abort();
  if (!r.Load(fuzz::PrivateFile("out.rpl").c_str())) abort();
  // A save ends before a later frame of time 0, as the frames written after
  // a reset of the clock would be.
  auto expected = frames;
  for (size_t i = 1; i < expected.size(); i++)
    if ((expected[i][2] | expected[i][3] | expected[i][4] | expected[i][5]) == 0) {
      expected.resize(i);
      break;
    }
  if (Frames(r) != expected) abort();
  return 0;
}
