/*
 * Makes, frees and looks up the textures behind the manager's numbered references. A texture made
 * here is filled from a loaded bitmap that is deleted straight after, and freeing gives up a
 * single reference, so a texture still attached elsewhere survives it.
 */
#include "kzm/gl/dtexturemanager.h"

#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/textureload.h"
#include "vendax/core/log.h"
#include "vendax/image/qbitmap.h"

void *DTextureManager::MakeObject(const char *name) {
  qmsg("DTextureManager:MakeObject(%s)\n", name);
  bool found = false;
  QBitMap *bitmap = kzmLoadTextureMap(name, &found);
  if (!found) qwarn("DTextureManager:MakeObject(%s) couldn't find image", name);
  DBitMapTexture *texture = new DBitMapTexture;
  texture->DisableCompression();
  texture->FromBitMap(bitmap);
  delete bitmap;
  texture->SetName(name);
  return texture;
}

void DTextureManager::FreeObject(void *object) {
  DTexture *texture = static_cast<DTexture *>(object);
  if (texture && texture->Detach()) delete texture;
}

DTexture *DTextureManager::GetTexture(int ref) {
  // References count from 1: ref 1 is objects_[0], ref capacity_ is the last slot, and 0 is
  // refused.
  if (ref < 1 || ref > capacity_) {
    qerr("DTextureManager:GetTexture(ref %d) out of range", ref);
    return nullptr;
  }
  return static_cast<DTexture *>(objects_[ref - 1]);
}

void DTextureManager::DbgPrint(const char *label) {
  qmsg("DTextureManager (%s)\n", label);
  int live = 0;
  for (int i = 0; i < used_; i++) {
    // i counts from 0 here, so tex[4] in the log is ref 5 for GetTexture.
    if (refCounts_[i] <= 0) continue;
    qmsg("  tex[%d]=%p: '%s' (refCount %d)\n", i, objects_[i], names_[i] ? names_[i] : "",
         refCounts_[i]);
    live++;
  }
  if (live)
    qmsg("DTextureManager:DbgPrint(); %d textures NOT RELEASED\n", live);
  else
    qmsg("DTextureManager:DbgPrint(); all textures released\n");
}
