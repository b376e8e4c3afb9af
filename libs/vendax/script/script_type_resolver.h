// The compiler's knowledge of types. It keeps no tables of rules: whether an
// operator applies to two types, what it yields and whether a value converts
// are asked of the value types themselves, by running a tiny program on a
// machine of its own. The programs are built and run in memory; no file is
// written.
//
// The machine shares the host's type manager, whose types it points at its
// own stacks for every run: compiling must not overlap a run of a script of
// the same host.
#pragma once

#include "vendax/core/qstring.h"
#include "vendax/script/script_blocks.h"

#include <string>

class QScriptFuncTable;
class QScriptTypeManager;
class QScriptVirtualMachine;

class QScriptTypeResolver {
public:
  QScriptTypeResolver(const qstring &signatureName, int signatureVersion,
                      QScriptFuncTable *callbacks, QScriptTypeManager *types);
  ~QScriptTypeResolver();
  QScriptTypeResolver(const QScriptTypeResolver &) = delete;
  QScriptTypeResolver &operator=(const QScriptTypeResolver &) = delete;

  // 40 for "void"; the index of the first registered type of that exact
  // name; 41 when none.
  int GetTypeIndex(const char *name) const;
  qstring GetTypeName(int type) const; // empty when no type has the index
  bool IsSharingAllowed(int type) const;
  // The keyword code of a word; 0 for a registered type name; else 16.
  int ClassifyWord(const char *word) const;

  // The type of a block (41 when unknown); false when it is 41. Runs the
  // operator probe for an operator not typed yet and keeps the result.
  bool GetBlockType(QScriptCompBlocks::BaseBlock *block, int &type);
  int GetBlockType(QScriptCompBlocks::BaseBlock *block);
  bool GetOperatorType(QScriptCompBlocks::Operator *op);
  bool CanConvert(int target, int source);
  // Whether the block's value can be assigned to a variable of the type;
  // the block stays with the caller.
  bool CanAssign(QScriptCompBlocks::BaseBlock *block, int type);
  void ResetMachine(); // clears the machine's values and variables

private:
  bool Probeable(int type) const;        // a registered type a variable can hold
  int RunProbe(const std::string &code); // the run's result; 7 when it can't load
  std::string Header() const;

  QScriptVirtualMachine *machine_;
  QScriptTypeManager *types_;
  qstring signatureName_;
  int signatureVersion_;
};
