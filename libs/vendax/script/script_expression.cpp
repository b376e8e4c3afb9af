// The expression parser of QScript: items of one source line, rewritten
// (++/--, prefix minus, op=) and combined by one right-to-left pass per
// operator kind inside each parenthesis level, then checked for l-values,
// types and element counts.
//
// Sections:
//   Tokens and blocks   operator kinds of tokens, small block helpers
//   Expressions         ParseExpression: the items of a line, combined
//   Operands            constants, variables, array literals and elements
//   Script calls        ParseScriptCall
//   External calls      the longest pattern, the overload, the call's code
//   Rewriting           ++/--, prefix minus, op=
//   Combining           Build: one pass per operator kind and level
//   Checks              completeness, l-values, element counts, types
#include "vendax/script/script_parser.h"

#include "vendax/script/script_code.h"
#include "vendax/script/script_code_tree.h"
#include "vendax/script/script_emit_call.h"
#include "vendax/script/script_exfunc.h"
#include "vendax/script/script_type_resolver.h"
#include "vendax/script/script_words.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace QScriptCompBlocks;

// ---------------------------------------------------------------------------
// Tokens and blocks

namespace {

Constant *IntConstant(const char *text) { return new Constant(QSCRIPT_TYPE_INT, qstring(text)); }

bool IsOperator(const BaseBlock *b) { return b && b->kind == QSBLOCK_OPERATOR; }

// Accepts null too, as IsOperator tests for it first.
bool IsOperatorOf(const BaseBlock *b, int kind) {
  return IsOperator(b) && static_cast<const Operator *>(b)->operatorKind == kind;
}

// Operator kind of a token; -1 for none.
int OperatorKind(int code) {
  // The words for and and or are not here: ParseOperand turns them into operators. The '!' is
  // rewritten by GatherItems.
  switch (code) {
    case QTOK_PERCENT:
      return QSOPK_MODULO;
    case QTOK_STAR:
      return QSOPK_MULTIPLY;
    case QTOK_SLASH:
      return QSOPK_DIVIDE;
    case QTOK_PLUS:
      return QSOPK_ADD;
    case QTOK_MINUS:
      return QSOPK_SUBTRACT;
    case QTOK_EQUAL:
      return QSOPK_EQUAL;
    case QTOK_NOT_EQUAL:
      return QSOPK_NOT_EQUAL;
    case QTOK_LESS:
      return QSOPK_LESS;
    case QTOK_GREATER:
      return QSOPK_GREATER;
    case QTOK_LESS_EQUAL:
      return QSOPK_LESS_EQUAL;
    case QTOK_GREATER_EQUAL:
      return QSOPK_GREATER_EQUAL;
    case QTOK_ASSIGN:
      return QSOPK_ASSIGN;
    default:
      return -1;
  }
}

// Leaves the list empty, so a second clean-up by a caller further up deletes nothing twice.
void DeleteAll(std::vector<BaseBlock *> &blocks) {
  for (BaseBlock *b : blocks) delete b;
  blocks.clear();
}

// Pattern with its dots written as spaces.
std::string Spaced(const qstring &pattern) {
  std::string s = pattern.GetCString();
  std::replace(s.begin(), s.end(), '.', ' ');
  return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Expressions

qstring QScript::TypeName(int type) const { return resolver_->GetTypeName(type); }

// Gathers the line's items and combines them into one tree, which the caller owns. On failure the
// items are deleted and, but for types that can't be converted, the position goes back to where it
// started, so a caller may try another reading. A given first item is taken over in either case:
// it ends in the tree or is deleted.
QScript::Block *QScript::ParseExpression(Block *first) {
  uint32_t start = historyIndex_;
  // GatherItems moves this mark forward with each item, so later tests against it ask whether the
  // last item, or the combining after it, has already complained.
  int mark = messages_->Count();
  std::vector<Block *> items;
  int depth = 0;
  bool failed = !GatherItems(first, items, depth, mark);
  if (!failed) {
    if (items.empty()) {
      if (messages_->Count() == mark) messages_->Add(QSMSG_ERROR, "Missing operation.");
      failed = true;
    } else if (depth > 0) {
      // The depth left over counts the parentheses still open at the end of the line.
      if (messages_->Count() == mark) messages_->Add(QSMSG_ERROR, "Missing one or more ')'");
      failed = true;
    }
  }
  if (!failed) {
    switch (CombineItems(items)) {
      case COMBINED:
        break;
      case NOT_COMBINED:
        failed = true;
        break;
      case NOT_CONVERTIBLE:
        messages_->Add(QSMSG_ERROR, "Can't convert types.");
        DeleteAll(items);
        return nullptr; // the position stays where the expression ended
    }
  }
  if (failed) {
    DeleteAll(items);
    delete first; // a given first item that was never taken
    RewindToken(start);
    // The general message is added only when nothing more exact was said.
    if (messages_->Count() == mark) messages_->Add(QSMSG_ERROR, "Invalid operation.");
    return nullptr;
  }
  // Complaints from readings that were tried and given up mean nothing once the expression as a
  // whole is valid.
  messages_->Truncate(mark);
  return items[0];
}

// The items of the expression up to the end of its line or an unmatched
// ')', each marked with its parenthesis depth. First, when given, is the
// first item (taken: set to null). False when a part is broken; mark is the
// message count before the last item.
bool QScript::GatherItems(Block *&first, std::vector<Block *> &items, int &depth, int &mark) {
  // An expression doesn't go on past its line: the loop stops at the first token that lies on
  // another one.
  int line = token_.line;
  while (token_.code != QTOK_END) {
    mark = messages_->Count();
    bool given = false;
    Block *item = nullptr;
    Block *second = nullptr; // the '!' rewrite makes two items
    bool ends = false;
    if (first) {
      item = first;
      first = nullptr;
      given = true;
    } else {
      int code = token_.code;
      int kind = OperatorKind(code);
      // ParseElementList stops on the list's last token, so the NextToken below moves past it. The
      // swizzle has no operand yet; Build gives it the item on its left.
      if (code == QTOK_LBRACKET || code == QTOK_DOT) {
        std::vector<Block *> list;
        ParseElementList(list);
        if (list.empty()) {
          if (messages_->Count() == mark) messages_->Add(QSMSG_ERROR, "Expected swizzle.");
          return false;
        }
        Swizzle *s = new Swizzle();
        s->indices = list;
        item = s;
      } else if (code == QTOK_LPAREN) {
        // Parentheses make no items of their own, they only change the depth stored in the items
        // after them. In a * (b + c) the depths are 0, 0, 1, 1, 1.
        depth++;
      } else if (code == QTOK_RPAREN) {
        // A ')' that was not opened here belongs to the caller, such as the end of a call's
        // arguments, and stays the current token.
        if (depth == 0) break;
        depth--;
      } else if (code == QTOK_NOT) {
        // !x is rewritten as 0 == x, which takes two items: the constant here and the operator in
        // second.
        item = IntConstant("0");
        second = new Operator(QSOPK_EQUAL);
      } else if (kind >= 0) {
        item = new Operator(kind);
      } else if (code == QTOK_STRING || code == QTOK_WORD || code == QTOK_INTEGER ||
                 code == QTOK_DECIMAL) {
        bool failed = false;
        item = ParseOperandOrCall(code, mark, failed);
        if (failed) return false;
        // A word that is no operand ends the expression without breaking it. The word after an
        // argument in an external call's pattern ends that argument this way.
        if (!item) ends = true;
      } else {
        ends = true;
      }
    }
    if (ends) break;
    if (item) {
      item->second = depth;
      items.push_back(item);
    }
    if (second) {
      second->second = depth;
      items.push_back(second);
    }
    // The item was accepted, so messages left from trying other readings of it are dropped.
    messages_->Truncate(mark);
    // A given item was not read from the current token, which is already the one after it.
    if (!given) NextToken();
    if (token_.line != line) break;
  }
  return true;
}

// A constant or variable, or else a call of a script function or of an
// external function that the word starts. Null when it is none of them;
// failed when a script call was recognised but is broken.
QScript::Block *QScript::ParseOperandOrCall(int code, int mark, bool &failed) {
  // Operands are tried first, so a variable hides a script function of the same name, and a script
  // function hides an external one.
  Block *item = ParseOperand();
  if (item || code != QTOK_WORD) return item;
  // The word may still start a call; its complaint stands only if not.
  bool unknown = messages_->Count() > mark && ClassifyWord(token_.text) == 16;
  if (unknown) messages_->Truncate(mark);
  if (QScriptFunction *f = tree_->FindFunction(token_.text)) {
    // No other reading is tried once the name is that of a script function: a broken call fails
    // the whole expression.
    if (!ParseScriptCall(f)) {
      failed = true;
      return nullptr;
    }
    // CallFunction put the call into the tree as a block. Here it is an operand, so it is taken
    // off again to become an item.
    item = tree_->PopLastBlock();
    if (!item || item->kind != QSBLOCK_FUNCTION_CALL) {
      delete item;
      failed = true;
      return nullptr;
    }
    // The call ended on the token after its ')'. One step back lets GatherItems move on as it does
    // after a single-token item.
    RewindToken(-1);
    return item;
  }
  // Like a script call, a matched external call stops one token past its end and needs the same
  // step back.
  item = ParseExternalCall();
  if (item)
    RewindToken(-1);
  else if (unknown && messages_->Count() == mark)
    messages_->Add(QSMSG_ERROR, "'%s' is not a valid constant value.", token_.text);
  return item;
}

// Rewrites the items (++/--, prefix minus, op=), combines them into one tree
// and checks it: l-values, operand types, array sizes.
QScript::Combined QScript::CombineItems(std::vector<Block *> &items) {
  // The order matters. In --x the second minus follows an operator and would pass for a prefix
  // minus, so increments are rewritten first. The compound forms are rewritten before Build
  // because it would otherwise see two neighbouring operators.
  if (!RewriteIncrements(items)) return NOT_COMBINED;
  RewriteNegations(items);
  if (!RewriteCompounds(items)) return NOT_COMBINED;
  if (!Build(items)) return NOT_COMBINED;
  // More than one item left means that the operators did not join them all, as in two constants
  // side by side. The completeness test has to precede the type and size checks, which follow both
  // operands without testing for null.
  if (items.size() != 1 || !IsComplete(items[0])) return NOT_COMBINED;
  if (!HasLValues(items[0])) {
    messages_->Add(QSMSG_ERROR, "Assignments can only be made on l-values.");
    return NOT_COMBINED;
  }
  if (!CheckOperandTypes(items[0])) return NOT_COMBINED;
  int type;
  // This result is kept apart from the others because ParseExpression doesn't rewind for it.
  if (!GetBlockType(items[0], type)) return NOT_CONVERTIBLE;
  int count;
  // A call without a result has no elements to compare, so the size check is left out for it.
  if (type != QSCRIPT_TYPE_NONE && !CheckArraySizes(items[0], count)) return NOT_COMBINED;
  return COMBINED;
}

// ---------------------------------------------------------------------------
// Operands

QScript::Block *QScript::ParseOperand() {
  // On success the current token is the operand's last one, not the one after it; GatherItems
  // relies on this.
  switch (token_.code) {
    case QTOK_INTEGER:
      return new Constant(QSCRIPT_TYPE_INT, qstring(token_.text));
    case QTOK_DECIMAL:
      return new Constant(QSCRIPT_TYPE_FLOAT, qstring(token_.text));
    case QTOK_STRING:
      return new Constant(QSCRIPT_TYPE_STRING, qstring(token_.text));
    case QTOK_WORD:
      break;
    default:
      return nullptr;
  }
  // Class 16 goes on to the variables. The classes not listed return null without a message, so
  // that the caller can still try the word as a call.
  int code = ClassifyWord(token_.text);
  switch (code) {
    case 0:
      return ParseArrayLiteral();
    case 1:
      // And and or arrive as words but become operator blocks, so Build joins them like the
      // operators made from signs.
      return new Operator(QSOPK_AND);
    case 2:
      return new Operator(QSOPK_OR);
    case 6:
      return IntConstant("1");
    case 7:
      return IntConstant("0");
    case 16:
      break;
    default:
      return nullptr;
  }
  VariableDef *def = tree_->FindVariable(token_.text);
  if (!def) {
    messages_->Add(QSMSG_ERROR, "'%s' is not a valid constant value.", token_.text);
    return nullptr;
  }
  VariableCall *call = new VariableCall(def);
  // For a variable that is no array nothing more is read. A '[' or '.' after it becomes a separate
  // swizzle item in GatherItems.
  if (def->arraySize <= 0) return call;
  NextToken();
  int mark = messages_->Count();
  std::vector<Block *> list;
  ParseElementList(list);
  // A broken list and a missing one both come back empty; only a new message tells them apart.
  if (messages_->Count() != mark) {
    delete call;
    return nullptr;
  }
  if (list.empty()) {
    // No list follows the array's name, so the token read ahead is given back and the call is
    // filled without one.
    RewindToken(-1);
    tree_->FillAllElements(call);
    return call;
  }
  for (size_t i = 0; i < list.size(); i++) {
    if (!call->AddIndex(list[i])) {
      messages_->Add(QSMSG_ERROR, "Can not add swizzle block. (too many swizzles?)");
      // The indices before i are already held by the call and go with it; those from i on still
      // belong to this function.
      for (size_t j = i; j < list.size(); j++) delete list[j];
      delete call;
      return nullptr;
    }
  }
  return call;
}

// Reads a type word, its size and the values in braces. A literal that is given up returns to the
// type word, with its message kept.
QScript::Block *QScript::ParseArrayLiteral() {
  uint32_t start = historyIndex_;
  int type = resolver_->GetTypeIndex(token_.text);
  qstring typeName = TypeName(type);
  NextToken();
  int size = 0;
  if (!ParseArraySize(size)) {
    messages_->Add(QSMSG_ERROR, "Array declaration error for '%s%d'", typeName.GetCString(), size);
    RewindToken(start);
    return nullptr;
  }
  if (token_.code != QTOK_LBRACE) {
    messages_->Add(QSMSG_ERROR, "Expected '{' for array declaration '%s%d'", typeName.GetCString(),
                   size);
    RewindToken(start);
    return nullptr;
  }
  ArrayDecl *decl = new ArrayDecl(type);
  decl->elementCount = size;
  // Counts elements, while decl->count counts values. A two-element variable and one constant fill
  // a size of 3 with only two values.
  int sum = 0;
  for (;;) {
    // Steps over the '{' the first time and over a ',' after that.
    NextToken();
    Block *value = ParseExpression(nullptr);
    // A value without elements, such as a call that returns nothing, can't fill a place in the
    // array.
    int n = value ? ElementCount(value) : 0;
    if (!value || n < 1) {
      delete value;
      messages_->Add(QSMSG_ERROR, "Operation %d not valid for array declaration '%s%d'",
                     decl->count, typeName.GetCString(), size);
      break;
    }
    // Set beforehand because the result of GetBlockType is not looked at: CanConvert then decides
    // on whatever type is there.
    int vtype = QSCRIPT_TYPE_UNKNOWN;
    GetBlockType(value, vtype);
    if (!resolver_->CanConvert(type, vtype)) {
      messages_->Add(QSMSG_ERROR, "Can not convert types %s to %s.", TypeName(vtype).GetCString(),
                     typeName.GetCString());
      delete value;
      break;
    }
    // The conversion takes over the value and is given its element count, so a value of several
    // elements is converted as a whole.
    if (vtype != type) value = new Convert(type, value, n);
    // A refused value was not taken over and is deleted here. The sum doesn't include it yet, so
    // the message adds n.
    if (!decl->AddElement(value)) {
      delete value;
      messages_->Add(QSMSG_ERROR,
                     "Declared Array size does not match the number of values used (%d), for array "
                     "declaration '%s%d'",
                     sum + n, typeName.GetCString(), size);
      break;
    }
    sum += n;
    if (token_.code == QTOK_COMMA) continue;
    if (token_.code == QTOK_RBRACE) {
      // Too few values: a size of 3 with two constants stops here with a sum of 2.
      if (sum != size) {
        messages_->Add(QSMSG_ERROR,
                       "Declared Array size does not match the number of values used (%d), for "
                       "array declaration '%s%d'",
                       sum, typeName.GetCString(), size);
        break;
      }
      // The '}' stays the current token, as the last one of the operand.
      return decl;
    }
    messages_->Add(QSMSG_ERROR, "Expected '}' for array declaration '%s%d'", typeName.GetCString(),
                   size);
    break;
  }
  // Every break above ends here, with its message added and its own value already deleted or held
  // by decl.
  delete decl;
  RewindToken(start);
  return nullptr;
}

// Reads either [i][j]... or a dot and a word of element names, and stops on the last token of the
// list. When neither follows, it returns true with an empty list and the token unmoved. On an
// error the indices read so far are deleted.
bool QScript::ParseElementList(std::vector<Block *> &out) {
  out.clear();
  if (token_.code == QTOK_LBRACKET) {
    for (;;) {
      NextToken();
      // An index may be a whole expression; it ends at the ']' because that token is no item.
      Block *index = ParseExpression(nullptr);
      if (!index) {
        messages_->Add(QSMSG_ERROR, "Expected operation for swizzle.");
        DeleteAll(out);
        return false;
      }
      out.push_back(index);
      if (token_.code != QTOK_RBRACKET) {
        messages_->Add(QSMSG_ERROR, "Expected '[' for swizzle.");
        DeleteAll(out);
        return false;
      }
      NextToken();
      // Whether another index follows shows only one token further on. If none does, the step back
      // makes the ']' current again.
      if (token_.code != QTOK_LBRACKET) {
        RewindToken(-1);
        return true;
      }
    }
  }
  if (token_.code == QTOK_DOT) {
    NextToken();
    const char *p = token_.text;
    while (*p) {
      // One character and the digits after it make a name, so x12y is split into x12 and y.
      std::string name(1, *p++);
      while (*p >= '0' && *p <= '9') name += *p++;
      Constant *index = GetSwizzleIndex(name.c_str());
      if (!index) {
        messages_->Add(QSMSG_ERROR, "Swizzle element '%s' does not exist.", name.c_str());
        DeleteAll(out);
        return false;
      }
      out.push_back(index);
    }
    return true;
  }
  // Nothing that could be a list was there, which is no error.
  return true;
}

// ---------------------------------------------------------------------------
// Script calls

bool QScript::ParseScriptCall(QScriptFunction *function) {
  // Copied now, because token_ changes with the next read and the name is needed at the end.
  qstring name(token_.text);
  NextToken();
  if (token_.code != QTOK_LPAREN) {
    messages_->Add(QSMSG_ERROR, "Expected '('");
    return false;
  }
  NextToken();
  std::vector<Block *> args;
  // The function's parameters set how many arguments are read. Without parameters the loop is
  // skipped and the ')' has to follow at once.
  size_t count = function->parameters.size();
  for (size_t i = 0; i < count; i++) {
    VariableDef *p = function->parameters[i];
    Block *value = ParseExpression(nullptr);
    if (!value) {
      messages_->Add(QSMSG_ERROR, "Expected variable, constant or operation");
      DeleteAll(args);
      return false;
    }
    // Stored before it is checked, so that the clean-up of each later error covers it too.
    args.push_back(value);
    if (!resolver_->CanAssign(value, p->type)) {
      messages_->Add(QSMSG_ERROR, "Can not convert types.");
      DeleteAll(args);
      return false;
    }
    int n = ElementCount(value);
    // A parameter that is no array has size 0 or less but takes one element, hence the lower limit
    // of 1.
    if (n != std::max(p->arraySize, 1)) {
      messages_->Add(QSMSG_ERROR, "Array size mismatch: %d vs %d.", p->arraySize, n);
      DeleteAll(args);
      return false;
    }
    if (i + 1 == count) break;
    if (token_.code != QTOK_COMMA) {
      messages_->Add(QSMSG_ERROR, "Expected variable or constant");
      DeleteAll(args);
      return false;
    }
    NextToken();
  }
  if (token_.code != QTOK_RPAREN) {
    messages_->Add(QSMSG_ERROR, "Expected ')'");
    DeleteAll(args);
    return false;
  }
  // The position ends behind the ')', one token further than an operand's; ParseOperandOrCall
  // makes up for it.
  NextToken();
  // The tree takes the arguments only when this succeeds. After a failure they are still owned
  // here.
  if (!tree_->CallFunction(name.GetCString(), args)) {
    DeleteAll(args);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// External calls

// The longest pattern of known external functions that the words and
// arguments from here make ("word.$.word" with '$' for an argument).
struct QScript::ExternalMatch {
  std::string best;  // the longest full pattern read, or empty
  std::string known; // the longest prefix of some pattern read
  // Arguments beyond this number were read for a longer pattern that did not work out.
  size_t bestArgs = 0;
  uint32_t bestIndex = 0; // the position after best
  std::vector<Block *> args;
};

// Reads as far as some pattern allows, goes back to the longest complete one, and picks the
// overload that fits its arguments. When nothing fits, the position returns to the first word;
// messages about the misfit stay for the caller.
QScript::Block *QScript::ParseExternalCall() {
  uint32_t start = historyIndex_;
  int mark = messages_->Count();
  ExternalMatch match;
  MatchExternalPattern(match);
  std::vector<Block *> &args = match.args;
  if (!match.best.empty()) {
    // The reading may have gone on past the best pattern. Its tokens are given back, and the
    // arguments made from them are deleted with them, since they will be read again.
    RewindToken(match.bestIndex);
    while (args.size() > match.bestArgs) {
      delete args.back();
      args.pop_back();
    }
    int chosen = ChooseOverload(functions_->FindByPattern(qstring(match.best.c_str())), args);
    if (chosen >= 0) {
      messages_->Truncate(mark); // complaints about overloads not taken
      return MakeExternalCall(chosen, match.best, args, start);
    }
  } else if (!match.known.empty() && match.known != "$.") {
    // At least one word matched but no pattern was completed, so the words that could have
    // followed are worth naming.
    ReportExpectedWords(match.known);
  }
  DeleteAll(args);
  RewindToken(start);
  return nullptr;
}

// Each round adds one part, an argument or a word, and notes the pattern when it is complete. For
// the words go to 5 it grows as go, go.to and go.to.$, provided that to is not itself an
// expression. It goes on only while some registered pattern starts with what was read.
void QScript::MatchExternalPattern(ExternalMatch &match) {
  int line = token_.line;
  std::string pattern;
  bool inside = false;
  while (token_.line == line && token_.code != QTOK_END) {
    bool argument = false;
    // The first token has to be taken as a word: parsing an expression there would come back to
    // this function at the same token without end. After it an expression is tried first, so a
    // pattern's word that is also a variable's name is read as an argument.
    if (!pattern.empty()) {
      int before = messages_->Count();
      Block *arg = ParseExpression(nullptr);
      if (arg) {
        pattern += "$";
        match.args.push_back(arg);
        argument = true;
      } else {
        messages_->Truncate(before); // an alternative given up
      }
    }
    if (!argument) {
      pattern += token_.text;
      NextToken();
      // One pair of parentheses may enclose what follows a word. It is stepped over and leaves no
      // trace in the pattern.
      if (token_.code == QTOK_LPAREN && !inside) {
        inside = true;
        NextToken();
      }
    }
    if (token_.code == QTOK_RPAREN && inside) {
      inside = false;
      NextToken();
    }
    // Noted after a closing ')' was passed, so the stored position lies behind it.
    if (!functions_->FindByPattern(qstring(pattern.c_str())).empty()) {
      match.best = pattern;
      match.bestArgs = match.args.size();
      match.bestIndex = historyIndex_;
    }
    // The dot makes the prefix test compare whole words: go. doesn't match a pattern that begins
    // with gone.
    pattern += ".";
    if (!functions_->HasPatternPrefix(qstring(pattern.c_str()))) break;
    match.known = pattern;
  }
}

// The candidate whose parameters take the arguments with the most exact
// type matches, the others by conversion; -1 (with a message for each
// mismatch) when none takes them all.
int QScript::ChooseOverload(const std::vector<int> &candidates, const std::vector<Block *> &args) {
  std::vector<int> scores(candidates.size(), 0);
  std::vector<bool> alive(candidates.size(), true);
  // Counts down to 0 without going below it, as the index is unsigned; with no arguments the body
  // doesn't run.
  for (size_t a = args.size(); a-- > 0;) {
    int type = QSCRIPT_TYPE_UNKNOWN;
    GetBlockType(args[a], type);
    int count = ElementCount(args[a]);
    for (size_t c = 0; c < candidates.size(); c++) {
      if (!alive[c]) continue;
      const std::vector<int> *ptypes = functions_->GetParameterTypes(candidates[c]);
      const std::vector<int> *pcounts = functions_->GetParameterCounts(candidates[c]);
      // A candidate with fewer parameters than arguments is dropped without a message.
      if (!ptypes || !pcounts || a >= ptypes->size() || a >= pcounts->size()) {
        alive[c] = false;
        continue;
      }
      int ptype = (*ptypes)[a], pcount = (*pcounts)[a];
      // Only an exact type scores. An int argument gives an int parameter 1 and a float parameter,
      // if it can be converted, 0, so the int overload wins.
      if (count == pcount && type == ptype) {
        scores[c]++;
      } else if (count == pcount && resolver_->CanConvert(ptype, type)) {
      } else {
        alive[c] = false;
        if (count != pcount)
          messages_->Add(QSMSG_ERROR, "Array size mismatch, given %d, function needs %d.", count,
                         pcount);
        else
          messages_->Add(QSMSG_ERROR, "Can not convert from '%s' to '%s'. ",
                         TypeName(type).GetCString(), TypeName(ptype).GetCString());
      }
    }
  }
  // Starting below 0 lets a candidate win that needs a conversion for each argument, or that has
  // no arguments at all. On a tie the first one stays, which is the lowest id, as the candidates
  // come in ascending order.
  int chosen = -1, score = -1;
  for (size_t c = 0; c < candidates.size(); c++)
    if (alive[c] && scores[c] > score) {
      chosen = candidates[c];
      score = scores[c];
    }
  return chosen;
}

// The call of the chosen function with the arguments (taken over), each
// converted where its type differs from the parameter's. Null after a
// message, the position back at start.
QScript::Block *QScript::MakeExternalCall(int chosen, const std::string &pattern,
                                          std::vector<Block *> &args, uint32_t start) {
  FunctionCall *call =
      new FunctionCall(functions_->GetReturnType(chosen), functions_->GetReturnCount(chosen),
                       qstring(pattern.c_str()));
  // Remembers the blocks in argument order, because args is emptied once the emitted code holds
  // them and a hook may have put them in another order.
  std::vector<Block *> given = args;
  // A refusal leaves the call's code empty and the arguments here, so both are deleted separately.
  if (!QScriptEmitCall(functions_, chosen, &call->blocks, &args)) {
    messages_->Add(QSMSG_ERROR, "Error during parsing of %s", pattern.c_str());
    delete call;
    DeleteAll(args);
    RewindToken(start);
    return nullptr;
  }
  args.clear(); // the call's code holds them now
  // Neither is null, since QScriptEmitCall has just found the id, and ChooseOverload made sure
  // that each argument has an entry in both.
  const std::vector<int> &ptypes = *functions_->GetParameterTypes(chosen);
  const std::vector<int> &pcounts = *functions_->GetParameterCounts(chosen);
  for (size_t a = 0; a < given.size(); a++) {
    // Looked up again for each argument, since a hook sets the order and an inserted conversion
    // moves the blocks. An argument that a hook put inside another block, as open does with its
    // variable under the assignment, is not found and gets no conversion.
    auto it = std::find(call->blocks.begin(), call->blocks.end(), given[a]);
    if (it == call->blocks.end()) continue;
    int type;
    if (!GetBlockType(given[a], type)) {
      messages_->Add(QSMSG_ERROR, "Could not extract output type");
      delete call;
      RewindToken(start);
      return nullptr;
    }
    // The conversion has no operand of its own: it works on the value that the block before it
    // left on the stack. An int given for a float parameter makes the argument, the conversion,
    // then the call.
    if (type != ptypes[a]) call->blocks.insert(it + 1, new Convert(ptypes[a], nullptr, pcounts[a]));
  }
  return call;
}

// "Expected: " and what may follow the words read, for each pattern that
// starts with them.
void QScript::ReportExpectedWords(const std::string &known) {
  std::string text = "Expected: ";
  bool parameter = false, firstEntry = true;
  for (int id : functions_->FindByPrefix(qstring(known.c_str()))) {
    std::string p = functions_->GetPattern(id).GetCString();
    // The known text ends with a dot, so the rest starts with the next word: for go. and the
    // pattern go.to.$ that is to.
    std::string next = p.substr(known.size());
    next = next.substr(0, next.find('.'));
    std::string entry;
    if (next == "$") {
      // A parameter is named once only, for the first pattern that takes one here; words are
      // listed for each pattern.
      if (parameter) continue;
      parameter = true;
      entry = "parameter";
    } else {
      entry = "'" + next + "'";
    }
    if (!firstEntry) text += ", ";
    firstEntry = false;
    text += entry + " for " + Spaced(functions_->GetPattern(id));
  }
  // Passed as an argument, not as the format, so a percent sign in a pattern is printed as it
  // stands.
  messages_->Add(QSMSG_ERROR, "%s", text.c_str());
}

// ---------------------------------------------------------------------------
// Rewriting

bool QScript::RewriteIncrements(std::vector<Block *> &items) {
  // Looks at three items at a time, a variable with two equal signs after or before it, and
  // replaces them by one assignment: a++ becomes a = a + 1. Prefix and postfix build the same
  // tree.
  for (size_t i = 0; i + 2 < items.size(); i++) {
    size_t var, op;
    if (items[i]->kind == QSBLOCK_VARIABLE_CALL) { // postfix
      var = i;
      op = i + 1;
    } else if (items[i + 2]->kind == QSBLOCK_VARIABLE_CALL) { // prefix
      var = i + 2;
      op = i;
    } else {
      continue;
    }
    Block *a = items[op], *b = items[op + 1];
    if (!(IsOperatorOf(a, QSOPK_ADD) || IsOperatorOf(a, QSOPK_SUBTRACT))) continue;
    // Both signs have to be the same; a plus beside a minus is no increment.
    if (!IsOperatorOf(b, static_cast<Operator *>(a)->operatorKind)) continue;
    if (var == i) {
      bool nearEnd = i + 2 >= items.size() - 2;
      bool opAfter = i + 4 < items.size() && IsOperator(items[i + 4]);
      if (!nearEnd && !opAfter) continue;
      if (i + 3 < items.size() && IsOperator(items[i + 3])) continue; // a third operator
    }
    int type;
    if (!GetBlockType(items[var], type)) continue;
    // The variable is needed twice, as the target and as the operand, and each place in the tree
    // needs a block of its own.
    Block *copy = CloneBlock(items[var], messages_);
    if (!copy) return false;
    // The first sign is reused as the addition or subtraction. The second has no use left and is
    // deleted below.
    Operator *step = static_cast<Operator *>(a);
    step->left = copy;
    // The 1 takes the variable's type when that is float, so the sum doesn't mix types.
    step->right = new Constant(type == QSCRIPT_TYPE_FLOAT ? QSCRIPT_TYPE_FLOAT : QSCRIPT_TYPE_INT,
                               qstring("1"));
    Operator *assign = new Operator(QSOPK_ASSIGN);
    assign->left = items[var];
    assign->right = step;
    assign->second = 0;
    delete b;
    items.erase(items.begin() + (long)i, items.begin() + (long)i + 3);
    items.insert(items.begin() + (long)i, assign);
  }
  return true;
}

// Turns a prefix minus into a subtraction from 0. The three items go one level deeper so that
// Build joins them before their neighbours: a * -b becomes a * (0 - b).
void QScript::RewriteNegations(std::vector<Block *> &items) {
  for (size_t i = 0; i < items.size(); i++) {
    if (!IsOperatorOf(items[i], QSOPK_SUBTRACT)) continue;
    Operator *minus = static_cast<Operator *>(items[i]);
    // A minus that already has operands was made by RewriteIncrements and is complete.
    if (minus->left || minus->right) continue;
    bool prefix = i == 0 || IsOperator(items[i - 1]);
    bool twoBefore = i >= 2 && IsOperator(items[i - 2]);
    if (!prefix || twoBefore || i + 1 >= items.size() || IsOperator(items[i + 1])) continue;
    int type = QSCRIPT_TYPE_UNKNOWN;
    GetBlockType(items[i + 1], type);
    minus->second++;
    items[i + 1]->second++;
    Constant *zero = new Constant(
        type == QSCRIPT_TYPE_FLOAT ? QSCRIPT_TYPE_FLOAT : QSCRIPT_TYPE_INT, qstring("0"));
    zero->second = minus->second;
    items.insert(items.begin() + (long)i, zero);
    // The inserted zero moved the minus and its operand up by one; this skips both.
    i += 2;
  }
}

bool QScript::RewriteCompounds(std::vector<Block *> &items) {
  for (size_t i = 0; i + 2 < items.size(); i++) {
    Block *v = items[i], *q = items[i + 1], *eq = items[i + 2];
    // Matches a variable, an arithmetic operator and a '=' side by side, with both operators still
    // empty and all three at the same depth.
    if (v->kind != QSBLOCK_VARIABLE_CALL || !IsOperator(q) || !IsOperatorOf(eq, QSOPK_ASSIGN))
      continue;
    Operator *qo = static_cast<Operator *>(q);
    int d = v->second;
    if (qo->operatorKind > QSOPK_SUBTRACT || qo->left || qo->right || q->second != d ||
        eq->second != d || static_cast<Operator *>(eq)->left || static_cast<Operator *>(eq)->right)
      continue;
    Block *copy = CloneBlock(v, messages_);
    if (!copy) return false;
    for (size_t j = i + 3; j < items.size(); j++) items[j]->second++;
    v->second = q->second = eq->second = copy->second = d + 1;
    // The four items a + = b are put in the order a = a + b. The '=' and the copy take the two
    // places after the variable, and the operator is inserted behind them.
    items[i + 1] = eq;
    items[i + 2] = copy;
    items.insert(items.begin() + (long)i + 3, q);
    i += 3;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Combining

bool QScript::Build(std::vector<Block *> &items) {
  // Works from the deepest parentheses outwards and, within a level, through the operator kinds in
  // the order of their values, so that order is the precedence. Each joined operator takes the
  // place of its operands in the list.
  int top = 0;
  for (Block *b : items) top = std::max(top, b->second);
  for (int level = top; level >= 0; level--) {
    for (int kind = 0; kind <= QSOPK_ASSIGN; kind++) {
      if (items.size() < 2) return true;
      // From right to left, so that a = b = c becomes a = (b = c).
      for (long i = (long)items.size() - 1; i >= 0; i--) {
        Block *b = items[(size_t)i];
        if (b->second != level) continue;
        if ((b->kind == QSBLOCK_CONVERT || b->kind == QSBLOCK_SWIZZLE) && !b->operand) {
          // The source is the item on the left, unless that lies outside the swizzle's
          // parentheses. Removing it moves this block down by one, hence the i--.
          if (i > 0 && items[(size_t)i - 1]->second >= level) {
            b->operand = items[(size_t)i - 1];
            items.erase(items.begin() + i - 1);
            i--;
          }
          continue;
        }
        if (!IsOperatorOf(b, kind)) continue;
        Operator *op = static_cast<Operator *>(b);
        // A neighbour of a deeper level is a parenthesis already joined, so it may be taken; one
        // of a lower level lies outside. In a * (b + c) the sum is joined at level 1 and is the
        // right operand at level 0.
        bool right = (size_t)i + 1 < items.size() && items[(size_t)i + 1]->second >= level;
        bool left = i > 0 && items[(size_t)i - 1]->second >= level;
        if (!right && !left) continue;
        // An increment already holds its operands; a neighbour left for it
        // means the items do not form one expression.
        if (op->left || op->right) return false;
        // The right one is removed first, which leaves i pointing at the operator. Removing the
        // left one then shifts it by one.
        if (right) {
          op->right = items[(size_t)i + 1];
          items.erase(items.begin() + i + 1);
        }
        if (left) {
          op->left = items[(size_t)i - 1];
          items.erase(items.begin() + i - 1);
          i--;
        }
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Checks

bool QScript::IsComplete(const Block *b) const {
  // Build leaves an operator with a missing side as it is, and this finds it. Other blocks count
  // as complete, since call arguments and indices went through their own ParseExpression.
  switch (b->kind) {
    case QSBLOCK_OPERATOR: {
      const Operator *op = static_cast<const Operator *>(b);
      return op->left && op->right && IsComplete(op->left) && IsComplete(op->right);
    }
    case QSBLOCK_CONVERT:
    case QSBLOCK_SWIZZLE:
      return b->operand && IsComplete(b->operand);
    default:
      return true;
  }
}

bool QScript::HasLValues(const Block *b) const {
  if (b->kind == QSBLOCK_OPERATOR) {
    const Operator *op = static_cast<const Operator *>(b);
    // An indexed array element passes, because its indices are inside the variable's block. A
    // constant, a call or a swizzle on the left does not.
    if (op->operatorKind == QSOPK_ASSIGN && (!op->left || op->left->kind != QSBLOCK_VARIABLE_CALL))
      return false;
    return (!op->left || HasLValues(op->left)) && (!op->right || HasLValues(op->right));
  }
  if (b->operand) return HasLValues(b->operand);
  return true;
}

// The number of values a block stands for. 0 means that it has none, so callers can refuse it; a
// single value counts 1.
int QScript::ElementCount(const Block *b) const {
  if (!b) return 0;
  switch (b->kind) {
    case QSBLOCK_CONSTANT:
      return 1;
    case QSBLOCK_VARIABLE_CALL: {
      const VariableCall *c = static_cast<const VariableCall *>(b);
      // Chosen indices decide before the declared size: two indices on an array of 4 give 2.
      if (c->indexCount > 0) return c->indexCount;
      return c->def && c->def->arraySize > 0 ? c->def->arraySize : 1;
    }
    case QSBLOCK_OPERATOR:
      // The size is set by CheckArraySizes. An operator that has not been through it counts as one
      // element.
      return std::max(static_cast<const Operator *>(b)->operandSize, 1);
    case QSBLOCK_ARRAY_DECL: {
      const ArrayDecl *d = static_cast<const ArrayDecl *>(b);
      int n = 0;
      // An element of the literal may hold several values itself, so their counts are added up.
      for (int i = 0; i < d->count; i++) n += ElementCount(d->elements[i]);
      return n;
    }
    case QSBLOCK_FUNCTION_CALL: {
      const FunctionCall *f = static_cast<const FunctionCall *>(b);
      if (f->returnType == QSCRIPT_TYPE_NONE || f->returnType == QSCRIPT_TYPE_UNKNOWN) return 0;
      return std::max(f->returnCount, 1);
    }
    case QSBLOCK_COPY_TOP_STACK:
      return std::max(static_cast<const CopyTopStack *>(b)->count, 1);
    case QSBLOCK_CONVERT:
      return ElementCount(b->operand);
    case QSBLOCK_SWIZZLE:
      // The number of indices, whatever the size of the source.
      return (int)static_cast<const Swizzle *>(b)->indices.size();
    default:
      return 0;
  }
}

// Works from the operands up and also changes the tree: a single value beside an array is wrapped
// so that it is repeated. In 2 * v with three elements in v, the 2 is copied to 3. It needs a
// complete tree, as it follows both operands at once.
bool QScript::CheckArraySizes(Block *b, int &count) {
  if (b->kind == QSBLOCK_OPERATOR) {
    Operator *op = static_cast<Operator *>(b);
    int l, r;
    if (!CheckArraySizes(op->left, l) || !CheckArraySizes(op->right, r)) return false;
    int c;
    if (l == r) {
      c = l;
    } else if (op->operatorKind != QSOPK_ASSIGN && l == 1 && r > 1) {
      op->left = new CopyTopStack(op->left, r);
      c = r;
    } else if (r == 1 && l > 1) {
      // Holds for assignments too, so v = 0 fills the whole array. The reverse was excluded above,
      // because a single variable can't take several values.
      op->right = new CopyTopStack(op->right, l);
      c = l;
    } else {
      messages_->Add(QSMSG_ERROR, "Array size mismatch, left %d, right %d.", l, r);
      return false;
    }
    // Stored for ElementCount, which reads it when this operator is an operand or an argument
    // later.
    op->operandSize = c;
    count = c;
    return true;
  }
  if (b->kind == QSBLOCK_SWIZZLE) {
    Swizzle *s = static_cast<Swizzle *>(b);
    int n;
    if (!s->operand || !CheckArraySizes(s->operand, n)) return false;
    // The swizzle needs both numbers: how many values its source has, and how many indices pick
    // from them.
    s->sourceCount = n;
    count = (int)s->indices.size();
    return true;
  }
  count = ElementCount(b);
  return true;
}

// Checks conversions and swizzles throughout the tree. For an operator it only descends; whether
// its two sides fit each other is left to GetBlockType, which CombineItems calls next.
bool QScript::CheckOperandTypes(Block *b) {
  if (b->kind == QSBLOCK_OPERATOR) {
    Operator *op = static_cast<Operator *>(b);
    return CheckOperandTypes(op->left) && CheckOperandTypes(op->right);
  }
  if (b->kind == QSBLOCK_CONVERT) {
    Convert *c = static_cast<Convert *>(b);
    if (!CheckOperandTypes(c->operand)) return false;
    int type;
    if (!GetBlockType(c->operand, type)) {
      messages_->Add(QSMSG_ERROR, "Can not extract output type.");
      return false;
    }
    if (!resolver_->CanConvert(c->targetType, type)) {
      messages_->Add(QSMSG_ERROR, "Can not convert from %s to %s.", TypeName(type).GetCString(),
                     TypeName(c->targetType).GetCString());
      return false;
    }
    return true;
  }
  if (b->kind == QSBLOCK_SWIZZLE) {
    Swizzle *s = static_cast<Swizzle *>(b);
    if (!CheckOperandTypes(s->operand)) return false;
    // Taken by reference, because an index that is no int is replaced in the list by its
    // conversion below.
    for (Block *&index : s->indices) {
      int type;
      if (!GetBlockType(index, type)) {
        messages_->Add(QSMSG_ERROR, "Can not extract output type.");
        return false;
      }
      int n = ElementCount(index);
      // An index without a value, such as a call that returns nothing, can't pick an element.
      if (n == 0) {
        messages_->Add(QSMSG_ERROR, "Resulting array size is 0.");
        return false;
      }
      if (type == QSCRIPT_TYPE_INT) continue;
      if (!resolver_->CanConvert(QSCRIPT_TYPE_INT, type)) {
        messages_->Add(QSMSG_ERROR, "Can not convert from %s to %s.", TypeName(type).GetCString(),
                       TypeName(QSCRIPT_TYPE_INT).GetCString());
        return false;
      }
      // The conversion takes the old index as its operand, so the list goes on owning just one
      // block in that place.
      index = new Convert(QSCRIPT_TYPE_INT, index, n);
    }
    return true;
  }
  return true;
}
