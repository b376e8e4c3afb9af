// Heap blocks of the base library and the memory report.
//
// Blocks handed out by the library (names, values, escaped copies) come from
// the counting functions and are freed with qfree. The debug allocator (Mq*)
// wraps each block in guard words and keeps it in a list of live blocks for
// leak hunting; callers use it instead of the counting functions.
#pragma once

#include <cstddef>

// Counting functions
void *qcalloc(size_t n);      // n zeroed bytes
void *qmalloc(size_t n);      // n bytes, not cleared
void qfree(void *p);          // null is ignored
char *qstrdup(const char *s); // counted copy; null when memory runs out (or s is null)
int qmemgetlivecount();       // live blocks (counting functions and debug allocator)

// Debug allocator
enum {
  MQ_CLEAR = 0x1,    // zero the data
  MQ_NEW = 0x2,      // fill with 0xCC; reported as made by new
  MQ_REPORTED = 0x8, // already reported
};
enum { MQ_KEEP_FREED = 0x4 }; // option: freed blocks are filled with 0xFA and kept for MqCheckAll

void *Mqalloc(int size, const char *file, int line, int flags); // null for size <= 0
void *Mqcalloc(int size, const char *file, int line);
char *Mqstrdup(const char *s, const char *file, int line);
void Mqfree(void *p, const char *file, int line);
void MqbreakAlloc(int serial);  // error when that serial is handed out; 0 = none
void MqSetOptions(int options); // MQ_KEEP_FREED; off at start
bool MqCheckGuards(void *p);    // reports and gives true when a guard is damaged
void MqReportAll();
void MqCheckAll();
int Mqtotalmem();    // not implemented: -1
int Mqtotalallocs(); // not implemented: -1
void MqPause();
void MqResume();
bool MqIsActive();

// Reports (through qmsg). Bit 0 of flags: tell when the handle count changed.
void MqReport(int flags, const char *title);
void MqCheckUninitialized(const char *title);
