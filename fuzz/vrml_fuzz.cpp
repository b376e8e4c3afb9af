// Any bytes as a VRML file; whatever loads must export and load again with
// the same objects.
#include "kzm/import/vrml.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "vendax/core/log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {
void quiet(const char *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qwarn_set_output(&quiet);
  qmsg_set_output(&quiet);
  qerr_set_output(&quiet);
  DVRMLReader file;
  // The view carries the length, since libFuzzer's bytes have no closing 0 to stop at.
  file.OpenText(std::string_view(reinterpret_cast<const char *>(data), size));
  DGeode model("fuzz.wrl");
  // Refused input is a normal end. Once a model has loaded, a failed export or second import
  // aborts instead.
  if (!ImportVRML(&model, file)) return 0;
  for (int i = 0; i < model.GetGeobCount(); i++) {
    const DGeob *g = model.GetGeob(i);
    // Three floats and one index per vertex: 4 vertices need 12 positions and 4 indices.
    if (g->positions.size() != 3 * size_t(g->vertices) || g->indices.size() != size_t(g->vertices))
      abort();
  }
  // The process id keeps parallel runs from overwriting each other's export.
  static std::string path = "/tmp/vrml_fuzz_" + std::to_string(getpid()) + ".wrl";
  if (!DGeodeExportVRML(&model, "fuzz", path.c_str(), 0)) abort();
  DGeode again("again.wrl");
  if (!ImportVRML(&again, path.c_str())) abort();
  int withGeometry = 0;
  for (int i = 0; i < model.GetGeobCount(); i++) withGeometry += model.GetGeob(i)->vertices >= 0;
  if (again.GetGeobCount() != withGeometry) abort();
  return 0;
}
