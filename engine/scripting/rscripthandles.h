// The engine objects scripts hold: six handle types (physics body, car,
// movable, scene node, texture, car model) whose values are 32-bit ids into
// a table per type, never the objects' addresses. An id carries its slot and
// the slot's generation: when an object goes (its car leaves, the track is
// reloaded, its script is removed) its slot's generation moves on, so every
// id still held for it reads as the null handle. An int can't become a
// handle (only 0, the null handle, converts), so a script can't forge one.
//
//   RScriptHandle h = handles.Make(RSCRIPT_RCAR, car, car); // a callback's result
//   RCar *c = handles.Get<RCar>(RSCRIPT_RCAR, h);           // null when stale
//   handles.ForgetOwner(car);                                // the car goes
//
// The tables are fixed at construction: making and reading a handle in a
// step allocates nothing. Make and Get belong to script runs (which the
// script manager serialises); the Forget calls take the step lock.
#pragma once

#include "vendax/script/script_type.h"

#include <cstdint>

class QScriptTypeManager;

// The engine's value types (type indices).
enum RScriptType : int {
  RSCRIPT_PBODY = 1,     // "pbody": PRigidBody
  RSCRIPT_RCAR = 2,      // "rcar": RCar
  RSCRIPT_RMOVABLE = 3,  // "rmovable": RAnimated
  RSCRIPT_RNODE = 4,     // "rnode": WorldNode
  RSCRIPT_RTEX = 5,      // "rtex": DBitMapTexture
  RSCRIPT_RCARMODEL = 6, // "rcarmodel": RGenericModel
  RSCRIPT_HANDLE_TYPES = 6,
};

// A handle as the script stacks hold it (4 bytes, copied bitwise); 0 is null.
struct RScriptHandle {
  uint32_t id = 0;
};

class RScriptHandles {
public:
  enum { SLOTS = 16384 }; // live objects per type

  RScriptHandles();
  ~RScriptHandles();
  RScriptHandles(const RScriptHandles &) = delete;
  RScriptHandles &operator=(const RScriptHandles &) = delete;

  // The object's handle, the one it already has or a new one; owner is what
  // the object goes with (a car, the track, a script), or null. A null
  // object, a type outside 1..6 or a full table give the null handle.
  RScriptHandle Make(int type, void *object, const void *owner = nullptr);
  void *Get(int type, RScriptHandle handle) const; // null for a null or stale handle
  template <class T> T *Get(int type, RScriptHandle handle) const {
    return static_cast<T *>(Get(type, handle));
  }
  // The value a script compares: the id while it is live, else 0.
  uint32_t Value(int type, RScriptHandle handle) const { return Get(type, handle) ? handle.id : 0; }

  void Forget(const void *object);                       // of every type
  void ForgetOwner(const void *owner, int keepType = 0); // all the owner's, but those of keepType
  void Clear();
  int GetCount(int type) const; // live handles of the type

private:
  struct Table;
  Table *Of(int type) const;
  void Drop(Table &t, int slot);

  Table *tables_[RSCRIPT_HANDLE_TYPES];
};

// One handle type: the language's value interface over RScriptHandle. T is
// the kind of object its handles stand for.
template <class T> class RScriptStackTypePointer : public QScriptStackType<RScriptHandle> {
public:
  RScriptStackTypePointer(const char *name, int typeIndex, const char *description,
                          const RScriptHandles *handles)
      : QScriptStackType(typeIndex), name_(name), description_(description), handles_(handles) {}

  qstring GetName() override { return name_; }
  qstring GetDescription() override { return description_; }
  bool Convert(int sourceType) override; // from int 0 (the null handle) and from itself
  bool PopAsBool(bool *out) override;    // not null
  bool Assign(int *id) override;         // from this type or the int 0; the value stays
  bool Equal() override;                 // with a handle of this type, an int or a float
  bool NotEqual() override;

  T *Object(RScriptHandle h) const { return handles_->Get<T>(typeIndex_, h); }

private:
  bool Compare(bool equal);
  bool PopNullFromInt(); // pops an int: 0 becomes the null handle in scratch

  qstring name_, description_;
  const RScriptHandles *handles_;
};

// The six handle types into the type manager at their indices.
void vkRegisterScriptTypes(QScriptTypeManager *types, const RScriptHandles *handles);
// "scripttypes.txt": every registered type (index 0..39) with its sharing
// and its comment; false when the file can't be written.
bool vkWriteScriptTypesDoc(const char *path, QScriptTypeManager *types);
