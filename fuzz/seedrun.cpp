// A fuzz target's entry run over given inputs, each once, without libFuzzer:
// how the test command runs every target over its seeds in the sanitizer
// build, so that a reader that crashes on a known input fails a test.
//
//   <target>_seeds <file or folder>...   every file of a folder, by name
//
// Each input's name goes to standard output before it runs: the last one
// named is the one a crash came from. The names are made absolute first: a
// target that starts the engine makes its own folder the working one.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; i++) {
    std::error_code ec;
    if (fs::is_directory(argv[i], ec)) {
      std::vector<fs::path> files;
      for (const fs::directory_entry &e : fs::directory_iterator(argv[i], ec))
        if (e.is_regular_file()) files.push_back(fs::absolute(e.path()));
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else if (fs::is_regular_file(argv[i], ec)) {
      inputs.push_back(fs::absolute(argv[i]));
    } else {
      fprintf(stderr, "%s: no such input\n", argv[i]);
      return 2;
    }
  }
  if (inputs.empty()) {
    fprintf(stderr, "no inputs: every fuzz target needs seeds (fuzz/seeds.sh)\n");
    return 2;
  }
  for (const fs::path &input : inputs) {
    printf("%s\n", input.c_str());
    fflush(stdout);
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      fprintf(stderr, "%s: can't be read\n", input.c_str());
      return 2;
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    // As libFuzzer does, never a null pointer, even for an empty input.
    static const uint8_t none = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
  }
  printf("%zu inputs ran\n", inputs.size());
  return 0;
}
