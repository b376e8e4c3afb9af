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
#include "vendax/script/script_compiler.h"
#include "vendax/script/script_exfunc.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_vm.h"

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

// expected is our result; luaExpected the peers' (the same unless given).
void Versus(benchmark::State &state, const char *script, const char *lua, int32_t expected,
            long long luaExpected = -1) {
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
    double seconds, fastest;
  } peers[] = {{"lua5.4", "lua", 0, 1e9}, {"luajit -joff", "luajit", 0, 1e9}};
  double ours = 0, oursFastest = 1e9;
  for (auto _ : state) {
    double s = host.Run("prog");
    if (s < 0 || host.value != expected) {
      state.SkipWithError("script failed");
      return;
    }
    for (Peer &p : peers) {
      double l = host.RunLua(lua, p.command);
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
}

void BM_Fib30(benchmark::State &state) { Versus(state, FIB, LUA_FIB, 832040); }
BENCHMARK(BM_Fib30)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// fib(30) is 832040 either way.
void BM_Fib30BaseOne(benchmark::State &state) { Versus(state, FIB_ONE, LUA_FIB_ONE, 832040); }
BENCHMARK(BM_Fib30BaseOne)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_Loop10M(benchmark::State &state) { Versus(state, LOOP, LUA_LOOP, 29999994); }
BENCHMARK(BM_Loop10M)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_Loop10MLuaFor(benchmark::State &state) { Versus(state, LOOP, LUA_FOR_LOOP, 29999994); }
void BM_Loop10MFnLuaFor(benchmark::State &state) { Versus(state, LOOP_FN, LUA_FOR_LOOP, 29999994); }
BENCHMARK(BM_Loop10MFnLuaFor)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Loop10MLuaFor)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// 4 characters and the digits of 0 .. 299999
void BM_Strings(benchmark::State &state) { Versus(state, STRINGS, LUA_STRINGS, 2888890); }
BENCHMARK(BM_Strings)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_Floats(benchmark::State &state) {
  Versus(state, FLOATS, LUA_FLOATS, (int32_t)FloatsResult<float>(), FloatsResult<double>());
}
BENCHMARK(BM_Floats)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_Params(benchmark::State &state) {
  Versus(state, PARAMS, LUA_PARAMS, int32_t(ParamsResult()));
}
BENCHMARK(BM_Params)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_ParamsWithALocal(benchmark::State &state) {
  Versus(state, PARAMS_LOCAL, LUA_PARAMS_LOCAL, int32_t(ParamsResult()));
}
BENCHMARK(BM_ParamsWithALocal)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_NonLeafCall(benchmark::State &state) {
  Versus(state, NESTED, LUA_NESTED, int32_t(NestedResult()));
}
BENCHMARK(BM_NonLeafCall)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_IfInLoop(benchmark::State &state) {
  Versus(state, BRANCH, LUA_BRANCH, int32_t(BranchResult()));
}
BENCHMARK(BM_IfInLoop)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_Expression(benchmark::State &state) {
  Versus(state, EXPRESSION, LUA_EXPRESSION, int32_t(ExpressionResult()));
}
BENCHMARK(BM_Expression)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace
