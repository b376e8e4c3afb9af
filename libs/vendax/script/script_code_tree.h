// The program being compiled: a tree of blocks rooted in the Scope "root",
// the variables and functions visible at the current point, and the
// lowering of if/else, loops, break, continue, functions, return and calls
// to writers of jump addresses, addresses and gotos.
#pragma once

#include "vendax/core/qstring.h"
#include "vendax/script/script_blocks.h"

#include <map>
#include <string>
#include <vector>

class QScript;
class QScriptTypeResolver;

// A script function. Its parameter definitions belong to it until its body
// Scope takes them; the pointers stay valid as long as the tree.
struct QScriptFunction {
  QScriptFunction() = default;
  ~QScriptFunction();
  QScriptFunction(const QScriptFunction &) = delete;
  QScriptFunction &operator=(const QScriptFunction &) = delete;

  std::vector<QScriptCompBlocks::VariableDef *> parameters;
  bool parametersOwned = true;
  QScriptCompBlocks::PushMemAddress *entry = nullptr; // set when the body starts
  int returnType = 41;
  int returnSize = 0; // 0 for a scalar
};

class QScriptCodeTree {
public:
  enum {
    SCOPE_PLAIN = 0,
    SCOPE_FUNCTION = 1,
    SCOPE_IF = 2,
    SCOPE_ELSE = 3,
    SCOPE_ELSEIF = 4,
    SCOPE_LOOP = 5
  };
  enum { ROLE_PLAIN = 0, ROLE_RETURN = 1, ROLE_BREAK = 2, ROLE_CONTINUE = 3 };

  QScriptCodeTree(QScriptTypeResolver *resolver, QScript *parser);
  ~QScriptCodeTree();
  QScriptCodeTree(const QScriptCodeTree &) = delete;
  QScriptCodeTree &operator=(const QScriptCodeTree &) = delete;

  QScriptCompBlocks::Scope *GetRoot() const { return root_; }
  QScriptCompBlocks::Scope *GetCurrent() const { return current_; }
  QScriptFunction *GetCurrentFunction() const { return currentFunction_; }

  void OpenScope(const char *name, int scopeType, QScriptCompBlocks::BaseBlock *extra);
  bool CloseScope(); // false at the root
  // Appends to the current Scope; a variable definition gets its ids first.
  // False only when a shared variable's ids are taken.
  bool AddBlock(QScriptCompBlocks::BaseBlock *block);
  QScriptCompBlocks::BaseBlock *PopLastBlock(); // taken out of the current Scope

  QScriptCompBlocks::VariableDef *FindVariable(const char *name) const;
  QScriptFunction *FindFunction(const char *name) const;
  bool IsNameFree(const char *name) const;
  void FillAllElements(QScriptCompBlocks::VariableCall *call);

  void OpenIf(QScriptCompBlocks::BaseBlock *condition);
  bool OpenElse(QScriptCompBlocks::BaseBlock *condition); // condition null for a plain else
  void OpenWhile(QScriptCompBlocks::BaseBlock *condition, QScriptCompBlocks::BaseBlock *step);
  bool BeginFunction(const char *name, QScriptFunction *function);
  bool AddReturn(QScriptCompBlocks::BaseBlock *value, bool convert);
  bool AddBreak();
  bool AddContinue();
  bool CallFunction(const char *name, std::vector<QScriptCompBlocks::BaseBlock *> &arguments);

  // The blocks of a declaration in the outermost scope (definition, initial
  // value, pop); they run before Main when the script has one.
  void AddGlobalInit(QScriptCompBlocks::BaseBlock *block) { globalInits_.push_back(block); }

  // Closing steps, in this order, after the last statement.
  void InsertFunctionJumps();
  bool InsertMainCall(); // false when the script calls Main itself
  void RemoveGlobals();

private:
  void Append(QScriptCompBlocks::BaseBlock *block);
  void AppendJump(QScriptCompBlocks::PushMemWriter *writer); // writer, int 0, goto
  static void Link(QScriptCompBlocks::PushMemWriter *writer,
                   QScriptCompBlocks::PushMemAddress *address);
  bool RemoveVariable(const char *name, bool forget);
  void RemoveScopeVariables(QScriptCompBlocks::Scope *scope);
  bool LeaveLoop(int role);
  void EnterFrame();
  void LeaveFrame();
  void LinkRole(QScriptCompBlocks::PushMemAddress *address, QScriptCompBlocks::Scope *scope,
                int role, bool enterLoops);
  bool IsIdUsed(const QScriptCompBlocks::Scope *scope, int id) const;
  int AllocateIds(int count);

  QScriptTypeResolver *resolver_;
  QScript *parser_;
  QScriptCompBlocks::Scope *root_;
  QScriptCompBlocks::Scope *current_;
  std::vector<QScriptCompBlocks::VariableDef *> locals_;
  std::vector<QScriptCompBlocks::VariableDef *> globals_;
  std::vector<int> frameMarks_;
  std::map<std::string, QScriptFunction *> functions_;
  QScriptFunction *currentFunction_ = nullptr;
  int idCounter_ = 0;
  std::vector<QScriptCompBlocks::BaseBlock *> globalInits_;
};
