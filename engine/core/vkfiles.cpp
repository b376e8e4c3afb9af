/*
 * Turns a data file name into a path by trying a fixed list of folders, after a check that refuses
 * names able to climb out of them. vkFindDataFile runs that check and then Find, while
 * vkOpenInfoFile calls Find directly for the main settings. Both share foundPath, so opening the
 * settings also overwrites a path that vkFindDataFile returned earlier.
 */
#include "engine/core/vkfiles.h"

#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char *MAIN_FILE = nullptr;

namespace {

constexpr size_t BUFFER = 256;
char foundPath[BUFFER];
char tempText[BUFFER];

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Absolute, or a ".." between separators: it could lead out of the roots.
bool LeavesRoots(const char *name) {
  if (IsSeparator(name[0])) return true;
  for (const char *p = name; *p;) {
    const char *end = p;
    while (*end && !IsSeparator(*end)) end++;
    // Only a part of exactly two dots counts: "cars/../x" is refused, "a..b/x" is not.
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

const char *Store(const std::string &path) {
  snprintf(foundPath, BUFFER, "%s", path.c_str());
  return foundPath;
}

// The candidates in order; one too long for the result buffer is never
// tried, since a cut path names another file.
const char *Find(const char *name, const char *dir, const char *altdir) {
  // Room for the most there can be: the bare name, two folders, and the same two below VELKOR.
  std::string candidates[5];
  int n = 0;
  candidates[n++] = name;
  candidates[n++] = std::string(dir) + "/" + name;
  if (altdir) candidates[n++] = std::string(altdir) + "/" + name;
  if (const char *root = getenv("VELKOR")) {
    candidates[n++] = std::string(root) + "/" + dir + "/" + name;
    if (altdir) candidates[n++] = std::string(root) + "/" + altdir + "/" + name;
  }
  for (int i = 0; i < n; i++)
    if (candidates[i].size() < BUFFER && QFileExists(candidates[i].c_str()))
      return Store(candidates[i]);
  // Nothing was found, so the caller gets a path that may not exist. Index 1 is dir/name in every
  // case, because the first two entries are added without a condition.
  if (candidates[1].size() >= BUFFER) {
    qerr("vkFindDataFile(); path '%s/%s' too long", dir, name);
    return Store("");
  }
  return Store(candidates[1]);
}

} // namespace

bool vkCheckDataName(const char *name, const char *caller) {
  if (!name || !LeavesRoots(name)) return true;
  qerr("%s; refused '%s': a data file name may not be absolute or contain '..'", caller, name);
  return false;
}

const char *vkFindDataFile(const char *name, const char *dir, const char *altdir) {
  if (!name) name = "";
  if (!vkCheckDataName(name, "vkFindDataFile()")) return Store("");
  return Find(name, dir, altdir);
}

bool vkIsValidID(const char *id) {
  if (!id || !*id) {
    qwarn("ID '%s' invalid; empty", id ? id : "");
    return false;
  }
  for (int i = 0; id[i]; i++) {
    // Index 32 is the 33rd character: an id of exactly 32 ends the loop before this test.
    if (i == 32) {
      qwarn("ID '%s' is too long. Max is 32 chars", id);
      return false;
    }
    char c = id[i];
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) {
      qwarn("ID '%s' contains invalid chars; only use AZaz09_", id);
      return false;
    }
  }
  return true;
}

QInfo *vkOpenInfoFile() {
  qmsg("vkOpenInfoFile: MAIN_FILE='%s'\n", MAIN_FILE ? MAIN_FILE : "(null)");
  if (!MAIN_FILE) MAIN_FILE = "velkor.ini";
  // MAIN_FILE is the host's choice, not data: it may name any file.
  QInfo *info = new QInfo(Find(MAIN_FILE, ".", nullptr));
  // Compared by content, since a host may set a string of its own; velkor.ini needs no fallback to
  // itself.
  if (strcmp(MAIN_FILE, "velkor.ini") != 0)
    info->SetFallback(new QInfo(Find("velkor.ini", ".", nullptr)));
  return info;
}

const char *vkTempString(const char *text) {
  snprintf(tempText, BUFFER, "%s", text ? text : "");
  return tempText;
}

int vkAppendToFile(const char *path, const char *fmt, ...) {
  // Append mode creates a missing file, and binary mode keeps the newline a single byte on
  // Windows.
  FILE *f = fopen(path, "ab");
  if (!f) return 0;
  char text[1024];
  va_list args;
  va_start(args, fmt);
  // Text longer than 1023 bytes is cut here.
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  fprintf(f, "%s\n", text);
  fclose(f);
  return 1;
}

std::string vkFileBaseName(const char *fileName) {
  const char *start = fileName;
  for (const char *p = fileName; *p; p++)
    if (*p == '/' || *p == '\\') start = p + 1;
  std::string base(start);
  size_t dot = base.rfind('.');
  // A leading dot belongs to the name: ".cfg" stays whole, while "a.tar.gz" becomes "a.tar".
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base;
}
