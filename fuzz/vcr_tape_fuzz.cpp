// Any file offered as a state tape is either refused or replayed without
// fault: stepping back, reversing and going forward stay inside the tape,
// and a damaged record stops the replay.
#include "vendax/app/qstate.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void Quiet(const char *) {}

// Like a program's playback: the first byte of a record's data tells how
// many more follow.
void Playback(QFile *tape) {
  int n = tape->GetChar() & 0x7;
  char data[8];
  tape->Read(data, n);
}

// The working folder for a while; libFuzzer's own paths are relative.
class Inside {
public:
  explicit Inside(const std::string &folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~Inside() { std::filesystem::current_path(old_); }

private:
  std::filesystem::path old_;
};

struct Setup {
  std::string folder, path;
  QStateManager *sm;
  QState *states[3];
};

Setup &Once() {
  static Setup s = [] {
    qerr_set_output(&Quiet);
    qwarn_set_output(&Quiet);
    qmsg_set_output(&Quiet);
    qlogmsg_set_output(&Quiet);
    std::string folder = (std::filesystem::temp_directory_path() / "vcr_tape_fuzz_XXXXXX").string();
    if (!mkdtemp(folder.data())) abort();
    static std::string made = folder;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    Setup out;
    out.folder = folder;
    out.path = folder + "/in.vcr";
    QRect r{0, 0, 150, 40};
    Inside in(folder);                       // the working tape goes there
    out.sm = new QStateManager(nullptr, &r); // no windows: the tape alone
    const char *names[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; i++) {
      out.states[i] = new QState(names[i], nullptr, nullptr, nullptr, nullptr);
      out.sm->AddState(out.states[i]);
    }
    out.sm->SetTapeProcs(Playback, nullptr);
    return out;
  }();
  return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Setup &s = Once();
  Inside in(s.folder);
  FILE *f = fopen(s.path.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  s.sm->ResetTape();
  if (!s.sm->VCR_UseFile(s.path.c_str())) return 0;
  // A few moves as a user would make them.
  for (int i = 0; i < 8; i++) {
    switch (i % 4) {
      case 0:
        s.sm->Reverse();
        break;
      case 1:
        s.sm->StepBack();
        break;
      case 2:
        s.sm->Forward();
        break;
      default:
        s.sm->Play(true);
        break;
    }
    long pos = s.sm->GetTapePosition();
    if (pos < 0 || pos > long(size)) abort();
  }
  return 0;
}
