/*
 * Formats messages in a stack buffer and passes them to the virtual OutLine, which prints, drops
 * or forwards them. Printf, Warn and Error differ in their prefix and share send. QCommStack
 * overrides OutLine to queue heap copies and InLine to take them from the front, so lines leave in
 * order of arrival.
 */
#include "vendax/core/qcomm.h"

#include "vendax/core/memory.h"
#include "vendax/core/stream.h"

#include <cstdio>
#include <cstring>

QComm::QComm(int t) : type_(t), flags_(ON | (t == CONSOLE ? ADD_LF : 0)), callback_(nullptr) {}

QComm::QComm(Callback cb) : type_(CALLBACK), flags_(ON), callback_(cb) {}

QComm::~QComm() {}

bool QComm::OutLine(const char *text) {
  switch (type_) {
    case CONSOLE:
      fputs(text, stdout);
      fflush(stdout);
      return true;
    case CALLBACK:
      if (callback_) callback_(text);
      return true;
    default:
      return true;
  }
}

bool QComm::InLine(char *) { return false; }

bool QComm::Reset() {
  type_ = SILENT;
  flags_ = ON;
  callback_ = nullptr;
  return true;
}

int QComm::send(const char *prefix, const char *fmt, va_list args) {
  // QCommStack is SILENT, so Printf on it stops here and queues nothing.
  if (!(flags_ & ON) || type_ == SILENT) return 1;
  char buf[MAX_LINE + 1]; // room for the added line end
  int n = snprintf(buf, MAX_LINE, "%s", prefix);
  vsnprintf(buf + n, size_t(MAX_LINE - n), fmt, args);
  // Measured again because vsnprintf returns the untruncated length. The result is at most
  // MAX_LINE - 1, so the added '\n' and terminator just fit.
  n = int(strlen(buf));
  if ((flags_ & ADD_LF) && n > 0 && buf[n - 1] != '\n') {
    buf[n] = '\n';
    buf[n + 1] = 0;
  }
  return OutLine(buf);
}

int QComm::Printf(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int r = send("", fmt, args);
  va_end(args);
  return r;
}

int QComm::Warn(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int r = send("WARN: ", fmt, args);
  va_end(args);
  return r;
}

int QComm::Error(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int r = send("ERR: ", fmt, args);
  va_end(args);
  return r;
}

QCommStack::QCommStack() : QComm(SILENT), count_(0), lines_{} {}

QCommStack::~QCommStack() {
  for (int i = 0; i < count_; i++) qfree(lines_[i]);
}

bool QCommStack::OutLine(const char *text) {
  if (!text) text = "";
  if (count_ >= MAX_LINES) {
    qwarn("QCommStack:OutLine(%s) failed; too many messsages (max=%d)", text, int(MAX_LINES));
    return false;
  }
  char *copy = qstrdup(text);
  if (!copy) return false;
  lines_[count_++] = copy;
  return true;
}

bool QCommStack::InLine(char *buffer) {
  if (count_ == 0) return false;
  qstrncpy(buffer, MAX_LINE, lines_[0]);
  qfree(lines_[0]);
  // Moves the remaining pointers, and the ownership of their lines, down one slot; the last slot
  // is then a duplicate and is cleared.
  memmove(lines_, lines_ + 1, sizeof(lines_[0]) * size_t(count_ - 1));
  lines_[--count_] = nullptr;
  return true;
}
