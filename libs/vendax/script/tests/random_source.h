// Test-only: random well-typed script programs from a seed, each written
// both in the script language and in Lua, so that the differential tests can
// compile and compare programs the machine was not tuned on, and the
// benchmark can time the same work against Lua.
//
// A program has globals (ints, floats, a text, maybe an int array), a few
// functions (int and float parameters and results, locals, ifs, small
// counting loops, calls of the functions before them, maybe a recursion)
// and a main loop whose body assigns the globals from expressions of every
// operator, calls, texts joined and measured, array elements, inner loops
// and ifs. Every int stays between 0 and 2^30 and only the operators on
// which both languages agree are used: a subtraction keeps its left operand
// above its right one, divisions and remainders have positive operands
// (division below 2^24, where the language's division through floats is
// exact), comparisons only decide ifs. Floats are only computed and stored:
// single and double precision part ways, so no int or test reads them.
// The int result is the same in both languages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vdiff {

struct RandomProgram {
  std::string source; // ends by passing its result to `resultCall`
  std::string lua;    // prints the seconds it ran (os.clock) and its result
  std::string luajit; // the same without Lua 5.4's integer division
};

class RandomSource {
public:
  // The main loop runs `passes` times; `resultCall` is the script statement
  // that takes the result, with %s for the variable ("result %s", "look").
  static RandomProgram Make(uint32_t seed, int passes, const char *resultCall = "result %s") {
    RandomSource s(seed);
    return s.Program(passes, resultCall);
  }

  // LuaJIT has no `//`: each (l // r) the generator wrote becomes
  // math.floor(l / r).
  static std::string WithoutIntegerDivision(std::string lua) {
    for (size_t at; (at = lua.find(" // ")) != std::string::npos;) {
      size_t open = at;
      for (int depth = 0; open-- > 0;) {
        if (lua[open] == ')') depth++;
        if (lua[open] == '(' && depth-- == 0) break;
      }
      lua.replace(at, 4, " / ");
      lua.replace(open, 1, "math.floor(");
    }
    return lua;
  }

  // Passes of the main loop that give about `work` operations.
  static int PassesFor(uint32_t seed, double work) {
    RandomSource s(seed);
    s.Program(1, "result %s");
    return (int)std::clamp(work / std::max(s.passCost_, 1.0), 1.0, 1e7);
  }

private:
  enum Type { INT, FLOAT, TEXT };
  static constexpr int64_t VMAX = 8190; // every int variable, parameter and result
  static constexpr int64_t PRIME = 8191;
  static constexpr int64_t LIMIT = int64_t(1) << 30;

  // An expression in both languages with the range of its int value and
  // the operations it costs.
  struct Expr {
    std::string ours, lua;
    int64_t hi = 0; // ints: 0 <= value <= hi
    double cost = 1;
  };
  struct Var {
    std::string name; // without $
    Type type;
    int64_t hi; // ints
    bool writable;
  };
  struct Function {
    std::string name;
    Type result;
    std::vector<Type> params;
    double cost;
    bool recursive;
  };
  struct Scope {
    std::vector<Var> vars;
  };

  explicit RandomSource(uint32_t seed) : random_(seed) {}

  int Pick(int n) { return (int)(random_() % (uint32_t)n); }
  bool Chance(int percent) { return Pick(100) < percent; }
  std::string Name() { return std::string("v") + std::to_string(names_++); }
  static std::string Line(int depth, const std::string &s) {
    return std::string(2 * depth, ' ') + s + "\n";
  }

  // Every variable visible now.
  // A function writes only its own variables: the right operand is
  // computed first here and the left one first in Lua, so a call that
  // changed a global would give the two different values.
  std::vector<const Var *> Visible(Type type, bool writable) const {
    std::vector<const Var *> out;
    for (size_t s = writable && inFunction_ ? 1 : 0; s < scopes_.size(); s++)
      for (const Var &v : scopes_[s].vars)
        if (v.type == type && (!writable || v.writable)) out.push_back(&v);
    return out;
  }

  static Expr Int(int64_t k) { return {std::to_string(k), std::to_string(k), k, 0.5}; }
  static Expr Paren(Expr e) {
    e.ours = std::string("(") + e.ours + ")";
    e.lua = std::string("(") + e.lua + ")";
    return e;
  }
  // Below a bound: the remainder of the prime (or of a smaller modulus).
  static Expr Reduce(Expr e, int64_t below = VMAX, int64_t modulus = PRIME) {
    if (e.hi <= below) return e;
    if (modulus > below + 1) modulus = below + 1;
    Expr r = Paren(e);
    r.ours += std::string(" % ") + std::to_string(modulus);
    r.lua += std::string(" % ") + std::to_string(modulus);
    r.hi = modulus - 1;
    r.cost += 1;
    return Paren(r);
  }
  static Expr Binary(const Expr &l, const char *ours, const char *lua, const Expr &r, int64_t hi) {
    return {"(" + l.ours + " " + ours + " " + r.ours + ")",
            "(" + l.lua + " " + lua + " " + r.lua + ")", hi, l.cost + r.cost + 1};
  }

  Expr IntLeaf() {
    std::vector<const Var *> vars = Visible(INT, false);
    int choice = Pick(10);
    if (choice < 2 || vars.empty()) return Int(1 + Pick(choice == 0 ? 9 : 300));
    if (choice == 2 && !texts_.empty()) {
      const std::string &t = texts_[Pick((int)texts_.size())];
      return {std::string("length($") + t + ")", std::string("#") + t, 64, 1.5};
    }
    if (choice == 3 && !arrays_.empty()) {
      const Var &a = arrays_[Pick((int)arrays_.size())];
      Expr index = ArrayIndex(a);
      return {"$" + a.name + "[" + index.ours + "]", a.name + "[" + index.lua + "]", VMAX,
              index.cost + 1.5};
    }
    const Var *v = vars[Pick((int)vars.size())];
    return {"$" + v->name, v->name, v->hi, 0.5};
  }

  // An index 1..size-1 of an array variable (element 0 stays unused, so
  // that Lua's tables count from 1 as their own arrays do).
  Expr ArrayIndex(const Var &a) {
    Expr e = IntExpr(1);
    e = Reduce(e, a.hi - 2, a.hi - 1);
    Expr one = Int(1);
    return Binary(e, "+", "+", one, e.hi + 1);
  }

  Expr Call(Type result, int depth) {
    std::vector<const Function *> fs;
    for (const Function &f : functions_)
      if (f.result == result && !f.recursive) fs.push_back(&f);
    if (fs.empty()) return result == INT ? IntExpr(depth + 1) : FloatExpr(depth + 1);
    const Function &f = *fs[Pick((int)fs.size())];
    Expr call{f.name + "(", f.name + "(", VMAX, f.cost + 4};
    for (size_t i = 0; i < f.params.size(); i++) {
      Expr a = f.params[i] == INT ? Reduce(IntExpr(depth + 2)) : FloatExpr(depth + 2);
      call.ours += (i ? ", " : "") + a.ours;
      call.lua += (i ? ", " : "") + a.lua;
      call.cost += a.cost;
    }
    call.ours += ")";
    call.lua += ")";
    return call;
  }

  // An int expression, nested up to a few levels.
  Expr IntExpr(int depth) {
    if (depth > 2 || Chance(35)) return IntLeaf();
    if (depth > 0 && !functions_.empty() && Chance(allowCalls_ ? 12 : 0)) return Call(INT, depth);
    Expr l = IntExpr(depth + 1), r = IntExpr(depth + 1);
    switch (Pick(6)) {
      case 0:
        return Binary(l, "+", "+", r, l.hi + r.hi);
      case 1: {
        // The left one lifted above the right one.
        l = Binary(l, "+", "+", Int(r.hi), l.hi + r.hi);
        return Binary(l, "-", "-", r, l.hi);
      }
      case 2:
        if (l.hi * r.hi >= LIMIT) {
          l = Reduce(l, 4000, 4001);
          r = Reduce(r, 4000, 4001);
        }
        return Binary(l, "*", "*", r, l.hi * r.hi);
      case 3: {
        l = Reduce(l, (int64_t(1) << 24) - 1, PRIME);
        Expr d = Chance(50) ? Int(1 + Pick(9)) : Binary(Reduce(r, 30, 31), "+", "+", Int(1), 31);
        return Binary(l, "/", "//", d, l.hi);
      }
      case 4: {
        int64_t m = 2 + Pick(200);
        return Binary(l, "%", "%", Int(m), m - 1);
      }
      default:
        return Binary(l, "+", "+", Binary(r, "*", "*", Int(1 + Pick(7)), r.hi * 7),
                      l.hi + r.hi * 7);
    }
  }

  Expr FloatLeaf() {
    std::vector<const Var *> vars = Visible(FLOAT, false);
    if (vars.empty() || Chance(25)) {
      const char *k[] = {"0.5", "1.25", "0.75", "2.5", "0.125", "3.0"};
      std::string c = k[Pick(6)];
      return {c, c, 0, 0.5};
    }
    const Var *v = vars[Pick((int)vars.size())];
    return {"$" + v->name, v->name, 0, 0.5};
  }

  // A float expression: float operands on the left of every operator, an
  // int one only on the right (the left operand's type computes).
  Expr FloatExpr(int depth) {
    if (depth > 1 || Chance(35)) return FloatLeaf();
    if (depth > 0 && !functions_.empty() && Chance(allowCalls_ ? 10 : 0)) return Call(FLOAT, depth);
    Expr l = FloatExpr(depth + 1);
    Expr r = Chance(25) ? Reduce(IntExpr(3)) : FloatExpr(depth + 1);
    switch (Pick(4)) {
      case 0:
        return Binary(l, "+", "+", r, 0);
      case 1:
        return Binary(l, "-", "-", r, 0);
      case 2:
        return Binary(l, "*", "*", Binary(r, "*", "*", Expr{"0.5", "0.5", 0, 0.5}, 0), 0);
      default:
        return Binary(l, "/", "/", Binary(r, "+", "+", Expr{"4.0", "4.0", 0, 0.5}, 0), 0);
    }
  }

  // A test for an if: comparisons of ints, maybe negated or combined (both
  // sides without calls: Lua would skip the right one).
  Expr Condition() {
    static const char *ours[] = {"<", ">", "<=", ">=", "==", "!="};
    static const char *lua[] = {"<", ">", "<=", ">=", "==", "~="};
    bool keep = allowCalls_;
    allowCalls_ = false;
    auto compare = [&] {
      int op = Pick(6);
      Expr l = IntExpr(2), r = Chance(50) ? Int(Pick(100)) : IntExpr(2);
      if (op >= 4) r = Reduce(r, 10, 11), l = Reduce(l, 10, 11);
      return Binary(l, ours[op], lua[op], r, 1);
    };
    Expr c = compare();
    if (Chance(15)) {
      Expr d = compare();
      bool both = Chance(50);
      c = Binary(c, both ? "and" : "or", both ? "and" : "or", d, 1);
    }
    allowCalls_ = keep;
    return c;
  }

  Expr TextExpr() {
    auto piece = [&]() -> Expr {
      if (Chance(50)) {
        std::string k = std::string(1, (char)('a' + Pick(26))) + (Chance(50) ? "xy" : "");
        return {std::string("\"") + k + "\"", std::string("\"") + k + "\"", 0, 0.5};
      }
      return Reduce(IntExpr(3), 999, 1000);
    };
    // A text first, so that every join is of a text.
    std::string k(1, (char)('a' + Pick(26)));
    Expr e{std::string("\"") + k + "\"", std::string("\"") + k + "\"", 0, 0.5};
    for (int n = 1 + Pick(3); n > 0; n--) {
      Expr p = piece();
      // A text on the left of every join: int + int would add.
      e = {std::string("(") + e.ours + " + " + p.ours + ")",
           std::string("(") + e.lua + " .. " + p.lua + ")", 0, e.cost + p.cost + 3};
    }
    return e;
  }

  // An assignment to a variable of the scope, the value in range.
  std::string Assign(int depth, double &cost) {
    int kind = Pick(10);
    if (kind < 2 && !Visible(FLOAT, true).empty()) {
      auto vars = Visible(FLOAT, true);
      const Var *v = vars[Pick((int)vars.size())];
      Expr e = FloatExpr(0);
      cost += e.cost + 1;
      return Line(depth, std::string("$") + v->name + " = " + e.ours) +
             Lua(depth, v->name + " = " + e.lua);
    }
    if (kind == 2 && !texts_.empty() && !inFunction_) {
      const std::string &t = texts_[Pick((int)texts_.size())];
      Expr e = TextExpr();
      cost += e.cost + 1;
      return Line(depth, std::string("$") + t + " = " + e.ours) + Lua(depth, t + " = " + e.lua);
    }
    if (kind == 3 && !arrays_.empty() && !inFunction_) {
      const Var &a = arrays_[Pick((int)arrays_.size())];
      Expr index = ArrayIndex(a), e = Reduce(IntExpr(0));
      cost += index.cost + e.cost + 2;
      return Line(depth, std::string("$") + a.name + "[" + index.ours + "] = " + e.ours) +
             Lua(depth, a.name + "[" + index.lua + "] = " + e.lua);
    }
    auto vars = Visible(INT, true);
    if (vars.empty()) return "";
    const Var *v = vars[Pick((int)vars.size())];
    Expr e = Reduce(IntExpr(0), v->hi);
    cost += e.cost + 1;
    return Line(depth, std::string("$") + v->name + " = " + e.ours) +
           Lua(depth, v->name + " = " + e.lua);
  }

  std::string Lua(int depth, const std::string &s) { return std::string("\x01") + Line(depth, s); }

  std::string Declare(int depth, double &cost) {
    Type t = Chance(20) ? FLOAT : INT;
    Expr e = t == INT ? Reduce(IntExpr(0)) : FloatExpr(0);
    std::string name = Name();
    cost += e.cost + 1;
    std::string out =
        Line(depth, std::string(t == INT ? "int" : "float") + " $" + name + " = " + e.ours) +
        Lua(depth, std::string("local ") + name + " = " + e.lua);
    scopes_.back().vars.push_back({name, t, VMAX, true});
    return out;
  }

  // Statements of a body; loops and ifs nest up to `depth` 3.
  std::string Statements(int depth, int count, double &cost, bool inFunction) {
    std::string out;
    for (int n = 0; n < count; n++) {
      int kind = Pick(12);
      if (kind < 2) {
        out += Declare(depth, cost);
      } else if (kind < 4 && depth < 3) {
        Expr c = Condition();
        double a = 0, b = 0;
        cost += c.cost + 1;
        scopes_.push_back({});
        std::string then = Statements(depth + 1, 1 + Pick(2), a, inFunction);
        scopes_.pop_back();
        out += Line(depth, std::string("if ") + c.ours + " {") +
               Lua(depth, std::string("if ") + c.lua + " then") + then;
        if (Chance(50)) {
          scopes_.push_back({});
          std::string other = Statements(depth + 1, 1 + Pick(2), b, inFunction);
          scopes_.pop_back();
          out += Line(depth, "}") + Line(depth, "else {") + Lua(depth, "else") + other;
        }
        out += Line(depth, "}") + Lua(depth, "end");
        cost += (a + b) / 2;
      } else if (kind == 4 && depth < 3 && loopDepth_ < 2) {
        int trips = 2 + Pick(inFunction ? 5 : 8);
        std::string k = Name();
        double body = 0;
        scopes_.push_back({});
        scopes_.back().vars.push_back({k, INT, trips, false});
        loopDepth_++;
        std::string inner = Statements(depth + 1, 1 + Pick(3), body, inFunction);
        loopDepth_--;
        scopes_.pop_back();
        out += Line(depth, std::string("int $") + k + " = 0") +
               Line(depth, std::string("while $") + k + " < " + std::to_string(trips) + " do $" +
                               k + "++ {") +
               Lua(depth, std::string("for ") + k + " = 0, " + std::to_string(trips - 1) + " do") +
               inner + Line(depth, "}") + Lua(depth, "end");
        cost += trips * (body + 3);
      } else if (kind == 5 && inFunction && depth > 1) {
        Expr e = result_ == INT ? Reduce(IntExpr(0)) : FloatExpr(0);
        out += Line(depth, std::string("return ") + e.ours) +
               Lua(depth, std::string("do return ") + e.lua + " end");
        cost += e.cost + 2;
      } else {
        out += Assign(depth, cost);
      }
    }
    return out;
  }

  std::string MakeFunction(double &total) {
    Function f;
    f.name = std::string("f") + std::to_string(functions_.size());
    f.result = Chance(25) ? FLOAT : INT;
    f.recursive = false;
    scopes_.push_back({});
    std::string params, luaParams;
    for (int n = Pick(6); n > 0; n--) {
      Type t = Chance(25) ? FLOAT : INT;
      std::string name = Name();
      params += std::string(params.empty() ? "" : ", ") + (t == INT ? "int $" : "float $") + name;
      luaParams += (luaParams.empty() ? "" : ", ") + name;
      scopes_.back().vars.push_back({name, t, VMAX, true});
      f.params.push_back(t);
    }
    result_ = f.result;
    double cost = 2;
    inFunction_ = true;
    std::string body = Statements(1, 1 + Pick(5), cost, true);
    Expr r = f.result == INT ? Reduce(IntExpr(0)) : FloatExpr(0);
    inFunction_ = false;
    cost += r.cost + 2;
    scopes_.pop_back();
    f.cost = cost;
    functions_.push_back(f);
    total += cost;
    return Line(0, std::string("func ") + std::string(f.result == INT ? "int " : "float ") +
                       f.name + "(" + params + ") {") +
           Lua(0, std::string("local function ") + f.name + "(" + luaParams + ")") + body +
           Line(1, std::string("return ") + r.ours) + Lua(1, std::string("return ") + r.lua) +
           Line(0, "}") + Lua(0, "end");
  }

  // A recursion of two calls down to a depth below 10: 2^depth calls.
  std::string MakeRecursion() {
    std::string n = Name(), x = Name(), name = std::string("f") + std::to_string(functions_.size());
    scopes_.push_back({});
    scopes_.back().vars.push_back({n, INT, 9, false});
    scopes_.back().vars.push_back({x, INT, VMAX, false});
    bool keep = allowCalls_;
    allowCalls_ = false;
    Expr leaf = Reduce(IntExpr(1)), step = Reduce(IntExpr(1)), extra = Reduce(IntExpr(2), 100, 101);
    allowCalls_ = keep;
    scopes_.pop_back();
    recursionCost_ = leaf.cost + step.cost + extra.cost + 10;
    functions_.push_back({name, INT, {INT, INT}, 0, true});
    std::string call2 = name + "($" + n + " - 2, " + step.ours + ")";
    return Line(0, std::string("func int ") + name + "(int $" + n + ", int $" + x + ") {") +
           Lua(0, std::string("local function ") + name + "(" + n + ", " + x + ")") +
           Line(1, std::string("if $") + n + " < 2 { return " + leaf.ours + " }") +
           Lua(1, std::string("if ") + n + " < 2 then return " + leaf.lua + " end") +
           Line(1, std::string("return (") + name + "($" + n + " - 1, " + step.ours + ") + " +
                       call2 + " + " + extra.ours + ") % " + std::to_string(PRIME)) +
           Lua(1, std::string("return (") + name + "(" + n + " - 1, " + step.lua + ") + " + name +
                      "(" + n + " - 2, " + step.lua + ") + " + extra.lua + ") % " +
                      std::to_string(PRIME)) +
           Line(0, "}") + Lua(0, "end");
  }

  RandomProgram Program(int passes, const char *resultCall) {
    std::string text;
    scopes_.push_back({});
    // Globals.
    for (int n = 1 + Pick(4); n > 0; n--) {
      std::string name = Name();
      int k = Pick(100);
      text += Line(0, std::string("int $") + name + " = " + std::to_string(k)) +
              Lua(0, std::string("local ") + name + " = " + std::to_string(k));
      scopes_.back().vars.push_back({name, INT, VMAX, true});
    }
    if (Chance(60)) {
      std::string name = Name();
      text += Line(0, std::string("float $") + name + " = 0.5") +
              Lua(0, std::string("local ") + name + " = 0.5");
      scopes_.back().vars.push_back({name, FLOAT, 0, true});
    }
    if (Chance(35)) {
      std::string name = Name();
      text += Line(0, std::string("string $") + name + " = \"\"") +
              Lua(0, std::string("local ") + name + " = \"\"");
      texts_.push_back(name);
    }
    if (Chance(35)) {
      std::string name = Name();
      int size = 8 + Pick(40);
      text += Line(0, std::string("int $") + name + "[" + std::to_string(size) + "]") +
              Lua(0, std::string("local ") + name + " = {} for k = 1, " + std::to_string(size - 1) +
                         " do " + name + "[k] = 0 end");
      arrays_.push_back({name, INT, size, true});
    }
    double functions = 0;
    for (int n = Pick(5); n > 0; n--) text += MakeFunction(functions);
    bool recursion = Chance(30);
    if (recursion) text += MakeRecursion();
    // The main loop.
    std::string sum = Name(), i = Name();
    text +=
        Line(0, std::string("int $") + sum + " = 0") + Lua(0, std::string("local ") + sum + " = 0");
    text += Lua(0, "local t0 = os.clock()");
    scopes_.push_back({});
    scopes_.back().vars.push_back({i, INT, passes, false});
    double cost = 0;
    std::string body = Statements(1, 2 + Pick(6), cost, false);
    Expr e = Reduce(IntExpr(0));
    for (int n = functions_.empty() ? 0 : 1 + Pick(2); n > 0; n--) {
      Expr c = Call(INT, 1);
      e = Binary(e, "+", "+", Reduce(c), e.hi + VMAX);
    }
    if (recursion) {
      const Function &r = functions_.back();
      Expr depth = Reduce(IntExpr(2), 7, 8), arg = Reduce(IntExpr(2));
      Expr c{r.name + "(" + depth.ours + " + 2, " + arg.ours + ")",
             r.name + "(" + depth.lua + " + 2, " + arg.lua + ")", VMAX,
             depth.cost + arg.cost + 150 * recursionCost_};
      e = Binary(e, "+", "+", c, e.hi + VMAX);
    }
    cost += e.cost + 3;
    scopes_.pop_back();
    std::string p = std::to_string(passes);
    text += Line(0, std::string("int $") + i + " = 0") +
            Line(0, std::string("while $") + i + " < " + p + " do $" + i + "++ {") +
            Lua(0, std::string("for ") + i + " = 0, " + std::to_string(passes - 1) + " do") + body +
            Line(1, std::string("$") + sum + " = ($" + sum + " + " + e.ours + ") % 1000003") +
            Lua(1, sum + " = (" + sum + " + " + e.lua + ") % 1000003") + Line(0, "}") +
            Lua(0, "end");
    char call[64];
    snprintf(call, sizeof call, resultCall, (std::string("$") + sum).c_str());
    text += Line(0, call) + Lua(0, std::string("print(os.clock() - t0, ") + sum + ")");
    passCost_ = cost;
    scopes_.pop_back();
    // Split the two languages: Lua's lines are marked.
    RandomProgram out;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at) + 1;
      if (text[at] == '\x01')
        out.lua.append(text, at + 1, end - at - 1);
      else
        out.source.append(text, at, end - at);
      at = end;
    }
    out.luajit = WithoutIntegerDivision(out.lua);
    return out;
  }

  std::mt19937 random_;
  int names_ = 0;
  std::vector<Scope> scopes_;
  std::vector<Function> functions_;
  std::vector<std::string> texts_;
  std::vector<Var> arrays_; // hi: the size
  Type result_ = INT;
  bool allowCalls_ = true;
  bool inFunction_ = false;
  int loopDepth_ = 0;
  double passCost_ = 0, recursionCost_ = 0;
};

} // namespace vdiff
