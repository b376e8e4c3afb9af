// Trace file: messages and the entry and exit of traced functions, indented
// by nesting depth. Nothing happens while no trace file is open.
#pragma once

#include "vendax/core/log.h"

#include <cstdio>

// Trace flags
enum {
  QTRACE_WARN = 16,  // copy qwarn texts
  QTRACE_ERR = 32,   // copy qerr texts
  QTRACE_MSG = 64,   // copy qmsg texts
  QTRACE_DATE = 128, // lines start with the date ("%d-%m-%y")
  QTRACE_TIME = 256, // lines start with the time ("%H:%M:%S")
  QTRACE_PID = 512,  // lines start with the process id ("%6d ")
};

// Closes an open trace file; with a name creates the new one (false when it
// can't). A null name only closes.
bool qtrace_open(const char *name);
void qtrace_set_flags(int flags);
void qtrace_add_flags(int bits);
void qtrace_clear_flags(int bits);
void qtrace_set_level(int n);
int qtrace_get_level();
FILE *qtrace_get_file();
// The file is open and every bit asked for is set.
bool qtrace_enabled(int bits);

void qtrace(const char *fmt, ...) QPRINTF(1, 2);
void qtrace_level(int n, const char *fmt, ...) QPRINTF(2, 3); // when n <= trace level
// ">Class::Method" and "<Class::Method"; object 1 means none. Nesting only
// follows the process that opened the file.
void qtrace_enter(const char *className, const char *method, const void *object);
void qtrace_leave(const char *className, const char *method, const void *object);
