// The registry of external functions that the compiler resolves calls
// against: ids 0..6999 for the host, 7000..9999 for the language. Patterns
// are words joined by '.', '$' standing for each parameter.
#pragma once

#include "vendax/core/qstring.h"

#include <map>
#include <vector>

class QScriptBaseBlock;
typedef std::vector<QScriptBaseBlock *> QScriptBlockList;

// Writes the code of a call itself (into out, from the argument blocks);
// false when the call can not be compiled.
typedef bool (*QScriptCompileHook)(int id, QScriptBlockList *out, QScriptBlockList *args);

struct QScriptExtFunc {
  QScriptCompileHook hook = nullptr;
  qstring pattern;
  std::vector<int> parameterTypes;
  std::vector<int> parameterCounts; // stack values of each parameter, never 0
  int returnType = 40;              // none
  int returnCount = 0;
};

class QScriptExFuncInterpreter {
public:
  QScriptExFuncInterpreter(); // registers the language's functions
  ~QScriptExFuncInterpreter();
  QScriptExFuncInterpreter(const QScriptExFuncInterpreter &) = delete;
  QScriptExFuncInterpreter &operator=(const QScriptExFuncInterpreter &) = delete;

  bool AddExtFunc(int id, QScriptCompileHook hook, const qstring &pattern);     // 0..6999
  bool AddExtFuncBase(int id, QScriptCompileHook hook, const qstring &pattern); // 7000..9999
  bool SetReturnType(int id, int type, int count); // type 40 is refused
  bool SetReturnCount(int id, int count);          // counts of 1 or less store 0
  bool AddParameter(int id, int type, int count);  // count 0 is refused

  qstring GetPattern(int id) const; // empty for an unknown id
  const std::vector<int> *GetParameterTypes(int id) const;
  const std::vector<int> *GetParameterCounts(int id) const;
  int GetReturnType(int id) const; // 0 for an unknown id
  int GetReturnCount(int id) const;
  bool HasPatternPrefix(const qstring &text) const;
  std::vector<int> FindByPattern(const qstring &text) const; // ascending ids
  std::vector<int> FindByPrefix(const qstring &text) const;
  QScriptCompileHook GetCompileHook(int id) const; // null for none or an unknown id

  const std::map<int, QScriptExtFunc *> &GetFunctions() const { return functions_; }

private:
  bool Add(const char *who, int id, int low, int high, QScriptCompileHook hook,
           const qstring &pattern);
  QScriptExtFunc *Find(int id) const;

  std::map<int, QScriptExtFunc *> functions_;
};
