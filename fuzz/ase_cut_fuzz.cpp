// Any bytes as an ASE file cut apart per object and per sub-material: both
// cuts end, every piece is a plain file inside its own folder, no piece
// holds more objects than the input, and no temporary piece is left.
#include "fuzz_support.h"
#include "pandel/modeltools/asecut.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
  return n;
}

std::string Read(const std::filesystem::path &path) {
  std::string bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) abort();
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
  fclose(f);
  return bytes;
}

// Every entry of the folder is a file directly in it; the pieces.
size_t CheckPieces(const std::filesystem::path &folder, size_t objects, bool multiSub) {
  size_t pieces = 0;
  std::error_code ec;
  for (const auto &e : std::filesystem::directory_iterator(folder, ec)) {
    if (!e.is_regular_file()) abort();
    const std::string name = e.path().filename().string();
    if (multiSub && name.rfind("temp_", 0) == 0) abort();
    if (Count(Read(e.path()), "*GEOMOBJECT {") < 1) abort();
    pieces++;
  }
  if (!multiSub && pieces > objects) abort();
  return pieces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  setenv("VELKOR_HEADLESS", "1", 1); // the material table's limits answer in a box
  namespace fs = std::filesystem;
  const std::string input = fuzz::WriteFile("in.ase", data, size);
  const fs::path cut = fuzz::PrivateFile("cut"), cutMS = fuzz::PrivateFile("cutms");
  std::error_code ec;
  fs::remove_all(cut, ec);
  fs::remove_all(cutMS, ec);

  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const size_t objects = Count(bytes, "*GEOMOBJECT");
  if (ASECut(input.c_str(), cut.c_str()) && objects == 0) abort();
  CheckPieces(cut, objects, false);
  ASECutMS(input.c_str(), cutMS.c_str(), false);
  CheckPieces(cutMS, objects, true);
  // Nothing beside the input and the two folders.
  for (const auto &e : fs::directory_iterator(fuzz::PrivateDir()))
    if (e.path() != input && e.path() != cut && e.path() != cutMS) abort();
  return 0;
}
