/*
 * Builds the block tree of a script and turns its ifs, loops and functions into jumps. Blocks are
 * appended to the current Scope in code order; the Open methods descend into a new Scope, and
 * CloseScope adds the variable removals and addresses that finish it. A jump is a PushMemWriter, a
 * condition and a Goto, which jumps when the condition is false. Break, continue and return
 * writers get their target only when their loop or function closes. InsertMainCall has to come
 * before RemoveGlobals, so that the removals run after Main returns.
 */
#include "vendax/script/script_code_tree.h"

#include "vendax/script/script_code.h"
#include "vendax/script/script_parser.h"
#include "vendax/script/script_type_resolver.h"
#include "vendax/script/script_words.h"

#include <algorithm>
#include <cstring>

using namespace QScriptCompBlocks;

namespace {

enum { K_VARDEF = 0, K_CONSTANT = 2, K_SCOPE = 19, K_WRITER = 16, K_ADDRESS = 17 };

Constant *IntConstant(int v) {
  qstring text;
  text = v;
  return new Constant(QSCRIPT_TYPE_INT, text);
}

} // namespace

QScriptFunction::~QScriptFunction() {
  // Parameters belong to the function only until BeginFunction hands them to the body Scope;
  // deleting them here after that would free them twice.
  if (parametersOwned)
    for (VariableDef *p : parameters) delete p;
}

QScriptCodeTree::QScriptCodeTree(QScriptTypeResolver *resolver, QScript *parser)
    : resolver_(resolver), parser_(parser) {
  root_ = new Scope("root", nullptr, SCOPE_PLAIN, nullptr);
  current_ = root_;
}

QScriptCodeTree::~QScriptCodeTree() {
  delete root_;
  for (auto &f : functions_) delete f.second;
}

void QScriptCodeTree::Append(BaseBlock *block) { current_->children.push_back(block); }

void QScriptCodeTree::Link(PushMemWriter *writer, PushMemAddress *address) {
  writer->SetTarget(address);
}

void QScriptCodeTree::AppendJump(PushMemWriter *writer) {
  Append(writer);
  // Zero is a false condition, so this Goto jumps every time.
  Append(IntConstant(0));
  Append(new Goto());
}

void QScriptCodeTree::OpenScope(const char *name, int scopeType, BaseBlock *extra) {
  Scope *s = new Scope(name, current_, scopeType, extra);
  Append(s);
  current_ = s;
}

bool QScriptCodeTree::CloseScope() {
  if (current_ == root_) return false;
  Scope *s = current_;
  switch (s->scopeType) {
    case SCOPE_PLAIN:
    case SCOPE_ELSE:
      RemoveScopeVariables(s);
      break;
    case SCOPE_IF:
    case SCOPE_ELSEIF: {
      // The removals come before the end address, so a false condition jumps past them: the
      // variables of a skipped body were never created.
      RemoveScopeVariables(s);
      PushMemAddress *end = new PushMemAddress();
      Append(end);
      Link(static_cast<PushMemWriter *>(s->children[0]), end);
      break;
    }
    case SCOPE_LOOP: {
      RemoveScopeVariables(s);
      // Continue lands here: after the body's removals, because LeaveLoop has already emitted its
      // own, and before the step, which still has to run.
      PushMemAddress *next = new PushMemAddress();
      Append(next);
      LinkRole(next, s, ROLE_CONTINUE, false);
      if (s->extra) {
        BaseBlock *step = s->extra;
        s->extra = nullptr;
        Append(step);
        int type = QSCRIPT_TYPE_UNKNOWN;
        resolver_->GetBlockType(step, type);
        // A step that yields a value would leave it on the stack at each pass, so it is popped,
        // with all elements of an array.
        if (type != QSCRIPT_TYPE_NONE && type != QSCRIPT_TYPE_UNKNOWN)
          Append(new PopTop(nullptr, parser_->ElementCount(step)));
      }
      PushMemWriter *back = new PushMemWriter(ROLE_PLAIN);
      Link(back, static_cast<PushMemAddress *>(s->children[0]));
      AppendJump(back);
      PushMemAddress *end = new PushMemAddress();
      Append(end);
      LinkRole(end, s, ROLE_BREAK, false);
      Link(static_cast<PushMemWriter *>(s->children[1]), end);
      break;
    }
    case SCOPE_FUNCTION: {
      QScriptFunction *f = currentFunction_;
      int returnType = f ? f->returnType : QSCRIPT_TYPE_NONE;
      // The value of a function whose end is reached without return.
      if (returnType != QSCRIPT_TYPE_NONE) Append(new Constant(returnType, qstring("")));
      RemoveScopeVariables(s);
      PushMemAddress *exit = new PushMemAddress();
      Append(exit);
      LinkRole(exit, s, ROLE_RETURN, true);
      LeaveFrame();
      // The return address lies under the result: with a returnSize of 3 it is fetched from below
      // three values, so that the Goto can use it.
      if (returnType != QSCRIPT_TYPE_NONE)
        Append(new StackObjToTop(std::max(f->returnSize, 1), nullptr));
      Append(IntConstant(0));
      Append(new Goto());
      currentFunction_ = nullptr;
      break;
    }
    default:
      break;
  }
  current_ = s->parent;
  return true;
}

// Searches the whole subtree for a definition that covers id. A firstId of 5 with arraySize 3
// covers 5 to 7; an arraySize of 0 still covers one id.
bool QScriptCodeTree::IsIdUsed(const Scope *scope, int id) const {
  for (BaseBlock *b : scope->children) {
    if (b->kind == K_VARDEF) {
      const VariableDef *d = static_cast<const VariableDef *>(b);
      int n = std::max(d->arraySize, 1);
      // 64-bit so that hashed ids near the int range compare safely
      if ((long long)id >= d->firstId && (long long)id < (long long)d->firstId + n) return true;
    } else if (b->kind == K_SCOPE && IsIdUsed(static_cast<const Scope *>(b), id)) {
      return true;
    }
  }
  return false;
}

// Finds count consecutive free ids, as array elements are addressed by offset. With idCounter_ 10,
// count 3 and id 11 taken, it rejects 10 and 11, returns 12 and leaves the counter at 15.
int QScriptCodeTree::AllocateIds(int count) {
  for (;;) {
    bool used = false;
    for (int i = 0; i < count && !used; i++) used = IsIdUsed(root_, idCounter_ + i);
    if (!used) break;
    idCounter_++;
  }
  int first = idCounter_;
  idCounter_ += count;
  return first;
}

bool QScriptCodeTree::AddBlock(BaseBlock *block) {
  if (block->kind == K_VARDEF) {
    VariableDef *d = static_cast<VariableDef *>(block);
    int n = std::max(d->arraySize, 1);
    if (d->storage == 2) {
      // A shared variable's id is a hash of its name, so the same name gives the same id in every
      // script: a gives 5381 * 33 + 97 = 177670. The signed char cast keeps this equal on
      // platforms where plain char is unsigned.
      uint32_t h = 5381;
      for (const char *p = d->name.GetCString(); *p; p++)
        h = h * 33u + (uint32_t)(int)(signed char)*p;
      int first = (int)h;
      for (int i = 0; i < n; i++)
        if (IsIdUsed(root_, (int)(h + (uint32_t)i))) return false;
      d->firstId = first;
    } else {
      d->firstId = AllocateIds(n);
    }
    if (d->storage == 0 && current_ == root_) d->storage = 1;
    if (d->storage == 0)
      locals_.push_back(d);
    else
      globals_.push_back(d);
  }
  Append(block);
  return true;
}

BaseBlock *QScriptCodeTree::PopLastBlock() {
  if (current_->children.empty()) return nullptr;
  BaseBlock *b = current_->children.back();
  current_->children.pop_back();
  return b;
}

VariableDef *QScriptCodeTree::FindVariable(const char *name) const {
  // Inside a function the search starts at the frame mark, so locals declared before it stay
  // hidden; globals are tried last.
  size_t from = frameMarks_.empty() || !currentFunction_ ? 0 : (size_t)frameMarks_.back();
  for (size_t i = from; i < locals_.size(); i++)
    if (locals_[i]->name == name) return locals_[i];
  for (VariableDef *g : globals_)
    if (g->name == name) return g;
  return nullptr;
}

QScriptFunction *QScriptCodeTree::FindFunction(const char *name) const {
  auto it = functions_.find(name);
  return it == functions_.end() ? nullptr : it->second;
}

bool QScriptCodeTree::IsNameFree(const char *name) const {
  return GetKeywordCode(name) == 16 && !FindVariable(name) && !FindFunction(name);
}

void QScriptCodeTree::FillAllElements(VariableCall *call) {
  int n = call->def ? call->def->arraySize : 0;
  for (int i = 0; i < n && call->indexCount < QSCRIPT_MAX_INDICES; i++) {
    Constant *c = IntConstant(i);
    if (!call->AddIndex(c)) {
      delete c;
      break;
    }
  }
}

// Appends the runtime removal. With forget the name also leaves the compiler's list; without it,
// code on another path can still use the variable.
bool QScriptCodeTree::RemoveVariable(const char *name, bool forget) {
  VariableDef *d = FindVariable(name);
  if (!d) return false;
  Append(new VariableRemove(d));
  if (forget) {
    auto drop = [d](std::vector<VariableDef *> &list) {
      auto it = std::find(list.begin(), list.end(), d);
      if (it != list.end()) list.erase(it);
    };
    drop(d->storage == 0 ? locals_ : globals_);
  }
  return true;
}

// Walks backwards by index because RemoveVariable may append to this same list. Only the current
// scope forgets its names: the outer ones are still in use after an inner return or break, while a
// later CloseScope no longer finds the forgotten names and so does not remove them twice.
void QScriptCodeTree::RemoveScopeVariables(Scope *scope) {
  for (size_t i = scope->children.size(); i-- > 0;) {
    BaseBlock *b = scope->children[i];
    if (b->kind == K_VARDEF)
      RemoveVariable(static_cast<VariableDef *>(b)->name.GetCString(), scope == current_);
  }
}

void QScriptCodeTree::EnterFrame() {
  frameMarks_.push_back((int)locals_.size());
  Append(new VarLock());
}

void QScriptCodeTree::LeaveFrame() {
  if (!frameMarks_.empty()) frameMarks_.pop_back();
  Append(new VarUnLock());
}

// Gives address to each writer of this role that has no target yet. With enterLoops false, nested
// loops are skipped, since a break or continue inside them is their own.
void QScriptCodeTree::LinkRole(PushMemAddress *address, Scope *scope, int role, bool enterLoops) {
  for (BaseBlock *b : scope->children) {
    if (b->kind == K_WRITER) {
      PushMemWriter *w = static_cast<PushMemWriter *>(b);
      if (w->role == role && !w->target) Link(w, address);
    } else if (b->kind == K_SCOPE) {
      Scope *inner = static_cast<Scope *>(b);
      if (enterLoops || inner->scopeType != SCOPE_LOOP) LinkRole(address, inner, role, enterLoops);
    }
  }
}

void QScriptCodeTree::OpenIf(BaseBlock *condition) {
  OpenScope("if", SCOPE_IF, nullptr);
  Append(new PushMemWriter(ROLE_PLAIN));
  Append(condition);
  Append(new Goto());
}

// Adds a branch behind a closed if or else-if; a null condition means a plain else. Returns false,
// with the tree unchanged, when no such branch comes last.
bool QScriptCodeTree::OpenElse(BaseBlock *condition) {
  std::vector<BaseBlock *> &c = current_->children;
  size_t at = c.size();
  PushMemAddress *exit = nullptr;
  if (at > 0 && c[at - 1]->kind == K_ADDRESS) exit = static_cast<PushMemAddress *>(c[--at]);
  if (at == 0 || c[at - 1]->kind != K_SCOPE) return false;
  Scope *branch = static_cast<Scope *>(c[at - 1]);
  if (branch->scopeType != SCOPE_IF && branch->scopeType != SCOPE_ELSEIF) return false;
  // The exit of an earlier else-if chain stays where it is; the new branch
  // goes before it (it is moved behind the new Scope below).
  if (exit)
    c.pop_back();
  else
    exit = new PushMemAddress();

  // The finished branch jumps to the chain's exit before its end address.
  BaseBlock *end = branch->children.back();
  // The jump goes in before the branch's end address, so a branch that ran skips the rest of the
  // chain, while a false condition lands behind the jump.
  branch->children.pop_back();
  PushMemWriter *out = new PushMemWriter(ROLE_PLAIN);
  Link(out, exit);
  branch->children.push_back(out);
  branch->children.push_back(IntConstant(0));
  branch->children.push_back(new Goto());
  branch->children.push_back(end);

  Scope *parent = current_;
  if (condition) {
    OpenScope("elseif", SCOPE_ELSEIF, nullptr);
    Append(new PushMemWriter(ROLE_PLAIN));
    Append(condition);
    Append(new Goto());
  } else {
    OpenScope("else", SCOPE_ELSE, nullptr);
  }
  parent->children.push_back(exit);
  return true;
}

void QScriptCodeTree::OpenWhile(BaseBlock *condition, BaseBlock *step) {
  OpenScope("while", SCOPE_LOOP, step);
  // The address precedes the condition so that each pass tests it again. CloseScope relies on this
  // address being children[0] and the writer children[1].
  Append(new PushMemAddress());
  Append(new PushMemWriter(ROLE_PLAIN));
  Append(condition);
  Append(new Goto());
}

bool QScriptCodeTree::BeginFunction(const char *name, QScriptFunction *function) {
  if (currentFunction_) return false;
  OpenScope(name, SCOPE_FUNCTION, nullptr);
  function->entry = new PushMemAddress();
  Append(function->entry);
  EnterFrame();
  // Registering before the body is filled lets the function call itself. For a name already taken
  // the body is still built, but the earlier function stays registered and the result is false.
  bool isNew = functions_.find(name) == functions_.end();
  if (isNew) functions_[name] = function;
  currentFunction_ = function;
  // The body Scope owns the parameter definitions from here on.
  function->parametersOwned = false;
  // The last argument is on top of the stack, so parameters are taken in reverse. Each assignment
  // leaves its value on the stack, hence the PopTop.
  for (size_t i = function->parameters.size(); i-- > 0;) {
    VariableDef *p = function->parameters[i];
    if (!AddBlock(p)) return false;
    VariableCall *target = new VariableCall(p);
    if (p->arraySize > 0) FillAllElements(target);
    Operator *assign = new Operator(13);
    assign->left = target;
    assign->operandSize = p->arraySize;
    Append(assign);
    Append(new PopTop(nullptr, std::max(p->arraySize, 1)));
  }
  return isNew;
}

bool QScriptCodeTree::AddReturn(BaseBlock *value, bool convert) {
  if (!currentFunction_) return false;
  if (value) {
    // The value goes in before the removals, as it may read the variables that are about to go.
    Append(value);
    if (convert)
      Append(new Convert(currentFunction_->returnType, nullptr, currentFunction_->returnSize));
  }
  for (Scope *s = current_; s && s != root_; s = s->parent) RemoveScopeVariables(s);
  AppendJump(new PushMemWriter(ROLE_RETURN));
  return true;
}

bool QScriptCodeTree::AddBreak() { return LeaveLoop(ROLE_BREAK); }

bool QScriptCodeTree::AddContinue() { return LeaveLoop(ROLE_CONTINUE); }

// Removes the variables of every scope up to the innermost loop, then jumps
// to the address that role names.
bool QScriptCodeTree::LeaveLoop(int role) {
  Scope *loop = current_;
  while (loop && loop->scopeType != SCOPE_LOOP) loop = loop->parent;
  if (!loop) return false;
  for (Scope *s = current_;; s = s->parent) {
    RemoveScopeVariables(s);
    if (s == loop) break;
  }
  AppendJump(new PushMemWriter(role));
  return true;
}

bool QScriptCodeTree::CallFunction(const char *name, std::vector<BaseBlock *> &arguments) {
  QScriptFunction *f = FindFunction(name);
  if (!f) return false;
  FunctionCall *call = new FunctionCall(f->returnType, f->returnSize, qstring(name));
  PushMemAddress *back = new PushMemAddress();
  PushMemWriter *ret = new PushMemWriter(ROLE_PLAIN);
  Link(ret, back);
  // The return address goes beneath the arguments, so it is still there after the callee has
  // popped them.
  call->blocks.push_back(ret);
  for (BaseBlock *a : arguments) call->blocks.push_back(a);
  arguments.clear();
  PushMemWriter *to = new PushMemWriter(ROLE_PLAIN);
  Link(to, f->entry);
  call->blocks.push_back(to);
  call->blocks.push_back(IntConstant(0));
  call->blocks.push_back(new Goto());
  call->blocks.push_back(back);
  Append(call);
  return true;
}

void QScriptCodeTree::InsertFunctionJumps() {
  std::vector<BaseBlock *> &c = root_->children;
  for (size_t i = 0; i < c.size(); i++) {
    if (c[i]->kind != K_SCOPE || static_cast<Scope *>(c[i])->scopeType != SCOPE_FUNCTION) continue;
    PushMemAddress *after = new PushMemAddress();
    PushMemWriter *over = new PushMemWriter(ROLE_PLAIN);
    Link(over, after);
    // Jumps over the body so that top-level code does not run into it. For a function at index 2
    // the three blocks take 2 to 4, the body moves to 5 and after lands at 6.
    c.insert(c.begin() + (long)i, {over, IntConstant(0), new Goto()});
    i += 3;
    c.insert(c.begin() + (long)i + 1, after);
    i++;
  }
}

bool QScriptCodeTree::InsertMainCall() {
  QScriptFunction *main = FindFunction("Main");
  if (!main) return true;
  if (!main->entry || !main->entry->writers.empty()) return false;
  std::vector<BaseBlock *> &c = root_->children;
  // Globals are declared and initialised first, in their order, so that
  // Main sees them and their removal at the end finds them.
  std::vector<BaseBlock *> head;
  for (BaseBlock *b : globalInits_) {
    auto it = std::find(c.begin(), c.end(), b);
    if (it == c.end()) continue;
    c.erase(it);
    head.push_back(b);
  }
  PushMemAddress *end = new PushMemAddress();
  PushMemWriter *back = new PushMemWriter(ROLE_PLAIN);
  Link(back, end);
  PushMemWriter *call = new PushMemWriter(ROLE_PLAIN);
  Link(call, main->entry);
  head.push_back(back);
  head.push_back(call);
  head.push_back(IntConstant(0));
  head.push_back(new Goto());
  c.insert(c.begin(), head.begin(), head.end());
  // Main returns to the end of the root, past the top-level code that was not moved to the front.
  c.push_back(end);
  return true;
}

void QScriptCodeTree::RemoveGlobals() {
  // Works on a copy, since RemoveVariable erases from globals_.
  std::vector<VariableDef *> all = globals_;
  for (size_t i = all.size(); i-- > 0;) RemoveVariable(all[i]->name.GetCString(), true);
}
