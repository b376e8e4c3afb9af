/*
 * Builds a model's skeleton, skin and clips from one open file, read in that order; the skin
 * import also needs the finished skeleton.
 */
#include "kzm/anim/danimfile.h"

#include "kzm/anim/danimation.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qstring.h"

#include <memory>

bool kzmLoadModelAnimation(const char *modelFile, DSkeleton **skeletonOut, DSkin **skinOut,
                           DAnimation **animationOut) {
  *skeletonOut = nullptr;
  *skinOut = nullptr;
  *animationOut = nullptr;
  qstring name(modelFile);
  name.CutExtension();
  name += ".anim";
  QFile f(name.GetCString(), QFile::READ);
  if (!f.IsOpen()) return false;
  // The unique_ptrs own the objects until the outputs are filled at the end, so the return for a
  // missing root frees the skeleton and leaves all outputs null.
  auto skeleton = std::make_unique<DSkeleton>();
  skeleton->Import(&f);
  skeleton->Prepare();
  if (!skeleton->GetRoot()) return false;
  auto skin = std::make_unique<DSkin>();
  skin->Import(&f, skeleton.get());
  skin->PrepareArrays();
  auto animation = std::make_unique<DAnimation>();
  animation->Import(&f);
  if (animation->GetSequenceCount() == 0) animation.reset();
  *skeletonOut = skeleton.release();
  *skinOut = skin.release();
  *animationOut = animation.release();
  return true;
}
