#include "vendax/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kTextSize = 10240;

int dbgFlags = 0x0E;
QOutputFunc errHook, warnHook, msgHook, logmsgHook;

void format(char *buf, const char *fmt, va_list args) { vsnprintf(buf, kTextSize, fmt, args); }

void addNewline(char *buf) {
  size_t n = strlen(buf);
  if (n > 0 && buf[n - 1] != '\n' && n + 1 < size_t(kTextSize)) {
    buf[n] = '\n';
    buf[n + 1] = 0;
  }
}

void toStderr(const char *text) {
  fputs(text, stderr);
  fflush(stderr);
}

} // namespace

void qlog(int flags, const char *fmt, ...) {
  char buf[kTextSize];
  va_list args;
  va_start(args, fmt);
  format(buf, fmt, args);
  va_end(args);
  if (buf[0]) addNewline(buf);
  if (!(flags & QLOG_NO_ECHO)) toStderr(buf);
}

void qerr(const char *fmt, ...) {
  char buf[kTextSize];
  strcpy(buf, "** Error: ");
  va_list args;
  va_start(args, fmt);
  vsnprintf(buf + 10, kTextSize - 10, fmt, args);
  va_end(args);
  addNewline(buf);
  if (errHook) return errHook(buf);
  toStderr(buf);
  if (dbgFlags & QDBG_ERR_TO_LOG) qlog(QLOG_ERR | QLOG_NO_ECHO, "%s", buf + 10);
}

void qwarn(const char *fmt, ...) {
  char buf[kTextSize];
  va_list args;
  va_start(args, fmt);
  format(buf, fmt, args);
  va_end(args);
  addNewline(buf);
  if (warnHook) return warnHook(buf);
  toStderr(buf);
  if (dbgFlags & QDBG_WARN_TO_LOG) qlog(QLOG_WARN | QLOG_NO_ECHO, "%s", buf);
}

void qdbg(const char *fmt, ...) {
  if (!(dbgFlags & QDBG_ON)) return;
  char buf[kTextSize];
  va_list args;
  va_start(args, fmt);
  format(buf, fmt, args);
  va_end(args);
  qdbg_output(buf);
}

void qdbg_output(const char *text) {
  if (dbgFlags & QDBG_ON) qlog(QLOG_INFO, "%s", text);
}

void qmsg(const char *fmt, ...) {
  char buf[kTextSize];
  va_list args;
  va_start(args, fmt);
  format(buf, fmt, args);
  va_end(args);
  if (msgHook) return msgHook(buf);
  toStderr(buf);
}

void qlogmsg(const char *fmt, ...) {
  char buf[kTextSize];
  va_list args;
  va_start(args, fmt);
  format(buf, fmt, args);
  va_end(args);
  if (logmsgHook) return logmsgHook(buf);
  toStderr(buf);
  if (dbgFlags & QDBG_LOGMSG_TO_LOG) qlog(QLOG_INFO | QLOG_NO_ECHO, "%s", buf);
}

void qfatal(const char *fmt, ...) {
  char buf[kTextSize];
  va_list args;
  va_start(args, fmt);
  format(buf, fmt, args);
  va_end(args);
  qfatal_output(buf);
  // A fatal stop is a failure: never report it to the caller as success.
  QExit(1);
}

void qfatal_output(const char *text) { qlog(QLOG_FATAL | QLOG_BOX, "%s", text); }

void qdbg_set_flags(int flags) { dbgFlags = flags; }
int qdbg_get_flags() { return dbgFlags; }

template <typename F> static F swapHook(F &hook, F f) {
  F old = hook;
  hook = f;
  return old;
}
QOutputFunc qerr_set_output(QOutputFunc f) { return swapHook(errHook, f); }
QOutputFunc qwarn_set_output(QOutputFunc f) { return swapHook(warnHook, f); }
QOutputFunc qmsg_set_output(QOutputFunc f) { return swapHook(msgHook, f); }
QOutputFunc qlogmsg_set_output(QOutputFunc f) { return swapHook(logmsgHook, f); }

static const QLogUDPOps *udpOps;
static const char *appName = "noqapp";
static QMessageBoxFunc messageBox;
void qlog_set_udp_ops(const QLogUDPOps *ops) { udpOps = ops; }
void qlog_set_app_name(const char *name) { appName = name ? name : "noqapp"; }
const char *qlog_get_app_name() { return appName; }
QMessageBoxFunc qlog_set_message_box(QMessageBoxFunc f) { return swapHook(messageBox, f); }

void QExit(int code) { std::exit(code); }
