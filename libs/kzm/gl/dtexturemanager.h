// Image textures shared by file name with reference counts. Attach by name
// (the base's Attach) loads on first use and never fails: a missing image
// gives the red/blue stub. Release gives a reference back.
#pragma once

#include "vendax/core/objectmanager.h"

class DTexture;

class DTextureManager : public QObjectManager {
public:
  void *MakeObject(const char *name) override;
  void FreeObject(void *object) override;
  void DbgPrint(const char *label) override;
  DTexture *GetTexture(int ref); // null with an error out of range
};
