#include "vendax/core/qcomm.h"

#include "vendax/core/memory.h"
#include "vendax/core/stream.h"

#include <cstdio>
#include <cstring>

QComm::QComm(int t) : type(t), flags(ON | (t == CONSOLE ? ADD_LF : 0)), callback(nullptr) {}

QComm::QComm(Callback cb) : type(CALLBACK), flags(ON), callback(cb) {}

QComm::~QComm() {}

bool QComm::OutLine(const char *text) {
  switch (type) {
    case CONSOLE:
      fputs(text, stdout);
      fflush(stdout);
      return true;
    case CALLBACK:
      if (callback) callback(text);
      return true;
    default:
      return true;
  }
}

bool QComm::InLine(char *) { return false; }

bool QComm::Reset() {
  type = SILENT;
  flags = ON;
  callback = nullptr;
  return true;
}

int QComm::send(const char *prefix, const char *fmt, va_list args) {
  if (!(flags & ON) || type == SILENT) return 1;
  char buf[MAX_LINE + 1]; // room for the added line end
  int n = snprintf(buf, MAX_LINE, "%s", prefix);
  vsnprintf(buf + n, size_t(MAX_LINE - n), fmt, args);
  n = int(strlen(buf));
  if ((flags & ADD_LF) && n > 0 && buf[n - 1] != '\n') {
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

QCommStack::QCommStack() : QComm(SILENT), count(0), lines{} {}

QCommStack::~QCommStack() {
  for (int i = 0; i < count; i++) qfree(lines[i]);
}

bool QCommStack::OutLine(const char *text) {
  if (!text) text = "";
  if (count >= MAX_LINES) {
    qwarn("QCommStack:OutLine(%s) failed; too many messsages (max=%d)", text, int(MAX_LINES));
    return false;
  }
  char *copy = qstrdup(text);
  if (!copy) return false;
  lines[count++] = copy;
  return true;
}

bool QCommStack::InLine(char *buffer) {
  if (count == 0) return false;
  qstrncpy(buffer, MAX_LINE, lines[0]);
  qfree(lines[0]);
  memmove(lines, lines + 1, sizeof(lines[0]) * size_t(count - 1));
  lines[--count] = nullptr;
  return true;
}
