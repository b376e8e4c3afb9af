// halmo: packs files into a new .ar archive.
#pragma once

#include <string>
#include <vector>

// The file arguments with every '*' or '?' pattern replaced by the files it
// matches (sorted; folders left out), as the Windows runtime did before main.
// A pattern that matches nothing stays as typed. A match that is the archive
// itself is dropped.
std::vector<std::string> HalmoExpandFiles(const std::vector<std::string> &args,
                                          const char *archive);

// The whole program; returns the exit code: 0, or 1 when a file could not be
// added or the archive not written, which then stays as it was.
int HalmoMain(int argc, char **argv);
