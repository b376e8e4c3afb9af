// Any bytes as an ASE model file, then as the skeleton dialect for the
// model's last object.
#include "kzm/anim/danimation.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "kzm/import/aseanim.h"
#include "kzm/import/aseimport.h"
#include "kzm/import/asereader.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "vendax/core/log.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {
void quiet(const char *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qwarn_set_output(&quiet);
  qmsg_set_output(&quiet);
  qerr_set_output(&quiet);
  DASEReader file;
  file.OpenText(std::string_view(reinterpret_cast<const char *>(data), size));
  // The import fills the map along with the model, and the same map goes on to the animation
  // import below.
  DGeode model("fuzz.ase");
  std::vector<int> map;
  if (DGeodeImportASE(&model, &map, file)) {
    // Whatever loads is consistent: arrays sized by the vertex count, indices
    // and bursts inside them.
    for (int i = 0; i < model.GetGeobCount(); i++) {
      const DGeob *g = model.GetGeob(i);
      size_t v = size_t(g->vertices);
      // One index per vertex and three floats per position: 6 vertices need 18 floats and 6
      // indices.
      if (g->positions.size() != 3 * v || g->indices.size() != v) abort();
      if (!g->texCoords.empty() && g->texCoords.size() != 2 * v) abort();
      if (!g->colors.empty() && g->colors.size() != 3 * v) abort();
      for (uint16_t x : g->indices)
        if (x >= v) abort();
      // Bursts are bounded by the position floats, not the vertices: with 6 vertices, start 9 and
      // count 9 just fit in 18, count 10 aborts.
      for (int b = 0; b < g->bursts; b++)
        if (g->burstStart[b] < 0 || g->burstCount[b] < 0 ||
            g->burstStart[b] + g->burstCount[b] > 3 * int(v))
          abort();
    }
    // Without this check an empty model would ask for object -1.
    if (model.GetGeobCount() > 0) {
      DASEReader again;
      again.OpenText(std::string_view(reinterpret_cast<const char *>(data), size));
      // These start as null because the deletes below run whether or not the import succeeds, and
      // deleting null does nothing.
      DAnimation *animation = nullptr;
      DSkeleton *skeleton = nullptr;
      DSkin *skin = nullptr;
      DGeob *last = model.GetGeob(model.GetGeobCount() - 1);
      if (kzmImportASEAnimation(animation, skeleton, last, skin, map, again)) {
        skeleton->Prepare();
        // The skin must cover exactly the vertices of the object it was imported for.
        if (skin && skin->GetVertexCount() != last->GetVertexCount()) abort();
      }
      delete skin;
      delete animation;
      delete skeleton;
    }
  }
  return 0;
}
