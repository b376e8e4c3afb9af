/*
 * Owns the scripts, in numbered groups, and what they share: callbacks, functions, types, handles,
 * shared variables and paint objects. AddScript loads a compiled file into a group, and Run gives
 * each script of a group its turn. Runs can nest, so a removal during one just marks the record,
 * and the outermost run deletes the marked ones at its end. Work that can't be done inside a run
 * is queued and carried out later by RunDeferred.
 */
#include "engine/scripting/rscriptmanager.h"

#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include "engine/scripting/rscriptfunctions.h"
#include "engine/scripting/rscripthandles.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/rscriptpaint.h"
#include "engine/scripting/vkexeccommand.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"
#include "vendax/script/script_compiler.h"
#include "vendax/script/script_exfunc.h"
#include "vendax/script/script_functable.h"
#include "vendax/script/script_shared_stack.h"
#include "vendax/script/script_type_manager.h"
#include "vendax/script/script_vm.h"

#include <string>

// The order matters: the types take the handles, and the compiler takes the functions, callbacks
// and types. Group 0 exists from the start.
RScriptManager::RScriptManager() : mainThread_(std::this_thread::get_id()) {
  qmsg("RScriptMgr\n");
  handles_ = new RScriptHandles;
  callbacks_ = new QScriptFuncTable;
  functions_ = new QScriptExFuncInterpreter;
  types_ = new QScriptTypeManager;
  shared_ = new QScriptSharedVariableStack;
  vkFillScriptCallbacks(callbacks_);
  vkRegisterScriptFunctions(functions_);
  vkRegisterScriptTypes(types_, handles_);
  compiler_ = new QScriptCompiler(appName_, appVersion_, functions_, callbacks_, types_);
  CreateGroup(0);
  paint_ = new RScriptPaint;
  deferred_.reserve(DEFERRED_RESERVE);
}

// Scripts go first, since deleting them uses paint_ and handles_, and their machines were given
// the callbacks, types and shared stack. The types point at the handles and so go before them.
RScriptManager::~RScriptManager() {
  RemoveAllScripts();
  delete shared_;
  delete paint_;
  delete compiler_;
  delete callbacks_;
  delete functions_;
  delete types_;
  delete handles_;
}

bool RScriptManager::CreateGroup(int id) {
  RStepLock lock;
  if (HasGroup(id)) return false;
  // The lookup itself creates the empty list.
  groups_[id];
  return true;
}

RScriptRecord *RScriptManager::AddScript(int group, const char *file) {
  RStepLock lock;
  if (!HasGroup(group) || !file) return nullptr;
  auto *vm = new QScriptVirtualMachine(appName_, appVersion_, callbacks_, types_, this);
  int code = vm->Load(file);
  if (code != QScriptVirtualMachine::QSVM_READY) {
    ReportLoadError(file, code);
    delete vm;
    return nullptr;
  }
  vm->GetVariableStack()->SetSharedStack(shared_);
  auto *r = new RScriptRecord;
  r->vm = vm;
  // Scripts of group 0 are one-shot: Run removes them instead of starting them over.
  r->killAfterRun = group == 0;
  groups_[group].push_back(r);
  return r;
}

bool RScriptManager::Compile(const char *source, const char *target) {
  RStepLock lock;
  error_ = "";
  // The compiler's type probes run on the type objects every script shares.
  if (compiler_->Compile(qstring(source ? source : ""), qstring(target ? target : ""))) return true;
  error_ = compiler_->GetMessages();
  qwarn("%s", error_.GetCString());
  return false;
}

void RScriptManager::ReportLoadError(const char *file, int code) {
  const char *why = "";
  switch (code) {
    case QScriptVirtualMachine::QSVM_NO_PROGRAM:
      why = "No file loaded. ";
      break;
    case QScriptVirtualMachine::QSVM_BAD_FILE:
      why = "The file is not a supported script file. ";
      break;
    case QScriptVirtualMachine::QSVM_OLDER:
      why = "The compiled script file is older than the Virtual machine. ";
      break;
    case QScriptVirtualMachine::QSVM_NEWER:
      why = "The compiled script file is newer than the Virtual machine. ";
      break;
    case QScriptVirtualMachine::QSVM_STOPPED:
      why = "Runtime error. ";
      break;
    default:
      qwarn("Error:");
      return;
  }
  qwarn("Error:%s%s", why, file ? file : "");
}

void RScriptManager::Run(int id) {
  std::vector<RScriptRecord *> &group = groups_[id];
  now_ = RCTX->time ? RCTX->time->GetSimTime() : 0;
  const int outer = runningGroup_;
  runningGroup_ = id;
  running_++;
  // Goes by index and reads the size anew each time, because a script may add others to this group
  // while it runs, which can move the list's storage.
  for (size_t i = 0; i < group.size();) {
    RScriptRecord *r = group[i];
    if (r->removed) {
      i++;
      continue;
    }
    currentScript_ = r;
    if (r->state == QScriptVirtualMachine::QSVM_INTERRUPTED) {
      // The pass that uses up the wait still skips the script. A wait of 100 with passes 40 ms
      // apart goes to 60, 20, -20, and the script resumes on the fourth pass with an interval of
      // 40.
      if (r->waitMs > 0) {
        r->waitMs -= now_ - r->lastRunMs;
        r->lastRunMs = now_;
        i++;
        continue;
      }
      r->intervalMs = now_ - r->lastRunMs;
      r->lastRunMs = now_;
    } else if (r->killAfterRun) {
      // With no other run under way the record can go at once, and i stays because the next one
      // moves into its place. In a nested run erasing would shift the list under an outer loop, so
      // it is only marked.
      if (running_ == 1) {
        group.erase(group.begin() + long(i));
        Delete(r);
      } else {
        Take(r);
        i++;
      }
      continue;
    } else {
      r->lastRunMs = now_;
    }
    r->state = r->vm->Run();
    i++;
  }
  runningGroup_ = outer;
  if (--running_ == 0 && sweep_) Sweep();
}

// The paint objects are found by their machine, so they are removed before it is deleted.
void RScriptManager::Delete(RScriptRecord *r) {
  if (currentScript_ == r) currentScript_ = nullptr;
  paint_->RemoveObjects(r->vm, handles_);
  delete r->vm;
  delete r;
}

void RScriptManager::Take(RScriptRecord *r) {
  r->removed = true;
  sweep_ = true;
}

// Must not be called during a run, whose loop still uses the lists and records. Survivors are
// moved down in place and keep their order.
void RScriptManager::Sweep() {
  sweep_ = false;
  for (auto &g : groups_) {
    std::vector<RScriptRecord *> &list = g.second;
    size_t kept = 0;
    for (RScriptRecord *r : list) {
      if (r->removed)
        Delete(r);
      else
        list[kept++] = r;
    }
    list.resize(kept);
  }
}

void RScriptManager::RemoveAllScripts() {
  RStepLock lock;
  for (auto &g : groups_)
    for (RScriptRecord *r : g.second) Take(r);
  if (running_ == 0) Sweep();
}

int RScriptManager::RemoveScriptsOf(const void *owner) {
  RStepLock lock;
  int n = 0;
  for (auto &g : groups_)
    for (auto r = g.second.rbegin(); r != g.second.rend(); ++r)
      if ((*r)->owner == owner && !(*r)->removed) {
        Take(*r);
        n++;
      }
  if (running_ == 0) Sweep();
  return n;
}

int RScriptManager::GetScriptCount(int id) const {
  RStepLock lock;
  auto g = groups_.find(id);
  if (g == groups_.end()) return 0;
  int n = 0;
  for (RScriptRecord *r : g->second) n += !r->removed;
  return n;
}

RScriptRecord *RScriptManager::GetScript(int id, int i) const {
  RStepLock lock;
  auto g = groups_.find(id);
  if (g == groups_.end()) return nullptr;
  // i counts down only on records not marked as removed, so the numbering agrees with
  // GetScriptCount.
  for (RScriptRecord *r : g->second)
    if (!r->removed && i-- == 0) return r;
  return nullptr;
}

// A request already waiting isn't queued twice. Commands go through DeferCommand instead, which
// keeps repeats and their order.
void RScriptManager::Defer(uint32_t what) {
  for (const Deferred &d : deferred_)
    if (d.what == what) return;
  deferred_.push_back({what, qstring()});
}

void RScriptManager::DeferCommand(qstring &&line) {
  deferred_.push_back({DEFERRED_COMMAND, std::move(line)});
}

void RScriptManager::RunDeferred() {
  std::vector<Deferred> work;
  {
    RStepLock lock;
    if (deferred_.empty()) return;
    // Taken out under the lock but run after its release. Whatever this work defers in turn lands
    // in the new list and waits for the next call. The swap leaves that list without storage, so
    // it is reserved again.
    work.swap(deferred_);
    deferred_.reserve(DEFERRED_RESERVE);
  }
  // A command may load or remove scripts, replace the track or the cars and
  // draw: here no step and no script run is under way.
  for (const Deferred &d : work) {
    switch (d.what) {
      case DEFERRED_EXIT: {
        QEvent escape;
        escape.type = QEVENT_KEY_PRESS;
        escape.key = QK_ESCAPE;
        QEventPush(&escape);
        break;
      }
      case DEFERRED_RESET:
        vkScriptingSession().ResetRace();
        break;
      default:
        vkExecCommand(d.line.GetCString());
        break;
    }
  }
}
