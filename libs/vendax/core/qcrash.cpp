#include "vendax/core/qcrash.h"

#include "vendax/core/elfsymbols.h"
#include "vendax/core/log.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int REPORT_SIZE = 102400;
constexpr int STACK_TEXT_MAX = 100000;
constexpr int MAX_FRAMES = 128;
constexpr unsigned REPORT_SECONDS = 20;
// The handler logs through several 10 KB buffers; sanitizer builds need more.
constexpr size_t ALT_STACK_SIZE = 1 << 20;
// Longer mangled names stay so in a signal handler: the demangler's work on
// the stack grows with the name.
constexpr size_t SIGNAL_DEMANGLE_MAX = 1024;

const int SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::once_flag installOnce;
std::atomic<bool> installed;
std::atomic<bool> reporting;
void (*crashProcs)();
char report[REPORT_SIZE];
// Never read: volatile keeps an optimising build from dropping the store,
// and with it the leak checker's way to the stack.
QCrashStack *volatile installerStack;

const char *signalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "?";
  }
}

uintptr_t faultPC(const void *context) {
#if defined(__x86_64__)
  return uintptr_t(static_cast<const ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return uintptr_t(static_cast<const ucontext_t *>(context)->uc_mcontext.pc);
#else
  (void)context;
  return 0;
#endif
}

#ifdef VELKOR_DEMANGLE_CALLBACK
// The C++ runtime's demangler that writes through a callback, its work on
// the stack: no heap.
extern "C" int __gcclibcxx_demangle_callback(const char *mangled,
                                             void (*out)(const char *, size_t, void *),
                                             void *opaque);

struct DemangledText {
  char *buf;
  size_t size, len;
};

void AppendDemangled(const char *piece, size_t n, void *opaque) {
  auto *d = static_cast<DemangledText *>(opaque);
  n = std::min(n, d->size - 1 - d->len);
  memcpy(d->buf + d->len, piece, n);
  d->len += n;
  d->buf[d->len] = 0;
}
#endif

// The demangled name into out, false when there is none. In a signal
// handler only without the heap (the demangler's work grows with the name:
// a very long one stays mangled there).
bool Demangle(const char *mangled, char *out, size_t size, bool inSignal) {
#ifdef VELKOR_DEMANGLE_CALLBACK
  if (strlen(mangled) <= SIGNAL_DEMANGLE_MAX || !inSignal) {
    DemangledText d = {out, size, 0};
    out[0] = 0;
    return __gcclibcxx_demangle_callback(mangled, &AppendDemangled, &d) == 0;
  }
#endif
  if (inSignal) return false;
  int status = 0;
  char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (demangled) snprintf(out, size, "%s", demangled);
  free(demangled);
  return demangled != nullptr;
}

// "#3  module(function+0x1f) [0x...]", the name demangled where there is one.
// In a signal handler only the tables mapped beforehand are read.
void AppendFrame(char *buf, size_t size, size_t &len, int index, void *addr, bool returnAddress,
                 bool inSignal) {
  char line[1200];
  Dl_info info;
  const char *module = dladdr(addr, &info) && info.dli_fname ? info.dli_fname : "?";
  // A return address may already belong to the next function.
  const char *lookup = static_cast<const char *>(addr) - (returnAddress ? 1 : 0);
  char mangled[512];
  size_t offset = 0;
  const bool found = inSignal ? QFindLoadedFunction(lookup, mangled, sizeof mangled, &offset)
                              : QFindFunction(lookup, mangled, sizeof mangled, &offset);
  if (found) {
    if (returnAddress) offset++;
    char demangled[1024];
    snprintf(line, sizeof line, "#%-2d %s(%s+0x%zx) [%p]\n", index, module,
             Demangle(mangled, demangled, sizeof demangled, inSignal) ? demangled : mangled, offset,
             addr);
  } else {
    uintptr_t base = module[0] != '?' ? uintptr_t(info.dli_fbase) : 0;
    snprintf(line, sizeof line, "#%-2d %s(+0x%zx) [%p]\n", index, module,
             size_t(uintptr_t(addr) - base), addr);
  }
  size_t n = strlen(line);
  if (len + n >= size) n = size - len - 1;
  memcpy(buf + len, line, n);
  len += n;
  buf[len] = 0;
}

// The call stack from start (a return address, or with atFault the
// faulting instruction), appended to buf; the number of frames written.
int StackTrace(char *buf, int size, uintptr_t start, bool atFault, bool inSignal) {
  if (size <= 0) return 0;
  size_t len = strnlen(buf, size_t(size));
  if (len >= size_t(size)) return 0;
  void *frames[MAX_FRAMES];
  int n = backtrace(frames, MAX_FRAMES);
  // The unwinder may add frames of its own before the start.
  int first = 0;
  bool found = false;
  for (int i = 0; i < n && !found; i++)
    if (uintptr_t(frames[i]) == start) first = i, found = true;
  atFault = atFault && found;
  int written = 0;
  for (int i = first; i < n; i++)
    AppendFrame(buf, size_t(size), len, written++, frames[i], i > first || !atFault, inSignal);
  return written;
}

// The end of the process from inside the handler: the system call itself.
// (A sanitizer's runtime looks up the thread's stack, with the heap, before
// any call that does not return, _exit too.)
void EndProcess(int code) { syscall(SYS_exit_group, code); }

// A report that hangs (a lock held by the failed thread) still ends the process.
std::atomic<int> crashSignal;
void ReportTimedOut(int) { EndProcess(128 + crashSignal); }

// What the handler does is what is safe in a signal: the failed thread may
// hold the heap's lock, the log's or a stream's. The symbol tables are mapped
// and the unwinder loaded when the handler is installed; the report is made
// on the stack and in a static buffer and written by descriptor; the process
// then ends at once, since its orderly end (destructors, exit procedures)
// needs the heap again.
void crashHandler(int sig, siginfo_t *info, void *context) {
  // A fault inside the report ends at once.
  if (reporting.exchange(true)) return EndProcess(128 + sig);
  crashSignal = sig;
  signal(SIGALRM, ReportTimedOut);
  alarm(REPORT_SECONDS);
  if (crashProcs) crashProcs();
  snprintf(
      report, STACK_TEXT_MAX,
      "Signal %d (%s), code %d, Address 0x%16.16llX\n(this dialog text is stored in QLOG.txt)\n\n",
      sig, signalName(sig), info ? info->si_code : 0,
      static_cast<unsigned long long>(info ? uintptr_t(info->si_addr) : 0));
  StackTrace(report, STACK_TEXT_MAX, context ? faultPC(context) : 0, context != nullptr, true);
  qlog_fatal_in_signal(report);
  // The report is stored; from here only a person may take time.
  alarm(0);
  if (QMessageBoxFunc box = qlog_get_message_box())
    box(report, "Fatal error - the program will exit");
  EndProcess(128 + sig);
}

} // namespace

__attribute__((noinline)) int QStackTrace(char *buf, int size, const void *context) {
  // From the caller, or at the faulting instruction.
  const uintptr_t start = context ? faultPC(context) : uintptr_t(__builtin_return_address(0));
  return StackTrace(buf, size, start, context != nullptr, false);
}

void QCrashReport(const char *header, const void *context) {
  if (crashProcs) crashProcs();
  snprintf(report, STACK_TEXT_MAX, "%s", header ? header : "");
  QStackTrace(report, STACK_TEXT_MAX, context);
  qlog(QLOG_FATAL, "%s", report);
  // The report is stored; from here only a person may take time.
  alarm(0);
  if (QMessageBoxFunc box = qlog_get_message_box())
    box(report, "Fatal error - the program will exit");
}

QCrashStack::QCrashStack() : stack_(nullptr), oldStack_(nullptr), oldSize_(0), oldFlags_(0) {
  // Mapped, not allocated: a signal stack is no heap block.
  void *stack =
      mmap(nullptr, ALT_STACK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack == MAP_FAILED) return;
  stack_t ss = {}, old = {};
  ss.ss_sp = stack;
  ss.ss_size = ALT_STACK_SIZE;
  if (sigaltstack(&ss, &old) != 0) {
    munmap(stack, ALT_STACK_SIZE);
    return;
  }
  stack_ = stack;
  oldStack_ = old.ss_sp;
  oldSize_ = old.ss_size;
  oldFlags_ = old.ss_flags;
}

QCrashStack::~QCrashStack() {
  if (!stack_) return;
  // The one the thread had before (the sanitizer's, say) goes back, for
  // whoever set it to take down.
  stack_t old = {};
  old.ss_sp = oldStack_;
  old.ss_size = oldSize_;
  old.ss_flags = oldFlags_ & SS_DISABLE;
  if (sigaltstack(&old, nullptr) == 0) munmap(stack_, ALT_STACK_SIZE);
}

void QInstallCrashHandler() {
  std::call_once(installOnce, [] {
    // The installing thread keeps its stack for the life of the process.
    installerStack = new QCrashStack;
    // Loads the unwinder, the modules' symbol tables and the time zone now:
    // none can be loaded from inside a handler.
    void *warm[1];
    backtrace(warm, 1);
    QLoadFunctionTables();
    qlog_prepare_for_signal();
    struct sigaction sa = {};
    sa.sa_sigaction = crashHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : SIGNALS) sigaction(sig, &sa, nullptr);
    installed = true;
  });
}

bool QCrashHandlerInstalled() { return installed; }

void qcrash() {
  QCrashReport(nullptr);
  QExit(1);
}

void qcrash(const char *text) {
  qerr("Crash: %s", text);
  qcrash();
}

void QSetCrashProcs(void (*procs)()) { crashProcs = procs; }
