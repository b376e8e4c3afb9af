/*
 * Checks how the text of a settings file becomes a QInfo tree, what the tree answers for its keys,
 * and which messages and problem line the reader leaves behind. Typically a test puts bytes into a
 * file in a fresh TempDir and constructs a QInfo on it, which reads at once. It then looks at
 * nodes, at the getters, or at the text the tree saves to a second file. Where messages matter,
 * the MessageCapture has to exist before the QInfo, because the constructor already reports. Two
 * tables hold the small inputs; the remaining tests cover value lookup, a file that can't be read
 * and Reload.
 */
#include "qinfo_support.h"
#include "support.h"
#include "vendax/core/qinfo.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using vtest::MessageCapture;
using vtest::TempDir;
using vtest::WithFile;
using vtest::Written;

// Differs from the written form in two places on purpose: the spaces around the '=' of name, and a
// reference without a block of its own.
const char EXAMPLE[] = "; comment\n"
                       "defaults\n"
                       "{\n"
                       "  engine\n"
                       "  {\n"
                       "    rpm=8000\n"
                       "  }\n"
                       "}\n"
                       "car\n"
                       "{\n"
                       "  name = Test\n"
                       "  engine~defaults.engine\n"
                       "}\n";

// What EXAMPLE turns into after one read and write. The space before '=' is dropped, while the one
// after it belongs to the value and stays. The reference gains an empty block.
const char EXAMPLE_WRITTEN[] = "; comment\n"
                               "defaults\n"
                               "{\n"
                               "  engine\n"
                               "  {\n"
                               "    rpm=8000\n"
                               "  }\n"
                               "}\n"
                               "car\n"
                               "{\n"
                               "  name= Test\n"
                               "  engine~defaults.engine\n"
                               "  {\n"
                               "  }\n"
                               "}\n";

TEST(QInfoRead, ExampleFileReadsIntoTheTreeAndWritesBackExactly) {
  TempDir dir;
  vtest::WriteFileBytes(dir.file("car.ini"), EXAMPLE);
  MessageCapture cap;
  QInfo info(dir.file("car.ini").c_str());
  EXPECT_TRUE(info.FileExists());
  EXPECT_EQ(cap.count(), 0u) << cap.all();

  // The tree keeps comments as nodes in file order, so the first child of the root is the comment
  // line and not "defaults".
  QInfoNode *comment = info.GetRoot()->GetChild();
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->GetType(), QInfoNode::COMMENT);
  EXPECT_STREQ(comment->GetValue(), " comment");
  EXPECT_TRUE(info.IsTree("defaults.engine"));
  EXPECT_TRUE(info.IsKey("defaults.engine.rpm"));
  EXPECT_TRUE(info.IsTree("car.engine"));
  // A reference points at the target node instead of copying it. That is why the lookup of
  // car.engine.rpm below ends at the very same node as defaults.engine.rpm.
  EXPECT_EQ(info.FindNode("car.engine")->GetReference(), info.FindNode("defaults.engine"));
  EXPECT_EQ(info.GetInt("car.engine.rpm", 1), 8000);
  EXPECT_EQ(info.FindNode("car.engine.rpm"), info.FindNode("defaults.engine.rpm"));
  EXPECT_STREQ(info.GetStringTemp("car.name"), " Test");

  // Saving to a path other than the object's own writes even an unmodified tree; a plain Write()
  // would leave the file alone here.
  std::string first = Written(info, dir, "first.ini");
  EXPECT_EQ(first, EXAMPLE_WRITTEN);
  // The written form must be stable: reading it and writing it again gives the same bytes. The
  // second file needs its own name, since first.ini is the input now. The empty block after the
  // reference must not hide the rpm of the referenced tree.
  QInfo again(dir.file("first.ini").c_str());
  EXPECT_EQ(Written(again, dir, "second.ini"), first);
  EXPECT_EQ(again.GetInt("car.engine.rpm", 1), 8000);
}

// A tiny file, what the tree writes back, and the exact messages ("{file}"
// stands for the file's path).
struct ReadCase {
  const char *name;
  std::string bytes;
  int flags;
  std::string written;
  // Compared as a whole and in order, so a missing, extra or reordered message fails the row. An
  // empty list demands a silent read.
  std::vector<std::string> messages;
};

// Longer than both limits the tests touch: the 1023 characters after which a word is split, and
// the 1024-byte buffer in ValuesOfTinyFiles. It has to stay above READ_CASES, which copies it
// while being initialised in order of definition.
const std::string LONG_TEXT(1500, 'v');

const ReadCase READ_CASES[] = {
    {"empty file", "", 0, "", {}},
    {"last value line without line end", "a=1\nb=2", 0, "a=1\nb=2\n", {}},
    {"last comment line without line end", "a=1\n;end", 0, "a=1\n;end\n", {}},
    {"last bare name without line end is dropped", "a=1\nname", 0, "a=1\n", {}},
    {"last bare name with a space is kept", "a=1\nname ", 0, "a=1\nname=\n", {}},
    {"last '}' without line end", "t\n{\nx=1\n}", 0, "t\n{\n  x=1\n}\n", {}},
    {"'k=' and bare 'k' both write 'k='", "k=\nb\n", 0, "k=\nb=\n", {}},
    {"spaces around '=' stay with the value", "key = value \n", 0, "key= value \n", {}},
    {"';' inside a value", "k=a;b\n", 0, "k=a;b\n", {}},
    {"'name{' is a key", "name{\n", 0, "name{=\n", {}},
    {"CR LF line ends", "a=1\r\nt\r\n{\r\nx=2\r\n}\r\n", 0, "a=1\nt\n{\n  x=2\n}\n", {}},
    {"same name twice is kept twice", "a=1\na=2\n", 0, "a=1\na=2\n", {}},
    {"'=' first", "=x\n", 0, "x=\n", {"QInfo: assign without symbol in line 1\n"}},
    {"'=' after a comment sets its text", ";a\n=b\n", 0, ";b\n", {}},
    {"'~' first", "~x\n", 0, "x=\n", {"QInfo: reference without symbol in line 1\n"}},
    {"'{' first", "{\nk=1\n", 0, "k=1\n", {"QInfo: { without groupname\n"}},
    {"one '}' too many",
     "a=1\nb=2\n}\nc=3\n",
     0,
     "a=1\nb=2\nc=3\n",
     {"** Error: QInfo({file}); more '}' brackets than '{' near line 3\n"}},
    {"a '}' too many inside",
     "t\n{\nx=1\n}\n}\n}\nu=1\n",
     0,
     "t\n{\n  x=1\n}\nu=1\n",
     {"** Error: QInfo({file}); more '}' brackets than '{' near line 5\n",
      "** Error: QInfo({file}); more '}' brackets than '{' near line 6\n"}},
    {"brace still open at the end",
     "t\n{\nu\n{\nx=1\n",
     0,
     "t\n{\n  u\n  {\n    x=1\n  }\n}\n",
     {"** Error: QInfo({file}); brackets don't match; still 2 closing bracket(s) expected at end "
      "of file.\n"}},
    {"key with '.'",
     "a=1\nx.y\n",
     0,
     "a=1\n",
     {"QInfo({file}): key with '.' found (x.y) - won't work; use { } to define subtrees (line "
      "2)\n"}},
    {"reference to a later tree",
     "a~b\nb\n{\nx=1\n}\n",
     0,
     "a=\nb\n{\n  x=1\n}\n",
     {"QInfo({file}): reference (~) to unknown tree 'b' in line 1\n"}},
    {"reference to a tree without child",
     "b\n{\n}\na~b\n",
     0,
     "b\n{\n}\na=\n",
     {"QInfo({file}): ref to tree 'b' without child in line 4\n"}},
    {"space after '~'",
     "b\n{\nx=1\n}\na~ b\n",
     0,
     "b\n{\n  x=1\n}\na=\n",
     {"QInfo({file}): reference (~) to unknown tree ' b' in line 5\n"}},
    {"'~' at the end of the line",
     "b\n{\nx=1\n}\na~\n",
     0,
     "b\n{\n  x=1\n}\na=\n",
     {"QInfo({file}): reference (~) to unknown tree '' in line 5\n"}},
    {"reference with its own block",
     "b\n{\nx=1\n}\na~b\n{\ny=2\n}\n",
     0,
     "b\n{\n  x=1\n}\na~b\n{\n  y=2\n}\n",
     {}},
    {"ten nested trees",
     "t1\n{\nt2\n{\nt3\n{\nt4\n{\nt5\n{\nt6\n{\nt7\n{\nt8\n{\nt9\n{\nt10\n{\nk=1\n}\n"
     "after=2\n}\n}\n}\n}\n}\n}\n}\n}\n}\n",
     0,
     "t1\n{\n  t2\n  {\n    t3\n    {\n      t4\n      {\n        t5\n        {\n"
     "          t6\n          {\n            t7\n            {\n              t8\n"
     "              {\n                t9\n                {\n                  t10\n"
     "                  {\n                    k=1\n                  }\n"
     "                }\n                after=2\n              }\n            }\n"
     "          }\n        }\n      }\n    }\n  }\n}\n",
     {"QInfo: '{file}' nests too deep (max 10 levels)\n",
      "** Error: QInfo({file}); more '}' brackets than '{' near line 32\n"}},
    {"flag 0x10 stops at the first '}'",
     "a\n{\nb\n{\nx=1\n}\ny=2\n}\nz=3\n",
     QInfo::STOP_AT_CLOSE,
     "a\n{\n  b\n  {\n    x=1\n  }\n}\n",
     {"** Error: QInfo({file}); brackets don't match; still 1 closing bracket(s) expected at end "
      "of file.\n"}},
    {"flag 0x10 with a surplus '}'",
     "}\nz=3\n",
     QInfo::STOP_AT_CLOSE,
     "",
     {"** Error: QInfo({file}); more '}' brackets than '{' near line 1\n"}},
    {"a 1500-character value is read whole",
     "k=" + LONG_TEXT + "\nn=1\n",
     0,
     "k=" + LONG_TEXT + "\nn=1\n",
     {}},
    {"a 1500-character comment is read whole",
     ";" + LONG_TEXT + "\n",
     0,
     ";" + LONG_TEXT + "\n",
     {}},
    {"a 1500-character word goes on as the next token",
     std::string(1500, 'w') + "\n",
     0,
     std::string(1023, 'w') + "=\n" + std::string(477, 'w') + "=\n",
     {}},
    {"a tree named root keeps its braces",
     "a\n{\nroot\n{\nx=1\n}\n}\n",
     0,
     "a\n{\n  root\n  {\n    x=1\n  }\n}\n",
     {}},
    {"binary bytes in a value", "k=\x01\xff\x7f\n", 0, "k=\x01\xff\x7f\n", {}},
};

TEST(QInfoRead, TableOfTinyFiles) {
  for (const ReadCase &c : READ_CASES) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string file = dir.file("t.ini");
    vtest::WriteFileBytes(file, c.bytes);
    std::vector<std::string> messages;
    {
      MessageCapture cap;
      QInfo info(file.c_str(), c.flags);
      // Copied before Written runs, so only messages from reading are compared, and kept outside
      // the block because cap ends with it.
      messages = cap.texts();
      EXPECT_EQ(Written(info, dir), c.written);
      // Whatever the reader complains about, it could not take whole.
      if (!c.messages.empty()) {
        EXPECT_NE(info.GetProblemLine(), 0);
      }
    }
    // The path differs for each temporary folder, so "{file}" can be filled in only here, at run
    // time.
    std::vector<std::string> expected;
    for (const std::string &m : c.messages) expected.push_back(WithFile(m, file));
    EXPECT_EQ(messages, expected);
  }
}

// The line a reader of a damaged file is told about: where the reading
// went wrong, or the end of a file cut short; 0 for a file read whole.
TEST(QInfoRead, TheFirstProblemsLine) {
  const struct {
    const char *name, *bytes;
    int line;
  } cases[] = {
      {"whole", "; c\nt\n{\n  x=1\n}\ny=2\n", 0},
      {"whole without a last line end", "t\n{\nx=1\n}", 0},
      {"cut inside a tree", "a=1\nt\n{\n  u\n  {\n    x=1\n    y=", 7},
      {"cut after a tree's last line", "t\n{\n  x=1\n", 4},
      {"cut in a name", "a=1\nt\n{\n}\nna", 5},
      {"a surplus '}' and more after it", "a=1\n}\nb=2\n}\n", 2},
      {"a key with a dot", "a=1\nx.y=2\nb\n{\n", 2},
      {"'{' without a name", "{\nk=1\n}\n", 1},
      {"a reference to no tree", "a=1\nb~nowhere\n", 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.file("p.ini");
    vtest::WriteFileBytes(file, c.bytes);
    // Swallows the expected complaints; only the line number is checked here.
    MessageCapture quiet;
    QInfo info(file.c_str());
    EXPECT_EQ(info.GetProblemLine(), c.line);
    // Read again whole: the old problem is gone.
    vtest::WriteFileBytes(file, "a=1\n");
    // The tree has no pending change, so Reload takes the new bytes instead of saving the old tree
    // over them.
    info.Reload();
    EXPECT_EQ(info.GetProblemLine(), 0);
  }
}

TEST(QInfoRead, ValuesOfTinyFiles) {
  TempDir dir;
  std::string file = dir.file("v.ini");
  // The text ends in "name " without a line end. The trailing space is what keeps that key; a bare
  // "name" cut off there would be dropped.
  vtest::WriteFileBytes(file,
                        "k=\nb\nkey = value\nb2\n{\nx=1\n}\na~b2\nlong=" + LONG_TEXT + "\nname ");
  QInfo info(file.c_str());
  qstring s;
  char buf[1024];

  EXPECT_TRUE(info.GetString("k", buf, "def"));
  EXPECT_STREQ(buf, "");
  // The default is for missing keys only. A key that is present but empty reads as 0, not 7.
  EXPECT_EQ(info.GetInt("k", 7), 0);
  EXPECT_TRUE(info.GetString("b", buf, "def"));
  // A bare name reads as "?" and so can be told from "k=", which reads as an empty text, although
  // both are written back with a plain '='.
  EXPECT_STREQ(buf, "?");
  EXPECT_EQ(info.GetInt("b", 7), 0);
  EXPECT_STREQ(info.GetStringTemp("key"), " value");
  EXPECT_EQ(info.GetInt("a.x", 0), 1);
  EXPECT_TRUE(info.IsKey("name"));

  // The whole value through a qstring, 1023 characters through a buffer.
  EXPECT_TRUE(info.GetString("long", s));
  EXPECT_EQ(std::string(s.GetCString()), LONG_TEXT);
  EXPECT_TRUE(info.GetString("long", buf));
  // The buffer has 1024 bytes and one goes to the terminator, so 1023 of the 1500 characters
  // arrive, and the call still returns true.
  EXPECT_EQ(std::string(buf), LONG_TEXT.substr(0, 1023));
}

TEST(QInfoRead, MissingFileWarnsUnlessAsked) {
  TempDir dir;
  std::string file = dir.file("none.ini");
  {
    MessageCapture cap;
    QInfo info(file.c_str());
    EXPECT_FALSE(info.FileExists());
    EXPECT_EQ(info.GetRoot()->GetChild(), nullptr);
    EXPECT_EQ(info.GetInt("a", 5), 5);
    // Has to stop the test on failure, because the next line indexes the first message.
    ASSERT_EQ(cap.count(), 1u);
    EXPECT_EQ(cap.texts()[0], "QInfo: can't open '" + file + "'\n");
  }
  {
    MessageCapture cap;
    // The flag silences the message only; FileExists still says false.
    QInfo info(file.c_str(), QInfo::NO_WARN_MISSING);
    EXPECT_FALSE(info.FileExists());
    EXPECT_EQ(cap.count(), 0u);
  }
  {
    // A folder opens but can't be read.
    MessageCapture cap;
    // A path that exists is not enough: a folder counts as no file and gives one message.
    QInfo info(dir.path().c_str(), 0);
    EXPECT_FALSE(info.FileExists());
    EXPECT_EQ(cap.count(), 1u);
  }
  // Nothing read, nothing changed: no file appears.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(QInfoRead, ReloadDropsUnwrittenTreeAndReadsAgain) {
  TempDir dir;
  std::string file = dir.file("r.ini");
  vtest::WriteFileBytes(file, "a=1\n");
  QInfo info(file.c_str());
  // Leaves the change in memory only, so the file still says a=1 when Reload starts.
  info.SetInt("a", 2);
  // Modified: written first, so the change survives the reload.
  info.Reload();
  EXPECT_FALSE(info.IsModified());
  EXPECT_EQ(info.GetInt("a", 0), 2);
  EXPECT_EQ(vtest::ReadFileBytes(file), "a=2\n");

  // The object is unmodified again at this point, which is why the outside edit gets through. With
  // a change pending, Reload would first save the tree over these bytes.
  vtest::WriteFileBytes(file, "a=3\nb=4\n");
  info.Reload();
  EXPECT_EQ(info.GetInt("a", 0), 3);
  // b was not in the old tree, so finding it shows that the file was read anew and not just the
  // known keys refreshed.
  EXPECT_EQ(info.GetInt("b", 0), 4);
}

} // namespace
