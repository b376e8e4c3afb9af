// Files and folders: small helpers over the C library and POSIX. Failures
// give false (or -1) without a message unless stated.
#pragma once

#include <cstddef>
#include <string>

class qstring;

bool QWriteFile(const char *name, const void *data, int n); // new binary file of n bytes
bool QReadFile(const char *name, void *buffer, int n);      // up to n bytes from the start
bool QFileExists(const char *name);                         // non-empty name that opens for reading
long QFileSize(const char *name);                           // bytes, -1 when it can't be opened
bool QCopyFile(const char *source, const char *target);
bool QRemoveFile(const char *name);
bool QRemoveDir(const char *name);  // an empty folder only
bool QMkDir(const char *name);      // true when made or already there
bool QCreateDirs(const char *path); // the folder and every missing parent
bool QDirExists(const char *path);  // false for a readable file
// The name when that file is there; else the file of its folder whose name
// differs from it only in letter case (the first by byte order), for names
// written where case did not count; else the name as given.
std::string QFileNameAnyCase(const char *name);
