// The ASE folder merge on any bytes, cut into up to four files at lines
// "===": the merge succeeds, removes exactly the files it merged, and its
// output holds every object of the inputs and parses as an ASE file.
#include "fuzz_support.h"
#include "kzm/import/aseimport.h"
#include "kzm/import/asereader.h"
#include "kzm/model/dgeode.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) n++;
  return n;
}

// Objects of a file as the merge reads it: lines as read (up to a NUL, no
// CR); a material line is rewritten whole and the old list's line dropped.
size_t Objects(const std::string &file) {
  size_t n = 0;
  for (size_t at = 0; at < file.size();) {
    size_t end = file.find('\n', at);
    std::string line = file.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? file.size() : end + 1;
    line = line.c_str();
    std::erase(line, '\r');
    if (line.find("*MATERIAL ") == std::string::npos &&
        line.find("*MATERIAL_LIST ") == std::string::npos)
      n += Count(line, "*GEOMOBJECT ");
  }
  return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  namespace fs = std::filesystem;
  fs::path folder = fuzz::PrivateFile("merge");
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directory(folder);

  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> parts;
  for (size_t at = 0; parts.size() < 4;) {
    size_t cut = bytes.find("\n===\n", at);
    parts.push_back(bytes.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
    if (cut == std::string::npos) break;
    at = cut + 5;
  }
  size_t objects = 0;
  for (size_t i = 0; i < parts.size(); i++) {
    fuzz::WriteFile("merge/part" + std::to_string(i) + ".ase", parts[i].data(), parts[i].size());
    objects += Objects(parts[i]);
  }
  std::string output = (folder / "all.ase").string();
  if (!kzmMergeASE(folder.c_str(), output.c_str())) abort();
  for (size_t i = 0; i < parts.size(); i++)
    if (fs::exists(folder / ("part" + std::to_string(i) + ".ase"))) abort();

  std::string merged;
  {
    FILE *f = fopen(output.c_str(), "rb");
    if (!f) abort();
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) merged.append(buf, n);
    fclose(f);
  }
  if (Count(merged, "*GEOMOBJECT ") < objects) abort();
  DASEReader reader;
  reader.OpenText(merged);
  DGeode model("merged.ase");
  std::vector<int> map;
  DGeodeImportASE(&model, &map, reader);
  return 0;
}
