/*
 * Keeps names and textures in two parallel arrays whose first count_ entries are in use, in order
 * of adding. Add copies the name, and Remove or Clear frees that copy, while the textures stay
 * with their owners. An owner therefore has to call Remove before deleting its texture, or Find
 * would go on handing out a dead pointer.
 */
#include "kzm/gl/dtexturepool.h"

#include "kzm/gl/dtexture.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/osutil.h"

#include <cstring>

DTexturePool::DTexturePool(int capacity) : capacity_(capacity > 0 ? capacity : 0) {
  names_ = new char *[this->capacity_]();
  textures_ = new DTexture *[this->capacity_]();
}

DTexturePool::~DTexturePool() {
  Clear();
  delete[] names_;
  delete[] textures_;
}

bool DTexturePool::Add(const char *name, DTexture *texture) {
  if (!name) return false;
  // A known name keeps its first texture: adding it again with another texture returns true but
  // stores nothing.
  if (Find(name)) return true;
  if (count_ >= capacity_) {
    qwarn("DTexturePool:Add(); max reached (%d)", capacity_);
    return false;
  }
  names_[count_] = qstrdup(name);
  textures_[count_] = texture;
  count_++;
  return true;
}

DTexture *DTexturePool::Find(const char *name) const {
  if (!name) return nullptr;
  for (int i = 0; i < count_; i++)
    if (strcmp(names_[i], name) == 0) return textures_[i];
  return nullptr;
}

bool DTexturePool::Remove(DTexture *texture) {
  if (!texture) {
    qwarn("DTexturePool:Remove() null arg\n");
    return false;
  }
  for (int i = 0; i < count_; i++) {
    if (textures_[i] != texture) continue;
    qfree(names_[i]);
    // Closes the gap so the used entries stay contiguous and in order: with count_ 5 and i 1,
    // three entries move down and slot 4 is cleared.
    memmove(names_ + i, names_ + i + 1, sizeof(char *) * (count_ - i - 1));
    memmove(textures_ + i, textures_ + i + 1, sizeof(DTexture *) * (count_ - i - 1));
    count_--;
    names_[count_] = nullptr;
    textures_[count_] = nullptr;
    return true;
  }
  return false;
}

int DTexturePool::FindAll(const char *pattern, void (*callback)(DTexture *)) const {
  qmsg("DTexturePool:FindAll(%s)\n", pattern ? pattern : "");
  if (!pattern) return 0;
  int n = 0;
  for (int i = 0; i < count_; i++) {
    if (!QMatch(pattern, names_[i])) continue;
    // The callback must not add or remove entries, because the loop goes on by index.
    if (callback) callback(textures_[i]);
    n++;
  }
  return n;
}

void DTexturePool::Clear() {
  for (int i = 0; i < count_; i++) {
    qfree(names_[i]);
    names_[i] = nullptr;
    textures_[i] = nullptr;
  }
  count_ = 0;
}

void DTexturePool::DbgPrint(const char *label) const {
  qmsg("DTexturePool (%s); %d textures\n", label, count_);
  for (int i = 0; i < count_; i++)
    qmsg("  tex[%d]=%p: '%s' (refCount %d)\n", i, (void *)textures_[i], names_[i],
         textures_[i] ? textures_[i]->GetRefCount() : 0);
}
