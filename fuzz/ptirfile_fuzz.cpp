// Tyre property files on any bytes: the reader, every getter, setting each
// key and the rewrite, which must read back with the values set; then the
// tyre model's import and one evaluation.
#include "vaska/tyres/ptirfile.h"
#include "vaska/tyres/rpacejka.h"
#include "vendax/core/log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
void Quiet(const char *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = [] {
    qmsg_set_output(Quiet);
    qwarn_set_output(Quiet);
    qerr_set_output(Quiet);
    qdbg_set_flags(0);
    // tmpfs: every rewrite syncs its file
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/ptirfile_fuzz." + std::to_string(getpid()) + ".tir";
  }();
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  std::string keys[8];
  int set = 0;
  {
    PTirFile tir(path.c_str());
    for (int i = 0; i < tir.GetCount(); i++) {
      const char *key = tir.GetKey(i).c_str();
      tir.GetFloat(key, 0);
      tir.GetInt(key, 0);
      if (set < 8 && tir.FindIndex(key) == i && tir.SetFloat(key, float(set + 1) * 0.25f))
        keys[set++] = tir.GetKey(i);
    }
  } // rewritten here
  {
    PTirFile again(path.c_str());
    for (int i = 0; i < set; i++)
      if (again.GetFloat(keys[i].c_str(), -1) != float(i + 1) * 0.25f) {
        fprintf(stderr, "key [%s] reads %f\n", keys[i].c_str(),
                double(again.GetFloat(keys[i].c_str(), -1)));
        abort();
      }
  }
  RPacejka tyre;
  tyre.ImportTirFile(path.c_str());
  tyre.SetCamber(0.01f);
  tyre.SetSlipAngle(0.05f);
  tyre.SetSlipRatio(0.02f);
  tyre.SetNormalForce(3000);
  tyre.Calculate();
  unlink(path.c_str());
  return 0;
}
