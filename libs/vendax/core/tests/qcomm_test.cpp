/*
 * Checks where QComm sends its lines: to standard output, to a callback or nowhere. QCommStack is
 * checked as a queue of lines, filled by OutLine and emptied by InLine. Callback tests collect
 * their lines in the shared vector received, so each clears it before sending.
 */
#include "vendax/core/qcomm.h"
#include "support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> received;
void Receive(const char *line) { received.push_back(line); }

TEST(QComm, ChannelTypes) {
  QComm console(QComm::CONSOLE);
  testing::internal::CaptureStdout();
  EXPECT_EQ(console.Printf("abc"), 1);
  console.Printf("%d\n", 5);
  // An empty text sends nothing, not even a line feed. The console adds one only where it is
  // missing: "abc" gets it, "5\n" is not given a second.
  console.Printf("%s", "");
  console.Warn("low %s", "fuel");
  console.Error("no %s", "wheels");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "abc\n5\nWARN: low fuel\nERR: no wheels\n");

  received.clear();
  QComm cb(&Receive);
  EXPECT_EQ(cb.GetType(), QComm::CALLBACK);
  cb.Printf("abc");
  cb.Warn("w%d", 1);
  // A callback gets its lines without an added line feed unless SetAddLF asks for it.
  EXPECT_EQ(received, (std::vector<std::string>{"abc", "WARN: w1"}));

  QComm none(static_cast<QComm::Callback>(nullptr));
  // The return value is 1 even when the line goes nowhere, so it does not prove delivery.
  EXPECT_EQ(none.Printf("dropped"), 1);

  char buf[QComm::MAX_LINE];
  EXPECT_FALSE(console.InLine(buf));
}

TEST(QComm, OffOrSilentChannelsSendNothing) {
  received.clear();
  QComm cb(&Receive);
  cb.SetFlags(cb.GetFlags() & ~QComm::ON);
  EXPECT_EQ(cb.Printf("x"), 1);
  EXPECT_TRUE(received.empty());
  cb.SetFlags(QComm::ON);
  EXPECT_TRUE(cb.Reset());
  EXPECT_EQ(cb.GetType(), QComm::SILENT);
  EXPECT_EQ(cb.Printf("y"), 1);
  EXPECT_TRUE(received.empty());

  QComm console(QComm::CONSOLE);
  EXPECT_TRUE(console.IsAddLF());
  console.SetAddLF(false);
  testing::internal::CaptureStdout();
  console.Printf("a");
  console.Printf("b");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ab");
}

TEST(QComm, LongLinesAreCut) {
  received.clear();
  QComm cb(&Receive);
  cb.SetAddLF(true);
  std::string big(20000, 'x');
  cb.Printf("%s", big.c_str());
  ASSERT_EQ(received.size(), 1u);
  // The text is cut to MAX_LINE - 1 characters and the line feed comes on top, so a receiver that
  // copies the line needs MAX_LINE + 1 bytes.
  EXPECT_EQ(received[0], std::string(QComm::MAX_LINE - 1, 'x') + "\n");
}

TEST(QCommStack, QueueKeepsOrderAndDropsThe21stLine) {
  vtest::MessageCapture cap;
  QCommStack stack;
  EXPECT_EQ(stack.Printf("silent"), 1); // a stack is silent to Printf
  EXPECT_EQ(stack.GetCount(), 0);
  for (int i = 0; i < 20; i++) EXPECT_TRUE(stack.OutLine(("line " + std::to_string(i)).c_str()));
  EXPECT_EQ(cap.count(), 0u);
  EXPECT_FALSE(stack.OutLine("line 20"));
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0], "QCommStack:OutLine(line 20) failed; too many messsages (max=20)\n");

  char buf[QComm::MAX_LINE];
  for (int i = 0; i < 20; i++) {
    ASSERT_TRUE(stack.InLine(buf));
    EXPECT_EQ(std::string(buf), "line " + std::to_string(i));
  }
  EXPECT_FALSE(stack.InLine(buf));
  // Room again once read; the destructor frees what is left.
  EXPECT_TRUE(stack.OutLine("again"));
  EXPECT_TRUE(stack.OutLine(std::string(20000, 'y').c_str()));
  ASSERT_TRUE(stack.InLine(buf));
  EXPECT_STREQ(buf, "again");
  ASSERT_TRUE(stack.InLine(buf));
  // A queued line is cut when too long, so that with its closing zero it fills the reader's buffer
  // exactly.
  EXPECT_EQ(std::string(buf), std::string(QComm::MAX_LINE - 1, 'y'));
  EXPECT_TRUE(stack.OutLine("left for the destructor"));
}

} // namespace
