// A part's settings key, "<section>.<name>", as its loader asks for it. One
// buffer, rewritten by each call: a key is good until the next one, and a
// longer one is cut to fit, as the loaders' own snprintf always did.
#pragma once

#include <cstdio>

class RPartKey {
public:
  explicit RPartKey(const char *section) : section_(section) {}
  const char *operator()(const char *name) {
    snprintf(text_, sizeof text_, "%s.%s", section_, name);
    return text_;
  }
  const char *Last() const { return text_; } // the key the last call made

private:
  const char *section_;
  char text_[256] = {};
};
