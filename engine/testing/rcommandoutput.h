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
// Whether one of the lines starts with start.
bool RSaid(const std::vector<std::string> &lines, const std::string &start);
// The interpreter's answers to a line it did not understand and to a
// remote line it refused, as the console shows them.
std::string RNotUnderstood(const std::string &line);
std::string RRemoteRefused(const std::string &line);
