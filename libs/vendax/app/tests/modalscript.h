// Drives a modal loop from a test: each step runs once everything queued
// before it has been handled (the probe key comes back until the queue is
// otherwise empty), so a step sees the effects of the one before. After the
// last step the queue runs dry and the loop takes its preset answer. The
// probe is a keyboard handler, so a modal dialog holding the input doesn't
// stop it.
#pragma once

#include "vendax/app/qapp.h"
#include "vendax/app/qevent.h"

#include <functional>
#include <utility>
#include <vector>

namespace widgettest {

class ModalScript {
public:
  static constexpr int PROBE_KEY = 0x7777;

  ModalScript() {
    Current() = this;
    app->AddKeyboardHandler(Handler);
  }
  ~ModalScript() {
    app->RemoveKeyboardHandler(Handler);
    Current() = nullptr;
  }
  ModalScript(const ModalScript &) = delete;
  ModalScript &operator=(const ModalScript &) = delete;

  // Queues the first step; call before running the modal thing.
  void Run(std::vector<std::function<void()>> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    Queue();
  }
  size_t Done() const { return next_; }

  static void Push(QWindow *target, int type, int key = 0, int x = 0, int y = 0) {
    QEvent e;
    e.type = type, e.key = key, e.x = x, e.y = y, e.target = target;
    QEventPush(&e);
  }

private:
  static ModalScript *&Current() {
    static ModalScript *current = nullptr;
    return current;
  }
  static bool Handler(QEvent *e) {
    ModalScript *s = Current();
    if (!s || e->type != QEVENT_KEY_PRESS || e->key != PROBE_KEY) return false;
    if (QEventCount() > 0) {
      s->Queue();
    } else if (s->next_ < s->steps_.size()) {
      s->steps_[s->next_++]();
      if (s->next_ < s->steps_.size()) s->Queue();
    }
    return true;
  }
  void Queue() { Push(nullptr, QEVENT_KEY_PRESS, PROBE_KEY); }

  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
};

} // namespace widgettest
