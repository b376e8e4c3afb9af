// Output names made from what a model file says: a name read from a file
// never leads out of the folder it is written into, and on this system only
// the file-name part of a path is lower-cased, so a folder keeps its case.
#pragma once

#include <string>

// '/', '\' and ".." of a name read from a file become '_' (".." as "__").
std::string MtSafeName(const char *name);
// '\' as '/'; the part after the last '/' lower-cased.
std::string MtLowerFileName(const std::string &path);
// The extension (the last '.' of the file-name part on) replaced by ext
// (".dof"); appended when the name has none.
std::string MtReplaceExtension(const std::string &path, const char *ext);
// A name contains the text, whatever the case of either.
bool MtContainsNoCase(const char *name, const char *text);
