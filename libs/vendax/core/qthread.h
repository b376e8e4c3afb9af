// Named threads of the system, registered in one table of 50 live thread
// objects, and the process and processor helpers around them.
//
// A thread object is made (registered, not running), started once with
// Create, and deleted by its owner after its body has ended; deleting it
// never stops the thread. Suspend parks the thread in a signal handler of
// its own until it is resumed.
//
// A thread is stopped by its owner the cooperative way: a flag the body
// checks, then Join with a time-out. Kill is the last resort for a thread
// that won't end: it cancels the thread at its next wait (a sleep, a
// socket read), never in the middle of its work, where it could hold a lock
// or half a change; its frames unwind (destructors run). A suspended thread
// stands in the middle of its work: it is woken to go on to that wait. A
// thread that never waits can't be killed, and Kill says so.
#pragma once

#include "vendax/core/qstring.h"

#include <memory>
#include <pthread.h>

struct QThreadState;

typedef void (*QThreadFunc)(void *userData);

class QThread {
public:
  QThread(QThreadFunc function, void *userData, const qstring &name);
  ~QThread();
  QThread(const QThread &) = delete;
  QThread &operator=(const QThread &) = delete;

  bool Create(); // starts the thread; false with a warning when it can't
  void Kill();   // returns once the thread has ended; a warning when it can't
  // Waits up to ms for the body to end; true when it has (or never ran).
  bool Join(int ms);
  // The previous suspend count, -1 on failure (no thread, or it has ended).
  // The thread stands still while the count is above 0; Suspend returns once
  // it does.
  int Suspend();
  int Resume();
  // 0 time-critical, 1 highest, 2 above normal, 4 below normal, 5 lowest,
  // 6 idle, anything else normal. Non-zero on success.
  int SetPriority(int level);
  int SetAffinityMask(int mask); // 0 = all processors; the previous mask or 0
  bool IsRunning();              // not available: always true

  QThreadFunc GetFunction() const { return function_; }
  void *GetUserData() const { return userData_; }
  int GetHandle() const { return handle_; } // 0 until Create succeeds
  void SetHandle(int h) { handle_ = h; }
  void SetCpuId(int id) { cpuId_ = id; }
  int GetCpuId() const { return cpuId_; }
  const qstring &GetName() const { return name_; }

private:
  QThreadFunc function_;
  void *userData_;
  int handle_;
  int spare_;
  qstring name_;
  int cpuId_;
  std::shared_ptr<QThreadState> state_; // shared with the thread; set while handle is
};

// Thread table
void AddThread(QThread *thread);
void RemoveThread(QThread *thread);
QThread *QFindThread(int handle);

int QSetProcessAffinityMask(int mask); // all threads of the process; non-zero on success
int QSetThreadAffinityMask(int mask);  // the calling thread; the previous mask or 0
int QGetCpuId();                       // the processor running the caller
int QGetProcessId();
bool QProcessExists(int pid); // not available: true for every id but 0
// Deletes the thread object (when given) and ends the process with code 0.
[[noreturn]] void QThreadExit(QThread *thread);
