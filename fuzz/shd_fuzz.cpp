// Whatever bytes it is given, read as a .shd file and parsed shader by
// shader, without a GL context, GPU programs or image files.
#include "kzm/gl/dglobal.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dshader.h"
#include "kzm/shader/dshaderloader.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qinfoiterator.h"

#include <cstdio>
#include <string>
#include <unistd.h>

static void Quiet(const char *) {}

static int Resolve(const char *name) { return name ? int(name[0]) : 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string path = "/tmp/shd_fuzz_" + std::to_string(getpid()) + ".shd";
  static bool once = [] {
    qwarn_set_output(&Quiet), qerr_set_output(&Quiet), qmsg_set_output(&Quiet);
    kzmShaderInstall();
    DGlobal *g = kzmGetDGlobal();
    g->textureFlags &= ~uint32_t(DGlobal::TEXTURES_ENABLED | DGlobal::GPU_SHADERS_ENABLED);
    g->stubTexture = "no_such_stub.tga"; // maps never name other files
    return true;
  }();
  (void)once;
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  QInfo info(path.c_str());
  DShaderLoader loader;
  loader.materialResolver = &Resolve;
  QInfoIterator it(&info);
  qstring tree;
  int shaders = 0;
  while (it.GetNext(tree) && shaders++ < 50) {
    DShader shader;
    loader.Parse(&info, tree.GetCString(), &shader, "prefix/");
  }
  return 0;
}
