// Detail levels: sibling files "<base>_lod<n>.dof" loaded through the shared
// model manager, on disk or from an archive.
#include "kzm/gl/dglobal.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dgeodemanager.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"

#include <cstdio>
#include <string>

// Level 0 must load, or the call returns false; the first missing higher level just ends the
// chain. refs is written up to and including that missing level, and slots after it keep the
// caller's values. distances needs an entry for each level that loads.
bool kzmImportLODs(const char *fileName, QArchive *archive, const float *distances,
                   float farDistance, int *refs, bool withLods) {
  int n = withLods ? DGeode::MAX_LOD : 1;
  float s = kzmGetDGlobal()->lodFactor;
  std::string path = fileName ? fileName : "";
  for (char &c : path)
    if (c == '\\') c = '/';
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string stem = base.substr(0, base.find_last_of('.'));
  DGeodeManager *mgr = kzmGetGeodeManager();
  DGeode *level[DGeode::MAX_LOD] = {};
  int loaded = 0;
  for (int i = 0; i < n; i++) {
    refs[i] = 0;
    std::string name = base;
    if (i > 0) {
      char buf[32];
      // For "body.dof" and level 2 the stem "body" gives "body_lod2.dof".
      snprintf(buf, sizeof buf, "_lod%d.dof", i);
      name = stem + buf;
    }
    std::string key = folder + "/" + name;
    int ref;
    if (QFileExists(key.c_str())) {
      ref = mgr->Attach(key.c_str(), key.c_str());
    } else {
      // The archive is set for this one attach and taken away after it, so a later attach of a
      // missing file can't be answered from it.
      mgr->SetArchive(archive);
      mgr->SetArchiveFolder(folder.c_str());
      ref = mgr->Attach(name.c_str(), key.c_str());
      mgr->SetArchive(nullptr);
    }
    refs[i] = ref;
    if (!ref) {
      if (i == 0) {
        qwarn("Can't import DOF '%s'", name.c_str());
        qwarn("Highest LOD failed to load; skipping model");
        return false;
      }
      break;
    }
    DGeode *g = mgr->GetGeode(ref);
    g->SetName(name.c_str());
    g->lodIndex = i;
    g->lodNear = distances[i] * s;
    g->lodFar = farDistance * s;
    // A level ends where the next begins: with distances[1] = 50 and a factor of 2, level 1 starts
    // at 100 and level 0's far limit drops to 100. The last loaded level keeps the scaled
    // farDistance.
    if (i > 0) level[i - 1]->lodFar = g->lodNear;
    level[i] = g;
    loaded++;
  }
  DGeode *top = level[0];
  // The manager owns the levels; the top model only lists them.
  top->geodeFlags |= DGeode::LODS_NOT_OWNED;
  // A shared model may still list levels from an earlier import, so slots past the loaded ones are
  // cleared.
  for (int i = 1; i < DGeode::MAX_LOD; i++) top->lod[i] = i < loaded ? level[i] : nullptr;
  for (int i = 0; i < loaded; i++) {
    DBox box;
    level[i]->GetBoundingBox(box);
  }
  for (int i = 1; i < loaded; i++) level[i]->SetCenter(top->GetCenter());
  return true;
}
