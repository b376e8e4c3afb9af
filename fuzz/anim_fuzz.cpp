// Any bytes as an .anim file: whatever loads must pose (the same from packed
// keys as from the tracks), skin and write, and the clips and a cleanly
// named skeleton must read back the same.
#include "kzm/anim/danimation.h"
#include "kzm/anim/danimcontroller.h"
#include "kzm/anim/danimlayer.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {
void quiet(const char *) {}

// Names that can't be told apart in the file (repeats, the root's "NULL")
// rebuild another tree on reading back.
bool CleanNames(DSkeleton &s) {
  std::set<std::string> seen;
  for (DBone *b : s.GetBones()) {
    std::string n = b->GetNameText();
    if (n == "NULL" || !seen.insert(n).second) return false;
  }
  return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qwarn_set_output(&quiet);
  qmsg_set_output(&quiet);
  qerr_set_output(&quiet);
  // The file gets its own copy so that reads past the end hit the sanitizer.
  void *block = malloc(size ? size : 1);
  if (size) memcpy(block, data, size);
  {
    QFile f("fuzz.anim", block, long(size));
    DSkeleton skeleton;
    DSkin skin;
    DAnimation animation;
    skeleton.Import(&f);
    skeleton.Prepare();
    skin.Import(&f, &skeleton);
    skin.PrepareArrays();
    animation.Import(&f);

    DAnimController controller;
    for (int i = 0; i < animation.GetSequenceCount(); i++)
      controller.AddLayer(animation.GetSequence(i),
                          new DAnimLayerGotoWeight(1, 3, new DAnimLayerPlay(2, 1.5f)), -1);
    std::vector<float> skinned(size_t(skin.GetVertexCount()) * 3);
    for (int step = 0; step < 4; step++) {
      controller.Update(0.37f);
      skeleton.Animate(&animation, &controller);
      skeleton.UpdateBoneMatrices();
      skeleton.UpdateBoneCenters();
      skin.SkinVertices(skinned.data());
    }
    // Sampling from the packed keys and from the tracks must agree bit for
    // bit, whatever the key times: the same pose again, with every clip stale.
    std::vector<float> packed;
    for (const DBone *b : skeleton.GetBones())
      packed.insert(packed.end(), b->worldMatrix.m, b->worldMatrix.m + 16);
    for (int i = 0; i < animation.GetSequenceCount(); i++) {
      DAnimSequence *q = animation.GetSequence(i);
      for (int j = 0; j < q->GetTrackCount(); j++)
        if (q->GetTrack(j) && q->GetTrack(j)->GetKeyCount()) q->GetTrack(j)->GetKey(0);
    }
    skeleton.Animate(&animation, &controller);
    std::vector<float> tracks;
    for (const DBone *b : skeleton.GetBones())
      tracks.insert(tracks.end(), b->worldMatrix.m, b->worldMatrix.m + 16);
    if (!packed.empty() &&
        std::memcmp(packed.data(), tracks.data(), packed.size() * sizeof(float)) != 0)
      abort();

    FILE *tmp = tmpfile();
    if (tmp) {
      QFile out("out.anim", tmp, QFile::WRITE_READ);
      skeleton.Export(&out);
      skin.Export(&out);
      animation.Export(&out);
      out.Seek(0, 0);
      DSkeleton s2;
      DSkin k2;
      DAnimation a2;
      if (!s2.Import(&out)) abort();
      s2.Prepare();
      k2.Import(&out, &s2);
      a2.Import(&out);
      if (a2.GetSequenceCount() != animation.GetSequenceCount()) abort();
      for (int i = 0; i < a2.GetSequenceCount(); i++)
        for (int j = 0; j < a2.GetSequence(i)->GetTrackCount(); j++) {
          const DAnimTrack *t = animation.GetSequence(i)->GetTrack(j);
          const DAnimTrack *t2 = a2.GetSequence(i)->GetTrack(j);
          if (!t != !t2 || (t && t->GetKeyCount() != t2->GetKeyCount())) abort();
        }
      if (CleanNames(skeleton)) {
        if (s2.GetBoneCount() != skeleton.GetBoneCount()) abort();
        if (k2.GetVertexCount() != skin.GetVertexCount()) abort();
      }
    }
  }
  free(block);
  return 0;
}
