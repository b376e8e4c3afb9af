/*
 * Turns driver names into short display forms. Both the abbreviation and the shortening filter the
 * name first, then split it into words and choose a form by the word count, using at most the
 * first and the last word.
 */
#include "engine/core/vkdrivernames.h"

#include "vendax/core/qsplit.h"
#include "vendax/core/qstring.h"

#include <cstring>

namespace {

bool Kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '%' || c == '_';
}

// The first n characters of s (all of it when shorter).
qstring Head(const qstring &s, int n) {
  if (s.GetLength() <= n) return s;
  return s.GetSubstring(0, n - 1);
}

} // namespace

void vkFilterName(const char *text, qstring &out) {
  char kept[1024];
  int n = 0;
  // i counts the characters read, not those kept, so at most 1023 are stored and the final 0 fits.
  for (int i = 0; text && text[i] && i < 1023; i++)
    if (Kept(text[i])) kept[n++] = text[i];
  kept[n] = 0;
  out = kept;
}

const char *vkGetSkillName(int level) {
  switch (level) {
    case 0:
      return "Pro";
    case 1:
      return "Semi-Pro";
    case 2:
      return "Beginner";
    default:
      return "-";
  }
}

void vkGetDriverAbbreviation(const char *name, qstring &out) {
  qstring filtered;
  vkFilterName(name, filtered);
  QSplit words(filtered.GetCString());
  int count = words.GetCount();
  const qstring &first = words.GetArg(0), &last = words.GetArg(count - 1);
  // "Driver 12" gives "DR12"; "Driver 13" is out of range and is treated as any other two-word
  // name, giving "D13".
  if (count == 2 && first == "Driver" && last.IsNumber() && last.ToInt() >= 1 &&
      last.ToInt() <= 12) {
    out = "DR";
    out += last.ToInt();
  } else if (count == 1) {
    out = Head(first, 3);
  } else if (count > 1) {
    out = Head(first, 1);
    out += Head(last, 2);
  } else {
    out = Head(filtered, 3);
  }
  out.ToUpper();
}

void vkShortenDriverName(const char *name, qstring &out, int n) {
  qstring filtered;
  vkFilterName(name, filtered);
  QSplit words(filtered.GetCString());
  int count = words.GetCount();
  if (count <= 1) {
    out = name ? name : "";
    return;
  }
  const qstring &first = words.GetArg(0), &last = words.GetArg(count - 1);
  if (last.GetLength() < n) {
    // With n = 10, "John Smith" leaves 10 - 5 - 2 = 3 for the first word; its length 4 is not
    // below 3, so the result is "J. Smith".
    out += first.GetLength() < n - last.GetLength() - 2 ? first : Head(first, 1);
    out += ". ";
    out += last;
  } else {
    out += Head(last, n + 1);
  }
}
