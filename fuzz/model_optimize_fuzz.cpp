// Any bytes as a DOF model file; whatever loads is optimised as the repair
// tool does, must write and load again, and a second pass finds no bursts
// to merge and no vertices to pack.
#include "kzm/dof/dgeodeoptimize.h"
#include "kzm/gl/dglobal.h"
#include "kzm/model/dgeode.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
void quiet(const char *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qwarn_set_output(&quiet);
  qmsg_set_output(&quiet);
  qerr_set_output(&quiet);
  qdbg_set_flags(0);
  kzmGetDGlobal()->textureFlags &= ~DGlobal::TEXTURES_ENABLED; // as the repair tool runs
  void *block = malloc(size ? size : 1);
  if (size) memcpy(block, data, size);
  {
    QFile f("fuzz.dof", block, long(size));
    DGeode g("fuzz.dof");
    if (g.ImportDOF(&f)) {
      DGeodeOptimize(&g);
      FILE *tmp = tmpfile();
      if (tmp) {
        QFile out("out.dof", tmp, QFile::WRITE_READ);
        if (!g.ExportDOF(&out)) abort();
        out.Seek(0, 0);
        DGeode again("out.dof");
        if (!again.ImportDOF(&out)) abort();
        if (DGeodeOptimizeBursts(&again) || DGeodePackIndices(&again)) abort();
      }
    }
  }
  free(block);
  return 0;
}
