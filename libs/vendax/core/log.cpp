/*
 * Turns formatted messages into lines on standard error, in QLOG.txt, in an optional last-messages
 * file and over UDP. Errors, warnings and log messages go to a hook if one is set; otherwise they
 * are echoed and, as dbgFlags allows, passed to qlog, which writes through writeEntry. The log
 * file is opened and closed for each entry, and the first entry of a run is preceded by a start
 * line. One recursive lock covers files and UDP state, because these steps call back into logging.
 * The signal path near the end does its own writing through descriptors, without that lock.
 */
#include "vendax/core/log.h"

#include "vendax/core/qcrash.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qsplit.h"
#include "vendax/core/qtrace.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr int TEXT_SIZE = 10240;
constexpr long ROTATE_SIZE = 10000001;
constexpr const char *START_TEXT = "--- application start ---";
constexpr const char *LOG_NAME = "QLOG.txt";
constexpr const char *OLD_LOG_NAME = "QLOG_OLD.txt";

// Writing, rotation, the last-messages file and the UDP copy. Recursive:
// the writer logs its start line and the UDP layer may warn from a send.
std::recursive_mutex logLock;

// 0x0E is errors, warnings and qdbg; qlogmsg texts stay out of QLOG.txt until QDBG_LOGMSG_TO_LOG
// is set.
int dbgFlags = 0x0E;
bool started;
bool msgStartsRun;
QOutputFunc errHook, warnHook, msgHook, logmsgHook;
QMessageBoxFunc messageBox;
char appName[256] = "noqapp";

FILE *lastFile;
bool lastWritten;

const QLogUDPOps *udpOps;
void (*netShutdown)();
// udpOpen means a target is open, udpDisabled drops texts until qdbg_setup opens a target, and
// udpSending marks a send in progress.
bool udpOpen, udpDisabled, udpSending;

void format(char *buf, const char *fmt, va_list args) { vsnprintf(buf, TEXT_SIZE, fmt, args); }

// A text cut at the buffer's end still ends its line.
void addNewline(char *buf, int size = TEXT_SIZE) {
  // A text that fills the buffer has n = 10239, so n drops to 10238: the newline replaces the last
  // character and the terminator lands on index 10239, the last one.
  size_t n = strlen(buf);
  if (n > 0 && buf[n - 1] != '\n') {
    if (n + 1 >= size_t(size)) n--;
    buf[n] = '\n';
    buf[n + 1] = 0;
  }
}

void toStderr(const char *text) {
  fputs(text, stderr);
  fflush(stderr);
}

const char *levelName(int flags) {
  if (flags & QLOG_ERR) return "ERR";
  if (flags & QLOG_WARN) return "WARN";
  if (flags & QLOG_CRIT) return "CRIT";
  if (flags & QLOG_NOTE) return "NOTE";
  if (flags & QLOG_INFO) return "INFO";
  if (flags & QLOG_FATAL) return "FATAL";
  if (flags & QLOG_LAST) return "INFO";
  return "?";
}

// qlog_fatal_in_signal calls this too, so nothing that allocates or takes logLock may be added
// here.
void timeText(char *buf, size_t size) {
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  strftime(buf, size, "%a %b %d %H:%M:%S", &tm);
}

// The start line keeps only the bits that say where a line goes.
int startFlags(int flags) { return (flags & ~0x46F) | QLOG_INFO; }

void writeEntry(int flags, const char *text) {
  {
    std::lock_guard lock(logLock);
    if (!started) qlog_start(flags);
  }
  const char *level = levelName(flags);

  if (!(flags & QLOG_NO_ECHO)) toStderr(text);
  // Not under the lock: a box waits for a person, and other threads go on.
  if (flags & QLOG_BOX) {
    const char *caption = (flags & QLOG_FATAL) ? "Fatal error - the program will exit" : "Error";
    // Without a box the text goes to standard error, but only if the echo above hasn't put it
    // there already.
    if (messageBox)
      messageBox(text, caption);
    else if (flags & QLOG_NO_ECHO)
      toStderr(text);
  }

  std::lock_guard lock(logLock);
  if (!(flags & QLOG_NO_UDP)) {
    char udp[TEXT_SIZE + 16];
    snprintf(udp, sizeof udp, "%s: %s", level, text);
    qlog_udp_send(udp);
  }

  char when[64];
  timeText(when, sizeof when);
  // The seek to the end makes ftell give the file's size. The size is checked before writing, so
  // the entry that passes the limit stays in the old file and the next one starts the new file.
  // The stream is closed first because qlog_rotate renames the file.
  FILE *f = fopen(LOG_NAME, "a");
  if (f && fseek(f, 0, SEEK_END) == 0 && ftell(f) >= ROTATE_SIZE) {
    fclose(f);
    qlog_rotate();
    f = fopen(LOG_NAME, "a");
  }
  if (f) {
    fprintf(f, "%s (%-4s): [%s/%d] %s", when, level, appName, int(getpid()), text);
    fclose(f);
  } else {
    char msg[512];
    // Printed directly, since qwarn could lead back here and fail to open the file again, without
    // end.
    snprintf(msg, sizeof msg, "[%s/%d] Can't open log file (QLOG)", appName, int(getpid()));
    fprintf(stderr, "** %s\n", msg);
  }

  // Kept even when QLOG.txt can't be written: strict mode relies on it.
  if (flags & QLOG_TO_LAST) {
    char line[TEXT_SIZE + 128];
    snprintf(line, sizeof line, "%s (%s): %s", when, level, text);
    qlog_last_write(line);
  }
}

} // namespace

void qlog(int flags, const char *fmt, ...) {
  char buf[TEXT_SIZE];
  va_list args;
  va_start(args, fmt);
  format(buf, fmt, args);
  va_end(args);
  if (buf[0]) addNewline(buf);
  writeEntry(flags, buf);
}

void qlog_start(int flags) {
  std::lock_guard lock(logLock);
  // Set before the call to qlog: writeEntry starts the run when this is false and would otherwise
  // call back here endlessly.
  started = true;
  // A run started by a qwarn has the flags 0x102, which become 0x110: INFO without echo, and no
  // longer a line for the last-messages file.
  qlog(startFlags(flags), "%s", START_TEXT);
}

void qerr(const char *fmt, ...) {
  char buf[TEXT_SIZE];
  strcpy(buf, "** Error: ");
  va_list args;
  va_start(args, fmt);
  // The prefix is 10 characters long, so the message starts at buf + 10. The log gets only that
  // part, as its level already says ERR, while the hook and standard error get the whole text.
  vsnprintf(buf + 10, TEXT_SIZE - 10, fmt, args);
  va_end(args);
  addNewline(buf);
  if (errHook) return errHook(buf);
  toStderr(buf);
  if (dbgFlags & QDBG_ERR_TO_LOG) qlog(QLOG_ERR | QLOG_NO_ECHO, "%s", buf + 10);
  if (qtrace_enabled(QTRACE_ERR)) qtrace("%s", buf);
}

void qwarn(const char *fmt, ...) {
  char buf[TEXT_SIZE];
  va_list args;
  va_start(args, fmt);
  format(buf, fmt, args);
  va_end(args);
  addNewline(buf);
  if (warnHook) return warnHook(buf);
  toStderr(buf);
  if (dbgFlags & QDBG_WARN_TO_LOG) qlog(QLOG_WARN | QLOG_NO_ECHO, "%s", buf);
  if (qtrace_enabled(QTRACE_WARN)) qtrace("%s", buf);
}

void qdbg(const char *fmt, ...) {
  // Tested before formatting so that a disabled qdbg costs little; qdbg_output tests again because
  // it can be called directly.
  if (!(dbgFlags & QDBG_ON)) return;
  char buf[TEXT_SIZE];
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
  char buf[TEXT_SIZE];
  va_list args;
  va_start(args, fmt);
  format(buf, fmt, args);
  va_end(args);
  if (msgHook) return msgHook(buf);
  if (msgStartsRun) {
    // Only the start line goes to QLOG.txt here. The test is made under the lock so that two
    // threads can't both start the run.
    std::lock_guard lock(logLock);
    if (!started) qlog_start(QLOG_INFO);
  }
  toStderr(buf);
  qlog_udp_send(buf);
  if (qtrace_enabled(QTRACE_MSG)) qtrace("%s", buf);
}

void qlogmsg(const char *fmt, ...) {
  char buf[TEXT_SIZE];
  va_list args;
  va_start(args, fmt);
  format(buf, fmt, args);
  va_end(args);
  if (logmsgHook) return logmsgHook(buf);
  toStderr(buf);
  if (dbgFlags & QDBG_LOGMSG_TO_LOG) qlog(QLOG_INFO | QLOG_NO_ECHO, "%s", buf);
  qlog_udp_send(buf);
}

void qfatal(const char *fmt, ...) {
  char buf[TEXT_SIZE];
  va_list args;
  va_start(args, fmt);
  format(buf, fmt, args);
  va_end(args);
  qfatal_output(buf);
  QCrashReport(nullptr);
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

void qlog_rotate() {
  std::lock_guard lock(logLock);
  remove(OLD_LOG_NAME);
  rename(LOG_NAME, OLD_LOG_NAME);
  // If the rename failed, removing the file and opening it with "w" still empties the log, so the
  // next entry doesn't find it full again; the old lines are then lost.
  remove(LOG_NAME);
  if (FILE *f = fopen(LOG_NAME, "w")) fclose(f);
}

bool qlog_last_open(const char *fileName) {
  std::lock_guard lock(logLock);
  // A file that is already open stays in use, and the new name is ignored.
  if (lastFile) return true;
  lastFile = fopen(fileName, "w");
  lastWritten = false;
  return lastFile != nullptr;
}

void qlog_last_write(const char *text) {
  std::lock_guard lock(logLock);
  if (!lastFile) return;
  if (!lastWritten) {
    // Set first: the start line comes back here through qlog.
    lastWritten = true;
    // QLOG_LAST is one of the QLOG_TO_LAST bits, so writeEntry calls this function again.
    // lastWritten is true by then, and the nested call just writes the start line, ahead of the
    // text below.
    qlog(QLOG_LAST, "%s", START_TEXT);
  }
  fputs(text, lastFile);
  fflush(lastFile);
}

bool qlog_last_written() {
  std::lock_guard lock(logLock);
  return lastWritten;
}

void qlog_last_close() {
  std::lock_guard lock(logLock);
  if (lastFile) fclose(lastFile);
  // lastWritten keeps its value, so qlog_last_written still answers after the file is closed.
  lastFile = nullptr;
}

void qlog_udp_send(const char *text) {
  std::lock_guard lock(logLock);
  // A warning raised inside send comes back here on the same thread, which the recursive lock lets
  // through; udpSending drops that text instead of sending without end.
  if (udpSending || udpDisabled) return;
  if (!udpOps || !udpOps->started || !udpOps->started()) return;
  // Networking runs but no target is open, so later texts are dropped at the first test. Before
  // networking has started nothing is disabled, and each text tries again.
  if (!udpOpen) {
    udpDisabled = true;
    return;
  }
  udpSending = true;
  udpOps->send(text, int(strlen(text)));
  udpSending = false;
}

void qlog_udp_disable() {
  std::lock_guard lock(logLock);
  udpDisabled = true;
}

void qlog_udp_close() {
  std::lock_guard lock(logLock);
  if (udpOpen && udpOps && udpOps->close) udpOps->close();
  udpOpen = false;
}

void qdbg_setup(QInfo *info) {
  if (!info) return;
  char value[1024];
  info->GetString("dev.udp_out", value, "");
  if (value[0]) {
    const char *colon = strchr(value, ':');
    if (!colon) {
      qwarn("qdbg_setup: need host:port in dev_udpout (now '%s')", value);
      return;
    }
    std::string host(value, size_t(colon - value));
    int port = atoi(colon + 1);
    std::lock_guard lock(logLock);
    qlog_udp_close();
    if (!udpOps || !udpOps->open || !udpOps->open(host.c_str(), port)) {
      qwarn("qdbg_setup: can't open %s:%d", host.c_str(), port);
      return;
    }
    udpOpen = true;
    // An earlier text may have set this while no target was open.
    udpDisabled = false;
  }
  if (info->GetInt("dev.log_last", 0) || info->GetInt("dev.strict", 0)) {
    std::lock_guard lock(logLock);
    if (!lastFile) qlog_last_open("QLOG_LAST.txt");
  }
}

FILE *QLogOpenLastRun() {
  FILE *f = fopen(LOG_NAME, "rb");
  if (!f) return nullptr;
  long lastStart = 0;
  char line[TEXT_SIZE + 256];
  long pos = ftell(f);
  while (fgets(line, sizeof line, f)) {
    // pos is the offset where this line began, taken before it was read. With start lines at
    // offsets 0 and 500, lastStart ends at 500.
    if (strstr(line, START_TEXT)) lastStart = pos;
    pos = ftell(f);
  }
  // The seek also clears the end-of-file state left by the loop. The caller owns the stream and
  // has to close it.
  fseek(f, lastStart, SEEK_SET);
  return f;
}

void qlog_set_udp_ops(const QLogUDPOps *ops) {
  std::lock_guard lock(logLock);
  udpOps = ops;
}
void qlog_set_net_shutdown(void (*shutdown)()) { netShutdown = shutdown; }

void qlog_set_app_name(const char *name) {
  std::lock_guard lock(logLock);
  snprintf(appName, sizeof appName, "%s", name ? name : "noqapp");
}
const char *qlog_get_app_name() { return appName; }
QMessageBoxFunc qlog_set_message_box(QMessageBoxFunc f) { return swapHook(messageBox, f); }
QMessageBoxFunc qlog_get_message_box() { return messageBox; }

namespace {

// The whole entry in one write, as the stream's append makes it.
char signalEntry[TEXT_SIZE * 11];

void WriteAll(int fd, const char *p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    // An interrupted write is repeated and a partial one continues with the rest; other errors end
    // the loop, as there is nowhere to report them.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

// "when (LEVL): [app/pid] text", ended by a newline; its length.
size_t SignalLine(const char *when, const char *level, const char *text) {
  // snprintf returns the length it wanted, not what it stored, hence the limit below. The buffer
  // has 112640 bytes: at most 112638 characters of text, then the newline at index 112638 and the
  // terminator at 112639.
  int n = snprintf(signalEntry, sizeof signalEntry - 1, "%s (%-4s): [%s/%d] %s", when, level,
                   appName, int(getpid()), text);
  size_t len = std::min(size_t(n < 0 ? 0 : n), sizeof signalEntry - 2);
  if (len == 0 || signalEntry[len - 1] != '\n') signalEntry[len++] = '\n';
  signalEntry[len] = 0;
  return len;
}

} // namespace

void qlog_prepare_for_signal() { tzset(); }

// logLock is not taken, because the interrupted thread or another one may hold it and never let it
// go.
void qlog_fatal_in_signal(const char *text) {
  WriteAll(2, text, strlen(text));
  char when[64];
  timeText(when, sizeof when);
  const int fd = open(LOG_NAME, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    // The start line is written by hand, as qlog_start would take the lock and use streams.
    if (!started) {
      started = true;
      WriteAll(fd, signalEntry, SignalLine(when, "INFO", START_TEXT));
    }
    WriteAll(fd, signalEntry, SignalLine(when, "FATAL", text));
    close(fd);
  }
  if (lastFile) {
    // Written straight to its descriptor: the stream was flushed after each line.
    const int last = fileno(lastFile);
    if (!lastWritten) {
      lastWritten = true;
      const int n = snprintf(signalEntry, sizeof signalEntry, "%s (INFO): %s\n", when, START_TEXT);
      WriteAll(last, signalEntry, size_t(n));
    }
    const int n = snprintf(signalEntry, sizeof signalEntry, "%s (FATAL): %s", when, text);
    WriteAll(last, signalEntry, std::min(size_t(n < 0 ? 0 : n), sizeof signalEntry - 1));
  }
}
void qmsg_set_starts_run(bool on) { msgStartsRun = on; }

void QExit(int code) {
  QSplitCmdLineFree();
  if (netShutdown) netShutdown();
  // Texts logged after this, for example by a static object's destructor during std::exit, no
  // longer reach the UDP send because udpOpen is false.
  qlog_udp_close();
  std::exit(code);
}
