#include "vendax/core/qthread.h"

#include "vendax/core/log.h"
#include "vendax/core/qsleep.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

constexpr int kMaxThreads = 50;
QThread *threads[kMaxThreads];
std::mutex tableLock;
std::atomic_flag busy = ATOMIC_FLAG_INIT;
std::atomic<int> nextHandle{1};

// Hand-over between Create and the new thread: the thread waits at the
// gate until Create has logged it, which stands in for "created suspended".
struct StartBlock {
  QThread *thread;
  std::mutex m;
  std::condition_variable cv;
  int stage = 0; // 1 thread is up, 2 gate open, 3 thread took what it needs
  int tid = 0;
};

void onTerm(int) { _exit(0); }

void *threadStart(void *arg) {
  StartBlock *b = static_cast<StartBlock *>(arg);
  QThreadFunc function;
  void *userData;
  {
    std::unique_lock<std::mutex> lk(b->m);
    b->tid = int(gettid());
    b->stage = 1;
    b->cv.notify_all();
    b->cv.wait(lk, [b] { return b->stage == 2; });
    signal(SIGTERM, onTerm);
    b->thread->SetCpuId(QGetCpuId());
    function = b->thread->GetFunction();
    userData = b->thread->GetUserData();
    b->stage = 3;
    b->cv.notify_all();
  }
  // From here on the object may be deleted by its owner.
  if (function) function(userData);
  return nullptr;
}

cpu_set_t maskToSet(int mask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int i = 0; i < 32; i++)
    if (mask == 0 || (unsigned(mask) >> i & 1u)) CPU_SET(i, &set);
  return set;
}

int setToMask(const cpu_set_t &set) {
  unsigned mask = 0;
  for (int i = 0; i < 32; i++)
    if (CPU_ISSET(i, &set)) mask |= 1u << i;
  return int(mask);
}

} // namespace

void AddThread(QThread *thread) {
  std::lock_guard<std::mutex> lk(tableLock);
  for (QThread *&slot : threads) {
    if (!slot) {
      slot = thread;
      return;
    }
  }
  qwarn("AddThread(); out of thread space.\n");
}

void RemoveThread(QThread *thread) {
  std::lock_guard<std::mutex> lk(tableLock);
  for (QThread *&slot : threads) {
    if (slot == thread) {
      slot = nullptr;
      return;
    }
  }
  qwarn("RemoveThread(); can't find thread %p!\n", (void *)thread);
}

QThread *QFindThread(int handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> lk(tableLock);
  for (QThread *t : threads)
    if (t && t->GetHandle() == handle) return t;
  return nullptr;
}

QThread::QThread(QThreadFunc function_, void *userData_, const qstring &name_)
    : function(function_), userData(userData_), handle(0), spare(0), name(name_), cpuId(0),
      thread(), tid(0) {
  (void)spare;
  AddThread(this);
}

QThread::~QThread() {
  if (handle) pthread_detach(thread);
  RemoveThread(this);
}

bool QThread::Create() {
  while (busy.test_and_set()) QSleep(1);
  // A second start leaves the first thread running on its own.
  if (handle) {
    pthread_detach(thread);
    handle = 0;
  }
  StartBlock b;
  b.thread = this;
  pthread_t t;
  if (pthread_create(&t, nullptr, threadStart, &b) == 0) {
    std::unique_lock<std::mutex> lk(b.m);
    b.cv.wait(lk, [&] { return b.stage == 1; });
    thread = t;
    tid = b.tid;
    {
      std::lock_guard<std::mutex> table(tableLock); // QFindThread reads it
      handle = nextHandle++;
    }
    qmsg("CreateThread (%s): handle %d, threadID %d\n", name.GetCString(), handle, tid);
    b.stage = 2;
    b.cv.notify_all();
    b.cv.wait(lk, [&] { return b.stage == 3; });
  }
  busy.clear();
  if (!handle) {
    qwarn("QThread:Create(); can't sproc()");
    return false;
  }
  return true;
}

void QThread::Kill() {
  if (!handle) return;
  qmsg("QThread:Kill handle %d\n", handle);
  qwarn("QThread:Kill() NYI on Linux");
}

int QThread::Suspend() {
  qwarn("QThread:Suspend() NYI on Linux");
  return -1;
}

int QThread::Resume() {
  qwarn("QThread:Resume() NYI on Linux");
  return -1;
}

int QThread::SetPriority(int level) {
  int nice;
  switch (level) {
    case 0:
      nice = -20;
      break; // time-critical
    case 1:
      nice = -10;
      break; // highest
    case 2:
      nice = -5;
      break; // above normal
    case 4:
      nice = 5;
      break; // below normal
    case 5:
      nice = 10;
      break; // lowest
    case 6:
      nice = 19;
      break; // idle
    default:
      nice = 0;
      break;
  }
  // Linux keeps a nice value per thread; raising it needs the right to.
  if (!handle) return 0;
  return setpriority(PRIO_PROCESS, id_t(tid), nice) == 0 ? 1 : 0;
}

int QThread::SetAffinityMask(int mask) {
  if (!handle) return 0;
  // By the system's id: a thread that has ended fails instead of the call
  // landing on the caller.
  cpu_set_t old;
  if (sched_getaffinity(tid, sizeof(old), &old) != 0) return 0;
  cpu_set_t set = maskToSet(mask);
  if (sched_setaffinity(tid, sizeof(set), &set) != 0) return 0;
  return setToMask(old);
}

bool QThread::IsRunning() {
  qwarn("QThread:IsRunning() does not work; returns TRUE");
  if (handle) qerr("QThread:IsRunning() NYI");
  return true;
}

int QSetProcessAffinityMask(int mask) {
  cpu_set_t system;
  CPU_ZERO(&system);
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  for (long i = 0; i < n && i < CPU_SETSIZE; i++) CPU_SET(int(i), &system);
  cpu_set_t want = maskToSet(mask), set;
  CPU_AND(&set, &want, &system);
  // Affinity belongs to each thread here; the process is all of them.
  DIR *dir = opendir("/proc/self/task");
  if (!dir) return sched_setaffinity(0, sizeof(set), &set) == 0 ? 1 : 0;
  int ok = 1;
  while (dirent *e = readdir(dir)) {
    int t = atoi(e->d_name);
    if (t > 0 && sched_setaffinity(t, sizeof(set), &set) != 0 && errno != ESRCH) ok = 0;
  }
  closedir(dir);
  return ok;
}

int QSetThreadAffinityMask(int mask) {
  cpu_set_t old;
  if (sched_getaffinity(0, sizeof(old), &old) != 0) return 0;
  cpu_set_t set = maskToSet(mask);
  if (sched_setaffinity(0, sizeof(set), &set) != 0) return 0;
  return setToMask(old);
}

int QGetCpuId() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d)) return int(b >> 24);
#endif
  int cpu = sched_getcpu();
  return cpu < 0 ? 0 : cpu;
}

int QGetProcessId() { return int(getpid()); }

bool QProcessExists(int pid) {
  if (pid == 0) return false;
  qerr("QProcessExists() nyi");
  return true;
}

void QThreadExit(QThread *thread) {
  delete thread;
  QExit(0);
}
