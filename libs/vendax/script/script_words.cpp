/*
 * Looks up script words in fixed tables and folds ".." steps out of import paths. The lookups keep
 * no state between calls: GetSwizzleIndex calls GetSwizzleValue and wraps a found number in a heap
 * block that the caller must delete. NormalizePath edits a std::string copy and returns a new
 * qstring, so its argument stays as it was.
 */
#include "vendax/script/script_words.h"

#include "vendax/script/script_blocks.h"

#include <cstring>
#include <string>

int GetKeywordCode(const char *word) {
  static const struct {
    const char *word;
    int code;
  } keywords[] = {
      {"and", QSKEY_AND},          {"or", QSKEY_OR},         {"if", QSKEY_IF},
      {"while", QSKEY_WHILE},      {"for", QSKEY_WHILE},     {"else", QSKEY_ELSE},
      {"true", QSKEY_TRUE},        {"false", QSKEY_FALSE},   {"void", QSKEY_VOID},
      {"func", QSKEY_FUNC},        {"return", QSKEY_RETURN}, {"interrupt", QSKEY_INTERRUPT},
      {"import", QSKEY_IMPORT},    {"shared", QSKEY_SHARED}, {"break", QSKEY_BREAK},
      {"continue", QSKEY_CONTINUE}};
  if (!word) return QSKEY_NONE;
  for (auto &k : keywords)
    if (strcmp(word, k.word) == 0) return k.code;
  return QSKEY_NONE;
}

int GetSwizzleValue(const char *name) {
  if (!name) return -1;
  // strchr also finds the terminating zero, so without the name[0] test an empty name would come
  // out as index 4.
  if (name[0] && !name[1]) {
    const char *p = strchr("xyzw", name[0]);
    if (p) return int(p - "xyzw");
    p = strchr("rgba", name[0]);
    if (p) return int(p - "rgba");
    return -1;
  }
  // Each test runs only if the one before it held, so a short name is never read past its zero.
  // "m13" gives 1 * 4 + 3 = 7.
  if (name[0] == 'm' && name[1] >= '0' && name[1] <= '3' && name[2] >= '0' && name[2] <= '3' &&
      !name[3])
    return (name[1] - '0') * 4 + (name[2] - '0');
  return -1;
}

QScriptCompBlocks::Constant *GetSwizzleIndex(const char *name) {
  int v = GetSwizzleValue(name);
  if (v < 0) return nullptr;
  qstring text;
  text = v;
  return new QScriptCompBlocks::Constant(38, text);
}

qstring NormalizePath(const qstring &path) {
  std::string p = path.GetCString();
  for (char &c : p)
    if (c == '\\') c = '/';
  for (;;) {
    // The search starts again at the front after each removal: "a/b/c/../../d" becomes "a/b/../d",
    // then "a/d".
    size_t dots = p.find("..");
    if (dots == std::string::npos || dots < 2 || p[dots - 1] != '/') break;
    // Only a whole ".." segment steps up, and never over "." or "..".
    if (dots + 2 < p.size() && p[dots + 2] != '/') break;
    // The segment before "/..": from the '/' that opens it, or the start
    // when it is the first segment (then the '/' after ".." goes too).
    size_t open = p.rfind('/', dots - 2);
    size_t segment = open == std::string::npos ? 0 : open + 1;
    std::string name = p.substr(segment, dots - 1 - segment);
    if (name == "." || name == "..") break;
    if (open == std::string::npos) {
      size_t end = dots + 2;
      if (end < p.size() && p[end] == '/') end++;
      p.erase(0, end);
    } else {
      p.erase(open, dots + 2 - open);
    }
  }
  return qstring(p.c_str());
}
