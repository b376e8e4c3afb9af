// The script language against Lua 5.4 (Debian's lua5.4 binary) and LuaJIT's
// interpreter (luajit -joff), measured in the same run: compile time of a
// script, then recursive fib(30) (base cases returning the parameter and a
// constant), a 10-million-pass loop (against Lua's while and its numeric
// for), building strings
// from numbers, and float arithmetic; the loop also in a function, up to its
// parameter; and general programs: calls of several parameters (a body
// that only combines them, and one with a local: the machine runs both
// inside the call), a call that is not a leaf (whose
// callee, a remainder of its parameter, runs inside the call), an if in a
// loop body, several operators in one expression. Each run benchmark reports our time,
// each peer's time (the Lua program times itself with os.clock) and the
// ratios ours / peer.
//
// Then programs a step off those shapes (a parameter more, a base case
// that computes, two joins, a longer float line, calls that call twice,
// recursion of three parameters, locals declared in a loop, arrays,
// nested loops), and random well-typed programs the machine was never
// tuned on (tests/random_source.h, fixed seeds): BM_Worst ends the run with
// the worst and the median ratio over all of them, the program of the
// worst named.
#include "vendax/script/script_compiler.h"
#include "vendax/script/script_exfunc.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_vm.h"
#include "vendax/script/tests/random_source.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char *FIB = "func int fib(int $n) {\n"
                  "  if $n < 2 { return $n }\n"
                  "  return fib($n - 1) + fib($n - 2)\n"
                  "}\n"
                  "result fib(30)\n";
const char *LUA_FIB =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
    "local t = os.clock() local r = fib(30) print(os.clock() - t, r)\n";

// fib with a base case that returns something other than its parameter.
const char *FIB_ONE = "func int fib(int $n) {\n"
                      "  if $n < 3 { return 1 }\n"
                      "  return fib($n - 1) + fib($n - 2)\n"
                      "}\n"
                      "result fib(30)\n";
const char *LUA_FIB_ONE =
    "local function fib(n) if n < 3 then return 1 end return fib(n - 1) + fib(n - 2) end\n"
    "local t = os.clock() local r = fib(30) print(os.clock() - t, r)\n";

// The sum stays below 2^31: ints are 32-bit.
const char *LOOP = "int $s = 0\n"
                   "int $i = 0\n"
                   "while $i < 10000000 do $i++ {\n"
                   "  $s = $s + $i % 7\n"
                   "}\n"
                   "result $s\n";
const char *LUA_LOOP = "local t = os.clock() local s, i = 0, 0\n"
                       "while i < 10000000 do s = s + i % 7 i = i + 1 end\n"
                       "print(os.clock() - t, s)\n";
// The same loop in a function, counting its locals up to its parameter.
const char *LOOP_FN = "func int run(int $n) {\n"
                      "  int $s = 0\n"
                      "  int $i = 0\n"
                      "  for $i < $n do $i++ {\n"
                      "    $s = $s + $i % 7\n"
                      "  }\n"
                      "  return $s\n"
                      "}\n"
                      "result run(10000000)\n";
// The same loop as Lua's numeric for, its fastest form.
const char *LUA_FOR_LOOP = "local t = os.clock() local s = 0\n"
                           "for i = 0, 9999999 do s = s + i % 7 end\n"
                           "print(os.clock() - t, s)\n";

// Strings of a text and a number; the result sums their lengths.
const char *STRINGS = "string $s = \"\"\n"
                      "int $n = 0\n"
                      "int $i = 0\n"
                      "while $i < 300000 do $i++ {\n"
                      "  $s = \"item\" + $i\n"
                      "  $n = $n + length($s)\n"
                      "}\n"
                      "result $n\n";
const char *LUA_STRINGS = "local t = os.clock() local s, n, i = '', 0, 0\n"
                          "while i < 300000 do s = 'item' .. i n = n + #s i = i + 1 end\n"
                          "print(os.clock() - t, n)\n";

// Floats are single precision here and double in Lua: each result is
// checked against the same loop computed in its own precision.
const char *FLOATS = "float $x = 0.0\n"
                     "float $v = 1.0\n"
                     "int $i = 0\n"
                     "while $i < 3000000 do $i++ {\n"
                     "  $v = $v * 0.999 + 0.5\n"
                     "  $x = $x + $v / 3.0\n"
                     "}\n"
                     "int $r = $x\n"
                     "result $r\n";
const char *LUA_FLOATS = "local t = os.clock() local x, v, i = 0.0, 1.0, 0\n"
                         "while i < 3000000 do v = v * 0.999 + 0.5 x = x + v / 3.0 i = i + 1 end\n"
                         "print(os.clock() - t, math.floor(x))\n";

// Programs off the forms the machine fuses: a call with several parameters,
// a call that is not a leaf, an if in a loop body, several operators in one
// expression. Each result is also computed here.
const char *PARAMS = "func int add3(int $a, int $b, int $c) {\n"
                     "  return $a + $b + $c\n"
                     "}\n"
                     "int $s = 0\n"
                     "int $i = 0\n"
                     "while $i < 1000000 do $i++ {\n"
                     "  $s = $s + add3($i % 7, $i % 3, 1)\n"
                     "}\n"
                     "result $s\n";
const char *LUA_PARAMS = "local function add3(a, b, c) return a + b + c end\n"
                         "local t = os.clock() local s, i = 0, 0\n"
                         "while i < 1000000 do s = s + add3(i % 7, i % 3, 1) i = i + 1 end\n"
                         "print(os.clock() - t, s)\n";
long long ParamsResult() {
  long long s = 0;
  for (int i = 0; i < 1000000; i++) s += i % 7 + i % 3 + 1;
  return s;
}

// The same call with a body that does more than combine its parameters (a
// local), which the machine runs as register steps inside the call.
const char *PARAMS_LOCAL = "func int add3(int $a, int $b, int $c) {\n"
                           "  int $t = $a + $b\n"
                           "  return $t + $c\n"
                           "}\n"
                           "int $s = 0\n"
                           "int $i = 0\n"
                           "while $i < 1000000 do $i++ {\n"
                           "  $s = $s + add3($i % 7, $i % 3, 1)\n"
                           "}\n"
                           "result $s\n";
const char *LUA_PARAMS_LOCAL = "local function add3(a, b, c) local t = a + b return t + c end\n"
                               "local t = os.clock() local s, i = 0, 0\n"
                               "while i < 1000000 do s = s + add3(i % 7, i % 3, 1) i = i + 1 end\n"
                               "print(os.clock() - t, s)\n";

const char *NESTED = "func int inner(int $x) {\n"
                     "  return $x % 7\n"
                     "}\n"
                     "func int outer(int $x) {\n"
                     "  return inner($x) + 1\n"
                     "}\n"
                     "int $s = 0\n"
                     "int $i = 0\n"
                     "while $i < 1000000 do $i++ {\n"
                     "  $s = $s + outer($i)\n"
                     "}\n"
                     "result $s\n";
const char *LUA_NESTED = "local function inner(x) return x % 7 end\n"
                         "local function outer(x) return inner(x) + 1 end\n"
                         "local t = os.clock() local s, i = 0, 0\n"
                         "while i < 1000000 do s = s + outer(i) i = i + 1 end\n"
                         "print(os.clock() - t, s)\n";
long long NestedResult() {
  long long s = 0;
  for (int i = 0; i < 1000000; i++) s += i % 7 + 1;
  return s;
}

const char *BRANCH = "int $s = 0\n"
                     "int $i = 0\n"
                     "while $i < 3000000 do $i++ {\n"
                     "  if $i % 3 == 0 { $s = $s + 1 }\n"
                     "  else { $s = $s + 2 }\n"
                     "}\n"
                     "result $s\n";
const char *LUA_BRANCH =
    "local t = os.clock() local s, i = 0, 0\n"
    "while i < 3000000 do if i % 3 == 0 then s = s + 1 else s = s + 2 end i = i + 1 end\n"
    "print(os.clock() - t, s)\n";
long long BranchResult() {
  long long s = 0;
  for (int i = 0; i < 3000000; i++) s += i % 3 == 0 ? 1 : 2;
  return s;
}

const char *EXPRESSION = "int $s = 0\n"
                         "int $i = 0\n"
                         "while $i < 3000000 do $i++ {\n"
                         "  $s = ($s * 7 + $i * 3 - $i) % 100003\n"
                         "}\n"
                         "result $s\n";
const char *LUA_EXPRESSION = "local t = os.clock() local s, i = 0, 0\n"
                             "while i < 3000000 do s = (s * 7 + i * 3 - i) % 100003 i = i + 1 end\n"
                             "print(os.clock() - t, s)\n";
long long ExpressionResult() {
  int32_t s = 0;
  for (int32_t i = 0; i < 3000000; i++) s = (s * 7 + i * 3 - i) % 100003;
  return s;
}

template <class F> long long FloatsResult() {
  F x = 0, v = 1;
  for (int i = 0; i < 3000000; i++) {
    v = v * F(0.999) + F(0.5);
    x = x + v / F(3.0);
  }
  return (long long)x;
}

// Programs a step off the shapes above.

// fib with a second parameter it only hands on.
const char *FIB_TWO = "func int fib(int $n, int $m) {\n"
                      "  if $n < 2 { return $n }\n"
                      "  return fib($n - 1, $m) + fib($n - 2, $m)\n"
                      "}\n"
                      "result fib(30, 1)\n";
const char *LUA_FIB_TWO =
    "local function fib(n, m) if n < 2 then return n end return fib(n - 1, m) + fib(n - 2, m) end\n"
    "local t = os.clock() local r = fib(30, 1) print(os.clock() - t, r)\n";

// fib whose base case computes.
const char *FIB_COMPUTES = "func int fib(int $n) {\n"
                           "  if $n < 2 { return $n + 1 }\n"
                           "  return fib($n - 1) + fib($n - 2)\n"
                           "}\n"
                           "result fib(30)\n";
const char *LUA_FIB_COMPUTES =
    "local function fib(n) if n < 2 then return n + 1 end return fib(n - 1) + fib(n - 2) end\n"
    "local t = os.clock() local r = fib(30) print(os.clock() - t, r)\n";

// Two joins a pass.
const char *JOINS = "string $s = \"\"\n"
                    "int $n = 0\n"
                    "int $i = 0\n"
                    "while $i < 300000 do $i++ {\n"
                    "  $s = \"item\" + $i + \"x\"\n"
                    "  $n = $n + length($s)\n"
                    "}\n"
                    "result $n\n";
const char *LUA_JOINS = "local t = os.clock() local s, n, i = '', 0, 0\n"
                        "while i < 300000 do s = 'item' .. i .. 'x' n = n + #s i = i + 1 end\n"
                        "print(os.clock() - t, n)\n";

// A float line of more operators.
const char *FLOATS_MORE = "float $x = 0.0\n"
                          "float $v = 1.0\n"
                          "int $i = 0\n"
                          "while $i < 3000000 do $i++ {\n"
                          "  $v = $v * 0.999 + 0.5 - $x * 0.0001\n"
                          "  $x = $x + $v / 3.0\n"
                          "}\n"
                          "int $r = $x\n"
                          "result $r\n";
const char *LUA_FLOATS_MORE =
    "local t = os.clock() local x, v, i = 0.0, 1.0, 0\n"
    "while i < 3000000 do v = v * 0.999 + (0.5 - x * 0.0001) x = x + v / 3.0 i = i + 1 end\n"
    "print(os.clock() - t, math.floor(x))\n";
template <class F> long long FloatsMoreResult() {
  F x = 0, v = 1;
  for (int i = 0; i < 3000000; i++) {
    v = v * F(0.999) + (F(0.5) - x * F(0.0001));
    x = x + v / F(3.0);
  }
  return (long long)x;
}

// A callee that calls twice.
const char *CALLS_TWICE = "func int inner(int $x) {\n"
                          "  return $x % 7\n"
                          "}\n"
                          "func int outer(int $x) {\n"
                          "  return inner($x) + inner($x + 1)\n"
                          "}\n"
                          "int $s = 0\n"
                          "int $i = 0\n"
                          "while $i < 1000000 do $i++ {\n"
                          "  $s = $s + outer($i)\n"
                          "}\n"
                          "result $s\n";
const char *LUA_CALLS_TWICE = "local function inner(x) return x % 7 end\n"
                              "local function outer(x) return inner(x) + inner(x + 1) end\n"
                              "local t = os.clock() local s, i = 0, 0\n"
                              "while i < 1000000 do s = s + outer(i) i = i + 1 end\n"
                              "print(os.clock() - t, s)\n";

// Recursion of three parameters, its calls each other's arguments.
const char *TAK = "func int tak(int $x, int $y, int $z) {\n"
                  "  if $y < $x { return tak(tak($x - 1, $y, $z), tak($y - 1, $z, $x), "
                  "tak($z - 1, $x, $y)) }\n"
                  "  return $z\n"
                  "}\n"
                  "result tak(22, 16, 8)\n";
const char *LUA_TAK = "local function tak(x, y, z) if y < x then return tak(tak(x - 1, y, z), "
                      "tak(y - 1, z, x), tak(z - 1, x, y)) end return z end\n"
                      "local t = os.clock() local r = tak(22, 16, 8) print(os.clock() - t, r)\n";

// Four parameters.
const char *PARAMS_FOUR = "func int add4(int $a, int $b, int $c, int $d) {\n"
                          "  return $a + $b + $c + $d\n"
                          "}\n"
                          "int $s = 0\n"
                          "int $i = 0\n"
                          "while $i < 1000000 do $i++ {\n"
                          "  $s = $s + add4($i % 7, $i % 3, 1, $i % 5)\n"
                          "}\n"
                          "result $s\n";
const char *LUA_PARAMS_FOUR = "local function add4(a, b, c, d) return a + b + c + d end\n"
                              "local t = os.clock() local s, i = 0, 0\n"
                              "while i < 1000000 do s = s + add4(i % 7, i % 3, 1, i % 5) i = i + 1 "
                              "end\n"
                              "print(os.clock() - t, s)\n";

// A function whose loop declares a local each pass.
const char *LOCALS_IN_LOOP = "func int work(int $n) {\n"
                             "  int $a = 0\n"
                             "  int $b = 1\n"
                             "  int $k = 0\n"
                             "  while $k < $n do $k++ {\n"
                             "    int $t = ($a + $b) % 1000\n"
                             "    $a = $b\n"
                             "    $b = $t\n"
                             "  }\n"
                             "  return $a\n"
                             "}\n"
                             "int $s = 0\n"
                             "int $i = 0\n"
                             "while $i < 100000 do $i++ {\n"
                             "  $s = ($s + work(20) + $i) % 99991\n"
                             "}\n"
                             "result $s\n";
const char *LUA_LOCALS_IN_LOOP =
    "local function work(n) local a, b, k = 0, 1, 0 while k < n do local t = (a + b) % 1000 a = b "
    "b = t k = k + 1 end return a end\n"
    "local t = os.clock() local s, i = 0, 0\n"
    "while i < 100000 do s = (s + work(20) + i) % 99991 i = i + 1 end\n"
    "print(os.clock() - t, s)\n";

// An array read and written by an index.
const char *ARRAY = "int $a[100]\n"
                    "int $s = 0\n"
                    "int $r = 0\n"
                    "while $r < 20000 do $r++ {\n"
                    "  int $i = 0\n"
                    "  while $i < 100 do $i++ {\n"
                    "    $a[$i] = ($a[$i] + $i * $r) % 1009\n"
                    "    $s = $s + $a[$i]\n"
                    "  }\n"
                    "  $s = $s % 1000003\n"
                    "}\n"
                    "result $s\n";
const char *LUA_ARRAY = "local t = os.clock() local a = {} for i = 1, 100 do a[i] = 0 end\n"
                        "local s, r = 0, 0\n"
                        "while r < 20000 do local i = 0 while i < 100 do a[i + 1] = (a[i + 1] + "
                        "i * r) % 1009 s = s + a[i + 1] i = i + 1 end s = s % 1000003 r = r + 1 "
                        "end\n"
                        "print(os.clock() - t, s)\n";

// One loop inside another.
const char *NESTED_LOOPS = "int $s = 0\n"
                           "int $i = 0\n"
                           "while $i < 3000 do $i++ {\n"
                           "  int $j = 0\n"
                           "  while $j < 1000 do $j++ {\n"
                           "    $s = ($s + $i * $j) % 1000003\n"
                           "  }\n"
                           "}\n"
                           "result $s\n";
const char *LUA_NESTED_LOOPS = "local t = os.clock() local s, i = 0, 0\n"
                               "while i < 3000 do local j = 0 while j < 1000 do s = (s + i * j) % "
                               "1000003 j = j + 1 end i = i + 1 end\n"
                               "print(os.clock() - t, s)\n";

// A host in its own temporary working folder (the compiler's type probes
// write their files there), with a "result.$" function.
class Host {
public:
  Host() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velkor-bench-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data()) ? tmpl : std::string(".");
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    registry_.AddExtFunc(1, nullptr, qstring("result.$"));
    registry_.AddParameter(1, 38, 1);
    callbacks_.SetCallback(1, Result);
  }
  ~Host() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  bool Compile(const char *text, const std::string &name) {
    std::ofstream(dir_ + "/" + name + ".rsx") << text;
    return compiler_.Compile(qstring((dir_ + "/" + name + ".rsx").c_str()),
                             qstring((dir_ + "/" + name + ".rcx").c_str()));
  }
  // Processor seconds of one run of a compiled script; its result in value.
  double Run(const std::string &name) {
    QScriptVirtualMachine vm(qstring("RScript"), 955, &callbacks_, &types_, &value);
    if (vm.Load((dir_ + "/" + name + ".rcx").c_str()) != QScriptVirtualMachine::QSVM_READY)
      return -1;
    // Processor time, as Lua's os.clock measures it: on a shared machine
    // wall time would count other processes against us only.
    std::clock_t t = std::clock();
    int r = vm.Run();
    double s = double(std::clock() - t) / CLOCKS_PER_SEC;
    return r == QScriptVirtualMachine::QSVM_END ? s : -1;
  }
  // Seconds that the Lua program reports for itself under a peer
  // ("lua5.4", "luajit -joff"); its result in luaValue.
  double RunLua(const char *text, const char *peer) {
    std::string path = dir_ + "/bench.lua";
    std::ofstream(path) << text;
    FILE *p = popen((std::string(peer) + " " + path).c_str(), "r");
    if (!p) return -1;
    double s = -1;
    long long r = 0;
    if (fscanf(p, "%lf %lld", &s, &r) != 2) s = -1;
    pclose(p);
    luaValue = r;
    return s;
  }

  int32_t value = 0;
  long long luaValue = 0;

private:
  static bool Result(QScriptStack *stack, void *context) {
    return stack->Pop(38, *static_cast<int32_t *>(context));
  }

  std::string dir_;
  std::filesystem::path old_;
  QScriptTypeManager types_;
  QScriptExFuncInterpreter registry_;
  QScriptFuncTable callbacks_;
  QScriptCompiler compiler_{qstring("RScript"), 955, &registry_, &callbacks_, &types_};
};

void BM_CompileFibAndLoop(benchmark::State &state) {
  Host host;
  for (auto _ : state) {
    if (!host.Compile(FIB, "fib") || !host.Compile(LOOP, "loop")) {
      state.SkipWithError("compile failed");
      break;
    }
  }
}
BENCHMARK(BM_CompileFibAndLoop)->Unit(benchmark::kMillisecond);

// The mean ratios of every program run against the peers, for BM_Worst.
struct Ratio {
  std::string name;
  double lua, luajit;
};
std::vector<Ratio> &Ratios() {
  static std::vector<Ratio> ratios;
  return ratios;
}

// expected is our result; luaExpected the peers' (the same unless given). name
// goes with the ratios into BM_Worst.
// luajit is the program for LuaJIT when it differs.
void Versus(benchmark::State &state, const std::string &name, const char *script, const char *lua,
            int32_t expected, long long luaExpected = -1, const char *luajit = nullptr) {
  if (luaExpected < 0) luaExpected = expected;
  Host host;
  if (!host.Compile(script, "prog")) {
    state.SkipWithError("compile failed");
    return;
  }
  // Sums give the mean ratio; the fastest runs, the one least disturbed by
  // whatever else the machine does.
  struct Peer {
    const char *command;
    const char *name;
    const char *program;
    double seconds, fastest;
  } peers[] = {{"lua5.4", "lua", lua, 0, 1e9},
               {"luajit -joff", "luajit", luajit ? luajit : lua, 0, 1e9}};
  double ours = 0, oursFastest = 1e9;
  for (auto _ : state) {
    double s = host.Run("prog");
    if (s < 0 || host.value != expected) {
      state.SkipWithError("script failed");
      return;
    }
    for (Peer &p : peers) {
      double l = host.RunLua(p.program, p.command);
      if (l < 0 || host.luaValue != luaExpected) {
        state.SkipWithError((std::string(p.command) + " failed").c_str());
        return;
      }
      p.seconds += l;
      p.fastest = std::min(p.fastest, l);
    }
    state.SetIterationTime(s);
    ours += s;
    oursFastest = std::min(oursFastest, s);
  }
  double n = double(state.iterations());
  state.counters["ours_s"] = ours / n;
  for (const Peer &p : peers) {
    state.counters[std::string(p.name) + "_s"] = p.seconds / n;
    state.counters["ours/" + std::string(p.name)] = p.seconds > 0 ? ours / p.seconds : 0;
    state.counters["fastest/" + std::string(p.name)] = oursFastest / p.fastest;
  }
  Ratios().push_back({name, ours / peers[0].seconds, ours / peers[1].seconds});
}

// A program whose result is what Lua 5.4 gives.
void VersusLua(benchmark::State &state, const std::string &name, const char *script,
               const char *lua, const char *luajit = nullptr) {
  Host host;
  if (host.RunLua(lua, "lua5.4") < 0) {
    state.SkipWithError("lua5.4 failed");
    return;
  }
  long long expected = host.luaValue;
  Versus(state, name, script, lua, (int32_t)expected, expected, luajit);
}

void BM_Fib30(benchmark::State &state) { Versus(state, __func__, FIB, LUA_FIB, 832040); }
BENCHMARK(BM_Fib30)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// fib(30) is 832040 either way.
void BM_Fib30BaseOne(benchmark::State &state) {
  Versus(state, __func__, FIB_ONE, LUA_FIB_ONE, 832040);
}
BENCHMARK(BM_Fib30BaseOne)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_Loop10M(benchmark::State &state) { Versus(state, __func__, LOOP, LUA_LOOP, 29999994); }
BENCHMARK(BM_Loop10M)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_Loop10MLuaFor(benchmark::State &state) {
  Versus(state, __func__, LOOP, LUA_FOR_LOOP, 29999994);
}
void BM_Loop10MFnLuaFor(benchmark::State &state) {
  Versus(state, __func__, LOOP_FN, LUA_FOR_LOOP, 29999994);
}
BENCHMARK(BM_Loop10MFnLuaFor)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop10MLuaFor)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// 4 characters and the digits of 0 .. 299999
void BM_Strings(benchmark::State &state) { Versus(state, __func__, STRINGS, LUA_STRINGS, 2888890); }
BENCHMARK(BM_Strings)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_Floats(benchmark::State &state) {
  Versus(state, __func__, FLOATS, LUA_FLOATS, (int32_t)FloatsResult<float>(),
         FloatsResult<double>());
}
BENCHMARK(BM_Floats)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_Params(benchmark::State &state) {
  Versus(state, __func__, PARAMS, LUA_PARAMS, int32_t(ParamsResult()));
}
BENCHMARK(BM_Params)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_ParamsWithALocal(benchmark::State &state) {
  Versus(state, __func__, PARAMS_LOCAL, LUA_PARAMS_LOCAL, int32_t(ParamsResult()));
}
BENCHMARK(BM_ParamsWithALocal)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_NonLeafCall(benchmark::State &state) {
  Versus(state, __func__, NESTED, LUA_NESTED, int32_t(NestedResult()));
}
BENCHMARK(BM_NonLeafCall)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_IfInLoop(benchmark::State &state) {
  Versus(state, __func__, BRANCH, LUA_BRANCH, int32_t(BranchResult()));
}
BENCHMARK(BM_IfInLoop)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_Expression(benchmark::State &state) {
  Versus(state, __func__, EXPRESSION, LUA_EXPRESSION, int32_t(ExpressionResult()));
}
BENCHMARK(BM_Expression)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// Programs a step off the shapes above.

void BM_FibTwoParameters(benchmark::State &state) {
  Versus(state, __func__, FIB_TWO, LUA_FIB_TWO, 832040);
}
BENCHMARK(BM_FibTwoParameters)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// fib(30) + fib(31) with the base cases one more.
void BM_FibBaseComputes(benchmark::State &state) {
  Versus(state, __func__, FIB_COMPUTES, LUA_FIB_COMPUTES, 2178309);
}
BENCHMARK(BM_FibBaseComputes)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_TwoJoins(benchmark::State &state) { VersusLua(state, __func__, JOINS, LUA_JOINS); }
BENCHMARK(BM_TwoJoins)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_FloatsMoreOperators(benchmark::State &state) {
  Versus(state, __func__, FLOATS_MORE, LUA_FLOATS_MORE, (int32_t)FloatsMoreResult<float>(),
         FloatsMoreResult<double>());
}
BENCHMARK(BM_FloatsMoreOperators)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_CallsThatCallTwice(benchmark::State &state) {
  VersusLua(state, __func__, CALLS_TWICE, LUA_CALLS_TWICE);
}
BENCHMARK(BM_CallsThatCallTwice)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_Tak(benchmark::State &state) { VersusLua(state, __func__, TAK, LUA_TAK); }
BENCHMARK(BM_Tak)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_FourParameters(benchmark::State &state) {
  VersusLua(state, __func__, PARAMS_FOUR, LUA_PARAMS_FOUR);
}
BENCHMARK(BM_FourParameters)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_LocalsInALoop(benchmark::State &state) {
  VersusLua(state, __func__, LOCALS_IN_LOOP, LUA_LOCALS_IN_LOOP);
}
BENCHMARK(BM_LocalsInALoop)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_Array(benchmark::State &state) { VersusLua(state, __func__, ARRAY, LUA_ARRAY); }
BENCHMARK(BM_Array)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_NestedLoops(benchmark::State &state) {
  VersusLua(state, __func__, NESTED_LOOPS, LUA_NESTED_LOOPS);
}
BENCHMARK(BM_NestedLoops)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// Random well-typed programs, each of about the same work (Lua 5.4 runs
// one in some 10-60 ms).
constexpr int RANDOM_PROGRAMS = 24;
constexpr double RANDOM_WORK = 2.5e7;

const bool RANDOM_REGISTERED = [] {
  for (uint32_t seed = 1; seed <= RANDOM_PROGRAMS; seed++) {
    char name[32];
    snprintf(name, sizeof name, "BM_Random/%02u", seed);
    benchmark::RegisterBenchmark(name,
                                 [seed, name = std::string(name)](benchmark::State &state) {
                                   int passes = vdiff::RandomSource::PassesFor(seed, RANDOM_WORK);
                                   vdiff::RandomProgram p = vdiff::RandomSource::Make(seed, passes);
                                   VersusLua(state, name, p.source.c_str(), p.lua.c_str(),
                                             p.luajit.c_str());
                                 })
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

// The worst and the median ratio of every program above, the worst one's
// name as the label.
void BM_Worst(benchmark::State &state) {
  for (auto _ : state) {}
  std::vector<Ratio> &r = Ratios();
  if (r.empty()) return;
  auto worst = [&](double Ratio::*peer) {
    return *std::max_element(r.begin(), r.end(),
                             [&](const Ratio &a, const Ratio &b) { return a.*peer < b.*peer; });
  };
  auto median = [&](double Ratio::*peer) {
    std::vector<double> v;
    for (const Ratio &x : r) v.push_back(x.*peer);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  Ratio w = worst(&Ratio::lua), wj = worst(&Ratio::luajit);
  state.counters["programs"] = (double)r.size();
  state.counters["worst/lua"] = w.lua;
  state.counters["median/lua"] = median(&Ratio::lua);
  state.counters["worst/luajit"] = wj.luajit;
  state.counters["median/luajit"] = median(&Ratio::luajit);
  state.SetLabel("worst against lua: " + w.name + ", against luajit: " + wj.name);
}

} // namespace

// After the dynamically registered programs.
const bool WORST_REGISTERED =
    (benchmark::RegisterBenchmark("BM_Worst", BM_Worst)->Iterations(1), true);
