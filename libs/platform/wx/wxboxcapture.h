// For tests: collects the boxes shown ("caption/text") while alive.
#pragma once

#include "platform/wx/wxbox.h"

#include <string>
#include <vector>

// Points the box watcher at one static list, because a plain function pointer can't carry an
// object. A new capture clears the list, and nested captures must end in reverse order.
struct BoxCapture {
  static std::vector<std::string> &Boxes() {
    static std::vector<std::string> boxes;
    return boxes;
  }
  BoxCapture() {
    Boxes().clear();
    old_ = WxSetBoxWatcher([](const char *caption, const char *text) {
      Boxes().push_back(std::string(caption) + "/" + text);
    });
  }
  ~BoxCapture() { WxSetBoxWatcher(old_); }
  BoxCapture(const BoxCapture &) = delete;
  BoxCapture &operator=(const BoxCapture &) = delete;
  WxBoxWatcher old_;
};
