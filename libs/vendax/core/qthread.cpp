#include "vendax/core/qthread.h"

#include "vendax/core/log.h"
#include "vendax/core/qcrash.h"
#include "vendax/core/qsleep.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <ctime>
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

// What the owner and the thread share; it outlives whichever of the two
// ends first.
struct QThreadState {
  QThread *thread = nullptr; // until the thread took what it needs
  pthread_t id{};
  int tid = 0; // the system's id
  std::atomic<int> suspendCount{0};
  std::atomic<bool> parked{false}; // standing in the suspend handler
  std::atomic<bool> ended{false};
  bool joined = false; // by Kill; else the thread is let go when the object goes
  // Hand-over between Create and the new thread: the thread waits at the
  // gate until Create has logged it, which stands in for "created suspended".
  std::mutex m;
  std::condition_variable cv;
  int stage = 0; // 1 thread is up, 2 gate open, 3 thread took what it needs
};

namespace {

constexpr int MAX_THREADS = 50;
QThread *threads[MAX_THREADS];
std::mutex tableLock;
std::atomic_flag busy = ATOMIC_FLAG_INIT;
std::atomic<int> nextHandle{1};
// How long Suspend waits for the thread to stand still, and Kill for it to end.
constexpr int STOP_WAIT_MS = 5000;

thread_local QThreadState *currentState;
std::once_flag signalsOnce;
int suspendSignal, resumeSignal;

// Runs on the suspended thread: stands still until the count is back at 0.
// The resume signal is blocked here except inside sigsuspend, so a resume
// can't slip by between the test and the wait.
void onSuspend(int) {
  QThreadState *st = currentState;
  if (!st) return;
  int savedErrno = errno;
  // A cancel acted on in here would unwind from wherever the signal caught
  // the thread (and now and then skipped its clean-ups), so the wait is not
  // a cancellation point: Kill lets the thread go and it stops at its next
  // one, as a running thread does.
  int cancelState;
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancelState);
  sigset_t wait;
  pthread_sigmask(SIG_SETMASK, nullptr, &wait);
  sigdelset(&wait, resumeSignal);
  st->parked = true;
  while (st->suspendCount > 0) sigsuspend(&wait);
  st->parked = false;
  pthread_setcancelstate(cancelState, nullptr);
  errno = savedErrno;
}

void onResume(int) {}

void installSignals() {
  std::call_once(signalsOnce, [] {
    suspendSignal = SIGRTMIN + 4;
    resumeSignal = SIGRTMIN + 5;
    struct sigaction sa = {};
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onResume;
    sigaction(resumeSignal, &sa, nullptr);
    sigaddset(&sa.sa_mask, resumeSignal);
    sa.sa_handler = onSuspend;
    sigaction(suspendSignal, &sa, nullptr);
  });
}

// Marks the end of the thread, also when it was cancelled.
struct EndMark {
  QThreadState *st;
  ~EndMark() {
    currentState = nullptr;
    st->ended = true;
  }
};

void *threadStart(void *arg) {
  std::shared_ptr<QThreadState> st = std::move(*static_cast<std::shared_ptr<QThreadState> *>(arg));
  delete static_cast<std::shared_ptr<QThreadState> *>(arg);
  QThreadFunc function;
  void *userData;
  {
    std::unique_lock<std::mutex> lk(st->m);
    st->tid = int(gettid());
    st->stage = 1;
    st->cv.notify_all();
    st->cv.wait(lk, [&] { return st->stage == 2; });
    st->thread->SetCpuId(QGetCpuId());
    function = st->thread->GetFunction();
    userData = st->thread->GetUserData();
    st->thread = nullptr;
    st->stage = 3;
    st->cv.notify_all();
  }
  // From here on the object may be deleted by its owner.
  currentState = st.get();
  EndMark mark{st.get()};
  QCrashStack crashStack;
  if (function) function(userData);
  return nullptr;
}

// True once the thread has done what was asked, false when it ended first
// or the time ran out.
template <typename Done> bool waitFor(QThreadState &st, Done done) {
  for (int i = 0; i < STOP_WAIT_MS; i++) {
    if (done()) return true;
    if (st.ended) return false;
    QSleep(1);
  }
  return done();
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

QThread::QThread(QThreadFunc function, void *userData, const qstring &name)
    : function_(function), userData_(userData), handle_(0), spare_(0), name_(name), cpuId_(0) {
  (void)spare_;
  AddThread(this);
}

QThread::~QThread() {
  if (handle_ && !state_->joined) pthread_detach(state_->id);
  RemoveThread(this);
}

bool QThread::Create() {
  installSignals();
  while (busy.test_and_set()) QSleep(1);
  // A second start leaves the first thread running on its own.
  if (handle_) {
    if (!state_->joined) pthread_detach(state_->id);
    handle_ = 0;
    state_.reset();
  }
  auto st = std::make_shared<QThreadState>();
  st->thread = this;
  pthread_t t;
  auto *arg = new std::shared_ptr<QThreadState>(st);
  if (pthread_create(&t, nullptr, threadStart, arg) == 0) {
    std::unique_lock<std::mutex> lk(st->m);
    st->cv.wait(lk, [&] { return st->stage == 1; });
    st->id = t;
    state_ = st;
    {
      std::lock_guard<std::mutex> table(tableLock); // QFindThread reads it
      handle_ = nextHandle++;
    }
    qmsg("CreateThread (%s): handle %d, threadID %d\n", name_.GetCString(), handle_, st->tid);
    st->stage = 2;
    st->cv.notify_all();
    st->cv.wait(lk, [&] { return st->stage == 3; });
  } else {
    delete arg;
  }
  busy.clear();
  if (!handle_) {
    qwarn("QThread:Create(); can't sproc()");
    return false;
  }
  return true;
}

namespace {

// True once the thread has ended within ms; it is then joined.
bool TimedJoin(QThreadState &st, int ms) {
  if (st.joined) return true;
  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += long(ms % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec++;
    until.tv_nsec -= 1000000000L;
  }
  st.joined = pthread_timedjoin_np(st.id, nullptr, &until) == 0;
  return st.joined;
}

} // namespace

void QThread::Kill() {
  if (!handle_) return;
  qmsg("QThread:Kill handle %d\n", handle_);
  bool ended = false;
  // Its memory and its user data are the owner's again only once it is gone.
  QThreadState &st = *state_;
  if (!st.ended && !st.joined && pthread_cancel(st.id) == 0) {
    if (st.suspendCount.exchange(0) > 0) pthread_kill(st.id, resumeSignal);
    ended = TimedJoin(st, STOP_WAIT_MS);
  }
  if (!ended) qwarn("TerminateThread() threadHandle %d failed", handle_);
}

bool QThread::Join(int ms) {
  if (!handle_) return true;
  return TimedJoin(*state_, ms);
}

int QThread::Suspend() {
  if (!handle_ || state_->ended) {
    qwarn("QThread:Suspend(); no running thread");
    return -1;
  }
  QThreadState &st = *state_;
  int prev = st.suspendCount++;
  if (prev == 0) pthread_kill(st.id, suspendSignal);
  // A signal the thread took before it could stand still (while starting or
  // ending) is spent: asked again until it stands or the time runs out.
  int waited = 0;
  if (!waitFor(st, [&] {
        if (st.parked) return true;
        if (++waited % 20 == 0 && st.suspendCount > 0) pthread_kill(st.id, suspendSignal);
        return false;
      })) {
    st.suspendCount--;
    qwarn("QThread:Suspend(); no running thread");
    return -1;
  }
  return prev;
}

int QThread::Resume() {
  if (!handle_ || state_->ended) {
    qwarn("QThread:Resume(); no running thread");
    return -1;
  }
  QThreadState &st = *state_;
  int prev = st.suspendCount;
  while (prev > 0 && !st.suspendCount.compare_exchange_weak(prev, prev - 1)) {}
  if (prev == 1) pthread_kill(st.id, resumeSignal);
  return prev;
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
  if (!handle_) return 0;
  return setpriority(PRIO_PROCESS, id_t(state_->tid), nice) == 0 ? 1 : 0;
}

int QThread::SetAffinityMask(int mask) {
  if (!handle_) return 0;
  // By the system's id: a thread that has ended fails instead of the call
  // landing on the caller.
  cpu_set_t old;
  if (sched_getaffinity(state_->tid, sizeof(old), &old) != 0) return 0;
  cpu_set_t set = maskToSet(mask);
  if (sched_setaffinity(state_->tid, sizeof(set), &set) != 0) return 0;
  return setToMask(old);
}

bool QThread::IsRunning() {
  qwarn("QThread:IsRunning() does not work; returns TRUE");
  if (handle_) qerr("QThread:IsRunning() NYI");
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
