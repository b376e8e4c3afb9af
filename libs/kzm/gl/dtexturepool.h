// Shared textures by resolved file name. The pool holds name copies and
// texture pointers; it takes no reference on the textures.
#pragma once

class DTexture;

class DTexturePool {
public:
  explicit DTexturePool(int capacity);
  ~DTexturePool();
  DTexturePool(const DTexturePool &) = delete;
  DTexturePool &operator=(const DTexturePool &) = delete;

  bool Add(const char *name, DTexture *texture); // true when present already; false when full
  DTexture *Find(const char *name) const;        // exact, case-sensitive
  bool Remove(DTexture *texture);                // the first entry holding it
  int FindAll(const char *pattern, void (*callback)(DTexture *)) const; // wildcards
  void Clear();                                                        // names only
  void DbgPrint(const char *label) const;
  int GetCount() const { return count; }
  int GetCapacity() const { return capacity; }

private:
  char **names;
  DTexture **textures;
  int capacity;
  int count = 0;
};
