// Finding data files and opening the main settings, and two small text and
// file helpers. Data roots: the working folder and the folder named by the
// environment variable VELKOR.
//
// Helpers that return text return a pointer into their own static buffer
// (256 bytes), valid until their next call; not for two threads at once.
#pragma once

#include "vendax/core/log.h"

#include <string>

class QInfo;

// The main settings file; null until a host sets it or vkOpenInfoFile makes
// it "velkor.ini".
extern const char *MAIN_FILE;

// The one guard of names that come from data (settings, track files, the
// network) and are joined to a folder: an absolute name or one with a ".."
// part could lead out of the data roots, so it is refused with an error that
// names the caller and the name, and the answer is false.
bool vkCheckDataName(const char *name, const char *caller);
// The first that exists of name, dir/name, altdir/name, $VELKOR/dir/name and
// $VELKOR/altdir/name; else dir/name. A name the guard refuses gives "".
const char *vkFindDataFile(const char *name, const char *dir, const char *altdir = nullptr);
// An id of a car or a track: 1 to 32 of A-Z, a-z, 0-9 and '_'; otherwise a
// warning that says what is wrong, and false.
bool vkIsValidID(const char *id);
// The main settings tree (the caller owns it); a MAIN_FILE other than
// "velkor.ini" gets "velkor.ini" as its fallback tree.
QInfo *vkOpenInfoFile();
const char *vkTempString(const char *text);
// The file's name without its folders ('/' or '\\') and its extension.
std::string vkFileBaseName(const char *fileName);
// Appends the formatted text and a newline; 0 when the file can't be opened.
int vkAppendToFile(const char *path, const char *fmt, ...) QPRINTF(2, 3);
