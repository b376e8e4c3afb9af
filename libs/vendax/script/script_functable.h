// The callbacks that the extfunc instruction calls, one slot per id 0..9999.
#pragma once

class QScriptStack;

// Pops its arguments (the last one is on top), pushes its result, and
// returns false to stop the script.
typedef bool (*QScriptCallback)(QScriptStack *stack, void *context);

class QScriptFuncTable {
public:
  static constexpr int SLOTS = 10000;

  QScriptFuncTable(); // the language's callbacks in 7001..7026
  QScriptFuncTable(const QScriptFuncTable &) = delete;
  QScriptFuncTable &operator=(const QScriptFuncTable &) = delete;

  // False for an id outside the table or an empty slot.
  bool Call(int id, QScriptStack *stack, void *context) const;
  // Both store only into an empty slot of their range (host 0..6999,
  // language 7000..9999); true when a non-null callback was stored.
  bool SetCallback(int id, QScriptCallback callback);
  bool SetBaseCallback(int id, QScriptCallback callback);
  QScriptCallback GetCallback(int id) const { // null outside the table
    return id >= 0 && id < SLOTS ? slots_[id] : nullptr;
  }

private:
  bool Store(int id, int low, int high, QScriptCallback callback);

  QScriptCallback slots_[SLOTS] = {};
};
