// Hex text conversions of strings and colours. Each group of digits is read
// as the integer expression "0x" plus the group, so a group that isn't hex
// gives what Eval makes of it.
#include "vendax/core/eval.h"
#include "vendax/core/log.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qstring.h"

#include <cstring>
#include <string>

namespace {

int HexGroup(const char *digits, int n) {
  char expr[8] = "0x";
  memcpy(expr + 2, digits, size_t(n));
  expr[2 + n] = 0;
  return Eval(expr);
}

} // namespace

void qstring::FromHex() {
  if (IsUnicode()) return;
  const char *text = GetCString();
  int n = int(strlen(text)) / 2;
  std::string bytes(size_t(n), '\0');
  for (int i = 0; i < n; i++) bytes[size_t(i)] = char(HexGroup(text + 2 * i, 2));
  *this = bytes.c_str(); // a 00 pair ends the text
}

void qstring::Q2UC() {
  if (IsUnicode()) {
    qwarn("qstring::Q2UC(); string is already unicode");
    return;
  }
  const char *text = GetCString();
  int n = int(strlen(text)) / 4;
  std::u16string chars(size_t(n), u'\0');
  for (int i = 0; i < n; i++) chars[size_t(i)] = char16_t(HexGroup(text + 4 * i, 4));
  *this = chars.c_str();
}

void QColor::SetHex(const char *text) {
  int c[4] = {0, 0, 0, 255};
  int len = text ? int(strlen(text)) : 0;
  for (int i = 0; i < 4 && 2 * i < len; i++)
    c[i] = HexGroup(text + 2 * i, len - 2 * i >= 2 ? 2 : 1) & 255;
  SetRGBA(c[0], c[1], c[2], c[3]);
}
