// ormund: reads DOF models, optimises them and writes each back under its
// own name. A file is replaced only once it read completely, and through a
// temporary renamed over it, so it is never left cut or emptied.
#pragma once

#include <string>
#include <vector>

// The arguments with each '*'/'?' pattern replaced by the files it matches
// (sorted, folders left out); a pattern matching nothing stays as typed.
std::vector<std::string> OrmundExpandFiles(const std::vector<std::string> &args);

// Runs the program; 0 when every file was read and written back.
int OrmundMain(int argc, char **argv);
