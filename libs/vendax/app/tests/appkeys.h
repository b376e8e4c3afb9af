// A real application object on the test display and keys queued as the
// window procedure would deliver them: modifier keys pressed before and
// released after, each key aimed at the focus window (the shell without one).
#pragma once

#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qwindowmanager.h"

#include <gtest/gtest.h>

#include <vector>

namespace appkeys {

// The key (with Shift when needed) that types c.
inline int KeyFor(char c) {
  for (int mods : {0, QKEY_SHIFT})
    for (int k = 1; k < 256; k++)
      if (QKeyToASCII(k | mods) == c) return k | mods;
  return 0;
}

inline std::vector<int> Typed(const char *s) {
  std::vector<int> keys;
  for (; *s; s++) keys.push_back(KeyFor(*s));
  return keys;
}

class AppKeysTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    a_ = new QApp("keystest", nullptr);
    a_->NoBC();
    QRect r{0, 0, 800, 600};
    a_->SetWindowRect(&r);
    ASSERT_TRUE(a_->Create());
    fh_ = int(a_->GetSystemFont()->GetHeight());
    Settle();
  }
  void TearDown() override { delete a_; }
  void Settle() {
    while (QEventPending()) a_->Step();
  }
  // Queues the key without handling it: modal dialogs take it in their loop.
  void QueueKey(int key) {
    QWindow *focus = a_->GetWindowManager()->GetFocus();
    auto push = [&](int type, int k) {
      QEvent e;
      e.type = type, e.key = k, e.target = focus ? focus : a_->GetShell();
      QEventPush(&e);
    };
    const int mods[3][2] = {{QKEY_SHIFT, QK_SHIFT}, {QKEY_CTRL, QK_CTRL}, {QKEY_ALT, QK_ALT}};
    for (auto &m : mods)
      if (key & m[0]) push(QEVENT_KEY_PRESS, m[1]);
    push(QEVENT_KEY_PRESS, key & 0xFFFF);
    push(QEVENT_KEY_RELEASE, key & 0xFFFF);
    for (auto &m : mods)
      if (key & m[0]) push(QEVENT_KEY_RELEASE, m[1]);
  }
  void Key(int key) {
    QueueKey(key);
    Settle();
  }
  void Keys(const std::vector<int> &keys) {
    for (int k : keys) Key(k);
  }

  QApp *a_ = nullptr;
  int fh_ = 16;
};

} // namespace appkeys
