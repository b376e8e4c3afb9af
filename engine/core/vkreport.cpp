/*
 * Formats messages and numbers for the on-screen console; warnings and errors go to the log too.
 * The three message functions only collect their arguments and hand them to Report, which formats
 * the text once for both outputs.
 */
#include "engine/core/vkreport.h"

#include "engine/core/rcontext.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The log side (when logged) and the console line with its prefix.
void Report(bool logged, const char *consoleFormat, const char *fmt, va_list args) {
  char text[1024];
  vsnprintf(text, sizeof text, fmt, args);
  // Passed as an argument and not as the format, so a '%' in the finished text is not interpreted
  // again.
  if (logged) qwarn("%s", text);
  RCTX->ConsolePrint(consoleFormat, text);
}

} // namespace

void vkWarning(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Report(true, "* Warning: %s", fmt, args);
  va_end(args);
}

void vkError(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Report(true, "* Error: %s", fmt, args);
  va_end(args);
}

void vkFatal(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  Report(false, "* Fatal: %s", fmt, args);
  va_end(args);
}

void vkPrintValues(const float *values, int count, const char *label) {
  std::string line = std::string(label) + ":";
  char number[64];
  for (int i = 0; i < count; i++) {
    snprintf(number, sizeof number, i == 0 ? "%4.2f" : ", %4.2f", double(values[i]));
    line += number;
  }
  RCTX->ConsolePrint("%s\n", line.c_str());
}

void vkPrintMatrix(const float m[16], const char *label) {
  RCTX->ConsolePrint("Matrix4x4 (%s)\n", label);
  // Row i takes every fourth value from m[i]: row 0 shows m[0], m[4], m[8] and m[12].
  for (int i = 0; i < 4; i++)
    RCTX->ConsolePrint("| %6.2f %6.2f %6.2f %6.2f |\n", double(m[i]), double(m[i + 4]),
                       double(m[i + 8]), double(m[i + 12]));
}
