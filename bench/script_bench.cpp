// The script language against Lua 5.4 (Debian's lua5.4 binary), measured in
// the same run: compile time of a script, then recursive fib(30) and a
// 10-million-pass loop. Each run benchmark reports our time, Lua's time (the
// Lua program times itself with os.clock) and the ratio ours / Lua.
#include "vendax/script/script_compiler.h"
#include "vendax/script/script_exfunc.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_stack.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_vm.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const char *kFib = "func int fib(int $n) {\n"
                   "  if $n < 2 { return $n }\n"
                   "  return fib($n - 1) + fib($n - 2)\n"
                   "}\n"
                   "result fib(30)\n";
const char *kLuaFib =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
    "local t = os.clock() local r = fib(30) print(os.clock() - t, r)\n";

// The sum stays below 2^31: ints are 32-bit.
const char *kLoop = "int $s = 0\n"
                    "int $i = 0\n"
                    "while $i < 10000000 do $i++ {\n"
                    "  $s = $s + $i % 7\n"
                    "}\n"
                    "result $s\n";
const char *kLuaLoop = "local t = os.clock() local s, i = 0, 0\n"
                       "while i < 10000000 do s = s + i % 7 i = i + 1 end\n"
                       "print(os.clock() - t, s)\n";

// A host in its own temporary working folder (the compiler's type probes
// write their files there), with a "result.$" function.
class Host {
public:
  Host() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velkor-bench-XXXXXX").string();
    dir = mkdtemp(tmpl.data()) ? tmpl : std::string(".");
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    registry.AddExtFunc(1, nullptr, qstring("result.$"));
    registry.AddParameter(1, 38, 1);
    callbacks.SetCallback(1, Result);
  }
  ~Host() {
    std::error_code ec;
    std::filesystem::current_path(old, ec);
    std::filesystem::remove_all(dir, ec);
  }

  bool Compile(const char *text, const std::string &name) {
    std::ofstream(dir + "/" + name + ".rsx") << text;
    return compiler.Compile(qstring((dir + "/" + name + ".rsx").c_str()),
                            qstring((dir + "/" + name + ".rcx").c_str()));
  }
  // Seconds of one run of a compiled script; its result in value.
  double Run(const std::string &name) {
    QScriptVirtualMachine vm(qstring("RScript"), 955, &callbacks, &types, &value);
    if (vm.Load((dir + "/" + name + ".rcx").c_str()) != QScriptVirtualMachine::QSVM_READY)
      return -1;
    auto t = std::chrono::steady_clock::now();
    int r = vm.Run();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    return r == QScriptVirtualMachine::QSVM_END ? s : -1;
  }
  // Seconds that the Lua program reports for itself; its result in value.
  double RunLua(const char *text) {
    std::string path = dir + "/bench.lua";
    std::ofstream(path) << text;
    FILE *p = popen(("lua5.4 " + path).c_str(), "r");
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

  std::string dir;
  std::filesystem::path old;
  QScriptTypeManager types;
  QScriptExFuncInterpreter registry;
  QScriptFuncTable callbacks;
  QScriptCompiler compiler{qstring("RScript"), 955, &registry, &callbacks, &types};
};

void BM_CompileFibAndLoop(benchmark::State &state) {
  Host host;
  for (auto _ : state) {
    if (!host.Compile(kFib, "fib") || !host.Compile(kLoop, "loop")) {
      state.SkipWithError("compile failed");
      break;
    }
  }
}
BENCHMARK(BM_CompileFibAndLoop)->Unit(benchmark::kMillisecond);

void Versus(benchmark::State &state, const char *script, const char *lua, int32_t expected) {
  Host host;
  if (!host.Compile(script, "prog")) {
    state.SkipWithError("compile failed");
    return;
  }
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    double s = host.Run("prog");
    double l = host.RunLua(lua);
    if (s < 0 || host.value != expected) {
      state.SkipWithError("script failed");
      return;
    }
    if (l < 0 || host.luaValue != expected) {
      state.SkipWithError("lua5.4 failed");
      return;
    }
    state.SetIterationTime(s);
    ours += s;
    theirs += l;
  }
  state.counters["ours_s"] = ours / double(state.iterations());
  state.counters["lua_s"] = theirs / double(state.iterations());
  state.counters["ours/lua"] = theirs > 0 ? ours / theirs : 0;
}

void BM_Fib30(benchmark::State &state) { Versus(state, kFib, kLuaFib, 832040); }
BENCHMARK(BM_Fib30)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Loop10M(benchmark::State &state) { Versus(state, kLoop, kLuaLoop, 29999994); }
BENCHMARK(BM_Loop10M)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
