/*
 * Exercises the event queue: its order and fixed size, the merging of pointer motion, and what
 * becomes of queued events whose window goes away. Events are pushed and read back through free
 * functions that share one queue, so the fixture sets it up before a test and frees it afterwards.
 * Two bare windows serve as targets, and one of them is switched to merging by the test that needs
 * it. The last test needs no queue and checks which event types bubble.
 */
#include "vendax/app/qevent.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

namespace {

QEvent Make(int type, QWindow *target, int x = 0, int y = 0) {
  QEvent e;
  e.type = type;
  e.target = target;
  e.x = x, e.y = y;
  // The offset of 100 keeps the two pairs of coordinates apart, so mixing them up would show.
  e.nativeX = x + 100, e.nativeY = y + 100;
  return e;
}

class QueueTest : public ::testing::Test {
protected:
  void SetUp() override { QEventInit(); }
  void TearDown() override { QEventFree(); }

  QEvent Next() {
    QEvent e;
    QEventNext(&e);
    return e;
  }
  // Both windows are destroyed after TearDown, so a QWindow must also be able to go once the queue
  // has been freed.
  QWindow plain_{nullptr, 0, 0, 10, 10};
  QWindow merging_{nullptr, 0, 0, 10, 10};
};

TEST_F(QueueTest, FullAt3072ThenWrapsInPushOrder) {
  vtest::MessageCapture messages;
  for (int i = 0; i < QEVENT_QUEUE_SIZE; i++) {
    QEvent e = Make(QEVENT_KEY_PRESS, nullptr);
    e.key = i;
    QEventPush(&e);
  }
  EXPECT_EQ(QEventCount(), 3072);
  EXPECT_FALSE(messages.contains("out of space"));
  QEvent extra = Make(QEVENT_KEY_PRESS, nullptr);
  extra.key = -1;
  QEventPush(&extra);
  EXPECT_TRUE(messages.contains("QEventPush(); out of space"));
  EXPECT_EQ(QEventCount(), 3072);

  EXPECT_EQ(Next().key, 0);
  QEvent wrapped = Make(QEVENT_KEY_PRESS, nullptr);
  wrapped.key = 5000;
  QEventPush(&wrapped); // lands in slot 0 again
  EXPECT_EQ(QEventCount(), 3072);
  // The refused event had key -1; these reads would meet it if it had replaced a queued one.
  for (int i = 1; i < QEVENT_QUEUE_SIZE; i++) ASSERT_EQ(Next().key, i);
  EXPECT_EQ(Next().key, 5000);
  EXPECT_EQ(QEventCount(), 0);
}

TEST_F(QueueTest, ExposeNeverQueuedAndEmptyPeekKeepsFields) {
  QEvent expose = Make(QEVENT_EXPOSE, &plain_);
  QEventPush(&expose);
  EXPECT_EQ(QEventCount(), 0);
  QEvent out = Make(QEVENT_MOTION, &plain_, 7, 8);
  // Peeking into an empty queue sets the type alone and leaves the other fields as they were.
  QEventPeek(&out);
  EXPECT_EQ(out.type, QEVENT_NONE);
  EXPECT_EQ(out.x, 7);
  EXPECT_EQ(out.target, &plain_);
}

TEST_F(QueueTest, MotionCoalescingKeepsOldestPlaceAndNewestPositions) {
  merging_.SetMotionCoalescing();
  QEvent a = Make(QEVENT_MOTION, &merging_, 1, 1);
  QEvent press = Make(QEVENT_BUTTON_PRESS, &merging_, 1, 1);
  QEvent b = Make(QEVENT_MOTION, &merging_, 2, 3);
  QEvent c = Make(QEVENT_MOTION, &merging_, 4, 6);
  a.key = 77; // other fields of the queued motion stay
  for (QEvent *e : {&a, &press, &b, &c}) QEventPush(e);
  // b and c both fold into a, even across the press between them. What remains is a with c's
  // position, 4 and 6, followed by the press.
  ASSERT_EQ(QEventCount(), 2);
  QEvent merged = Next();
  EXPECT_EQ(merged.type, QEVENT_MOTION);
  EXPECT_EQ(merged.x, 4);
  EXPECT_EQ(merged.y, 6);
  EXPECT_EQ(merged.nativeX, 104);
  EXPECT_EQ(merged.nativeY, 106);
  EXPECT_EQ(merged.key, 77);
  EXPECT_EQ(Next().type, QEVENT_BUTTON_PRESS);

  // Without the flag, and for another target, nothing merges.
  for (int i = 0; i < 3; i++) {
    QEvent m = Make(QEVENT_MOTION, &plain_, i, i);
    QEventPush(&m);
  }
  QEvent other = Make(QEVENT_MOTION, &merging_, 9, 9);
  QEventPush(&other);
  EXPECT_EQ(QEventCount(), 4);
}

TEST_F(QueueTest, ForgettingAWindowNeutralisesOnlyItsEvents) {
  QEvent mine = Make(QEVENT_KEY_PRESS, &plain_);
  QEvent theirs = Make(QEVENT_KEY_PRESS, &merging_);
  QEventPush(&mine);
  QEventPush(&theirs);
  QEventPush(&mine);
  // Forgotten events keep their place in the queue, so the order of the others is unchanged.
  QEventForget(&plain_);
  QEvent e = Next();
  EXPECT_EQ(e.type, QEVENT_FORGOTTEN);
  EXPECT_EQ(e.target, nullptr);
  e = Next();
  EXPECT_EQ(e.type, QEVENT_KEY_PRESS);
  EXPECT_EQ(e.target, &merging_);
  EXPECT_EQ(Next().type, QEVENT_FORGOTTEN);
}

TEST_F(QueueTest, DestroyingAWindowForgetsItsQueuedEvents) {
  auto *w = new QWindow(nullptr, 0, 0, 5, 5);
  QEvent e = Make(QEVENT_BUTTON_PRESS, w);
  QEventPush(&e);
  delete w;
  QEvent out = Next();
  EXPECT_EQ(out.type, QEVENT_FORGOTTEN);
  EXPECT_EQ(out.target, nullptr);
}

TEST(QEventTypes, TheListedTypesBubble) {
  for (int t = 0; t <= 110; t++) {
    bool expected = (t >= 2 && t <= 6) || t == 50 || t == 100 || t == 102 || t == 103 || t == 104;
    EXPECT_EQ(QEventBubbles(t), expected) << t;
  }
}

} // namespace
