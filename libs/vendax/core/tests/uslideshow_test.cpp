/*
 * Checks how USlideShow fills its list of pictures and moves through it. Entries come from a list
 * file, from single Add calls or from a folder, up to the show's capacity. Advance then compares
 * the tick with the current picture's time and returns true when the picture changes. The fixture
 * replaces the tick with a variable, so the tests step through showing times without waiting.
 */
#include "vendax/core/uslideshow.h"

#include "support.h"
#include "vendax/core/qtimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

uint32_t now = 0;
uint32_t Tick() { return now; }

class SlideShowTest : public ::testing::Test {
protected:
  void SetUp() override {
    now = 5000;
    // Keeps the source that was installed before, so that TearDown can put it back.
    old_ = QSetTickSource(&Tick);
  }
  void TearDown() override { QSetTickSource(old_); }
  QTickFunc old_ = nullptr;
};

// Copies the entries into plain pairs, which can be compared and sorted as whole lists.
std::vector<std::pair<std::string, int>> Entries(const USlideShow &s) {
  std::vector<std::pair<std::string, int>> out;
  for (int i = 0; i < s.GetCount(); i++)
    out.emplace_back(s.GetEntry(i).name.GetCString(), s.GetEntry(i).milliSeconds);
  return out;
}

TEST_F(SlideShowTest, ListFilesGiveTheirTwoWordLines) {
  // The capacity is the number of line ends, not of entries: the first text has five lines but two
  // usable ones. A time may be a product, so 500*3 gives 1500. Lines with one word or three are
  // skipped, and an empty file still loads.
  struct Case {
    const char *name, *text;
    std::vector<std::pair<std::string, int>> entries;
    int capacity;
  } cases[] = {
      {"comments, blanks, one word, two entries",
       "; pictures\n\nlonely.jpg\na.jpg 2000\nb.tga 500*3\n",
       {{"a.jpg", 2000}, {"b.tga", 1500}},
       5},
      {"last line without a line end is dropped", "a.jpg 100\nb.jpg 200", {{"a.jpg", 100}}, 1},
      {"three words and CRLF", "a.jpg 100 extra\r\nc.bmp 40\r\n", {{"c.bmp", 40}}, 2},
      {"empty file", "", {}, 0},
  };
  vtest::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file("list.txt");
    vtest::WriteFileBytes(path, c.text);
    // A new show for each case keeps entries of the case before out of the comparison.
    USlideShow show;
    vtest::MessageCapture messages;
    ASSERT_TRUE(show.Load(path.c_str()));
    EXPECT_EQ(Entries(show), c.entries);
    EXPECT_EQ(show.GetCapacity(), c.capacity);
    EXPECT_TRUE(messages.contains("USlideShow: " + std::to_string(c.capacity) + " lines in "));
  }
  USlideShow show;
  EXPECT_FALSE(show.Load(dir.file("missing.txt").c_str()));
}

TEST_F(SlideShowTest, AdvanceFollowsEachEntrysTime) {
  USlideShow show;
  EXPECT_FALSE(show.Advance()); // nothing to show
  EXPECT_EQ(show.GetCurrent(), nullptr);
  show.SetCapacity(2);
  ASSERT_TRUE(show.Add("a.jpg", 1000));
  ASSERT_TRUE(show.Add("b.jpg", 300));
  EXPECT_FALSE(show.Add("c.jpg", 1)); // full

  EXPECT_TRUE(show.Advance()); // starts at the first picture
  EXPECT_EQ(show.GetCurrentIndex(), 0);
  now += 1000;
  EXPECT_FALSE(show.Advance()); // exactly its time: still showing
  // A picture gives way once more than its time has passed: at 1000 ms a.jpg stays, at 1001 it
  // changes. The next one's time counts from that change, so b.jpg needs 301 ms more.
  now += 1;
  EXPECT_TRUE(show.Advance());
  EXPECT_STREQ(show.GetCurrent()->name.GetCString(), "b.jpg");
  now += 301;
  EXPECT_TRUE(show.Advance()); // wraps round
  EXPECT_EQ(show.GetCurrentIndex(), 0);

  // A paused show keeps its place in the picture's time.
  now += 600;
  // 600 of the 1000 ms are used up before the pause, and the 5000 ms inside it don't count.
  // Another 401 make 1001, just enough to move on.
  show.Pause(true);
  now += 5000;
  show.Pause(false);
  EXPECT_FALSE(show.Advance());
  now += 401;
  EXPECT_TRUE(show.Advance());
  EXPECT_EQ(show.GetCurrentIndex(), 1);
}

TEST_F(SlideShowTest, AStoppedShowStartsAgainAtTheFirstPicture) {
  USlideShow show;
  show.SetCapacity(3);
  show.Add("a", 10), show.Add("b", 10), show.Add("c", 10);
  show.Advance();
  now += 11;
  show.Advance();
  ASSERT_EQ(show.GetCurrentIndex(), 1);
  // Stopping at index 1 forgets the place, so the next Advance returns true at once, although no
  // time has passed.
  show.Stop();
  EXPECT_TRUE(show.Advance());
  EXPECT_EQ(show.GetCurrentIndex(), 0);
}

TEST_F(SlideShowTest, FoldersGiveTheirPicturesWithNamesAsWritten) {
  vtest::TempDir dir;
  for (const char *f : {"Sunset.JPG", "car.tga", "notes.txt", "old.Bmp"})
    vtest::WriteFileBytes(dir.file(f), "x");
  // A directory with a picture's extension must be left out, as notes.txt is. Extensions match in
  // either case, while the stored names keep theirs.
  std::filesystem::create_directory(dir.file("folder.jpg"));

  USlideShow show;
  show.SetCapacity(10);
  show.AddDirectory(dir.path().c_str(), 700);
  auto entries = Entries(show);
  // The order in which a folder lists its files is not fixed, so both lists are sorted before they
  // are compared.
  std::sort(entries.begin(), entries.end());
  std::vector<std::pair<std::string, int>> want = {
      {dir.file("Sunset.JPG"), 700}, {dir.file("car.tga"), 700}, {dir.file("old.Bmp"), 700}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(entries, want);

  USlideShow small;
  // Room for two of the three pictures; which two depends on the folder's order, so only the count
  // is checked.
  small.SetCapacity(2);
  small.AddDirectory(dir.path().c_str(), 1);
  EXPECT_EQ(small.GetCount(), 2); // stops when full
}

} // namespace
