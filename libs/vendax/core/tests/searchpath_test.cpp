/*
 * Checks how QPath turns a file name into a path by trying its folders in turn, using real files
 * in a temporary folder. Add fills the list, FindFile walks it in that order, and a name found
 * nowhere comes back as given. The limits on folders and indexes show in return values and in
 * captured messages.
 */
#include "vendax/core/qstring.h"
#include "vendax/core/searchpath.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(QPath, FindsInTheOrderAdded) {
  vtest::TempDir tmp;
  std::filesystem::create_directories(tmp.file("a"));
  std::filesystem::create_directories(tmp.file("b"));
  vtest::WriteFileBytes(tmp.file("b/only_b.txt"), "b");
  vtest::WriteFileBytes(tmp.file("a/both.txt"), "a");
  vtest::WriteFileBytes(tmp.file("b/both.txt"), "b");
  std::filesystem::create_directories(tmp.file("a/folder.txt")); // not a file

  QPath p;
  EXPECT_STREQ(p.ClassName(), "QPath");
  ASSERT_TRUE(p.Add(tmp.file("a").c_str()));
  ASSERT_TRUE(p.Add(tmp.file("b").c_str()));
  // Both folders hold both.txt, so getting a's copy shows that the first match wins. folder.txt
  // exists in a, but as a directory, so it counts as not found.
  struct {
    const char *name;
    std::string want;
    bool found;
  } cases[] = {
      {"only_b.txt", tmp.file("b/only_b.txt"), true},
      {"both.txt", tmp.file("a/both.txt"), true},
      {"none.txt", "none.txt", false},
      {"folder.txt", "folder.txt", false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(p.FindFile(c.name)), c.want);
    qstring out;
    EXPECT_EQ(p.FindFile(c.name, out), c.found);
    EXPECT_EQ(std::string(out.GetCString()), c.want);
  }
}

TEST(QPath, EmptyListGivesTheName) {
  QPath p;
  const char *name = "x.tga";
  // Compares pointers, not texts: with no folders the caller's own pointer comes back, so the
  // result lives no longer than the caller's string.
  EXPECT_EQ(p.FindFile(name), name);
  qstring out;
  EXPECT_FALSE(p.FindFile(name, out));
  EXPECT_STREQ(out.GetCString(), "x.tga");
}

TEST(QPath, TwentyFoldersAtMost) {
  vtest::MessageCapture cap;
  QPath p;
  for (int i = 0; i < 20; i++) ASSERT_TRUE(p.Add(("f" + std::to_string(i)).c_str()));
  EXPECT_FALSE(p.Add("f20"));
  EXPECT_TRUE(cap.contains("QPath:Add(); maximum (20) reached"));
  EXPECT_STREQ(p.GetPath(19), "f19");
  EXPECT_EQ(p.GetPath(20), nullptr);
  EXPECT_EQ(p.GetPath(-1), nullptr);
  EXPECT_TRUE(cap.contains("QPath:GetPath(20) out of range"));
  EXPECT_TRUE(cap.contains("QPath:GetPath(-1) out of range"));
  p.Clear();
  EXPECT_EQ(p.GetPath(0), nullptr);
  EXPECT_TRUE(p.Add("again"));
  EXPECT_STREQ(p.GetPath(0), "again");
}

TEST(QPath, PathTooLongForTheBufferIsNotTried) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("f.txt"), "x");
  QPath p;
  // The search must pass over this 1100-character folder and go on to the next one, not give up.
  p.Add((std::string(1100, 'x')).c_str());
  p.Add(tmp.path().c_str());
  EXPECT_EQ(std::string(p.FindFile("f.txt")), tmp.file("f.txt"));
}

} // namespace
