// Helpers of the settings tests: a settings file from a text, and the text a
// tree writes.
#pragma once

#include "support.h"
#include "vendax/core/qinfo.h"

#include <string>

namespace vtest {

// Replaces every "{file}" in an expected message by the file name.
inline std::string WithFile(std::string text, const std::string &file) {
  const std::string mark = "{file}";
  for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), file);
  return text;
}

// What the tree writes, through a file of its own in the folder.
inline std::string Written(QInfo &info, const TempDir &dir, const char *name = "written.ini") {
  std::string path = dir.file(name);
  if (!info.Write(path.c_str())) return "<write failed>";
  return ReadFileBytes(path);
}

} // namespace vtest
