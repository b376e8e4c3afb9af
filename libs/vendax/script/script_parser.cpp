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
    : functions(functions) {
  qstring name;
  int version;
  compiler->GetSignature(name, version);
  resolver = new QScriptTypeResolver(name, version, callbacks, types);
  tree = new QScriptCodeTree(resolver, this);
  messages = new QScriptMessages(this);
}

QScript::~QScript() {
  delete tree;
  delete resolver;
  delete messages;
  for (QScriptTokenizer *t : openFiles) delete t;
}

Scope *QScript::GetRoot() const { return tree->GetRoot(); }

void QScript::GetMessages(qstring &out) const { messages->GetText(out); }

bool QScript::GetMessagePlace(int &line, qstring &file) const {
  if (!tokenizer) return false;
  line = token.line;
  file = tokenizer->GetFileName();
  return true;
}

bool QScript::GetBlockType(Block *block, int &type) const {
  type = QSCRIPT_TYPE_UNKNOWN;
  resolver->GetBlockType(block, type);
  return type != QSCRIPT_TYPE_UNKNOWN;
}

int QScript::ClassifyWord(const char *word) const {
  int code = GetKeywordCode(word);
  if (code == 16 && resolver->GetTypeIndex(word) != QSCRIPT_TYPE_UNKNOWN) return 0;
  return code;
}

bool QScript::IsWord(const char *text) const {
  return token.code == QTOK_WORD && strcmp(token.text, text) == 0;
}

bool QScript::LoadScript(const qstring &path) {
  messages->Clear();
  qstring p(path);
  p.ReplaceAll('\\', '/');
  if (p.GetLength() < 4 || !p.EndsAt(".rsx")) {
    messages->Add(QSMSG_ERROR, "QScript::LoadScript: Extension not supported '%s'.",
                  p.GetCString());
    return false;
  }
  if (!QFileExists(p.GetCString())) {
    messages->Add(QSMSG_ERROR, "QScript::LoadScript: File '%s' does not exist.", p.GetCString());
    return false;
  }
  fileName = p;
  for (QScriptTokenizer *t : openFiles) delete t;
  openFiles.clear();
  tokenizer = nullptr;
  QScriptTokenizer *t = new QScriptTokenizer();
  if (!t->Open(p.GetCString())) {
    delete t;
    messages->Add(QSMSG_ERROR, "QScript::LoadScript: File '%s' does not exist.", p.GetCString());
    return false;
  }
  openFiles.push_back(t);
  tokenizer = t;
  historyIndex = 0;
  return Parse();
}

bool QScript::Parse() {
  history.clear();
  tokenizer->GetToken(token);
  historyIndex = 0;
  history.push_back(token);
  for (;;) {
    while (token.code != QTOK_END) {
      if (token.code == QTOK_RBRACE) {
        tree->CloseScope();
        NextToken();
      } else if (token.code == QTOK_LBRACE) {
        tree->OpenScope("bracketed", QScriptCodeTree::SCOPE_PLAIN, nullptr);
        NextToken();
      } else if (token.code == QTOK_SEMICOLON) {
        NextToken();
      } else {
        QScriptTokenizer *file = tokenizer;
        uint32_t at = historyIndex;
        if (!ParseStatement(-1)) {
          if (messages->MaxLevel() >= QSMSG_ERROR) return false;
          // A statement dropped without reading anything would be met again.
          if (tokenizer == file && historyIndex == at) NextToken();
        }
      }
      messages->Clear();
    }
    if (messages->MaxLevel() >= QSMSG_ERROR) return false;
    if (!PopImport()) break;
  }
  if (tree->GetCurrent() != tree->GetRoot()) {
    messages->Add(QSMSG_FATAL, "Not all scopes are closed (missing '}').");
    return false;
  }
  tree->InsertFunctionJumps();
  if (!tree->InsertMainCall()) return false;
  tree->RemoveGlobals();
  return true;
}

void QScript::NextToken() {
  if (historyIndex + 1 < history.size()) {
    historyIndex++;
    token = history[historyIndex];
    tokenizer->SetToken(token);
    return;
  }
  tokenizer->Next();
  tokenizer->GetToken(token);
  history.push_back(token);
  historyIndex = uint32_t(history.size() - 1);
}

void QScript::RewindToken(long index) {
  if (history.empty()) return;
  if (index < 0)
    historyIndex = historyIndex > 0 ? historyIndex - 1 : 0;
  else
    historyIndex = uint32_t(std::min<size_t>((size_t)index, history.size() - 1));
  token = history[historyIndex];
  tokenizer->SetToken(token);
}

bool QScript::PopImport() {
  if (openFiles.empty()) return false;
  delete openFiles.back();
  openFiles.pop_back();
  if (openFiles.empty()) {
    tokenizer = nullptr;
    return false;
  }
  tokenizer = openFiles.back();
  history.clear();
  historyIndex = 0;
  tokenizer->GetToken(token);
  history.push_back(token);
  return true;
}

bool QScript::ParseStatement(int code) {
  if (code < 0) code = token.code == QTOK_WORD ? ClassifyWord(token.text) : 16;
  switch (code) {
    case 0:
    case 13:
      return ParseDeclarationStatement();
    case 3: { // if
      NextToken();
      Block *condition = ParseExpression(nullptr);
      if (!condition) {
        messages->Add(QSMSG_ERROR, "Invalid 'if' condition.");
        return false;
      }
      if (IsWord("do")) NextToken();
      tree->OpenIf(condition);
      return Body("Expected '{' after if.");
    }
    case 4: { // while, for
      NextToken();
      Block *condition = ParseExpression(nullptr);
      if (!condition) {
        messages->Add(QSMSG_ERROR, "Invalid condition.");
        return false;
      }
      Block *step = nullptr;
      if (IsWord("do")) {
        NextToken();
        step = ParseExpression(nullptr);
        if (!step) {
          delete condition;
          messages->Add(QSMSG_ERROR, "Invalid condition.");
          return false;
        }
      }
      tree->OpenWhile(condition, step);
      return Body("Expected '{' after while.");
    }
    case 5: { // else
      NextToken();
      Block *condition = nullptr;
      if (IsWord("if")) {
        NextToken();
        condition = ParseExpression(nullptr);
        if (!condition) return false;
      }
      if (!tree->OpenElse(condition)) {
        delete condition;
        messages->Add(QSMSG_ERROR, "Failed to create else.");
        return false;
      }
      return Body("Expected '{' after if.");
    }
    case 9:
      return ParseFunction();
    case 10:
      return ParseReturn();
    case 11:
      tree->AddBlock(new Interrupt());
      NextToken();
      return true;
    case 12:
      return ParseImport();
    case 14:
      if (!tree->AddBreak()) {
        messages->Add(QSMSG_ERROR, "You can only break inside a loop.");
        return false;
      }
      NextToken();
      return true;
    case 15:
      if (!tree->AddContinue()) {
        messages->Add(QSMSG_ERROR, "You can only continue inside a loop.");
        return false;
      }
      NextToken();
      return true;
    case 16: {
      Block *block = ParseExpression(nullptr);
      if (!block) return false;
      tree->AddBlock(block);
      int type;
      if (GetBlockType(block, type) && type != QSCRIPT_TYPE_NONE)
        tree->AddBlock(new PopTop(nullptr, ElementCount(block)));
      return true;
    }
    default:
      messages->Add(QSMSG_ERROR, "Invalid operation '%s'.", token.text);
      return false;
  }
}

bool QScript::Body(const char *message) {
  if (token.code == QTOK_LBRACE) {
    NextToken();
    return true;
  }
  if (ParseBody()) {
    tree->CloseScope();
    return true;
  }
  messages->Add(QSMSG_ERROR, "%s", message);
  return false;
}

bool QScript::ParseBody() {
  if (token.code == QTOK_RBRACE) {
    tree->CloseScope();
    NextToken();
    return true;
  }
  if (token.code == QTOK_SEMICOLON) {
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
  if (!tree->AddBlock(def)) {
    delete def;
    messages->Add(QSMSG_ERROR, "Index-hash of %s already exists. Change variable name.",
                  name.GetCString());
    return false;
  }
  bool atRoot = tree->GetCurrent() == tree->GetRoot();
  if (shared && !atRoot) {
    messages->Add(QSMSG_ERROR, "Shared variable '%s' can not be scoped.", name.GetCString());
    return false;
  }
  if (atRoot) tree->AddGlobalInit(def);
  if (token.code != QTOK_ASSIGN) return true;
  VariableCall *call = new VariableCall(def);
  if (size > 0) tree->FillAllElements(call);
  Block *block = ParseExpression(call);
  if (!block) return false;
  tree->AddBlock(block);
  if (atRoot) tree->AddGlobalInit(block);
  int t;
  if (GetBlockType(block, t) && t != QSCRIPT_TYPE_NONE) {
    Block *pop = new PopTop(nullptr, ElementCount(block));
    tree->AddBlock(pop);
    if (atRoot) tree->AddGlobalInit(pop);
  }
  return true;
}

bool QScript::ParseDeclaration(bool shared, int &type, qstring &name, int &size) {
  type = resolver->GetTypeIndex(token.text);
  if (shared && !resolver->IsSharingAllowed(type)) {
    messages->Add(QSMSG_ERROR, "'%s' type can not be shared.", token.text);
    return false;
  }
  NextToken();
  if (!tree->IsNameFree(token.text)) {
    messages->Add(QSMSG_ERROR, "'%s' already exists as keyword, variable or function.", token.text);
    return false;
  }
  if (token.text[0] != '$') {
    messages->Add(QSMSG_ERROR, "Variable '%s' must start with '$' sign.", token.text);
    return false;
  }
  name = token.text;
  NextToken();
  size = 0;
  if (token.code == QTOK_LBRACKET) return ParseArraySize(size);
  return true;
}

bool QScript::ParseArraySize(int &size) {
  if (token.code != QTOK_LBRACKET) {
    messages->Add(QSMSG_ERROR, "Expected constant integer value for array '[i]'.");
    return false;
  }
  NextToken();
  Block *block = ParseExpression(nullptr);
  if (!block || block->kind != QSBLOCK_CONSTANT ||
      static_cast<Constant *>(block)->type != QSCRIPT_TYPE_INT || token.code != QTOK_RBRACKET) {
    delete block;
    messages->Add(QSMSG_ERROR, "Expected constant integer value for array '[i]'.");
    return false;
  }
  int n = static_cast<Constant *>(block)->text.ToInt();
  delete block;
  if (n > QSCRIPT_MAX_ELEMENTS) {
    messages->Add(QSMSG_ERROR, "Arrays are limited to a size of %d.", (int)QSCRIPT_MAX_ELEMENTS);
    return false;
  }
  if (n < 2) {
    messages->Add(QSMSG_ERROR, "Arrays must be bigger than 1.");
    return false;
  }
  size = n;
  NextToken();
  return true;
}

bool QScript::ParseFunction() {
  NextToken();
  int type = resolver->GetTypeIndex(token.text);
  if (type == QSCRIPT_TYPE_UNKNOWN) {
    messages->Add(QSMSG_ERROR, "Function must have a return type.");
    return false;
  }
  NextToken();
  int returnSize = 0;
  if (token.code == QTOK_LBRACKET && !ParseArraySize(returnSize)) return false;
  qstring name(token.text);
  if (!tree->IsNameFree(token.text)) {
    messages->Add(QSMSG_ERROR, "Function name already in use.");
    return false;
  }
  QScriptFunction *f = new QScriptFunction();
  f->returnType = type;
  f->returnSize = returnSize;
  NextToken();
  if (token.code != QTOK_LPAREN) {
    delete f;
    messages->Add(QSMSG_ERROR, "Missing '('.");
    return false;
  }
  NextToken();
  if (token.code != QTOK_RPAREN) {
    for (;;) {
      int ptype, psize;
      qstring pname;
      if (!ParseDeclaration(false, ptype, pname, psize)) {
        delete f;
        return false;
      }
      f->parameters.push_back(new VariableDef(ptype, pname, psize));
      if (token.code == QTOK_RPAREN) break;
      if (token.code != QTOK_COMMA) {
        delete f;
        messages->Add(QSMSG_ERROR, "Expected ',' or ')'.");
        return false;
      }
      NextToken();
    }
  }
  NextToken();
  if (token.code != QTOK_LBRACE) {
    delete f;
    messages->Add(QSMSG_ERROR, "Missing '{'.");
    return false;
  }
  NextToken();
  if (tree->GetCurrentFunction()) {
    // A function inside a function: its body becomes part of the enclosing one.
    delete f;
    return false;
  }
  if (!tree->BeginFunction(name.GetCString(), f)) {
    if (f->parametersOwned) delete f; // else the tree holds it
    return false;
  }
  return true;
}

bool QScript::ParseReturn() {
  QScriptFunction *f = tree->GetCurrentFunction();
  if (!f) {
    messages->Add(QSMSG_ERROR, "Can only return inside a function.");
    return false;
  }
  if (f->returnType == QSCRIPT_TYPE_NONE) {
    tree->AddReturn(nullptr, false);
    NextToken();
    return true;
  }
  NextToken();
  Block *value = ParseExpression(nullptr);
  if (!value) {
    messages->Add(QSMSG_ERROR, "Expected valid operation.");
    return false;
  }
  if (!resolver->CanAssign(value, f->returnType)) {
    delete value;
    messages->Add(QSMSG_ERROR, "Can't convert types.");
    return false;
  }
  int n = ElementCount(value);
  if (f->returnSize != (n > 1 ? n : 0)) {
    delete value;
    messages->Add(QSMSG_ERROR, "Array size mismatch: %d vs %d.", f->returnSize, n);
    return false;
  }
  int type;
  GetBlockType(value, type);
  return tree->AddReturn(value, type != f->returnType);
}

bool QScript::ParseImport() {
  NextToken();
  Block *block = ParseExpression(nullptr);
  if (!block || block->kind != QSBLOCK_CONSTANT ||
      static_cast<Constant *>(block)->type != QSCRIPT_TYPE_STRING) {
    delete block;
    messages->Add(QSMSG_ERROR, "Expected filename for 'import'");
    return false;
  }
  // Relative to the importing file's folder; a file given without a folder
  // lies in the working folder.
  std::string from = tokenizer->GetFileName().GetCString();
  size_t slash = from.find_last_of("/\\");
  std::string joined = slash == std::string::npos ? std::string() : from.substr(0, slash) + "/";
  joined += static_cast<Constant *>(block)->text.GetCString();
  delete block;
  qstring path = NormalizePath(qstring(joined.c_str()));
  if (!QFileExists(path.GetCString())) {
    messages->Add(QSMSG_ERROR, "File '%s' does not exist for import.", path.GetCString());
    return false;
  }
  if (openFiles.size() >= MAX_OPEN_FILES) {
    messages->Add(QSMSG_FATAL, "Import loop detected.");
    return false;
  }
  QScriptTokenizer *t = new QScriptTokenizer();
  if (!t->Open(path.GetCString())) {
    delete t;
    messages->Add(QSMSG_ERROR, "File '%s' does not exist for import.", path.GetCString());
    return false;
  }
  openFiles.push_back(t);
  tokenizer = t;
  history.clear();
  tokenizer->GetToken(token);
  history.push_back(token);
  historyIndex = 0;
  return true;
}
