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
  void Clear();                                                         // names only
  void DbgPrint(const char *label) const;
  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }

private:
  char **names_;
  DTexture **textures_;
  int capacity_;
  int count_ = 0;
};
