// Operating-system helpers of the base library: path-name pieces, wildcard
// matching, hex dumps, powers of two, bits and byte order, the display and
// the console. Files and folders are in osfiles.h, programs and processes
// in osprocess.h; this header brings in both.
#pragma once

#include "vendax/core/osfiles.h"
#include "vendax/core/osprocess.h"

#include <cstdint>

class qstring;

// Names and text
// The name to hand to the system: '\' becomes '/'. The result lives in a
// small per-thread ring of buffers until the fourth call after it.
const char *QNativePath(const char *name);
const char *QGetFileName(const char *path);  // after the last '/' or '\', else path
const char *QGetExtension(const char *name); // the last '.' on, null without one
// out = dir with sub appended; sub ".." removes the last element instead.
void QPathCombine(const char *dir, const char *sub, qstring &out);
// Case-insensitive; '*' any run, '?' one character, '!' negates the rest,
// '(' and ')' are ignored.
bool QMatch(const char *pattern, const char *name);
void QHexDump(const void *data, int n); // through qmsg

// Working folder and machine
void QGetCurrentDir(qstring &out);
int QSetCurrentDir(const qstring &dir); // 0 or -1
void QGetHostName(qstring &out);

// Display and console
// The application layer, which owns the display, installs the routine that
// keeps the screen saver off; without one QPowerSavingWakeUp only notes it.
typedef void (*QWakeUpFunc)();
QWakeUpFunc QSetPowerSavingWakeUpFunc(QWakeUpFunc f); // returns the previous one
void QPowerSavingWakeUp();
void QCreateConsole();

// Numbers and bytes
int QNearestPowerOf2(int n, int round = 0); // smallest power of two >= n
int QPowerOf2Below(int n);                  // largest power of two <= n
int QLowestBit(uint32_t v);                 // 0..31, 0 when none is set
int QCountBits(uint32_t v);
int QFloatToByte(float value, float min, float max); // low 8 bits of the 0..255 scale
float QByteToFloat(int b, float min, float max);
uint16_t QSwap16(uint16_t v);
uint32_t QSwap32(uint32_t v);
float QSwap32Float(uint32_t v);
void QSwap16Array(uint16_t *values, int count);
void QSwap32Array(uint32_t *values, int count);
void QSwap32Array(float *values, int count);
