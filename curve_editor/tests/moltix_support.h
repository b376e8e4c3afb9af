// Helpers of the curve editor's tests.
#pragma once

#include "moltixbox.h"

#include <string>
#include <vector>

// Collects the boxes shown ("caption/text") while alive.
struct BoxCapture {
  static std::vector<std::string> &Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }
  BoxCapture() {
    Boxes().clear();
    old_ = MoltixSetBoxWatcher([](const char *caption, const char *text) {
      Boxes().push_back(std::string(caption) + "/" + text);
    });
  }
  ~BoxCapture() { MoltixSetBoxWatcher(old_); }
  MoltixBoxFunc old_;
};
