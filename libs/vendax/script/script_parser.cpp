/*
 * Compiles a script in one pass: Parse handles braces and semicolons itself and gives everything
 * else to ParseStatement, whose branches hand finished blocks to the code tree. NextToken and
 * RewindToken move token_ along a history that belongs to the file being read. Open files form a
 * stack, so an import suspends its importer until PopImport resumes it. A braced body is not read
 * by recursion: its scope stays open in the tree until Parse meets the '}'. The parse methods need
 * the open tokenizer that LoadScript sets up.
 */
#include "vendax/script/script_parser.h"

#include "vendax/core/osfiles.h"
#include "vendax/script/script_code.h"
#include "vendax/script/script_code_tree.h"
#include "vendax/script/script_compiler.h"
#include "vendax/script/script_type_resolver.h"
#include "vendax/script/script_words.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace QScriptCompBlocks;

QScript::QScript(QScriptCompiler *compiler, QScriptExFuncInterpreter *functions,
                 QScriptFuncTable *callbacks, QScriptTypeManager *types)
    : functions_(functions) {
  qstring name;
  int version;
  compiler->GetSignature(name, version);
  // The resolver comes first because the tree is built on it. The messages take this object as
  // their source, so each one added gets its place from GetMessagePlace.
  resolver_ = new QScriptTypeResolver(name, version, callbacks, types);
  tree_ = new QScriptCodeTree(resolver_, this);
  messages_ = new QScriptMessages(this);
}

QScript::~QScript() {
  delete tree_;
  delete resolver_;
  delete messages_;
  for (QScriptTokenizer *t : openFiles_) delete t;
}

Scope *QScript::GetRoot() const { return tree_->GetRoot(); }

void QScript::GetMessages(qstring &out) const { messages_->GetText(out); }

// Leaves line and file untouched when it returns false, so the caller's defaults stand.
bool QScript::GetMessagePlace(int &line, qstring &file) const {
  if (!tokenizer_) return false;
  line = token_.line;
  file = tokenizer_->GetFileName();
  return true;
}

bool QScript::GetBlockType(Block *block, int &type) const {
  // Set beforehand so that a block the resolver can't type reads as unknown.
  type = QSCRIPT_TYPE_UNKNOWN;
  resolver_->GetBlockType(block, type);
  return type != QSCRIPT_TYPE_UNKNOWN;
}

// Keywords win over type names. Only a word with code 16, which ParseStatement reads as an
// expression, is looked up as a type, and a hit turns it into 0, a declaration.
int QScript::ClassifyWord(const char *word) const {
  int code = GetKeywordCode(word);
  if (code == 16 && resolver_->GetTypeIndex(word) != QSCRIPT_TYPE_UNKNOWN) return 0;
  return code;
}

bool QScript::IsWord(const char *text) const {
  return token_.code == QTOK_WORD && strcmp(token_.text, text) == 0;
}

// Returns false with a message when the path is refused or the file can't be opened; otherwise the
// result is that of Parse.
bool QScript::LoadScript(const qstring &path) {
  messages_->Clear();
  qstring p(path);
  p.ReplaceAll('\\', '/');
  if (p.GetLength() < 4 || !p.EndsAt(".rsx")) {
    messages_->Add(QSMSG_ERROR, "QScript::LoadScript: Extension not supported '%s'.",
                   p.GetCString());
    return false;
  }
  if (!QFileExists(p.GetCString())) {
    messages_->Add(QSMSG_ERROR, "QScript::LoadScript: File '%s' does not exist.", p.GetCString());
    return false;
  }
  fileName_ = p;
  for (QScriptTokenizer *t : openFiles_) delete t;
  openFiles_.clear();
  // Cleared along with the tokenizers just deleted: if opening fails below, GetMessagePlace must
  // not ask one of them for its file name.
  tokenizer_ = nullptr;
  QScriptTokenizer *t = new QScriptTokenizer();
  if (!t->Open(p.GetCString())) {
    delete t;
    messages_->Add(QSMSG_ERROR, "QScript::LoadScript: File '%s' does not exist.", p.GetCString());
    return false;
  }
  openFiles_.push_back(t);
  tokenizer_ = t;
  historyIndex_ = 0;
  return Parse();
}

bool QScript::Parse() {
  history_.clear();
  // An opened tokenizer already stands on its first token, so this copies it without calling Next,
  // which would skip it.
  tokenizer_->GetToken(token_);
  historyIndex_ = 0;
  history_.push_back(token_);
  for (;;) {
    while (token_.code != QTOK_END) {
      if (token_.code == QTOK_RBRACE) {
        tree_->CloseScope();
        NextToken();
      } else if (token_.code == QTOK_LBRACE) {
        tree_->OpenScope("bracketed", QScriptCodeTree::SCOPE_PLAIN, nullptr);
        NextToken();
      } else if (token_.code == QTOK_SEMICOLON) {
        NextToken();
      } else {
        // Remembered to tell whether a failed statement moved on. The file is compared as well as
        // the index, because an import restarts the history at 0.
        QScriptTokenizer *file = tokenizer_;
        uint32_t at = historyIndex_;
        if (!ParseStatement(-1)) {
          if (messages_->MaxLevel() >= QSMSG_ERROR) return false;
          // A statement dropped without reading anything would be met again.
          if (tokenizer_ == file && historyIndex_ == at) NextToken();
        }
      }
      // Messages of a step that didn't stop the parse are dropped, so after a failure the host
      // reads those of the last step and not a pile from earlier ones.
      messages_->Clear();
    }
    if (messages_->MaxLevel() >= QSMSG_ERROR) return false;
    if (!PopImport()) break;
  }
  // Checked only once every file is read, so a scope opened in an imported file may be closed by
  // its importer. PopImport has closed the last file by now, so the message carries no place.
  if (tree_->GetCurrent() != tree_->GetRoot()) {
    messages_->Add(QSMSG_FATAL, "Not all scopes are closed (missing '}').");
    return false;
  }
  tree_->InsertFunctionJumps();
  if (!tree_->InsertMainCall()) return false;
  tree_->RemoveGlobals();
  return true;
}

// After a rewind, replays recorded tokens before reading new ones. With 5 tokens recorded and
// index 2, two calls replay 3 and 4; the third reads a token and records it as 5.
void QScript::NextToken() {
  if (historyIndex_ + 1 < history_.size()) {
    historyIndex_++;
    token_ = history_[historyIndex_];
    // Keeps the tokenizer on the replayed token, so that once the history is used up Next carries
    // on right behind it.
    tokenizer_->SetToken(token_);
    return;
  }
  tokenizer_->Next();
  tokenizer_->GetToken(token_);
  history_.push_back(token_);
  historyIndex_ = uint32_t(history_.size() - 1);
}

// Stays inside the history: a step back at index 0 remains there, and an index past the end lands
// on the last token. As the history restarts with each file change, a rewind can't cross into
// another file.
void QScript::RewindToken(long index) {
  if (history_.empty()) return;
  if (index < 0)
    historyIndex_ = historyIndex_ > 0 ? historyIndex_ - 1 : 0;
  else
    historyIndex_ = uint32_t(std::min<size_t>((size_t)index, history_.size() - 1));
  token_ = history_[historyIndex_];
  tokenizer_->SetToken(token_);
}

// Closes the file just finished and resumes its importer. False means the main file itself was
// closed and nothing is left to read.
bool QScript::PopImport() {
  if (openFiles_.empty()) return false;
  delete openFiles_.back();
  openFiles_.pop_back();
  if (openFiles_.empty()) {
    tokenizer_ = nullptr;
    return false;
  }
  tokenizer_ = openFiles_.back();
  history_.clear();
  historyIndex_ = 0;
  // No Next here: the importer's tokenizer still stands on the token behind the import's file
  // name, which has not been parsed yet.
  tokenizer_->GetToken(token_);
  history_.push_back(token_);
  return true;
}

// A negative code means "classify the current token"; a token that isn't a word starts an
// expression. On success the current token is the first one not yet used.
bool QScript::ParseStatement(int code) {
  if (code < 0) code = token_.code == QTOK_WORD ? ClassifyWord(token_.text) : 16;
  switch (code) {
    case 0:
    case 13:
      return ParseDeclarationStatement();
    case 3: { // if
      NextToken();
      Block *condition = ParseExpression(nullptr);
      if (!condition) {
        // ParseExpression has already reported what went wrong; this second message names the
        // statement it belonged to.
        messages_->Add(QSMSG_ERROR, "Invalid 'if' condition.");
        return false;
      }
      if (IsWord("do")) NextToken();
      tree_->OpenIf(condition);
      return Body("Expected '{' after if.");
    }
    case 4: { // while, for
      NextToken();
      Block *condition = ParseExpression(nullptr);
      if (!condition) {
        messages_->Add(QSMSG_ERROR, "Invalid condition.");
        return false;
      }
      Block *step = nullptr;
      // In a loop "do" introduces the step expression, whereas after an if it is only an optional
      // word before the body. Until OpenWhile takes the condition it belongs to this method and
      // must be deleted on failure.
      if (IsWord("do")) {
        NextToken();
        step = ParseExpression(nullptr);
        if (!step) {
          delete condition;
          messages_->Add(QSMSG_ERROR, "Invalid condition.");
          return false;
        }
      }
      tree_->OpenWhile(condition, step);
      return Body("Expected '{' after while.");
    }
    case 5: { // else
      NextToken();
      // Stays null for a plain else; "else if" passes its condition to the same OpenElse.
      Block *condition = nullptr;
      if (IsWord("if")) {
        NextToken();
        condition = ParseExpression(nullptr);
        if (!condition) return false;
      }
      if (!tree_->OpenElse(condition)) {
        delete condition;
        messages_->Add(QSMSG_ERROR, "Failed to create else.");
        return false;
      }
      return Body("Expected '{' after if.");
    }
    case 9:
      return ParseFunction();
    case 10:
      return ParseReturn();
    case 11:
      tree_->AddBlock(new Interrupt());
      NextToken();
      return true;
    case 12:
      return ParseImport();
    case 14:
      if (!tree_->AddBreak()) {
        messages_->Add(QSMSG_ERROR, "You can only break inside a loop.");
        return false;
      }
      NextToken();
      return true;
    case 15:
      if (!tree_->AddContinue()) {
        messages_->Add(QSMSG_ERROR, "You can only continue inside a loop.");
        return false;
      }
      NextToken();
      return true;
    case 16: {
      Block *block = ParseExpression(nullptr);
      if (!block) return false;
      tree_->AddBlock(block);
      int type;
      // A statement's value has no reader, so it is popped or it would stay on the stack: an array
      // of 4 pops 4 elements. Blocks of type none or unknown get no pop.
      if (GetBlockType(block, type) && type != QSCRIPT_TYPE_NONE)
        tree_->AddBlock(new PopTop(nullptr, ElementCount(block)));
      return true;
    }
    default:
      messages_->Add(QSMSG_ERROR, "Invalid operation '%s'.", token_.text);
      return false;
  }
}

// With a '{' only the brace is consumed, and Parse reads the statements and closes the scope at
// the '}'. Without one, a single statement is the body, and the scope is closed here because no
// '}' of its own follows.
bool QScript::Body(const char *message) {
  if (token_.code == QTOK_LBRACE) {
    NextToken();
    return true;
  }
  if (ParseBody()) {
    tree_->CloseScope();
    return true;
  }
  messages_->Add(QSMSG_ERROR, "%s", message);
  return false;
}

bool QScript::ParseBody() {
  // This '}' belongs to the enclosing scope. In "{ if $a }" the if's own scope is closed here, and
  // Body's CloseScope then closes the outer one.
  if (token_.code == QTOK_RBRACE) {
    tree_->CloseScope();
    NextToken();
    return true;
  }
  if (token_.code == QTOK_SEMICOLON) {
    NextToken();
    return true;
  }
  return ParseStatement(-1);
}

bool QScript::ParseDeclarationStatement() {
  bool shared = IsWord("shared");
  if (shared) NextToken();
  int type, size;
  qstring name;
  if (!ParseDeclaration(shared, type, name, size)) return false;
  VariableDef *def = new VariableDef(type, name, size);
  def->storage = shared ? QSSTORE_SHARED : QSSTORE_LOCAL;
  // A refused definition still belongs to this method. Once accepted it is the tree's, which is
  // why the shared check below returns without deleting it.
  if (!tree_->AddBlock(def)) {
    delete def;
    messages_->Add(QSMSG_ERROR, "Index-hash of %s already exists. Change variable name.",
                   name.GetCString());
    return false;
  }
  bool atRoot = tree_->GetCurrent() == tree_->GetRoot();
  if (shared && !atRoot) {
    messages_->Add(QSMSG_ERROR, "Shared variable '%s' can not be scoped.", name.GetCString());
    return false;
  }
  // At the root the definition, its initialiser and the pop are each registered as global
  // initialisation too, in the order they must run.
  if (atRoot) tree_->AddGlobalInit(def);
  if (token_.code != QTOK_ASSIGN) return true;
  // The '=' is left as the current token: the expression parser gets the variable as its first
  // operand and reads the assignment from there. For an array the call is first made to stand for
  // all its elements.
  VariableCall *call = new VariableCall(def);
  if (size > 0) tree_->FillAllElements(call);
  Block *block = ParseExpression(call);
  if (!block) return false;
  tree_->AddBlock(block);
  if (atRoot) tree_->AddGlobalInit(block);
  int t;
  if (GetBlockType(block, t) && t != QSCRIPT_TYPE_NONE) {
    Block *pop = new PopTop(nullptr, ElementCount(block));
    tree_->AddBlock(pop);
    if (atRoot) tree_->AddGlobalInit(pop);
  }
  return true;
}

bool QScript::ParseDeclaration(bool shared, int &type, qstring &name, int &size) {
  type = resolver_->GetTypeIndex(token_.text);
  if (shared && !resolver_->IsSharingAllowed(type)) {
    messages_->Add(QSMSG_ERROR, "'%s' type can not be shared.", token_.text);
    return false;
  }
  NextToken();
  // Tested before the '$', so a word already taken is reported as taken even if it lacks the sign
  // as well.
  if (!tree_->IsNameFree(token_.text)) {
    messages_->Add(QSMSG_ERROR, "'%s' already exists as keyword, variable or function.",
                   token_.text);
    return false;
  }
  if (token_.text[0] != '$') {
    messages_->Add(QSMSG_ERROR, "Variable '%s' must start with '$' sign.", token_.text);
    return false;
  }
  name = token_.text;
  NextToken();
  // Size 0 marks a plain variable; an array has at least 2 elements.
  size = 0;
  if (token_.code == QTOK_LBRACKET) return ParseArraySize(size);
  return true;
}

// Accepts "[n]" with an int constant from 2 to QSCRIPT_MAX_ELEMENTS and moves past the ']'. The
// size is written only on success.
bool QScript::ParseArraySize(int &size) {
  if (token_.code != QTOK_LBRACKET) {
    messages_->Add(QSMSG_ERROR, "Expected constant integer value for array '[i]'.");
    return false;
  }
  NextToken();
  Block *block = ParseExpression(nullptr);
  if (!block || block->kind != QSBLOCK_CONSTANT ||
      static_cast<Constant *>(block)->type != QSCRIPT_TYPE_INT || token_.code != QTOK_RBRACKET) {
    delete block;
    messages_->Add(QSMSG_ERROR, "Expected constant integer value for array '[i]'.");
    return false;
  }
  int n = static_cast<Constant *>(block)->text.ToInt();
  delete block;
  if (n > QSCRIPT_MAX_ELEMENTS) {
    messages_->Add(QSMSG_ERROR, "Arrays are limited to a size of %d.", (int)QSCRIPT_MAX_ELEMENTS);
    return false;
  }
  if (n < 2) {
    messages_->Add(QSMSG_ERROR, "Arrays must be bigger than 1.");
    return false;
  }
  size = n;
  NextToken();
  return true;
}

// Reads a function's head: return type, optional array size, name, parameters and '{'. The body is
// left to Parse, as with other braced bodies. Until BeginFunction is called the new function
// belongs to this method, so each earlier failure deletes it.
bool QScript::ParseFunction() {
  NextToken();
  int type = resolver_->GetTypeIndex(token_.text);
  if (type == QSCRIPT_TYPE_UNKNOWN) {
    messages_->Add(QSMSG_ERROR, "Function must have a return type.");
    return false;
  }
  NextToken();
  int returnSize = 0;
  if (token_.code == QTOK_LBRACKET && !ParseArraySize(returnSize)) return false;
  qstring name(token_.text);
  if (!tree_->IsNameFree(token_.text)) {
    messages_->Add(QSMSG_ERROR, "Function name already in use.");
    return false;
  }
  QScriptFunction *f = new QScriptFunction();
  f->returnType = type;
  f->returnSize = returnSize;
  NextToken();
  if (token_.code != QTOK_LPAREN) {
    delete f;
    messages_->Add(QSMSG_ERROR, "Missing '('.");
    return false;
  }
  NextToken();
  if (token_.code != QTOK_RPAREN) {
    for (;;) {
      int ptype, psize;
      qstring pname;
      if (!ParseDeclaration(false, ptype, pname, psize)) {
        delete f;
        return false;
      }
      f->parameters.push_back(new VariableDef(ptype, pname, psize));
      // ParseDeclaration stops behind the name or the array size, so only ')' or ',' may stand
      // here.
      if (token_.code == QTOK_RPAREN) break;
      if (token_.code != QTOK_COMMA) {
        delete f;
        messages_->Add(QSMSG_ERROR, "Expected ',' or ')'.");
        return false;
      }
      NextToken();
    }
  }
  NextToken();
  if (token_.code != QTOK_LBRACE) {
    delete f;
    messages_->Add(QSMSG_ERROR, "Missing '{'.");
    return false;
  }
  NextToken();
  if (tree_->GetCurrentFunction()) {
    // A function inside a function: its body becomes part of the enclosing one.
    delete f;
    return false;
  }
  if (!tree_->BeginFunction(name.GetCString(), f)) {
    if (f->parametersOwned) delete f; // else the tree holds it
    return false;
  }
  return true;
}

bool QScript::ParseReturn() {
  QScriptFunction *f = tree_->GetCurrentFunction();
  if (!f) {
    messages_->Add(QSMSG_ERROR, "Can only return inside a function.");
    return false;
  }
  if (f->returnType == QSCRIPT_TYPE_NONE) {
    tree_->AddReturn(nullptr, false);
    NextToken();
    return true;
  }
  NextToken();
  Block *value = ParseExpression(nullptr);
  if (!value) {
    messages_->Add(QSMSG_ERROR, "Expected valid operation.");
    return false;
  }
  if (!resolver_->CanAssign(value, f->returnType)) {
    delete value;
    messages_->Add(QSMSG_ERROR, "Can't convert types.");
    return false;
  }
  int n = ElementCount(value);
  // A plain value counts as size 0, the way returnSize stores it. A function declared with [3]
  // thus accepts 3 elements and refuses a plain value.
  if (f->returnSize != (n > 1 ? n : 0)) {
    delete value;
    messages_->Add(QSMSG_ERROR, "Array size mismatch: %d vs %d.", f->returnSize, n);
    return false;
  }
  int type;
  GetBlockType(value, type);
  // The flag tells the tree that the value is assignable but of another type than the declared
  // one.
  return tree_->AddReturn(value, type != f->returnType);
}

// Switches reading to the named file, and its statements go into whatever scope is open. From
// "scripts/main.rsx" the name "lib/a.rsx" gives "scripts/lib/a.rsx".
bool QScript::ParseImport() {
  NextToken();
  Block *block = ParseExpression(nullptr);
  if (!block || block->kind != QSBLOCK_CONSTANT ||
      static_cast<Constant *>(block)->type != QSCRIPT_TYPE_STRING) {
    delete block;
    messages_->Add(QSMSG_ERROR, "Expected filename for 'import'");
    return false;
  }
  // Relative to the importing file's folder; a file given without a folder
  // lies in the working folder.
  std::string from = tokenizer_->GetFileName().GetCString();
  size_t slash = from.find_last_of("/\\");
  std::string joined = slash == std::string::npos ? std::string() : from.substr(0, slash) + "/";
  joined += static_cast<Constant *>(block)->text.GetCString();
  delete block;
  qstring path = NormalizePath(qstring(joined.c_str()));
  if (!QFileExists(path.GetCString())) {
    messages_->Add(QSMSG_ERROR, "File '%s' does not exist for import.", path.GetCString());
    return false;
  }
  // Loops are caught by depth, not by name: a file importing itself is opened again and again
  // until 501 files are open.
  if (openFiles_.size() >= MAX_OPEN_FILES) {
    messages_->Add(QSMSG_FATAL, "Import loop detected.");
    return false;
  }
  QScriptTokenizer *t = new QScriptTokenizer();
  if (!t->Open(path.GetCString())) {
    delete t;
    messages_->Add(QSMSG_ERROR, "File '%s' does not exist for import.", path.GetCString());
    return false;
  }
  openFiles_.push_back(t);
  tokenizer_ = t;
  // The recorded tokens belong to the importer, whose tokenizer keeps its own position for
  // PopImport.
  history_.clear();
  tokenizer_->GetToken(token_);
  history_.push_back(token_);
  historyIndex_ = 0;
  return true;
}
