// Shared objects loaded by name (textures, models, GPU programs): the first
// request for a name makes the object, later ones share it and count
// references, and the last release frees it.
//
// Callers hold a ref, which is the slot index + 1; 0 means "no object".
// A derived manager says how an object is made and freed, and where names
// need rewriting (a full path, say), how they are resolved.
#pragma once

class qstring;

class QObjectManager {
public:
  enum { CAPACITY = 5000 };
  enum { NO_SHARING = 0x1 }; // flags

  QObjectManager();
  // Warns about objects still referenced; does not free them.
  virtual ~QObjectManager();
  // Turns a requested name into the one the object is made from.
  virtual void ResolveName(qstring &name);
  // The object for a resolved name, or null when it can't be made. The base
  // stores no real object and gives the marker 0xDEADBEEF.
  virtual void *MakeObject(const char *name);
  virtual void FreeObject(void *object);
  virtual void DbgPrint(const char *title);

  // From now on every Attach by name makes a new object.
  void DisableSharing();
  // By name, looked up under key when one is given; 0 on failure.
  int Attach(const char *name, const char *key = nullptr);
  // One more reference to a live ref; returns it, or 0 for a bad ref.
  int Attach(int ref);
  // One reference less; the last one frees the object and sets *ref to 0.
  void Release(int *ref);
  int GetRefCount(int ref);   // 0 for a bad ref
  int Find(const char *name); // ref of the live object with that exact name, or 0
  // True when a live object has the name (*ref is its ref); else false with
  // *ref a reserved slot holding the name, or 0 when the table is full.
  bool FindOrMake(const char *name, int *ref);
  // Frees the names of all slots and forgets them (objects stay).
  void FreeNames();

protected:
  bool isLive(int ref) const; // names a slot that holds an object

  char **names_;   // owned copies; null when the slot is free
  void **objects_; // null when the slot is free
  int *refCounts_;
  int capacity_;
  int used_; // one past the highest slot ever handed out
  int flags_;
};
