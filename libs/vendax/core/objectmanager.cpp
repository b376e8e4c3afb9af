/*
 * A fixed table of three parallel arrays maps names to shared, counted objects. Attach by name
 * resolves the name, lets FindOrMake find a live slot or reserve a free one, has MakeObject fill a
 * reserved slot, then counts the reference; Release undoes this at the last reference. A slot is
 * free exactly when its object pointer is null, and the table takes no lock of its own.
 */
#include "vendax/core/objectmanager.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qstring.h"

#include <cstring>

QObjectManager::QObjectManager() : capacity_(CAPACITY), used_(0), flags_(0) {
  names_ = static_cast<char **>(qcalloc(sizeof(char *) * CAPACITY));
  objects_ = static_cast<void **>(qcalloc(sizeof(void *) * CAPACITY));
  refCounts_ = static_cast<int *>(qcalloc(sizeof(int) * CAPACITY));
}

// A derived manager's FreeObject is out of reach by now, so it has to free its objects in its own
// destructor.
QObjectManager::~QObjectManager() {
  for (int i = 0; i < used_; i++) {
    if (objects_[i])
      qwarn("QObjMgr: object '%s' still around with %d reference(s)", names_[i] ? names_[i] : "",
            refCounts_[i]);
  }
  // Must follow the loop above, since it clears the names and sets used_ to 0.
  FreeNames();
  qfree(names_);
  qfree(objects_);
  qfree(refCounts_);
}

void QObjectManager::ResolveName(qstring &) {}

void *QObjectManager::MakeObject(const char *) { return reinterpret_cast<void *>(0xDEADBEEF); }

void QObjectManager::FreeObject(void *) {}

void QObjectManager::DbgPrint(const char *title) {
  qmsg("QObjectManager (%s); %d potential references\n", title ? title : "", used_);
  for (int i = 0; i < used_; i++) {
    if (refCounts_[i] > 0)
      qmsg("  ref[%d]=%p: '%s' (refCount %d)\n", i, objects_[i], names_[i] ? names_[i] : "",
           refCounts_[i]);
  }
}

void QObjectManager::DisableSharing() { flags_ |= NO_SHARING; }

bool QObjectManager::isLive(int ref) const {
  return ref >= 1 && ref <= capacity_ && objects_[ref - 1];
}

bool QObjectManager::FindOrMake(const char *name, int *ref) {
  if (!name) name = "";
  int freeSlot = -1;
  for (int i = 0; i < used_; i++) {
    if (!objects_[i]) {
      // The search goes on after the first gap, because a later slot may still hold the name. With
      // slots 0 and 2 live and no match, slot 1 is reserved and *ref becomes 2.
      if (freeSlot < 0) freeSlot = i;
    } else if (!(flags_ & NO_SHARING) && names_[i] && strcmp(names_[i], name) == 0) {
      *ref = i + 1;
      return true;
    }
  }
  if (freeSlot < 0) {
    for (int i = used_; i < capacity_; i++) {
      // Slots past used_ are tested too: FreeNames resets used_ but leaves the objects in place.
      if (!objects_[i]) {
        freeSlot = i;
        used_ = i + 1;
        break;
      }
    }
  }
  if (freeSlot < 0) {
    qwarn("QObjectManager:FindOrMake() out of space");
    *ref = 0;
    return false;
  }
  qfree(names_[freeSlot]);
  // The slot counts as free until the caller stores an object, so that must happen before the next
  // search.
  names_[freeSlot] = qstrdup(name);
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
    // The slot is listed under the key, but the object is made from the resolved name.
    void *object = MakeObject(resolved.GetCString());
    if (!object) {
      // Objects and count are still empty here, so dropping the name gives the slot back.
      qfree(names_[slot]);
      names_[slot] = nullptr;
      return 0;
    }
    objects_[slot] = object;
  }
  refCounts_[ref - 1]++;
  return ref;
}

int QObjectManager::Attach(int ref) {
  // A free slot has nothing to share: counting it would break the table.
  if (!isLive(ref)) {
    qerr("QObjectManager:Attach(ref %d) out of range", ref);
    return 0;
  }
  refCounts_[ref - 1]++;
  return ref;
}

void QObjectManager::Release(int *ref) {
  if (!ref || *ref == 0) return;
  if (!isLive(*ref)) {
    qerr("QObjectManager:Release(ref %d) out of range", *ref);
    return;
  }
  int slot = *ref - 1;
  if (--refCounts_[slot] > 0) return;
  FreeObject(objects_[slot]);
  objects_[slot] = nullptr;
  qfree(names_[slot]);
  names_[slot] = nullptr;
  refCounts_[slot] = 0;
  *ref = 0;
}

int QObjectManager::GetRefCount(int ref) {
  if (ref < 1 || ref > capacity_) {
    qerr("QObjectManager:GetGeode(ref %d) out of range", ref);
    return 0;
  }
  return refCounts_[ref - 1];
}

int QObjectManager::Find(const char *name) {
  if (!name) return 0;
  for (int i = 0; i < used_; i++) {
    if (objects_[i] && names_[i] && strcmp(names_[i], name) == 0) return i + 1;
  }
  return 0;
}

void QObjectManager::FreeNames() {
  for (int i = 0; i < used_; i++) {
    qfree(names_[i]);
    names_[i] = nullptr;
  }
  used_ = 0;
}
