// Command scripts: text files of console command lines (".rex"), run line
// by line through the interpreter. Engine code runs event scripts by name
// ("onreset", "onlap", ...), the "run" command runs one by name or path.
#pragma once

// name: a file of exactly that name, else "data/scripts/<name>.rex". Lines
// are read in pieces of at most 1023 characters; ';' and '*' start
// comments. quiet: no message when the script is missing. Scripts that run
// scripts nest up to MAX_DEPTH deep; one deeper stops the whole nest with one
// message. A script started by a remote line runs its lines as remote lines.
void RScriptFile(const char *name, bool quiet);

enum { RSCRIPTFILE_MAX_DEPTH = 16 };
