// Any bytes as a DOF model file; whatever loads must write and load again,
// and its indices must give their adjacency form.
#include "kzm/model/dgeob.h"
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
  // The file gets its own copy so that reads past the end hit the sanitizer.
  void *block = malloc(size ? size : 1);
  if (size) memcpy(block, data, size);
  {
    QFile f("fuzz.dof", block, long(size));
    DGeode g("fuzz.dof");
    if (g.ImportDOF(&f)) {
      // The adjacency form of every loaded object's indices.
      for (int i = 0; i < g.GetGeobCount(); i++) {
        DIndexArray adjacency;
        const DGeob *o = g.GetGeob(i);
        kzmAdjacencyIndices(o->indices.data(), o->indices.size(), adjacency);
        if (adjacency.size() != 3 * o->indices.size()) abort();
      }
      FILE *tmp = tmpfile();
      if (tmp) {
        QFile out("out.dof", tmp, QFile::WRITE_READ);
        if (!g.ExportDOF(&out)) abort();
        out.Seek(0, 0);
        DGeode again("out.dof");
        if (!again.ImportDOF(&out) || again.GetGeobCount() != g.GetGeobCount() ||
            again.GetMaterialCount() != g.GetMaterialCount())
          abort();
      }
    }
  }
  free(block);
  return 0;
}
