// Shader source handling of the Cg-shaped layer on any bytes, without a GL
// context: the lines before a line "===" are program options, the rest the
// source. The defines go in after the #version line, which stays first;
// the source comes through whole; annotations parse.
#include "fuzz_support.h"
#include "platform/cg/pcginternal.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  std::string bytes(reinterpret_cast<const char *>(data), size);
  size_t split = bytes.find("\n===\n");
  std::string options = split == std::string::npos ? std::string() : bytes.substr(0, split);
  std::string source = split == std::string::npos ? bytes : bytes.substr(split + 5);
  source = source.c_str(); // the layer takes the source as a C string

  std::vector<std::string> words;
  for (size_t at = 0; at < options.size();) {
    size_t end = options.find('\n', at);
    words.push_back(options.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? options.size() : end + 1;
  }
  std::vector<const char *> args;
  for (const std::string &w : words) args.push_back(w.c_str());
  args.push_back(nullptr);

  std::string defines;
  if (pcg::OptionDefines(args.data(), &defines)) {
    std::string text = pcg::WithDefines(source, defines);
    if (defines.empty() ? text != source : text.find(defines) == std::string::npos) abort();
    // Nothing of the source is lost, and a #version line keeps its place.
    if (text.size() < source.size() + defines.size()) abort();
    size_t start = source.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && source.compare(start, 8, "#version") == 0 &&
        text.compare(0, start + 8, source, 0, start + 8) != 0)
      abort();
  }
  PCgProgram program;
  pcg::ReadAnnotations(&program, source);
  if (program.annotations) {
    for (const PCgAnnotation &a : program.annotations->annotations)
      if (a.name.empty()) abort();
  }
  return 0;
}
