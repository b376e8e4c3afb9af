// The compiler's front half: reads one .rsx file and the files it imports
// token by token, recognises statements and expressions, and builds the
// block tree through its code tree. Problems become messages; compilation
// stops at the first statement with an error.
#pragma once

#include "vendax/core/qstring.h"
#include "vendax/script/script_blocks.h"
#include "vendax/script/script_messages.h"
#include "vendax/script/script_tokenizer.h"

#include <cstdint>
#include <string>
#include <vector>

class QScriptCodeTree;
class QScriptCompiler;
class QScriptExFuncInterpreter;
class QScriptFuncTable;
class QScriptTypeManager;
class QScriptTypeResolver;
struct QScriptFunction;

class QScript : public QScriptMessageSource {
public:
  // Files open at once: the main file and 500 nested imports.
  enum { MAX_OPEN_FILES = 501 };

  QScript(QScriptCompiler *compiler, QScriptExFuncInterpreter *functions,
          QScriptFuncTable *callbacks, QScriptTypeManager *types);
  ~QScript() override;
  QScript(const QScript &) = delete;
  QScript &operator=(const QScript &) = delete;

  // Compiles the file (and its imports) into the code tree.
  bool LoadScript(const qstring &path);
  void GetMessages(qstring &out) const;
  QScriptMessages *GetMessageList() const { return messages_; }
  QScriptCompBlocks::Scope *GetRoot() const;
  QScriptCodeTree *GetCodeTree() const { return tree_; }
  QScriptTypeResolver *GetTypeResolver() const { return resolver_; }
  void TreePrint() const { QScriptTreePrint(GetRoot()); } // through qmsg

  bool GetMessagePlace(int &line, qstring &file) const override;

  // Expression parser: the caller owns the returned tree; null after a
  // message, with the position back at the expression's start.
  QScriptCompBlocks::BaseBlock *ParseExpression(QScriptCompBlocks::BaseBlock *first);
  int ElementCount(const QScriptCompBlocks::BaseBlock *block) const;
  bool GetBlockType(QScriptCompBlocks::BaseBlock *block, int &type) const; // false for unknown

private:
  typedef QScriptCompBlocks::BaseBlock Block;

  bool Parse();
  void NextToken();
  void RewindToken(long index); // negative: one token back
  bool PopImport();
  bool ParseStatement(int code);
  bool ParseBody();
  bool Body(const char *message);
  bool ParseDeclarationStatement();
  bool ParseDeclaration(bool shared, int &type, qstring &name, int &size);
  bool ParseArraySize(int &size);
  bool ParseFunction();
  bool ParseReturn();
  bool ParseImport();
  bool IsWord(const char *text) const;
  int ClassifyWord(const char *word) const;

  // expression parser
  Block *ParseOperand();
  Block *ParseArrayLiteral();
  bool ParseElementList(std::vector<Block *> &out);
  bool ParseScriptCall(QScriptFunction *function);
  bool GatherItems(Block *&first, std::vector<Block *> &items, int &depth, int &mark);
  Block *ParseOperandOrCall(int code, int mark, bool &failed);
  enum Combined { COMBINED, NOT_COMBINED, NOT_CONVERTIBLE };
  Combined CombineItems(std::vector<Block *> &items);
  Block *ParseExternalCall();
  struct ExternalMatch;
  void MatchExternalPattern(ExternalMatch &match);
  int ChooseOverload(const std::vector<int> &candidates, const std::vector<Block *> &args);
  Block *MakeExternalCall(int chosen, const std::string &pattern, std::vector<Block *> &args,
                          uint32_t start);
  void ReportExpectedWords(const std::string &known);
  bool RewriteIncrements(std::vector<Block *> &items);
  void RewriteNegations(std::vector<Block *> &items);
  bool RewriteCompounds(std::vector<Block *> &items);
  bool Build(std::vector<Block *> &items);
  bool IsComplete(const Block *block) const;
  bool HasLValues(const Block *block) const;
  bool CheckArraySizes(Block *block, int &count);
  bool CheckOperandTypes(Block *block);
  qstring TypeName(int type) const;

  QScriptMessages *messages_;
  QScriptTokenizer *tokenizer_ = nullptr; // the file being read: the top of openFiles
  qstring fileName_;
  QScriptToken token_; // the current token
  std::vector<QScriptToken> history_;
  uint32_t historyIndex_ = 0;
  QScriptTypeResolver *resolver_;
  QScriptCodeTree *tree_;
  QScriptExFuncInterpreter *functions_;
  std::vector<QScriptTokenizer *> openFiles_;
};
