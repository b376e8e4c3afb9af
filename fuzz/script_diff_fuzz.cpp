// The script machine against the reference interpreter on programs from
// anywhere: the first byte chooses whether the rest is a program to build
// (mostly what the code generator writes, with hostile pieces mixed in),
// compiled code as it stands, or script source for the compiler. Both must
// agree on every run's result, the stacks, scratch values, messages and
// external calls; any difference aborts. Runs in an empty read-only working
// folder, so the file built-ins can open nothing.
#include "vendax/core/log.h"
#include "vendax/script/tests/vm_diff_harness.h"
#include "vendax/script/tests/vm_diff_programs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Quiet(const char *) {}

std::string work; // where programs are written
std::string jail; // the working folder while the programs run

void Setup() {
  char w[] = "/tmp/velkor-script-diff-XXXXXX";
  char cwd[] = "/tmp/velkor-script-diff-cwd-XXXXXX";
  if (!mkdtemp(w) || !mkdtemp(cwd) || chmod(cwd, 0500) != 0) abort();
  work = w;
  jail = cwd;
  qerr_set_output(Quiet);
  qwarn_set_output(Quiet);
  qmsg_set_output(Quiet);
  qlogmsg_set_output(Quiet);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  if (size < 2 || size > 1 << 13) return 0;
  std::string path = work + "/diff.rcx";
  int mode = data[0] % 4;
  int64_t limit = 1 + data[1] * 23;
  data += 2;
  size -= 2;
  if (mode == 3) {
    // Source: scripts that open or write files are left to the compiler's own target.
    std::string text((const char *)data, size);
    if (text.find("open") != std::string::npos || text.find("write") != std::string::npos) return 0;
    // The compiler's type probes write into the working folder.
    int home = open(".", O_RDONLY | O_DIRECTORY);
    if (home < 0 || chdir(work.c_str()) != 0) abort();
    bool compiled = vdiff::CompileSource(text, work);
    if (fchdir(home) != 0) abort();
    close(home);
    if (!compiled) return 0;
  } else {
    std::string code;
    if (mode == 2)
      code = std::string("\x07\x00RScript\xbb\x03\x00\x00", 13) +
             std::string((const char *)data, size);
    else
      code = vdiff::ProgramMaker(data, size).Make();
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(code.data(), 1, code.size(), f);
    fclose(f);
  }
  int home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0 || chdir(jail.c_str()) != 0) abort();
  std::string diff = vdiff::CompareRuns(path, limit, 4);
  if (fchdir(home) != 0) abort();
  close(home);
  if (!diff.empty()) {
    fprintf(stderr, "%s\n", diff.c_str());
    abort();
  }
  return 0;
}
