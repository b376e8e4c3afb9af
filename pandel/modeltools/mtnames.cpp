/*
 * Plain string functions for file names and paths that never touch the disk.
 */
#include "mtnames.h"

#include <cctype>
#include <cstring>

std::string MtSafeName(const char *name) {
  // A null name gives an empty string.
  std::string out = name ? name : "";
  for (char &c : out)
    if (c == '/' || c == '\\') c = '_';
  // The search resumes at the replaced spot, where the underscores can't match again: "a...b"
  // becomes "a__.b".
  for (size_t p = out.find(".."); p != std::string::npos; p = out.find("..", p))
    out.replace(p, 2, "__");
  return out;
}

std::string MtLowerFileName(const std::string &path) {
  std::string out = path;
  // Done first, so that the search for the last '/' also finds what was a backslash.
  for (char &c : out)
    if (c == '\\') c = '/';
  const size_t slash = out.rfind('/');
  for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < out.size(); i++)
    out[i] = char(tolower(static_cast<unsigned char>(out[i])));
  return out;
}

std::string MtReplaceExtension(const std::string &path, const char *ext) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "models.v2/car" becomes "models.v2/car.dof".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

bool MtContainsNoCase(const char *name, const char *text) {
  const size_t n = strlen(name), m = strlen(text);
  // Written as a sum because n - m would wrap around for a text longer than the name. An empty
  // text matches any non-null name.
  for (size_t i = 0; i + m <= n; i++) {
    size_t k = 0;
    while (k < m && tolower(static_cast<unsigned char>(name[i + k])) ==
                        tolower(static_cast<unsigned char>(text[k])))
      k++;
    if (k == m) return true;
  }
  return false;
}
