/*
 * Keeps a fixed table per handle type: slots hold the objects, a hash index finds an object's slot
 * by address, and a stack hands out unused slots. Make reuses the slot an object already has; Get
 * goes straight to the slot named in the id and checks its generation. Removals end in Drop, which
 * keeps the three structures in step. The script type template reads its handles through these
 * tables for truth tests and comparisons.
 */
#include "engine/scripting/rscripthandles.h"

#include "engine/core/rsteplock.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/script/script_number.h"
#include "vendax/script/script_type_manager.h"

#include <cstring>
#include <string>

// Declarations suffice, as objects are held as void * and cast back. Make must therefore be given
// a pointer of exactly the type Get casts to.
class DBitMapTexture;
class PRigidBody;
class RAnimated;
class RCar;
class RGenericModel;
class WorldNode;

namespace {

// An id: the slot + 1 in the low bits, the slot's generation above.
constexpr int SLOT_BITS = 15;
constexpr uint32_t SLOT_MASK = (1u << SLOT_BITS) - 1;
constexpr uint32_t GENERATION_MASK = 0xFFFFFFFFu >> SLOT_BITS;
static_assert(RScriptHandles::SLOTS <= int(SLOT_MASK), "slot numbers fit their bits");

// Open addressing by object address, twice the slots.
constexpr int BUCKETS = 2 * RScriptHandles::SLOTS;

// Aligned objects have addresses with equal low bits, so higher bits are mixed down into the 15
// the mask keeps. The mask needs BUCKETS (32768) to be a power of two.
int Bucket(const void *object) {
  uint64_t x = uint64_t(reinterpret_cast<uintptr_t>(object));
  x ^= x >> 29;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 32;
  return int(x & (BUCKETS - 1));
}

} // namespace

struct RScriptHandles::Table {
  struct Slot {
    void *object;
    const void *owner;
    uint32_t generation;
  };
  Slot slots[SLOTS] = {};
  uint16_t buckets[BUCKETS] = {}; // slot + 1; 0 empty
  uint16_t free[SLOTS];           // a stack of free slots
  int freeCount = SLOTS;
  int live = 0;

  Table() {
    for (int i = 0; i < SLOTS; i++) free[i] = uint16_t(SLOTS - 1 - i);
  }
  // At most 16384 of the 32768 buckets are filled, so the probe always meets the object or an
  // empty bucket.
  int Find(const void *object) const { // the slot, or -1
    for (int b = Bucket(object);; b = (b + 1) & (BUCKETS - 1)) {
      int s = buckets[b] - 1;
      if (s < 0) return -1;
      if (slots[s].object == object) return s;
    }
  }
  // The slot's object must be set first, as its address picks the bucket, and must not be indexed
  // yet: duplicates aren't looked for.
  void Insert(int slot) {
    int b = Bucket(slots[slot].object);
    while (buckets[b]) b = (b + 1) & (BUCKETS - 1);
    buckets[b] = uint16_t(slot + 1);
  }
  // Linear probing's removal: the entries after the gap move back into it
  // when their own bucket lies at or before it.
  void Erase(const void *object) {
    // The object must be indexed and still in its slot: this search compares the slots' pointers
    // and doesn't stop at an empty bucket.
    int b = Bucket(object);
    while (slots[buckets[b] - 1].object != object) b = (b + 1) & (BUCKETS - 1);
    buckets[b] = 0;
    for (int next = (b + 1) & (BUCKETS - 1); buckets[next]; next = (next + 1) & (BUCKETS - 1)) {
      int home = Bucket(slots[buckets[next] - 1].object);
      // True when the entry's home lies after the gap, so a probe for it doesn't cross the gap.
      // With the gap at 5, an entry at 7 with home 6 stays; with home 4 it moves to 5 and the gap
      // becomes 7. The second form handles wrapping: gap 32767, entry at 0, home 0 stays, home
      // 32767 moves.
      bool between = b <= next ? (home > b && home <= next) : (home > b || home <= next);
      if (between) continue;
      buckets[b] = buckets[next];
      buckets[next] = 0;
      b = next;
    }
  }
};

RScriptHandles::RScriptHandles() {
  for (Table *&t : tables_) t = new Table;
}

RScriptHandles::~RScriptHandles() {
  for (Table *t : tables_) delete t;
}

RScriptHandles::Table *RScriptHandles::Of(int type) const {
  return type >= 1 && type <= RSCRIPT_HANDLE_TYPES ? tables_[type - 1] : nullptr;
}

RScriptHandle RScriptHandles::Make(int type, void *object, const void *owner) {
  Table *t = Of(type);
  if (!t || !object) return {};
  int s = t->Find(object);
  // An object already in the table keeps its first owner; the one passed now is ignored.
  if (s < 0) {
    if (t->freeCount == 0) return {};
    s = t->free[--t->freeCount];
    t->slots[s].object = object;
    t->slots[s].owner = owner;
    t->Insert(s);
    t->live++;
  }
  // Slot 0 at generation 0 gives id 1; after one Drop it gives (1 << 15) | 1 = 32769. The + 1
  // keeps a made id from being 0.
  return {((t->slots[s].generation & GENERATION_MASK) << SLOT_BITS) | uint32_t(s + 1)};
}

void *RScriptHandles::Get(int type, RScriptHandle handle) const {
  Table *t = Of(type);
  uint32_t index = handle.id & SLOT_MASK;
  if (!t || index == 0 || index > uint32_t(SLOTS)) return nullptr;
  const Table::Slot &slot = t->slots[index - 1];
  // The slot counts in 32 bits but an id has room for 17, hence the mask. A free slot can match
  // too and then yields its null object.
  if ((slot.generation & GENERATION_MASK) != handle.id >> SLOT_BITS) return nullptr;
  return slot.object;
}

// Erase goes first because it needs the pointer still in the slot. The generation moves on before
// the slot returns to the top of the stack, where the next Make takes it.
void RScriptHandles::Drop(Table &t, int s) {
  t.Erase(t.slots[s].object);
  t.slots[s].object = nullptr;
  t.slots[s].owner = nullptr;
  t.slots[s].generation++;
  t.free[t.freeCount++] = uint16_t(s);
  t.live--;
}

void RScriptHandles::Forget(const void *object) {
  if (!object) return;
  RStepLock lock;
  for (Table *t : tables_) {
    int s = t->Find(object);
    if (s >= 0) Drop(*t, s);
  }
}

void RScriptHandles::ForgetOwner(const void *owner, int keepType) {
  // A null owner would otherwise match each live handle made without one.
  if (!owner) return;
  RStepLock lock;
  for (int type = 1; type <= RSCRIPT_HANDLE_TYPES; type++) {
    if (type == keepType) continue;
    Table &t = *tables_[type - 1];
    for (int s = 0; s < SLOTS && t.live > 0; s++)
      if (t.slots[s].object && t.slots[s].owner == owner) Drop(t, s);
  }
}

// Drops slot by slot instead of zeroing the tables: the generations must keep counting for old ids
// to stay stale.
void RScriptHandles::Clear() {
  RStepLock lock;
  for (Table *t : tables_)
    for (int s = 0; s < SLOTS && t->live > 0; s++)
      if (t->slots[s].object) Drop(*t, s);
}

int RScriptHandles::GetCount(int type) const {
  Table *t = Of(type);
  return t ? t->live : 0;
}

// ---- the handle types

template <class T> bool RScriptStackTypePointer<T>::PopNullFromInt() {
  int32_t v;
  if (!valueStack_->Pop(QSCRIPT_TYPE_INT, v)) return false;
  // The int has left the stack even when it is refused here.
  if (v != 0) {
    qwarn("%s: the int %d can't become a handle (only 0, the null handle).", name_.GetCString(), v);
    return false;
  }
  scratch = RScriptHandle();
  return true;
}

template <class T> bool RScriptStackTypePointer<T>::Convert(int sourceType) {
  if (sourceType == typeIndex_) return valueStack_->GetTopType() == typeIndex_;
  if (sourceType != QSCRIPT_TYPE_INT) return false;
  return PopNullFromInt() && valueStack_->Push(typeIndex_, scratch);
}

// Object looks the handle up, so a stale one is false like null.
template <class T> bool RScriptStackTypePointer<T>::PopAsBool(bool *out) {
  if (!valueStack_->Pop(typeIndex_, scratch)) return false;
  *out = Object(scratch) != nullptr;
  return true;
}

template <class T> bool RScriptStackTypePointer<T>::Assign(int *id) {
  // An existing variable must have this type; an id not found goes on to Set.
  if (varStack_->FindVariable(*id) && varStack_->GetFoundType() != typeIndex_)
    return WrongVariable(*id);
  int type = valueStack_->GetTopType();
  if (type == typeIndex_) {
    if (!valueStack_->Pop(typeIndex_, scratch)) return false;
  } else if (type == QSCRIPT_TYPE_INT) {
    if (!PopNullFromInt()) return false;
  } else {
    return false;
  }
  // Either branch left the value in scratch; pushing it back gives the assignment its own value.
  varStack_->Set(*id, typeIndex_, scratch);
  return valueStack_->Push(typeIndex_, scratch);
}

// The handle is the top value (the left operand); the right one lies below.
// A handle compares by what it reads (a stale one as null), a number by
// its value, a float cut toward zero first.
template <class T> bool RScriptStackTypePointer<T>::Compare(bool equal) {
  int rtype = valueStack_->GetSecondType();
  RScriptHandle left;
  int32_t right; // ids compare as the 32-bit ints a script can hold
  if (rtype == typeIndex_) {
    RScriptHandle r;
    if (!valueStack_->Pop(typeIndex_, left) || !valueStack_->Pop(rtype, r)) return false;
    right = int32_t(handles_->Value(typeIndex_, r));
  } else if (rtype == QSCRIPT_TYPE_INT) {
    int32_t r;
    if (!valueStack_->Pop(typeIndex_, left) || !valueStack_->Pop(rtype, r)) return false;
    right = r;
  } else if (rtype == QSCRIPT_TYPE_FLOAT) {
    float r;
    if (!valueStack_->Pop(typeIndex_, left) || !valueStack_->Pop(rtype, r)) return false;
    right = QScriptFloatToInt(r);
  } else {
    return false;
  }
  scratch = left;
  // Ids from generation 65536 up turn negative as int32_t, but both sides are cast alike, so equal
  // ids still match. A stale handle counts as 0 and so equals the int 0. For differing values same
  // is false, which gives 0 for Equal and 1 for NotEqual.
  bool same = int32_t(handles_->Value(typeIndex_, left)) == right;
  return valueStack_->Push(QSCRIPT_TYPE_INT, int32_t(same == equal));
}

template <class T> bool RScriptStackTypePointer<T>::Equal() { return Compare(true); }
template <class T> bool RScriptStackTypePointer<T>::NotEqual() { return Compare(false); }

// The template's bodies are in this file, so a new handle type needs its line here and its entry
// in the list below.
template class RScriptStackTypePointer<PRigidBody>;
template class RScriptStackTypePointer<RCar>;
template class RScriptStackTypePointer<RAnimated>;
template class RScriptStackTypePointer<WorldNode>;
template class RScriptStackTypePointer<DBitMapTexture>;
template class RScriptStackTypePointer<RGenericModel>;

// The types keep the handles pointer, so handles must outlive them.
void vkRegisterScriptTypes(QScriptTypeManager *types, const RScriptHandles *handles) {
  QScriptStackTypeBase *made[] = {
      new RScriptStackTypePointer<PRigidBody>("pbody", RSCRIPT_PBODY, "Physics body.", handles),
      new RScriptStackTypePointer<RCar>("rcar", RSCRIPT_RCAR, "Holds car and all its data.",
                                        handles),
      new RScriptStackTypePointer<RAnimated>(
          "rmovable", RSCRIPT_RMOVABLE,
          "Animated body. (skinned meshes with skeletons for example)", handles),
      new RScriptStackTypePointer<WorldNode>("rnode", RSCRIPT_RNODE, "Velkor node.", handles),
      new RScriptStackTypePointer<DBitMapTexture>("rtex", RSCRIPT_RTEX, "Velkor Texture.", handles),
      new RScriptStackTypePointer<RGenericModel>(
          "rcarmodel", RSCRIPT_RCARMODEL, "Car model, can be a spoiler or something similar.",
          handles),
  };
  for (QScriptStackTypeBase *t : made)
    if (!types->AddType(t->GetTypeIndex(), t)) delete t;
}

bool vkWriteScriptTypesDoc(const char *path, QScriptTypeManager *types) {
  std::string text;
  for (int i = 0; i < QSCRIPT_MAX_TYPES; i++) {
    QScriptStackTypeBase *t = types->GetType(i);
    if (!t) continue;
    text += t->GetName().GetCString();
    text += "\nSharing allowed:\n";
    text += t->IsSharingAllowed() ? "Yes" : "No";
    text += "\nComment:\n";
    text += t->GetDescription().GetCString();
    text += "\n\n\n";
  }
  return QWriteFile(path, text.data(), int(text.size()));
}
