// Reports that reach both the log and the on-screen console, and small
// console prints. The console side needs the console's hook (RCTX); without
// it only the log side happens.
#pragma once

#include "vendax/core/log.h"

void vkWarning(const char *fmt, ...) QPRINTF(1, 2); // qwarn and "* Warning: %s"
void vkError(const char *fmt, ...) QPRINTF(1, 2);   // qwarn and "* Error: %s"
void vkFatal(const char *fmt, ...) QPRINTF(1, 2);   // "* Fatal: %s" only; no exit
// "label: 1.00, 2.00, ..." as one console line.
void vkPrintValues(const float *values, int count, const char *label);
// A 4x4 matrix stored column by column, printed row by row.
void vkPrintMatrix(const float m[16], const char *label);
