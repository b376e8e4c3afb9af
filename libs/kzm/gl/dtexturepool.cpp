#include "kzm/gl/dtexturepool.h"

#include "kzm/gl/dtexture.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/osutil.h"

#include <cstring>

DTexturePool::DTexturePool(int capacity) : capacity(capacity > 0 ? capacity : 0) {
  names = new char *[this->capacity]();
  textures = new DTexture *[this->capacity]();
}

DTexturePool::~DTexturePool() {
  Clear();
  delete[] names;
  delete[] textures;
}

bool DTexturePool::Add(const char *name, DTexture *texture) {
  if (!name) return false;
  if (Find(name)) return true;
  if (count >= capacity) {
    qwarn("DTexturePool:Add(); max reached (%d)", capacity);
    return false;
  }
  names[count] = qstrdup(name);
  textures[count] = texture;
  count++;
  return true;
}

DTexture *DTexturePool::Find(const char *name) const {
  if (!name) return nullptr;
  for (int i = 0; i < count; i++)
    if (strcmp(names[i], name) == 0) return textures[i];
  return nullptr;
}

bool DTexturePool::Remove(DTexture *texture) {
  if (!texture) {
    qwarn("DTexturePool:Remove() null arg\n");
    return false;
  }
  for (int i = 0; i < count; i++) {
    if (textures[i] != texture) continue;
    qfree(names[i]);
    memmove(names + i, names + i + 1, sizeof(char *) * (count - i - 1));
    memmove(textures + i, textures + i + 1, sizeof(DTexture *) * (count - i - 1));
    count--;
    names[count] = nullptr;
    textures[count] = nullptr;
    return true;
  }
  return false;
}

int DTexturePool::FindAll(const char *pattern, void (*callback)(DTexture *)) const {
  qmsg("DTexturePool:FindAll(%s)\n", pattern ? pattern : "");
  if (!pattern) return 0;
  int n = 0;
  for (int i = 0; i < count; i++) {
    if (!QMatch(pattern, names[i])) continue;
    if (callback) callback(textures[i]);
    n++;
  }
  return n;
}

void DTexturePool::Clear() {
  for (int i = 0; i < count; i++) {
    qfree(names[i]);
    names[i] = nullptr;
    textures[i] = nullptr;
  }
  count = 0;
}

void DTexturePool::DbgPrint(const char *label) const {
  qmsg("DTexturePool (%s); %d textures\n", label, count);
  for (int i = 0; i < count; i++)
    qmsg("  tex[%d]=%p: '%s' (refCount %d)\n", i, (void *)textures[i], names[i],
         textures[i] ? textures[i]->GetRefCount() : 0);
}
