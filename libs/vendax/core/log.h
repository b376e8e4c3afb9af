// Messages of the base library: errors, warnings, information, console
// output, log-only lines and fatal stops. Everything is reported through
// these instead of exceptions.
#pragma once

#define QPRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// Receives the finished text of a message in place of the default output.
typedef void (*QOutputFunc)(const char *text);

// Debug flags (qdbg_set_flags)
enum {
  QDBG_LOGMSG_TO_LOG = 0x01, // qlogmsg texts go to QLOG.txt
  QDBG_ERR_TO_LOG = 0x02,    // errors go to QLOG.txt
  QDBG_WARN_TO_LOG = 0x04,   // warnings go to QLOG.txt
  QDBG_ON = 0x08,            // qdbg is on
};

// Flags of the core writer qlog
enum {
  QLOG_ERR = 0x001,
  QLOG_WARN = 0x002,
  QLOG_CRIT = 0x004,
  QLOG_NOTE = 0x008,
  QLOG_INFO = 0x010,
  QLOG_FATAL = 0x040,   // with QLOG_BOX the caption says the program will exit
  QLOG_NO_UDP = 0x080,
  QLOG_NO_ECHO = 0x100, // nothing on standard error
  QLOG_BOX = 0x400,     // also show a message box
  QLOG_LAST = 0x800,    // INFO, and the line goes to QLOG_LAST.txt
};

void qlog(int flags, const char *fmt, ...) QPRINTF(2, 3);
void qerr(const char *fmt, ...) QPRINTF(1, 2);
void qwarn(const char *fmt, ...) QPRINTF(1, 2);
void qdbg(const char *fmt, ...) QPRINTF(1, 2);
void qdbg_output(const char *text);
void qmsg(const char *fmt, ...) QPRINTF(1, 2);
void qlogmsg(const char *fmt, ...) QPRINTF(1, 2);
[[noreturn]] void qfatal(const char *fmt, ...) QPRINTF(1, 2);
void qfatal_output(const char *text);

void qdbg_set_flags(int flags);
int qdbg_get_flags();

// Install a hook (null removes it); returns the previous one.
QOutputFunc qerr_set_output(QOutputFunc f);
QOutputFunc qwarn_set_output(QOutputFunc f);
QOutputFunc qmsg_set_output(QOutputFunc f);
QOutputFunc qlogmsg_set_output(QOutputFunc f);

// Hooks that higher layers hand down when they start: the log may not
// include them.
//
// The networking library supplies the UDP copy of the log ("dev.udp_out").
struct QLogUDPOps {
  bool (*open)(const char *host, int port); // socket aimed at host:port; false on failure
  void (*send)(const char *text, int len);  // one datagram to the target
  void (*close)();                          // delete the socket
  bool (*started)();                        // is networking started
};
void qlog_set_udp_ops(const QLogUDPOps *ops);
// The application object names the program in every log line ("noqapp" until then).
void qlog_set_app_name(const char *name);
const char *qlog_get_app_name();
// Windowed programs show message boxes; without one the text goes to standard error.
typedef void (*QMessageBoxFunc)(const char *text, const char *caption);
QMessageBoxFunc qlog_set_message_box(QMessageBoxFunc f);

// Ends the process with the given code after the library's orderly shut-down.
[[noreturn]] void QExit(int code);
