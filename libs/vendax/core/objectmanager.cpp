#include "vendax/core/objectmanager.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qstring.h"

#include <cstring>

QObjectManager::QObjectManager() : capacity(CAPACITY), used(0), flags(0) {
  names = static_cast<char **>(qcalloc(sizeof(char *) * CAPACITY));
  objects = static_cast<void **>(qcalloc(sizeof(void *) * CAPACITY));
  refCounts = static_cast<int *>(qcalloc(sizeof(int) * CAPACITY));
}

QObjectManager::~QObjectManager() {
  for (int i = 0; i < used; i++) {
    if (objects[i])
      qwarn("QObjMgr: object '%s' still around with %d reference(s)", names[i] ? names[i] : "",
            refCounts[i]);
  }
  FreeNames();
  qfree(names);
  qfree(objects);
  qfree(refCounts);
}

void QObjectManager::ResolveName(qstring &) {}

void *QObjectManager::MakeObject(const char *) { return reinterpret_cast<void *>(0xDEADBEEF); }

void QObjectManager::FreeObject(void *) {}

void QObjectManager::DbgPrint(const char *title) {
  qmsg("QObjectManager (%s); %d potential references\n", title ? title : "", used);
  for (int i = 0; i < used; i++) {
    if (refCounts[i] > 0)
      qmsg("  ref[%d]=%p: '%s' (refCount %d)\n", i, objects[i], names[i] ? names[i] : "",
           refCounts[i]);
  }
}

void QObjectManager::DisableSharing() { flags |= NO_SHARING; }

bool QObjectManager::isLive(int ref) const {
  return ref >= 1 && ref <= capacity && objects[ref - 1];
}

bool QObjectManager::FindOrMake(const char *name, int *ref) {
  if (!name) name = "";
  int freeSlot = -1;
  for (int i = 0; i < used; i++) {
    if (!objects[i]) {
      if (freeSlot < 0) freeSlot = i;
    } else if (!(flags & NO_SHARING) && names[i] && strcmp(names[i], name) == 0) {
      *ref = i + 1;
      return true;
    }
  }
  if (freeSlot < 0) {
    for (int i = used; i < capacity; i++) {
      if (!objects[i]) {
        freeSlot = i;
        used = i + 1;
        break;
      }
    }
  }
  if (freeSlot < 0) {
    qwarn("QObjectManager:FindOrMake() out of space");
    *ref = 0;
    return false;
  }
  qfree(names[freeSlot]);
  names[freeSlot] = qstrdup(name);
  *ref = freeSlot + 1;
  return false;
}

int QObjectManager::Attach(const char *name, const char *key) {
  qstring resolved(name);
  ResolveName(resolved);
  // A 16-bit resolved name reads as "<unicodestr-nyi>".
  const char *lookup = key ? key : resolved.GetCString();
  int ref = 0;
  if (!FindOrMake(lookup, &ref)) {
    if (ref == 0) return 0;
    int slot = ref - 1;
    void *object = MakeObject(resolved.GetCString());
    if (!object) {
      qfree(names[slot]);
      names[slot] = nullptr;
      return 0;
    }
    objects[slot] = object;
  }
  refCounts[ref - 1]++;
  return ref;
}

int QObjectManager::Attach(int ref) {
  // A free slot has nothing to share: counting it would break the table.
  if (!isLive(ref)) {
    qerr("QObjectManager:Attach(ref %d) out of range", ref);
    return 0;
  }
  refCounts[ref - 1]++;
  return ref;
}

void QObjectManager::Release(int *ref) {
  if (!ref || *ref == 0) return;
  if (!isLive(*ref)) {
    qerr("QObjectManager:Release(ref %d) out of range", *ref);
    return;
  }
  int slot = *ref - 1;
  if (--refCounts[slot] > 0) return;
  FreeObject(objects[slot]);
  objects[slot] = nullptr;
  qfree(names[slot]);
  names[slot] = nullptr;
  refCounts[slot] = 0;
  *ref = 0;
}

int QObjectManager::GetRefCount(int ref) {
  if (ref < 1 || ref > capacity) {
    qerr("QObjectManager:GetGeode(ref %d) out of range", ref);
    return 0;
  }
  return refCounts[ref - 1];
}

int QObjectManager::Find(const char *name) {
  if (!name) return 0;
  for (int i = 0; i < used; i++) {
    if (objects[i] && names[i] && strcmp(names[i], name) == 0) return i + 1;
  }
  return 0;
}

void QObjectManager::FreeNames() {
  for (int i = 0; i < used; i++) {
    qfree(names[i]);
    names[i] = nullptr;
  }
  used = 0;
}
