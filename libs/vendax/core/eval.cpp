#include "vendax/core/eval.h"

#include "vendax/core/chars.h"
#include "vendax/core/log.h"

#include <cstdint>

namespace {

enum ItemType : uint8_t { NUM, NEG, NOT, ADD, SUB, MUL, DIV, MOD, AND, XOR, OR };

struct Item {
  ItemType type;
  uint32_t value;
};

// Recursive descent from the text to a postfix list. The first character that
// no rule accepts ends the parse; what was read before it is still computed.
class Parser {
public:
  explicit Parser(const char *text) : text_(text) { Skip(); }

  // False when the expression needs more room than the limits give.
  bool Parse() {
    Expression();
    return !overflow_;
  }
  const Item *items() const { return items_; }
  int count() const { return count_; }

private:
  static constexpr char END = 0;

  char Cur() const { return text_[pos_]; }
  // Blanks are the space character only.
  void Skip() {
    while (text_[pos_] == ' ') pos_++;
  }
  void MoveOn() {
    if (text_[pos_]) pos_++;
    Skip();
  }
  bool Running() const { return !stopped_; }
  void Stop() { stopped_ = true; }

  void Append(ItemType type, uint32_t value = 0) {
    if (count_ >= EVAL_MAX_ITEMS) {
      overflow_ = true;
      Stop();
      return;
    }
    items_[count_++] = Item{type, value};
  }
  bool Enter() {
    if (++depth_ > EVAL_MAX_ITEMS) {
      overflow_ = true;
      Stop();
      return false;
    }
    return true;
  }
  void Leave() { depth_--; }

  void Expression() {
    if (!Enter()) return;
    AndTerm();
    while (Running() && Cur() == '|') {
      MoveOn();
      AndTerm();
      Append(OR);
    }
    Leave();
  }
  void AndTerm() {
    Sum();
    while (Running() && (Cur() == '&' || Cur() == '^')) {
      ItemType op = Cur() == '&' ? AND : XOR;
      MoveOn();
      Sum();
      Append(op);
    }
  }
  void Sum() {
    Product();
    while (Running() && (Cur() == '+' || Cur() == '-')) {
      ItemType op = Cur() == '+' ? ADD : SUB;
      MoveOn();
      Product();
      Append(op);
    }
  }
  void Product() {
    Operand();
    while (Running() && (Cur() == '*' || Cur() == 'x' || Cur() == '/' || Cur() == '%')) {
      ItemType op = Cur() == '/' ? DIV : Cur() == '%' ? MOD : MUL;
      MoveOn();
      Operand();
      Append(op);
    }
  }
  void Operand() {
    if (!Running()) return;
    char c = Cur();
    if (c == '(') {
      MoveOn();
      Expression();
      if (Running() && Cur() == ')')
        MoveOn();
      else
        Stop();
    } else if (c == '+' || c == '-' || c == '~') {
      // A unary operator takes the whole expression after it.
      MoveOn();
      Expression();
      if (c != '+') Append(c == '-' ? NEG : NOT);
    } else if (c == '#' || c == '$' || (c >= '0' && c <= '9')) {
      Append(NUM, Number());
    } else {
      Stop();
    }
  }

  static int Digit(char c, int base) {
    int d = QHexDigit(c);
    return d < base ? d : -1;
  }
  uint32_t Number() {
    char c = Cur();
    int base = 10;
    // Blanks may stand between a prefix and its digits, also between '0' and 'x'.
    if (c == '#' || c == '$') {
      base = c == '#' ? 2 : 16;
      pos_++;
      Skip();
    } else if (c == '0') {
      base = 8;
      pos_++;
      Skip();
      if (Cur() == 'x' || Cur() == 'X') {
        base = 16;
        pos_++;
        Skip();
      }
    }
    uint32_t v = 0;
    for (int d; (d = Digit(Cur(), base)) >= 0; pos_++) v = v * uint32_t(base) + uint32_t(d);
    Skip();
    return v;
  }

  const char *text_;
  int pos_ = 0;
  bool stopped_ = false, overflow_ = false;
  int depth_ = 0;
  Item items_[EVAL_MAX_ITEMS];
  int count_ = 0;
};

uint32_t Apply(ItemType op, uint32_t a, uint32_t b) {
  int32_t sa = int32_t(a), sb = int32_t(b);
  switch (op) {
    case ADD:
      return a + b;
    case SUB:
      return a - b;
    case MUL:
      return a * b;
    case DIV:
      if (sb == 0) return 0;
      if (sb == -1) return 0u - a; // INT_MIN / -1 wraps to INT_MIN
      return uint32_t(sa / sb);
    case MOD:
      if (sb == 0 || sb == -1) return 0;
      return uint32_t(sa % sb);
    case AND:
      return a & b;
    case XOR:
      return a ^ b;
    case OR:
      return a | b;
    default:
      return 0;
  }
}

// Stack machine over the postfix list. A binary operator that finds only one
// value takes it as both operands; an operator on an empty stack sees 0.
int32_t Compute(const Item *items, int count) {
  uint32_t stack[EVAL_MAX_ITEMS];
  int n = 0;
  for (int i = 0; i < count; i++) {
    const Item &it = items[i];
    if (it.type == NUM) {
      stack[n++] = it.value;
    } else if (it.type == NEG || it.type == NOT) {
      if (n == 0) stack[n++] = 0;
      stack[n - 1] = it.type == NEG ? 0u - stack[n - 1] : ~stack[n - 1];
    } else {
      uint32_t right = n > 0 ? stack[--n] : 0;
      uint32_t left = n > 0 ? stack[--n] : right;
      stack[n++] = Apply(it.type, left, right);
    }
  }
  return n > 0 ? int32_t(stack[n - 1]) : 0;
}

} // namespace

int Eval(const char *s) {
  if (!s) {
    qwarn("Eval() is passed 0-pointer");
    return 0;
  }
  Parser p(s);
  if (!p.Parse()) {
    qwarn("Eval(): expression too long (more than %d items): '%.80s'", EVAL_MAX_ITEMS, s);
    return 0;
  }
  return Compute(p.items(), p.count());
}
