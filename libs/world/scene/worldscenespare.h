// A slot the scene keeps for other subsystems: a texture reference, an
// object the scene deletes with itself and a box. The scene fills nothing;
// whoever fills it hands over one texture reference and the object.
#pragma once

#include "kzm/gl/dtexture.h"
#include "kzm/math/dbox.h"

struct WorldSceneSpare {
  struct Object {
    virtual ~Object() = default;
  };

  WorldSceneSpare() = default;
  WorldSceneSpare(const WorldSceneSpare &) = delete;
  WorldSceneSpare &operator=(const WorldSceneSpare &) = delete;
  ~WorldSceneSpare() {
    if (texture && texture->Detach()) delete texture;
    delete object;
  }

  DTexture *texture = nullptr;
  Object *object = nullptr;
  DBox box;
};
