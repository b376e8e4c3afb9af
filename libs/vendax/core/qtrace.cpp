/*
 * Writes messages and call marks to one trace file, flushing after each line. Both kinds get the
 * same prefix, indented by depth: qtrace_enter raises it after its line and qtrace_leave lowers it
 * before its own, so the two marks of a call line up. Without an open file nothing is written.
 */
#include "vendax/core/qtrace.h"

#include "vendax/core/qdate.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int MAX_INDENT = 12;

FILE *traceFile;
pid_t tracePid;
int traceFlags;
int traceLevel;
int depth;

void writePrefix() {
  if (traceFlags & QTRACE_DATE) fprintf(traceFile, "%s ", QGetDateString("%d-%m-%y"));
  if (traceFlags & QTRACE_TIME) fprintf(traceFile, "%s ", QGetTimeString());
  if (traceFlags & QTRACE_PID) fprintf(traceFile, "%6d ", int(getpid()));
  for (int i = 0; i < depth && i < MAX_INDENT; i++) fputs("| ", traceFile);
}

void writeLine(const char *fmt, va_list args) {
  char buf[1024];
  vsnprintf(buf, sizeof buf, fmt, args);
  // Trailing newlines go, so a message ends in exactly one whether or not the caller gave it.
  size_t n = strlen(buf);
  while (n > 0 && buf[n - 1] == '\n') buf[--n] = 0;
  writePrefix();
  fprintf(traceFile, "%s\n", buf);
  fflush(traceFile);
}

void writeCall(char mark, const char *className, const char *method, const void *object) {
  writePrefix();
  // The pointer value 1 marks a call without an object; null is still printed, as zeros.
  if (object == reinterpret_cast<const void *>(1))
    fprintf(traceFile, "%c%s::%s\n", mark, className, method);
  else
    fprintf(traceFile, "%c%s::%s (this=0x%016llX)\n", mark, className, method,
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object)));
  fflush(traceFile);
}

} // namespace

bool qtrace_open(const char *name) {
  // The old file is closed first, so a null name or a failed open leaves tracing off.
  if (traceFile) fclose(traceFile);
  traceFile = nullptr;
  if (!name) return false;
  traceFile = fopen(name, "wb");
  if (!traceFile) return false;
  tracePid = getpid();
  depth = 0;
  return true;
}

void qtrace_set_flags(int flags) { traceFlags = flags; }
void qtrace_add_flags(int bits) { traceFlags |= bits; }
void qtrace_clear_flags(int bits) { traceFlags &= ~bits; }
void qtrace_set_level(int n) { traceLevel = n; }
int qtrace_get_level() { return traceLevel; }
FILE *qtrace_get_file() { return traceFile; }
// All the given bits must be set; with 0 only the open file counts.
bool qtrace_enabled(int bits) { return traceFile && (traceFlags & bits) == bits; }

void qtrace(const char *fmt, ...) {
  if (!traceFile) return;
  va_list args;
  va_start(args, fmt);
  writeLine(fmt, args);
  va_end(args);
}

void qtrace_level(int n, const char *fmt, ...) {
  if (!traceFile || n > traceLevel) return;
  va_list args;
  va_start(args, fmt);
  writeLine(fmt, args);
  va_end(args);
}

void qtrace_enter(const char *className, const char *method, const void *object) {
  if (!traceFile) return;
  writeCall('>', className, method, object);
  // A forked child inherits tracePid but has another pid, so its calls are written without moving
  // depth.
  if (getpid() == tracePid) depth++;
}

void qtrace_leave(const char *className, const char *method, const void *object) {
  if (!traceFile) return;
  if (getpid() == tracePid && depth > 0) depth--;
  writeCall('<', className, method, object);
}
