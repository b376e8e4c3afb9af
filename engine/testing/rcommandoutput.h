// What one command line printed on the manager's console, line by line: the
// tests' view of "line -> message". The console keeps its last display
// lines only (console.maxline, up to 30): a line that prints more loses the
// first ones.
#pragma once

#include <string>
#include <vector>

// Runs the line through the interpreter (from a remote console with
// remote set) and returns the console lines it added.
std::vector<std::string> RCommandOutput(const std::string &line, bool remote = false);
