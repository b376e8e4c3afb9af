// Crash report: a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) is
// caught on an alternate stack, its signal, fault address and call stack are
// logged as FATAL with a message box, and the process ends at once with exit
// code 128 + the signal number. The handler takes nothing from the heap and
// no lock: the failed thread may hold them.
#pragma once

// Installs the handler for the process; later calls do nothing. The calling
// thread also gets the alternate stack that lets a stack overflow report.
void QInstallCrashHandler();

// An alternate signal stack for the calling thread while the object lives,
// so that a stack overflow on that thread is reported too. Every QThread
// has one; the thread's previous alternate stack comes back at the end.
class QCrashStack {
public:
  QCrashStack();
  ~QCrashStack();
  QCrashStack(const QCrashStack &) = delete;
  QCrashStack &operator=(const QCrashStack &) = delete;

private:
  void *stack_;
  void *oldStack_;
  unsigned long oldSize_;
  int oldFlags_;
};
bool QCrashHandlerInstalled();

// The report for the calling thread without a fault, then the end of the
// process with exit code 1. The second form first reports "Crash: text".
[[noreturn]] void qcrash();
[[noreturn]] void qcrash(const char *text);

// The application's crash procedures, run before every report.
void QSetCrashProcs(void (*procs)());

// Runs the crash procedures and logs header (may be null) and the calling
// thread's call stack as a FATAL entry with a message box. With a signal
// context, the stack starts at the faulting instruction.
void QCrashReport(const char *header, const void *context = nullptr);

// Call-stack lines of the calling thread, innermost first, appended to buf
// (of size bytes, kept terminated); returns the number of frames written.
int QStackTrace(char *buf, int size, const void *context = nullptr);
