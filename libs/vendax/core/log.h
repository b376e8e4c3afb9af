// Messages of the base library: errors, warnings, information, console
// output, log-only lines and fatal stops. Everything is reported through
// these instead of exceptions.
//
// Each message is echoed on standard error and appended as one line to
// QLOG.txt in the working folder ("%a %b %d %H:%M:%S (LEVL): [app/pid] text");
// the first line of a run is "--- application start ---". Past 10,000,000
// bytes the log moves to QLOG_OLD.txt. Errors and warnings may also be
// collected in QLOG_LAST.txt, and texts copied over UDP (dev.udp_out).
// Safe to call from any thread.
#pragma once

#include <cstdio>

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

// Flags of the core writer qlog. The level is the first of ERR..FATAL, LAST
// that is set ("?" for none).
enum {
  QLOG_ERR = 0x001,
  QLOG_WARN = 0x002,
  QLOG_CRIT = 0x004,
  QLOG_NOTE = 0x008,
  QLOG_INFO = 0x010,
  QLOG_FATAL = 0x040, // with QLOG_BOX the caption says the program will exit
  QLOG_NO_UDP = 0x080,
  QLOG_NO_ECHO = 0x100, // nothing on standard error
  QLOG_BOX = 0x400,     // also show a message box
  QLOG_LAST = 0x800,    // INFO, and the line goes to QLOG_LAST.txt
  QLOG_TO_LAST = 0x847, // any of these copies the line to the last-messages file
};

void qlog(int flags, const char *fmt, ...) QPRINTF(2, 3);
void qerr(const char *fmt, ...) QPRINTF(1, 2); // "** Error: " on stderr, plain in the log
void qwarn(const char *fmt, ...) QPRINTF(1, 2);
void qdbg(const char *fmt, ...) QPRINTF(1, 2); // only with QDBG_ON
void qdbg_output(const char *text);
void qmsg(const char *fmt, ...) QPRINTF(1, 2); // console; never in QLOG.txt
void qlogmsg(const char *fmt, ...) QPRINTF(1, 2);
// Logs FATAL with a message box, then the call stack, and ends the process
// with exit code 1.
[[noreturn]] void qfatal(const char *fmt, ...) QPRINTF(1, 2);
void qfatal_output(const char *text); // the FATAL line only

void qdbg_set_flags(int flags);
int qdbg_get_flags();

// Install a hook (null removes it); returns the previous one.
QOutputFunc qerr_set_output(QOutputFunc f);
QOutputFunc qwarn_set_output(QOutputFunc f);
QOutputFunc qmsg_set_output(QOutputFunc f);
QOutputFunc qlogmsg_set_output(QOutputFunc f);

// Marks the run started and writes the start line (INFO, keeping the
// NO_UDP, NO_ECHO and LAST bits of flags).
void qlog_start(int flags);
// QLOG.txt becomes QLOG_OLD.txt; a fresh empty QLOG.txt is made.
void qlog_rotate();

// Last-messages file: errors, warnings and fatal lines of this run. The
// first write also records the start line.
bool qlog_last_open(const char *fileName); // truncates; false when it can't
void qlog_last_write(const char *text);    // nothing while none is open
bool qlog_last_written();                  // anything written since opening
void qlog_last_close();

// UDP copy of the texts, to the target that qdbg_setup opened.
void qlog_udp_send(const char *text);
void qlog_udp_disable();
void qlog_udp_close();

// Reads the log options of a program's settings: "dev.udp_out" (host:port,
// the UDP copy), "dev.log_last" and "dev.strict" (either opens QLOG_LAST.txt).
class QInfo;
void qdbg_setup(QInfo *info);

// QLOG.txt opened for reading at the last start line of a run (at the start
// of the file when there is none); null when it can't be opened.
FILE *QLogOpenLastRun();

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
// The networking library's shut-down, run by QExit.
void qlog_set_net_shutdown(void (*shutdown)());
// The application object names the program in every log line ("noqapp" until then).
void qlog_set_app_name(const char *name);
const char *qlog_get_app_name();
// Windowed programs show message boxes; without one the text goes to standard error.
typedef void (*QMessageBoxFunc)(const char *text, const char *caption);
QMessageBoxFunc qlog_set_message_box(QMessageBoxFunc f);
QMessageBoxFunc qlog_get_message_box();

// The crash report's FATAL entry from inside a signal handler: only what is
// safe there (no heap, no lock, no stream): standard error, QLOG.txt and
// the last-messages file written by descriptor, no UDP copy and no
// rotation. qlog_prepare_for_signal, called before any crash, loads the
// time zone its time stamp needs.
void qlog_prepare_for_signal();
void qlog_fatal_in_signal(const char *text);
// Console programs (moltix, sendrik, halmo) have qmsg's default output start
// the run's log first.
void qmsg_set_starts_run(bool on);

// Ends the process with the given code after the library's orderly shut-down:
// the command-line copies, networking and the UDP copy.
[[noreturn]] void QExit(int code);
