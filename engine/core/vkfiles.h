// Finding data files and opening the main settings, and two small text and
// file helpers. Data roots: the working folder and the folder named by the
// environment variable VELKOR.
//
// Helpers that return text return a pointer into their own static buffer
// (256 bytes), valid until their next call; not for two threads at once.
#pragma once

#include "vendax/core/log.h"

class QInfo;

// The main settings file; null until a host sets it or vkOpenInfoFile makes
// it "velkor.ini".
extern const char *MAIN_FILE;

// The first that exists of name, dir/name, altdir/name, $VELKOR/dir/name and
// $VELKOR/altdir/name; else dir/name. A name from data never leads out of the
// data roots: an absolute name or one with a ".." part is refused with an
// error and gives "".
const char *vkFindDataFile(const char *name, const char *dir, const char *altdir = nullptr);
// The main settings tree (the caller owns it); a MAIN_FILE other than
// "velkor.ini" gets "velkor.ini" as its fallback tree.
QInfo *vkOpenInfoFile();
const char *vkTempString(const char *text);
// Appends the formatted text and a newline; 0 when the file can't be opened.
int vkAppendToFile(const char *path, const char *fmt, ...) QPRINTF(2, 3);
