// Output channels for lines of text. An owner hands a QComm to objects that
// report progress or answer commands; the channel prints the lines, swallows
// them or passes them to a callback. QCommStack queues them for a reader.
#pragma once

#include "vendax/core/log.h"

#include <cstdarg>

class QComm {
public:
  enum { CONSOLE = 0, SILENT = 1, CALLBACK = 2 }; // types
  enum { ON = 0x1, ADD_LF = 0x2 };                // flags
  enum { MAX_LINE = 10240 };                      // bytes of a formatted line
  typedef void (*Callback)(const char *line);

  explicit QComm(int type);    // ON; CONSOLE also ADD_LF
  explicit QComm(Callback cb); // CALLBACK, ON
  QComm(const QComm &) = delete;
  QComm &operator=(const QComm &) = delete;
  virtual ~QComm();

  // CONSOLE: standard output; SILENT: nothing; CALLBACK: the callback.
  virtual bool OutLine(const char *text);
  // The oldest waiting line into buffer (MAX_LINE bytes); false when none.
  virtual bool InLine(char *buffer);

  // Formats and sends through OutLine (adding '\n' with ADD_LF) and gives
  // its result; 1 without sending when the channel is off or silent.
  int Printf(const char *fmt, ...) QPRINTF(2, 3);
  int Warn(const char *fmt, ...) QPRINTF(2, 3);  // "WARN: " first
  int Error(const char *fmt, ...) QPRINTF(2, 3); // "ERR: " first

  int GetType() const { return type_; }
  int GetFlags() const { return flags_; }
  void SetFlags(int f) { flags_ = f; }
  bool IsAddLF() const { return flags_ & ADD_LF; }
  void SetAddLF(bool yes) { flags_ = yes ? (flags_ | ADD_LF) : (flags_ & ~ADD_LF); }
  bool Reset(); // silent, ON, no callback

private:
  int send(const char *prefix, const char *fmt, va_list args);

  int type_;
  int flags_;
  Callback callback_;
};

class QCommStack : public QComm {
public:
  enum { MAX_LINES = 20 };

  QCommStack(); // SILENT: lines arrive only through OutLine
  ~QCommStack() override;

  bool OutLine(const char *text) override; // queues a copy; false when full
  bool InLine(char *buffer) override;
  int GetCount() const { return count_; }

private:
  int count_;
  char *lines_[MAX_LINES];
};
