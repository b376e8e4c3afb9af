// Starting programs and documents, and finding, counting and closing
// processes by the file name of their executable. Programs get an argument
// vector, never a shell command line; only processes of the calling user
// are ever matched.
#pragma once

// Starts file with the parameters (split at blanks; double quotes group).
// Flag bit 0 asks for a minimised window, which has no meaning here.
bool QRun(const char *file, const char *params, int flags);
void QNotePad(const char *file); // the user's program for the document
void QOpen(const char *fileOrURL);

// Both go through one opener: "xdg-open" with the name, unless a hook is set
// (tests record what would have opened). The hook answers whether it
// opened; null sets the system's opener back. Gives the previous hook.
using QShellOpenHook = bool (*)(const char *fileOrURL);
QShellOpenHook QSetShellOpenHook(QShellOpenHook hook);

class QProcessList {
public:
  QProcessList() = default;
  QProcessList(const QProcessList &) = delete;
  QProcessList &operator=(const QProcessList &) = delete;

  // The first process whose executable's file name equals name (ignoring
  // case): a handle to it (close it with CloseHandle) and its id, or -1.
  int Find(const char *name, int *pid);
  int Count(const char *name);
  // Asks the process to end (SIGTERM), waits up to 5000 ms, then kills it.
  bool Close(const char *name);

  static void CloseHandle(int handle);
};

bool QIsProcessRunning(const char *name);
int QCountProcesses(const char *name);
bool QCloseProcess(const char *name);
