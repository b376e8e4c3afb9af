// The base library's warnings and errors while a Messages lives, each line
// without its newline; the test may route the console's lines here too.
#pragma once

#include <string>
#include <vector>

class Messages {
public:
  Messages();  // takes qwarn and qerr over
  ~Messages(); // and gives them back
  Messages(const Messages &) = delete;
  Messages &operator=(const Messages &) = delete;

  bool Has(const std::string &part) const; // a line contains it
  static void Add(const char *text);       // to the one that lives

  std::vector<std::string> lines;
};
