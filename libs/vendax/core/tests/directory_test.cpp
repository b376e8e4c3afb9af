/*
 * Lists temporary folders through QDirectory and checks what each entry reports. ListAll drains an
 * open directory with ReadFile until that returns false, so listing the same object again needs
 * another Open first. GetFileInfo is static and is tested on paths alone, with no directory open.
 * The expected counts include "." and "..", which ReadFile delivers like other entries.
 */
#include "vendax/core/directory.h"
#include "support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>

namespace {

// Reads on from the current position and leaves d at its end. The names are the map's keys, so a
// name delivered twice would count once.
std::map<std::string, QFileInfo> ListAll(QDirectory &d) {
  std::map<std::string, QFileInfo> all;
  char name[QDirectory::NAME_SIZE];
  QFileInfo info;
  while (d.ReadFile(name, &info)) all[name] = info;
  return all;
}

TEST(QDirectory, MissingFolder) {
  vtest::TempDir tmp;
  QDirectory d(tmp.file("nope").c_str());
  EXPECT_FALSE(d.IsOpen());
  char name[QDirectory::NAME_SIZE];
  EXPECT_FALSE(d.ReadFile(name));
  EXPECT_FALSE(d.Open(tmp.file("nope").c_str()));
  EXPECT_STREQ(d.ClassName(), "QDirectory");
}

TEST(QDirectory, EmptyFolderHasDotAndDotDot) {
  vtest::TempDir tmp;
  QDirectory d(tmp.path().c_str());
  ASSERT_TRUE(d.IsOpen());
  auto all = ListAll(d);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all.count("."), 1u);
  EXPECT_EQ(all.count(".."), 1u);
  EXPECT_EQ(all["."].isDir, 1);
  char name[QDirectory::NAME_SIZE];
  EXPECT_FALSE(d.ReadFile(name)) << "stays at the end";
}

TEST(QDirectory, EntriesWithInformation) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("car.ini"), std::string(1234, 'c'));
  std::filesystem::create_directories(tmp.file("skins"));
  time_t before = time(nullptr);

  QDirectory d(tmp.path().c_str());
  auto all = ListAll(d);
  // car.ini, skins, "." and ".." make four.
  EXPECT_EQ(all.size(), 4u);
  ASSERT_EQ(all.count("car.ini"), 1u);
  EXPECT_EQ(all["car.ini"].size, 1234);
  EXPECT_EQ(all["car.ini"].isDir, 0);
  EXPECT_NEAR(double(all["car.ini"].mtime), double(before), 5.0);
  EXPECT_NEAR(double(all["car.ini"].ctime), double(before), 5.0);
  EXPECT_EQ(all["skins"].isDir, 1);

  // Open again starts over.
  ASSERT_TRUE(d.Open(tmp.path().c_str()));
  EXPECT_EQ(ListAll(d).size(), 4u);
}

TEST(QDirectory, GetFileInfoOfMissingFileZeroes) {
  QFileInfo info;
  // The pattern makes the zeroing visible, as a byte left untouched would still be 0x55. The
  // comparison covers the spare bytes too, which a successful call leaves as they were.
  memset(&info, 0x55, sizeof(info));
  EXPECT_FALSE(QDirectory::GetFileInfo("/no/such/file", &info));
  QFileInfo zero{};
  EXPECT_EQ(memcmp(&info, &zero, sizeof(info)), 0);
}

TEST(QDirectory, SpareBytesAreLeftAlone) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("x"), "abc");
  QFileInfo info;
  memset(info.spare, 0x77, sizeof(info.spare));
  ASSERT_TRUE(QDirectory::GetFileInfo(tmp.file("x").c_str(), &info));
  EXPECT_EQ(info.size, 3);
  EXPECT_EQ(info.spare[0], 0x77);
  EXPECT_EQ(info.spare[7], 0x77);
}

} // namespace
