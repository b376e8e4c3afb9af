/*
 * Collects the base library's warnings and errors through one global pointer, so the most recently
 * constructed Messages receives them.
 */
#include "messages.h"

#include "vendax/core/log.h"

namespace {
Messages *current = nullptr;
} // namespace

Messages::Messages() {
  current = this;
  qwarn_set_output(&Add);
  qerr_set_output(&Add);
}

Messages::~Messages() {
  qwarn_set_output(nullptr);
  qerr_set_output(nullptr);
  current = nullptr;
}

void Messages::Add(const char *text) {
  if (!current) return;
  std::string line = text;
  // Strips a single newline: "a\n\n" is kept as "a\n".
  if (!line.empty() && line.back() == '\n') line.pop_back();
  current->lines.push_back(line);
}

bool Messages::Has(const std::string &part) const {
  for (const std::string &l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}
