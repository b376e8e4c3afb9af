#include "vendax/core/qcrash.h"

#include "vendax/core/log.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>
#include <mutex>
#include <sys/mman.h>
#include <string>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int kReportSize = 102400;
constexpr int kStackTextMax = 100000;
constexpr int kMaxFrames = 128;
// The handler logs through several 10 KB buffers; sanitizer builds need more.
constexpr size_t kAltStackSize = 1 << 20;

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::once_flag installOnce;
std::atomic<bool> installed;
std::atomic<bool> reporting;
void (*crashProcs)();
char report[kReportSize];

const char *signalName(int sig) {
  switch (sig) {
  case SIGSEGV: return "SIGSEGV";
  case SIGBUS: return "SIGBUS";
  case SIGFPE: return "SIGFPE";
  case SIGILL: return "SIGILL";
  case SIGABRT: return "SIGABRT";
  default: return "?";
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

// "module(mangled+0x1f) [0x...]" with the name demangled where there is one.
void appendFrame(char *buf, size_t size, size_t &len, int index, const char *symbol) {
  char line[1024];
  const char *open = strchr(symbol, '(');
  const char *plus = open ? strchr(open, '+') : nullptr;
  char *demangled = nullptr;
  if (open && plus && plus > open + 1) {
    std::string mangled(open + 1, plus);
    int status = 0;
    demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  }
  if (demangled)
    snprintf(line, sizeof line, "#%-2d %.*s(%s%s\n", index, int(open - symbol), symbol, demangled, plus);
  else
    snprintf(line, sizeof line, "#%-2d %s\n", index, symbol);
  free(demangled);
  size_t n = strlen(line);
  if (len + n >= size) n = size - len - 1;
  memcpy(buf + len, line, n);
  len += n;
  buf[len] = 0;
}

void crashHandler(int sig, siginfo_t *info, void *context) {
  // A fault inside the report ends at once.
  if (reporting.exchange(true)) _exit(128 + sig);
  char header[256];
  snprintf(header, sizeof header,
           "Signal %d (%s), code %d, Address 0x%16.16llX\n(this dialog text is stored in QLOG.txt)\n\n",
           sig, signalName(sig), info ? info->si_code : 0,
           static_cast<unsigned long long>(info ? uintptr_t(info->si_addr) : 0));
  QCrashReport(header, context);
  QExit(128 + sig);
}

} // namespace

int QStackTrace(char *buf, int size, const void *context) {
  if (size <= 0) return 0;
  size_t len = strlen(buf);
  if (len >= size_t(size)) return 0;
  void *frames[kMaxFrames];
  int n = backtrace(frames, kMaxFrames);
  // Skip this function; in a signal handler, skip up to the faulting frame.
  int first = 1;
  if (context) {
    uintptr_t pc = faultPC(context);
    for (int i = 0; i < n; i++)
      if (uintptr_t(frames[i]) == pc) {
        first = i;
        break;
      }
  }
  char **symbols = backtrace_symbols(frames + first, n - first);
  int written = 0;
  for (int i = first; i < n; i++) {
    char fallback[32];
    snprintf(fallback, sizeof fallback, "[%p]", frames[i]);
    appendFrame(buf, size_t(size), len, written++, symbols ? symbols[i - first] : fallback);
  }
  free(symbols);
  return written;
}

void QCrashReport(const char *header, const void *context) {
  if (crashProcs) crashProcs();
  snprintf(report, kStackTextMax, "%s", header ? header : "");
  QStackTrace(report, kStackTextMax, context);
  qlog(QLOG_FATAL | QLOG_BOX, "%s", report);
}

void QInstallCrashHandler() {
  std::call_once(installOnce, [] {
    // Mapped, not allocated: lives as long as the process, and whoever
    // unsets a thread's alternate stack may unmap it.
    void *stack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack != MAP_FAILED) {
      stack_t ss = {};
      ss.ss_sp = stack;
      ss.ss_size = kAltStackSize;
      sigaltstack(&ss, nullptr);
    }
    // Loads the unwinder now: it can't be loaded from inside a handler.
    void *warm[1];
    backtrace(warm, 1);
    struct sigaction sa = {};
    sa.sa_sigaction = crashHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) sigaction(sig, &sa, nullptr);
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
