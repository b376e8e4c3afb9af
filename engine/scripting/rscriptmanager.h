// The engine's compiled scripts: the language's tables filled with the
// engine's functions and handle types, a compiler for .rsx sources, the
// variables scripts share over the network, the loaded scripts in numbered
// groups, and what scripts paint with.
//
// Groups: 0 runs in the steps whose simulated time is a multiple of 128 ms
// (scripts added there end for good after a run), 2 in every 1 ms step, 1
// once a painted frame. A script that waits is skipped until its wait has
// passed in simulated time; one that ends starts again from the top at its
// group's next run.
//
//   RScriptManager scripts;               // group 0 exists
//   scripts.CreateGroup(2);
//   scripts.AddScript(2, "data/tracks/oval/scripts/physics/lap.rcx");
//   scripts.Run(2);                       // in a step
//
// Threads: groups 0 and 2 run where the steps run (the "Physics" thread with
// physics.async), group 1 on the main thread, and the scripts of one manager
// run one at a time since they share its type objects. So loading,
// removing, compiling and the shared variables' exchange take the step
// lock, and so does whoever runs group 1. A script that removes scripts
// while its group runs (through a console command) has them taken out when
// the run ends, never under a machine that is still running. What a script
// on the physics thread asks of the main thread (a console command, a
// reset, an exit) waits for the next frame, in the order asked, and so do
// the commands other code in the steps sends (a trigger line crossed).
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>
#include <map>
#include <thread>
#include <vector>

class QNMessage;
class QScriptCompiler;
class QScriptExFuncInterpreter;
class QScriptFuncTable;
class QScriptSharedVariableStack;
class QScriptTypeManager;
class QScriptVirtualMachine;
class RScriptHandles;
class RScriptPaint;

class RScriptRecord {
public:
  QScriptVirtualMachine *vm = nullptr; // owned
  const void *owner =
      nullptr;        // the car whose folder it came from; null for the track's and the console's
  int32_t state = 2;  // the machine's last run result; 2 suspended
  int32_t waitMs = 0; // wait left, from wait.$
  int32_t lastRunMs = 0;  // simulated time of the previous visit
  int32_t intervalMs = 0; // ms between the last two visits, taken when a suspended script resumes
  bool killAfterRun = false; // removed once a run ends
  bool removed = false;      // taken out while its group ran; deleted when the run ends
  bool paintRefused = false; // told once that it painted outside the paint group
};

class RScriptManager {
public:
  enum { SCRIPT_VERSION = 955 };
  enum { PAINT_GROUP = 1 }; // runs in the scene's paint, on the main thread
  // Work a script asks for that belongs to the main thread, when it runs on
  // another one (RunDeferred).
  enum : uint32_t { DEFERRED_EXIT = 1, DEFERRED_RESET, DEFERRED_COMMAND };

  RScriptManager(); // on the main thread
  ~RScriptManager();
  RScriptManager(const RScriptManager &) = delete;
  RScriptManager &operator=(const RScriptManager &) = delete;

  bool CreateGroup(int id); // false, nothing changed, when it exists
  bool HasGroup(int id) const { return groups_.count(id) != 0; }
  // The record of the loaded script, or null: no such group (silently), or
  // a load error (reported).
  RScriptRecord *AddScript(int group, const char *file);
  bool LoadScript(const char *file) { return AddScript(0, file) != nullptr; }
  // The .rsx source into the .rcx target; the compiler's text as a warning
  // (and in GetError) when it fails.
  bool Compile(const char *source, const char *target);
  const char *GetError() const { return error_.GetCString(); }
  static void ReportLoadError(const char *file, int code);

  void Run(int group); // a missing group is made empty
  // Every script goes; the groups stay, empty.
  void RemoveAllScripts();
  int RemoveScriptsOf(const void *owner); // how many went

  // The shared variables into a network message and out of one.
  bool PackSharedVariables(QNMessage *message, bool onlyChanged);
  void UnpackSharedVariables(QNMessage *message, bool markChanged);
  // What should go out now: the changed variables whenever something marked
  // one since the last stream (a script, or on the server another machine),
  // and with everyPeriod (the server) all of them every periodMs, for the
  // machines that joined since.
  enum SharedDue { SHARED_NONE, SHARED_CHANGED, SHARED_ALL };
  SharedDue SharedVariablesDue(int nowMs, int periodMs, bool everyPeriod);
  // After a stream went out: the marks start again, so a value that came in
  // is never sent back unless something here changes it.
  void ClearSharedChanges();

  bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }
  // Asked for in a step on the physics thread, under the step lock that
  // thread holds: kept in the order asked. An exit or a reset still waiting
  // is not asked for twice.
  void Defer(uint32_t what); // DEFERRED_EXIT, DEFERRED_RESET
  void DeferCommand(qstring &&line);
  // The frame's share of what was asked for on the step's thread, in
  // order: the Escape key for "exit", the race reset (through the scripting
  // hooks), the console commands sent.
  void RunDeferred();

  // While a script runs: its record, and the simulated time its run began.
  RScriptRecord *GetCurrentScript() const { return currentScript_; }
  int GetNow() const { return now_; }
  int GetRunningGroup() const { return runningGroup_; } // -1 outside a run
  RScriptPaint *GetPaint() const { return paint_; }
  RScriptHandles *GetHandles() const { return handles_; }
  QScriptTypeManager *GetTypes() const { return types_; }
  QScriptExFuncInterpreter *GetFunctions() const { return functions_; }
  QScriptFuncTable *GetCallbacks() const { return callbacks_; }
  QScriptSharedVariableStack *GetShared() const { return shared_; }
  int GetScriptCount(int group) const;              // live scripts
  RScriptRecord *GetScript(int group, int i) const; // among the live ones

private:
  void Delete(RScriptRecord *r);
  void Take(RScriptRecord *r); // removed now, or when the run ends
  void Sweep();
  bool PackShared(QNMessage *message, bool onlyChanged, int *left); // without the warning

  RScriptPaint *paint_;
  qstring appName_ = "RScript";
  int32_t appVersion_ = SCRIPT_VERSION;
  QScriptCompiler *compiler_;
  QScriptFuncTable *callbacks_;
  QScriptExFuncInterpreter *functions_;
  QScriptTypeManager *types_;
  QScriptSharedVariableStack *shared_;
  RScriptRecord *currentScript_ = nullptr;
  std::map<int, std::vector<RScriptRecord *>> groups_;
  int32_t now_ = 0;
  int runningGroup_ = -1;
  RScriptHandles *handles_;
  qstring error_;
  int running_ = 0;    // runs in progress on the thread that holds the scripts
  bool sweep_ = false; // records were taken out during a run
  std::thread::id mainThread_;
  struct Deferred {
    uint32_t what;
    qstring line; // DEFERRED_COMMAND's
  };
  // A few waiting make no allocation in the step.
  enum { DEFERRED_RESERVE = 32 };
  std::vector<Deferred> deferred_;
  int sentAllSharedMs_ = 0;
};
