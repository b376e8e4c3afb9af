#include "vendax/core/qcrash.h"

#include "vendax/core/elfsymbols.h"
#include "vendax/core/log.h"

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
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int REPORT_SIZE = 102400;
constexpr int STACK_TEXT_MAX = 100000;
constexpr int MAX_FRAMES = 128;
constexpr unsigned REPORT_SECONDS = 20;
// The handler logs through several 10 KB buffers; sanitizer builds need more.
constexpr size_t ALT_STACK_SIZE = 1 << 20;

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

// "#3  module(function+0x1f) [0x...]", the name demangled where there is one.
void appendFrame(char *buf, size_t size, size_t &len, int index, void *addr, bool returnAddress) {
  char line[1200];
  Dl_info info;
  const char *module = dladdr(addr, &info) && info.dli_fname ? info.dli_fname : "?";
  // A return address may already belong to the next function.
  const char *lookup = static_cast<const char *>(addr) - (returnAddress ? 1 : 0);
  char mangled[512];
  size_t offset = 0;
  if (QFindFunction(lookup, mangled, sizeof mangled, &offset)) {
    if (returnAddress) offset++;
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    snprintf(line, sizeof line, "#%-2d %s(%s+0x%zx) [%p]\n", index, module,
             demangled ? demangled : mangled, offset, addr);
    free(demangled);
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

// A report that hangs (a lock held by the failed thread) still ends the process.
std::atomic<int> crashSignal;
void reportTimedOut(int) { _exit(128 + crashSignal); }

void crashHandler(int sig, siginfo_t *info, void *context) {
  // A fault inside the report ends at once.
  if (reporting.exchange(true)) _exit(128 + sig);
  crashSignal = sig;
  signal(SIGALRM, reportTimedOut);
  alarm(REPORT_SECONDS);
  char header[256];
  snprintf(
      header, sizeof header,
      "Signal %d (%s), code %d, Address 0x%16.16llX\n(this dialog text is stored in QLOG.txt)\n\n",
      sig, signalName(sig), info ? info->si_code : 0,
      static_cast<unsigned long long>(info ? uintptr_t(info->si_addr) : 0));
  QCrashReport(header, context);
  alarm(REPORT_SECONDS); // the orderly end may hang too
  QExit(128 + sig);
}

} // namespace

__attribute__((noinline)) int QStackTrace(char *buf, int size, const void *context) {
  if (size <= 0) return 0;
  size_t len = strlen(buf);
  if (len >= size_t(size)) return 0;
  void *frames[MAX_FRAMES];
  int n = backtrace(frames, MAX_FRAMES);
  // Start at the caller (the unwinder may add frames of its own), or in a
  // signal handler at the faulting instruction.
  int first = 0;
  bool atFault = false;
  uintptr_t start = context ? faultPC(context) : uintptr_t(__builtin_return_address(0));
  for (int i = 0; i < n; i++)
    if (uintptr_t(frames[i]) == start) {
      first = i;
      atFault = context != nullptr;
      break;
    }
  int written = 0;
  for (int i = first; i < n; i++)
    appendFrame(buf, size_t(size), len, written++, frames[i], i > first || !atFault);
  return written;
}

void QCrashReport(const char *header, const void *context) {
  if (crashProcs) crashProcs();
  snprintf(report, STACK_TEXT_MAX, "%s", header ? header : "");
  QStackTrace(report, STACK_TEXT_MAX, context);
  qlog(QLOG_FATAL, "%s", report);
  // The report is stored; from here only a person may take time.
  alarm(0);
  QMessageBoxFunc box = qlog_set_message_box(nullptr);
  qlog_set_message_box(box);
  if (box) box(report, "Fatal error - the program will exit");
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
    // Loads the unwinder now: it can't be loaded from inside a handler.
    void *warm[1];
    backtrace(warm, 1);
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
