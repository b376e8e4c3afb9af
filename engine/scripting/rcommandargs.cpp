#include "engine/scripting/rcommandargs.h"

#include "vendax/core/qstring.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the number at start: the sign, the digits and, for a real,
// the fraction and an exponent that has digits; 0 when no digit comes.
int NumberLength(const char *start, bool real) {
  const char *p = start;
  if (*p == '+' || *p == '-') p++;
  bool digits = false;
  for (; IsDigit(*p); p++) digits = true;
  if (real && *p == '.')
    for (p++; IsDigit(*p); p++) digits = true;
  if (!digits) return 0;
  if (real && (*p == 'e' || *p == 'E')) {
    const char *e = p + 1;
    if (*e == '+' || *e == '-') e++;
    if (IsDigit(*e)) {
      while (IsDigit(*e)) e++;
      p = e;
    }
  }
  return int(p - start);
}

// The number at the start of text (after blanks) as its own string, for
// the C library's conversions; "" when there is none.
void NumberText(const char *text, bool real, char (&out)[64]) {
  while (*text == ' ' || *text == '\t') text++;
  int n = std::min(NumberLength(text, real), int(sizeof out) - 1);
  memcpy(out, text, size_t(n));
  out[n] = 0;
}

} // namespace

const char *vkCommandRest(const char *line, int pos) {
  if (!line || pos < 0 || strnlen(line, size_t(pos)) < size_t(pos)) return "";
  return line + pos;
}

int vkCommandInt(const char *line, int pos) {
  char text[64];
  NumberText(vkCommandRest(line, pos), false, text);
  long v = strtol(text, nullptr, 10);
  return int(std::clamp(v, long(INT_MIN), long(INT_MAX)));
}

float vkCommandFloat(const char *line, int pos) {
  char text[64];
  NumberText(vkCommandRest(line, pos), true, text);
  return strtof(text, nullptr);
}

void vkCommandDollarsToBlanks(qstring &word) { word.ReplaceAll('$', ' '); }
