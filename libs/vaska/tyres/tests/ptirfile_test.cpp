// The tyre property file: what the reader takes from each kind of line, and
// what the rewriter keeps, changes and never writes.
#include "vaska/tyres/ptirfile.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

// One row is written out as a file of its own and asked for one key. As -1 is the default passed
// to the getter, a row can't use -1 as a real value.
struct ReadCase {
  const char *what;
  const char *text;
  const char *key; // as asked (the getter lower-cases it)
  float expect;    // -1: not found (the default)
};

// A line that isn't taken as the asked property gives the default -1, while a property whose text
// isn't a usable number gives 0: hex stops at the x, and inf, 1e999 and an empty value are 0 too.
// A lone [ opens a section with an empty name, hence the key ".x".
const ReadCase READ_CASES[] = {
    {"section prefix", "[VERTICAL]\nFNOMIN = 4000 $nominal load\n", "VERTICAL.FNOMIN", 4000},
    {"section with trailing spaces", "[VERTICAL]   \nFNOMIN=4000\n", "vertical.fnomin", 4000},
    {"no section yet", "FNOMIN = 12\n[VERTICAL]\n", "fnomin", 12},
    {"later section wins", "[A]\nX=1\n[B]\nX=2\n", "b.x", 2},
    {"dollar comment", "[A]\n$X = 5\n", "a.$x", -1},
    {"quote comment", "[A]\n'X = 5\n", "a.'x", -1},
    {"bang comment", "[A]\n!X = 5\n", "a.!x", -1},
    {"first word only", "[A]\nPCX1 = 1.6 1.7\n", "a.pcx1", 1.6f},
    {"comment glued to the value", "[A]\nPCX1=1.6$c\n", "a.pcx1", 1.6f},
    {"tab separated", "[A]\nPCX1\t=\t1.5\t$c\n", "a.pcx1", 1.5f},
    {"upper-case key", "[Lateral_Coefficients]\nPDY1 = 0.99\n", "LATERAL_coefficients.pdy1", 0.99f},
    {"alias lfzo", "[SCALING_COEFFICIENTS]\nLFZO = 0.8\n", "scaling_coefficients.lfz0", 0.8f},
    {"alias only at the end", "[S]\nLFZOX = 0.8\n", "s.lfz0x", -1},
    {"leading spaces stay in the key", "[A]\n  PCX1 = 2\n", "a.pcx1", -1},
    {"first of two equal keys", "[A]\nX=1\nX=2\n", "a.x", 1},
    {"CRLF line ends", "[A]\r\nX = 3\r\n", "a.x", 3},
    {"doubled CR", "[A]\r\r\nX = 3\r\r\n", "a.x", 3},
    {"last line without line end", "[A]\nX = 3", "a.x", 3},
    {"not a number", "[A]\nX = 'tir'\n", "a.x", 0},
    {"no inf or nan", "[A]\nX = inf\nY = nan\n", "a.x", 0},
    {"no hex", "[A]\nX = 0x10\n", "a.x", 0},
    {"overflow", "[A]\nX = 1e999\n", "a.x", 0},
    {"empty value", "[A]\nX =\n", "a.x", 0},
    {"plus sign", "[A]\nX = +2.5e1\n", "a.x", 25},
    {"lone [", "[\nX = 1\n", ".x", 1},
};

// "[A]" and the properties K0 = 0, K1 = 1, ...
std::string NumberedProperties(int n) {
  std::string text = "[A]\n";
  for (int i = 0; i < n; i++) {
    const std::string k = std::to_string(i);
    // The value repeats the index, so a lookup shows which line it came from.
    text.append("K").append(k).append(" = ").append(k).append("\n");
  }
  return text;
}

// Every Write in a test goes to the same t.tir in that test's own folder, replacing what was
// there. The captured messages let a test demand that reading or saving reported nothing.
class PTirFileTest : public ::testing::Test {
protected:
  std::string Write(const std::string &text) {
    std::string path = dir_.file("t.tir");
    vtest::WriteFileBytes(path, text);
    return path;
  }
  vtest::TempDir dir_;
  vtest::MessageCapture messages_;
};

} // namespace

TEST_F(PTirFileTest, ReaderTable) {
  for (const ReadCase &c : READ_CASES) {
    SCOPED_TRACE(c.what);
    PTirFile f(Write(c.text).c_str());
    EXPECT_FLOAT_EQ(f.GetFloat(c.key, -1), c.expect);
  }
  // Neither a missing key nor an unusable number is reported; the caller sees only the default or
  // 0.
  EXPECT_EQ(messages_.count(), 0u) << messages_.all();
}

TEST_F(PTirFileTest, KeysValuesAndIntegers) {
  PTirFile f(Write("[MODEL]\nFITTYP = 61 $version\n[VERTICAL]\nFNOMIN = 4000.7\n").c_str());
  ASSERT_EQ(f.GetCount(), 2);
  EXPECT_EQ(f.GetKey(0), "model.fittyp");
  EXPECT_EQ(f.GetValue(0), "61");
  EXPECT_EQ(f.GetInt("MODEL.FITTYP", 0), 61);
  // The fraction is cut off, not rounded: 4000.7 gives 4000.
  EXPECT_EQ(f.GetInt("vertical.fnomin", 0), 4000);
  EXPECT_EQ(f.GetInt("vertical.nothing", -5), -5);
  EXPECT_EQ(f.FindIndex("vertical.fnomin"), 1);
  // Keys are stored in lower case and FindIndex compares them as given, so its callers must pass
  // lower case; the getters convert first.
  EXPECT_EQ(f.FindIndex("VERTICAL.FNOMIN"), -1); // no lower-casing here
}

TEST_F(PTirFileTest, PropertyLimit) {
  std::string text = NumberedProperties(PTirFile::MAX_PROPERTIES + 3);
  PTirFile f(Write(text).c_str());
  EXPECT_EQ(f.GetCount(), PTirFile::MAX_PROPERTIES);
  // K0 to K999 fill the limit, so K999 is the last one kept. The three after it are dropped with
  // one message each.
  EXPECT_FLOAT_EQ(f.GetFloat("a.k999", -1), 999);
  EXPECT_FLOAT_EQ(f.GetFloat("a.k1000", -1), -1);
  ASSERT_EQ(messages_.count(), 3u);
  EXPECT_TRUE(messages_.contains("PTirFile:Load(); too many properties - skipping"));
}

TEST_F(PTirFileTest, MissingFile) {
  PTirFile f(dir_.file("none.tir").c_str());
  // A failed load leaves an empty list: the getters return their defaults, and SetFloat refuses
  // since it changes only properties that were read.
  EXPECT_FALSE(f.Load());
  EXPECT_EQ(f.GetCount(), 0);
  EXPECT_FLOAT_EQ(f.GetFloat("vertical.fnomin", 1500), 1500);
  EXPECT_FALSE(f.SetFloat("vertical.fnomin", 1));
  EXPECT_TRUE(messages_.contains("PTirFile:Load(" + dir_.file("none.tir") + "); can't open file"));
}

TEST_F(PTirFileTest, BackslashIsASeparator) {
  std::filesystem::create_directory(dir_.file("sub"));
  vtest::WriteFileBytes(dir_.file("sub/t.tir"), "[A]\nX=4\n");
  // The file was made with a forward slash, so it is found only if the backslashes are converted
  // before opening.
  PTirFile f((dir_.path() + "\\sub\\t.tir").c_str());
  EXPECT_FLOAT_EQ(f.GetFloat("a.x", 0), 4);
}

TEST_F(PTirFileTest, NothingIsWrittenWithoutAChange) {
  const std::string text = "[A]\nX = 1   $c\n  Y = 2\n\n";
  std::string path = Write(text);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  {
    PTirFile f(path.c_str());
    EXPECT_TRUE(f.SetFloat("a.x", f.GetFloat("a.x", 0))); // "1" and "1.000000" differ: a change
    // Reloading replaces the changed value and clears the modified mark, so neither Save nor the
    // destructor has anything to write.
    f.Load();                                             // dropped again
    EXPECT_FALSE(f.IsModified());
    EXPECT_TRUE(f.Save());
  }
  EXPECT_EQ(vtest::ReadFileBytes(path), text);
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // A save puts a new file in place of the old one, which would change the inode. The same inode
  // therefore rules out even a rewrite with equal bytes.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(messages_.count(), 0u);
}

TEST_F(PTirFileTest, RewriteKeepsLayoutAndPadsComments) {
  std::string path = Write("$ header comment\n"
                           "[LONGITUDINAL_COEFFICIENTS]\n"
                           "\n"
                           "PCX1=1.6   $shape\n"
                           "PDX1 = 1.2\n"
                           "'quoted comment\n"
                           "!bang comment\n"
                           "no property here\n"
                           "  PKX1 = 21 $leading spaces: not taken by the reader\n"
                           "PEX1 = 0.3 0.4 $more words after the value\n"
                           "PHX1 = 0.5   \n"
                           "A_VERY_LONG_PROPERTY_NAME_THAT_FILLS = 123456 $tail\n"
                           "P $x = 5\n"
                           "[lateral_coefficients]\r\r\n"
                           "PCY1 = 1.3\r\n");
  {
    PTirFile f(path.c_str());
    // SetFloat lower-cases the key it is given, as the getters do.
    EXPECT_TRUE(f.SetFloat("LONGITUDINAL_COEFFICIENTS.PDX1", 1.25f));
    EXPECT_TRUE(f.SetFloat("longitudinal_coefficients.pex1", 2));
    EXPECT_TRUE(f.SetFloat("longitudinal_coefficients.phx1", -1));
    EXPECT_TRUE(f.SetFloat("lateral_coefficients.pcy1", 1.5f));
    // An unknown key is refused and adds no line to the file.
    EXPECT_FALSE(f.SetFloat("lateral_coefficients.absent", 1));
  } // the destructor writes
  // Once anything is changed, comments of the properties read are moved to follow 45 characters of
  // text, even on lines not set, such as PCX1. The FILLS line is exactly 45 long, so its comment
  // loses its space. Only the first word of a value is replaced: 0.4 stays after PEX1, as do the
  // trailing spaces of PHX1. Indented and odd lines not set keep their layout, and carriage
  // returns are dropped.
  EXPECT_EQ(vtest::ReadFileBytes(path),
            "$ header comment\n"
            "[LONGITUDINAL_COEFFICIENTS]\n"
            "\n"
            "PCX1=1.6                                     $shape\n"
            "PDX1 = 1.250000\n"
            "'quoted comment\n"
            "!bang comment\n"
            "no property here\n"
            "  PKX1 = 21 $leading spaces: not taken by the reader\n"
            "PEX1 = 2.000000 0.4                          $more words after the value\n"
            "PHX1 = -1.000000   \n"
            "A_VERY_LONG_PROPERTY_NAME_THAT_FILLS = 123456$tail\n"
            "P $x = 5\n"
            "[lateral_coefficients]\n"
            "PCY1 = 1.500000\n");
  // What was set reads back.
  PTirFile again(path.c_str());
  EXPECT_FLOAT_EQ(again.GetFloat("longitudinal_coefficients.pex1", 0), 2);
  EXPECT_FLOAT_EQ(again.GetFloat("longitudinal_coefficients.phx1", 0), -1);
  EXPECT_EQ(messages_.count(), 0u) << messages_.all();
}

TEST_F(PTirFileTest, OddLinesTakeTheValuesSetOnThem) {
  std::string path = Write("[A]\n  PKX1 = 21 $indented\n  PKY1 = 4\nP $x = 5\n");
  {
    PTirFile f(path.c_str());
    // The key holds both leading spaces, so they must be given here too.
    EXPECT_TRUE(f.SetFloat("a.  pkx1", 3));
    // The $ stands before the =, so it belongs to the key and doesn't start a comment.
    EXPECT_TRUE(f.SetFloat("a.p $x", 2));
  }
  EXPECT_EQ(vtest::ReadFileBytes(path), "[A]\n"
                                        "  PKX1 = 3.000000                            $indented\n"
                                        "  PKY1 = 4\n"
                                        "P $x = 2.000000\n");
  PTirFile again(path.c_str());
  EXPECT_FLOAT_EQ(again.GetFloat("a.  pkx1", 0), 3);
  EXPECT_FLOAT_EQ(again.GetFloat("a.p $x", 0), 2);
}

TEST_F(PTirFileTest, RewriteKeepsLinesPastTheLimit) {
  // The last two properties are never loaded, so their lines can survive only by being copied from
  // the old file during the rewrite.
  std::string text = NumberedProperties(PTirFile::MAX_PROPERTIES + 2);
  std::string path = Write(text);
  {
    PTirFile f(path.c_str());
    EXPECT_TRUE(f.SetFloat("a.k0", 7));
  }
  std::string expect = text;
  // The 6 is the length of "K0 = 0"; all other lines must come back byte for byte.
  expect.replace(expect.find("K0 = 0"), 6, "K0 = 7.000000");
  EXPECT_EQ(vtest::ReadFileBytes(path), expect);
}

TEST_F(PTirFileTest, ReplacedWholeWithPermissionsAndNoLeftovers) {
  std::string path = Write("[A]\nX = 1\n");
  // 0640 differs from the common default 0644, so finding it after the save shows that the mode
  // was carried over to the new file.
  chmod(path.c_str(), 0640);
  {
    PTirFile f(path.c_str());
    f.SetFloat("a.x", 2);
    EXPECT_TRUE(f.Save());
    // A successful save clears the mark, which keeps the destructor from writing a second time.
    EXPECT_FALSE(f.IsModified());
  }
  EXPECT_EQ(vtest::ReadFileBytes(path), "[A]\nX = 2.000000\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int files = 0;
  // A temporary file left behind by the save would raise this count to 2.
  for (auto &e : std::filesystem::directory_iterator(dir_.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(PTirFileTest, SaveFailureKeepsTheFile) {
  std::string path = Write("[A]\nX = 1\n");
  PTirFile f(path.c_str());
  f.SetFloat("a.x", 2);
  // A folder that can't take the temporary file: the old file stays whole.
  chmod(dir_.path().c_str(), 0500);
  bool writable = access(dir_.path().c_str(), W_OK) == 0; // root ignores the mode
  if (!writable) {
    EXPECT_FALSE(f.Save());
    // The change stays pending after a failed save, so a later Save tries again.
    EXPECT_TRUE(f.IsModified());
    EXPECT_TRUE(messages_.contains("PTirFile:Save(" + path + "); can't open file"));
    EXPECT_EQ(vtest::ReadFileBytes(path), "[A]\nX = 1\n");
  }
  // The folder needs its write permission back before the file in it can be removed.
  chmod(dir_.path().c_str(), 0700);
  // The file gone: the warning, and nothing made in its place.
  std::filesystem::remove(path);
  messages_.clear();
  // The change is still pending here, whether the save above failed or was skipped. The rewrite
  // needs the old file for its layout, so without it Save fails instead of creating one.
  EXPECT_FALSE(f.Save());
  EXPECT_TRUE(messages_.contains("PTirFile:Save(" + path + "); can't open file"));
  EXPECT_FALSE(std::filesystem::exists(path));
  // Loading the missing file drops the pending change; otherwise the destructor would try to save
  // once more.
  f.Load(); // nothing left to write at the end
}

TEST_F(PTirFileTest, HostileInputs) {
  // The strings with a length given hold raw bytes; without it, the one with a zero byte would end
  // there. The very long lines check that no line length is assumed.
  const std::string cases[] = {
      "",
      "\n\n\n",
      "[",
      "=",
      "====",
      "[A]\n=\n= =\n",
      "[A]\n$=\n'=\n!=\n",
      std::string("[A]\nX = 1\0 2\n", 13),
      std::string("\xff\xfe[\x80]\n\x01=\x02\n", 10),
      "[A]\n" + std::string(100000, 'x') + " = " + std::string(100000, '9') + "\n",
      "[A]\n" + std::string(5000, '=') + "\n",
      "]\n[]\n[]]\nX=1\n",
      "\r\r\r\n=\r\n",
  };
  // Whatever the file holds, what was read can be set and saved, and the
  // rewrite reads back as the same keys with the values set.
  for (size_t c = 0; c < std::size(cases); c++) {
    SCOPED_TRACE(c);
    std::string path = Write(cases[c]);
    std::vector<std::string> keys;
    {
      PTirFile f(path.c_str());
      EXPECT_EQ(f.GetFloat("a.nothing", -2), -2);
      EXPECT_EQ(f.GetInt("a.nothing", -3), -3);
      for (int i = 0; i < f.GetCount(); i++) {
        keys.push_back(f.GetKey(i));
        EXPECT_TRUE(f.SetFloat(f.GetKey(i).c_str(), 1)) << f.GetKey(i);
      }
      // Files that yield no property must stay unmodified, so the destructor leaves them alone.
      EXPECT_EQ(f.IsModified(), !keys.empty());
    }
    PTirFile again(path.c_str());
    // An assertion that stops the test, since the loop below indexes keys by position and must not
    // run past its end.
    ASSERT_EQ(again.GetCount(), int(keys.size()));
    for (int i = 0; i < again.GetCount(); i++) {
      EXPECT_EQ(again.GetKey(i), keys[size_t(i)]);
      // Set values are stored as text with six decimals, so the text itself is compared.
      EXPECT_EQ(again.GetValue(i), "1.000000") << keys[size_t(i)];
    }
  }
}
