#include "qinfo_support.h"
#include "support.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qinfoiterator.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <utility>
#include <string>
#include <vector>

namespace {

using vtest::MessageCapture;
using vtest::TempDir;
using vtest::Written;

// A settings file in a fresh folder, read at once. The folder is also the
// working folder, where the log of the messages goes.
struct Fixture {
  explicit Fixture(const std::string &text, int flags = 0) {
    vtest::WriteFileBytes(dir.file("s.ini"), text);
    info = new QInfo(dir.file("s.ini").c_str(), flags);
  }
  ~Fixture() { delete info; }
  TempDir dir{true};
  QInfo *info;
};

TEST(QInfoAccess, PathLookup) {
  Fixture f("a\n{\n  b\n  {\n    c=1\n  }\n  ;note\n  k\n}\nr~a\nkey=2\n");
  QInfo &info = *f.info;
  EXPECT_EQ(info.FindNode(nullptr), info.GetRoot());
  EXPECT_EQ(info.FindNode(""), info.GetRoot());
  EXPECT_EQ(info.FindNode("..."), nullptr);
  EXPECT_EQ(info.FindNode("a..b.c"), info.FindNode("a.b.c"));
  EXPECT_EQ(info.FindNode(".a.b."), info.FindNode("a.b"));
  EXPECT_EQ(info.FindNode("A"), nullptr);                    // case counts
  EXPECT_EQ(info.FindNode("a.;"), nullptr);                  // comments are never found
  EXPECT_EQ(info.FindNode("key.x"), nullptr);                // runs through a key
  EXPECT_EQ(info.FindNode("r.b.c"), info.FindNode("a.b.c")); // through the reference
  EXPECT_TRUE(info.IsTree("a.b"));
  EXPECT_FALSE(info.IsKey("a.b"));
  EXPECT_TRUE(info.IsKey("a.k"));
  EXPECT_EQ(info.CountChildren("a"), 3); // the comment counts
  EXPECT_EQ(info.CountChildren("r"), 0); // references are not followed
  EXPECT_EQ(info.CountChildren(""), 3);
  EXPECT_EQ(info.CountChildren("none"), 0);
  EXPECT_TRUE(info.PathExists("r.k"));
  EXPECT_FALSE(info.PathExists("r.none"));
}

TEST(QInfoAccess, GettersConvertAndFallBackToDefaults) {
  Fixture f("list=1, 2,3\nhex=0x10\ntext=abc\nexpr=3*1024\nzero=0\nf=2.5x\n"
            "floats=1.5 ,2\nrect=10 20 300 400\nbare\nempty=\n");
  QInfo &info = *f.info;
  int v[4];
  EXPECT_TRUE(info.GetInts("list", 4, v, 9));
  EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{1, 2, 3, 9}));
  EXPECT_TRUE(info.GetInts("list", 2, v, 9));
  EXPECT_EQ(std::vector<int>(v, v + 2), (std::vector<int>{1, 2}));
  EXPECT_FALSE(info.GetInts("none", 3, v, 7));
  EXPECT_EQ(std::vector<int>(v, v + 3), (std::vector<int>{7, 7, 7}));

  EXPECT_TRUE(info.GetBool("hex", false));
  EXPECT_FALSE(info.GetBool("text", true));
  EXPECT_FALSE(info.GetBool("zero", true));
  EXPECT_TRUE(info.GetBool("none", true));
  EXPECT_FALSE(info.GetBool("bare", true)); // "?" evaluates to 0
  EXPECT_EQ(info.GetInt("expr", 0), 3072);
  EXPECT_EQ(info.GetInt("empty", 5), 0);
  EXPECT_EQ(info.GetInt(qstring("none"), 5), 5);
  EXPECT_FLOAT_EQ(info.GetFloat("f", 0), 2.5f);
  EXPECT_FLOAT_EQ(info.GetFloat("none", 1.25f), 1.25f);

  float fl[3];
  const float defs[3] = {7, 8, 9};
  EXPECT_TRUE(info.GetFloats("floats", 3, fl, defs));
  EXPECT_EQ(std::vector<float>(fl, fl + 3), (std::vector<float>{1.5f, 2, 9}));
  EXPECT_TRUE(info.GetFloats("floats", 3, fl));
  EXPECT_EQ(std::vector<float>(fl, fl + 3), (std::vector<float>{1.5f, 2, 0}));
  EXPECT_TRUE(info.GetFloats("none", 3, fl, defs));
  EXPECT_EQ(std::vector<float>(fl, fl + 3), (std::vector<float>{7, 8, 9}));

  struct Rect {
    int x, y, w, h;
    Rect(int a = 1, int b = 1, int c = 1, int d = 1) : x(a), y(b), w(c), h(d) {}
  } r;
  EXPECT_TRUE(info.GetRect("rect", &r));
  EXPECT_EQ(std::vector<int>({r.x, r.y, r.w, r.h}), (std::vector<int>{10, 20, 300, 400}));
  EXPECT_TRUE(info.GetRect("none", &r));
  EXPECT_EQ(std::vector<int>({r.x, r.y, r.w, r.h}), (std::vector<int>{0, 0, 0, 0}));

  char buf[1024];
  EXPECT_FALSE(info.GetString("none", buf, "dflt"));
  EXPECT_STREQ(buf, "dflt");
  EXPECT_FALSE(info.GetString("none", buf));
  EXPECT_STREQ(buf, "");
  EXPECT_STREQ(info.GetStringTemp("none", "d2"), "d2");
  EXPECT_FALSE(info.GetString("", buf, "root")); // a tree without value
  EXPECT_STREQ(buf, "root");
}

TEST(QInfoAccess, FallbackAnswersMissingPathsWithANote) {
  Fixture f("a=1\nt\n{\n}\n", QInfo::NOTE_FALLBACK);
  vtest::WriteFileBytes(f.dir.file("fb.ini"), "a=10\nb=20\nt=30\nfar=6\n");
  vtest::WriteFileBytes(f.dir.file("fb2.ini"), "c=40\n");
  QInfo *fb = new QInfo(f.dir.file("fb.ini").c_str());
  fb->SetFallback(new QInfo(f.dir.file("fb2.ini").c_str()));
  f.info->SetFallback(fb);

  int oldFlags = qdbg_get_flags();
  qdbg_set_flags(oldFlags | QDBG_ON);
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.info->GetInt("a", 0), 1);
  EXPECT_EQ(f.info->GetInt("b", 0), 20);
  EXPECT_EQ(f.info->GetInt("t", 0), 30); // a tree without value is not found here
  EXPECT_EQ(f.info->GetInt("c", 0), 40); // the fallback's own fallback
  EXPECT_EQ(f.info->GetInt("d", 5), 5);
  std::string err = testing::internal::GetCapturedStderr();
  qdbg_set_flags(oldFlags);

  EXPECT_EQ(err.find("QInfo: 'a' only found"), std::string::npos);
  EXPECT_NE(err.find("QInfo: 'b' only found in fallback file."), std::string::npos) << err;
  EXPECT_NE(err.find("QInfo: 't' only found in fallback file."), std::string::npos);
  EXPECT_NE(err.find("QInfo: 'c' only found in fallback file."), std::string::npos);
  EXPECT_EQ(err.find("QInfo: 'd' only found"), std::string::npos);
  EXPECT_TRUE(f.info->PathExists("c"));
  EXPECT_FALSE(f.info->IsKey("c")); // here only

  // The read mark lands in the tree that supplied the value.
  EXPECT_TRUE(fb->FindNode("b")->IsRead());
  EXPECT_FALSE(fb->FindNode("a")->IsRead());
  EXPECT_FALSE(fb->FindNode("far")->IsRead());
}

TEST(QInfoAccess, SetStringCreatesDeepPathsWithExactIndentation) {
  TempDir dir;
  QInfo info(dir.file("none.ini").c_str(), QInfo::NO_WARN_MISSING);
  EXPECT_TRUE(info.SetString("a.b.c", "v"));
  EXPECT_TRUE(info.SetInt("a.n", -3));
  EXPECT_TRUE(info.SetFloat("x", 1.5f));
  const float fl[3] = {1, 2.5f, -0.25f};
  EXPECT_TRUE(info.SetFloats("a.b.fl", 3, fl));
  EXPECT_TRUE(info.IsModified());
  EXPECT_EQ(Written(info, dir), "a\n"
                                "{\n"
                                "  b\n"
                                "  {\n"
                                "    c=v\n"
                                "    fl=1.000000 2.500000 -0.250000\n"
                                "  }\n"
                                "  n=-3\n"
                                "}\n"
                                "x=1.500000\n");
  EXPECT_FALSE(info.IsModified());

  // Refused: ends at a tree, runs through a key, names the root.
  MessageCapture cap;
  EXPECT_FALSE(info.SetString("a.b", "v"));
  EXPECT_FALSE(info.SetString("a.n.z", "v"));
  EXPECT_FALSE(info.SetString("", "v"));
  EXPECT_FALSE(info.SetString("..", "v"));
  EXPECT_FALSE(info.IsModified());
  EXPECT_EQ(cap.count(), 0u);

  // A key found only through a reference is not written into: a new key is made.
  TempDir d2;
  vtest::WriteFileBytes(d2.file("r.ini"), "b\n{\nx=1\n}\na~b\n");
  QInfo ref(d2.file("r.ini").c_str());
  EXPECT_TRUE(ref.SetString("a.x", "2"));
  EXPECT_EQ(ref.GetInt("b.x", 0), 1);
  EXPECT_EQ(ref.GetInt("a.x", 0), 2);
  EXPECT_EQ(Written(ref, d2), "b\n{\n  x=1\n}\na~b\n{\n  x=2\n}\n");
}

TEST(QInfoAccess, SetStringRefusesPathsTheReaderCannotReadBack) {
  TempDir dir;
  QInfo info(dir.file("none.ini").c_str(), QInfo::NO_WARN_MISSING);
  const char *ten = "t1.t2.t3.t4.t5.t6.t7.t8.t9.k";
  const char *eleven = "t1.t2.t3.t4.t5.t6.t7.t8.t9.t10.k";
  MessageCapture cap;
  EXPECT_TRUE(info.SetString(ten, "1"));
  EXPECT_EQ(cap.count(), 0u);
  EXPECT_FALSE(info.SetString(eleven, "2"));
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0], std::string("QInfo:SetString(); path '") + eleven +
                                "' nests too deep (max 10 levels)\n");
  EXPECT_FALSE(info.PathExists("t1.t2.t3.t4.t5.t6.t7.t8.t9.t10"));

  ASSERT_TRUE(info.Write(dir.file("deep.ini").c_str()));
  cap.clear();
  QInfo back(dir.file("deep.ini").c_str());
  EXPECT_EQ(cap.count(), 0u) << cap.all();
  EXPECT_EQ(back.GetInt(ten, 0), 1);
}

TEST(QInfoAccess, SetStringRefusesTextsTheFileCannotKeep) {
  TempDir dir;
  QInfo info(dir.file("none.ini").c_str(), QInfo::NO_WARN_MISSING);
  const char *badNames[] = {"a b", "t.a=b", "a~b", ";c", "t.{", "}", "a\nb", "a\rb"};
  MessageCapture cap;
  for (const char *name : badNames) {
    EXPECT_FALSE(info.SetString(name, "v")) << name;
    EXPECT_EQ(cap.all(), std::string("QInfo:SetString(); name in '") + name +
                             "' can't be kept in a settings file; not stored\n");
    cap.clear();
  }
  EXPECT_FALSE(info.SetString("k", "line\nnext=1"));
  EXPECT_FALSE(info.SetString("k", "cr\r"));
  EXPECT_EQ(cap.count(), 2u);
  EXPECT_EQ(cap.texts()[0], "QInfo:SetString(); value for 'k' holds a line end; not stored\n");
  EXPECT_FALSE(info.IsModified());
  EXPECT_EQ(info.GetRoot()->GetChild(), nullptr);

  // What the reader keeps, the setter keeps: spaces, ';', '=' and tabs in values,
  // tabs and braces after the first character in names.
  EXPECT_TRUE(info.SetString("n\tame{", " a = b ;c\t"));
  ASSERT_TRUE(info.Write(dir.file("w.ini").c_str()));
  QInfo back(dir.file("w.ini").c_str());
  EXPECT_STREQ(back.GetStringTemp("n\tame{"), " a = b ;c\t");
}

TEST(QInfoAccess, DeleteHidesNodesFromGettersAndTheWriter) {
  Fixture f("a=1\nt\n{\n  x=2\n  y=3\n}\nb\n{\n  x=4\n}\nr~b\ns~b\n");
  QInfo &info = *f.info;
  EXPECT_TRUE(info.Delete("a"));
  EXPECT_TRUE(info.IsModified());
  EXPECT_FALSE(info.Delete("none"));
  EXPECT_EQ(info.GetInt("a", 9), 9);
  EXPECT_TRUE(info.PathExists("a")); // lookups still see it

  // A deleted tree hides every key below it.
  EXPECT_TRUE(info.Delete("t"));
  EXPECT_EQ(info.GetInt("t.x", 9), 9);

  // A key found through a reference is hidden for every tree that refers to it.
  EXPECT_TRUE(info.Delete("r.x"));
  EXPECT_EQ(info.GetInt("b.x", 9), 9);
  EXPECT_EQ(info.GetInt("s.x", 9), 9);
  EXPECT_EQ(Written(info, f.dir), "b\n{\n}\nr~b\n{\n}\ns~b\n{\n}\n");

  // Storing into a deleted node makes it visible and written again; what the
  // deletion hid beside it stays hidden.
  EXPECT_TRUE(info.SetString("a", "1"));
  EXPECT_EQ(info.GetInt("a", 9), 1);
  EXPECT_TRUE(info.IsModified());
  EXPECT_TRUE(info.SetString("t.x", "5"));
  EXPECT_EQ(info.GetInt("t.x", 9), 5);
  EXPECT_EQ(info.GetInt("t.y", 9), 9);
  EXPECT_EQ(Written(info, f.dir), "a=1\nt\n{\n  x=5\n}\nb\n{\n}\nr~b\n{\n}\ns~b\n{\n}\n");
  EXPECT_FALSE(info.IsModified());
}

TEST(QInfoAccess, IteratorOrder) {
  Fixture f(";c\na=1\nt\n{\n  ;c\n  x=1\n  u\n  {\n    y=1\n  }\n  z=1\n}\nb=2\nr~t\n");
  auto walk = [&](const char *path, bool descend) {
    QInfoIterator it(f.info, path);
    qstring p;
    std::string all;
    while (it.GetNext(p, descend)) all += std::string(p.GetCString()) + " ";
    return all;
  };
  EXPECT_EQ(walk(nullptr, false), "a t b r ");
  EXPECT_EQ(walk(nullptr, true), "a t t.x t.u t.u.y t.z b r ");
  EXPECT_EQ(walk("t", false), "t.x t.u t.z ");
  EXPECT_EQ(walk("t", true), "t.x t.u t.u.y t.z ");
  EXPECT_EQ(walk("t.x", false), "t.x t.u t.z "); // starting at a key
  EXPECT_EQ(walk("r", true), "");                // references are not followed
  EXPECT_EQ(walk("none", true), "");
}

TEST(QInfoAccess, IteratorBeyondTenStackedTrees) {
  // Twelve nested trees (the reader puts the deepest ones in place of the
  // ninth): the walk from t1 stacks t2 to t11, walks t12's children without
  // stacking it, then goes on after the innermost stacked tree.
  std::string text;
  for (int i = 1; i <= 12; i++) text += "t" + std::to_string(i) + "\n{\n";
  text += "k=1\n}\nafter=1\n"; // after lands in t8
  for (int i = 0; i < 8; i++) text += "}\n";
  Fixture f(text + "last=1\n");
  QInfoIterator it(f.info, "t1");
  qstring p;
  std::vector<std::string> paths;
  MessageCapture cap;
  while (it.GetNext(p, true)) paths.push_back(p.GetCString());
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0], "** Error: nestLevel>10 (QInfo::MAX_LEVEL) in QInfoIterator\n");
  ASSERT_EQ(paths.size(), 13u);
  EXPECT_EQ(paths[0], "t1.t2");
  // GetPath keeps the ten innermost names.
  EXPECT_EQ(paths[10], "t3.t4.t5.t6.t7.t8.t9.t10.t11.t12");
  EXPECT_EQ(paths[11], "t4.t5.t6.t7.t8.t9.t10.t11.t12.k");
  EXPECT_EQ(paths[12], "t1.t2.t3.t4.t5.t6.t7.t8.after");
}

TEST(QInfoAccess, DumpOfKeysNeverRead) {
  Fixture f("a=1\nt\n{\n  b=2\n  c\n  ;x\n}\nd=3\n");
  QInfo &info = *f.info;
  EXPECT_EQ(info.GetInt("a", 0), 1);
  EXPECT_EQ(info.GetInt("t.b", 0), 2);
  MessageCapture cap;
  info.Dump("car", 1);
  EXPECT_EQ(cap.texts(), (std::vector<std::string>{"- t.c (=(null))\n", "- d (=3)\n"}));

  cap.clear();
  info.Dump("all");
  std::string file = f.dir.file("s.ini");
  EXPECT_EQ(cap.texts(), (std::vector<std::string>{"QInfo(" + file + ") [all]\n", " a=1\n",
                                                   " t=(null)\n", " {\n", "  b=2\n", "  c=(null)\n",
                                                   "  ;=x\n", " }\n", " d=3\n"}));
}

TEST(QInfoAccess, RawDumpPrintsEveryNode) {
  Fixture f("a=1\nt\n{\n  c\n  ;x\n}\n");
  testing::internal::CaptureStdout();
  f.info->DumpRaw();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "-----\ntree 'root'\nnode a=1\ntree 't'\nnode c=<no value>\n(x)\n-----\n");
}

TEST(QInfoAccess, SortOrdersEveryTreeByName) {
  Fixture f("b=1\na=2\n;fixed\nd\n{\n  z=1\n  y=2\n}\nc=3\n");
  MessageCapture cap;
  f.info->Sort();
  EXPECT_TRUE(f.info->IsModified());
  EXPECT_TRUE(cap.contains("Sort level (root)\n"));
  EXPECT_TRUE(cap.contains("Swap!\n"));
  EXPECT_TRUE(cap.contains("Run again\n"));
  EXPECT_EQ(Written(*f.info, f.dir), "a=2\nb=1\n;fixed\nc=3\nd\n{\n  y=2\n  z=1\n}\n");
  // Appending after a sort still goes to the end.
  f.info->SetInt("d.w", 0);
  EXPECT_EQ(Written(*f.info, f.dir), "a=2\nb=1\n;fixed\nc=3\nd\n{\n  y=2\n  z=1\n  w=0\n}\n");
}

// Long sections are looked up through an index; they must answer exactly
// as short ones: the first of a repeated name, comments never, keys added
// or renamed later, sorting, and the file's bytes on writing.
TEST(QInfoAccess, LongSectionsAnswerAsShortOnes) {
  for (int keys : {3, 40}) {
    std::string text = "s\n{\n";
    for (int i = 0; i < keys; i++)
      text += "  k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    text += "  ;k2\n  k1=again\n  t\n  {\n    x=7\n  }\n}\n";
    Fixture f(text);
    QInfo &info = *f.info;
    SCOPED_TRACE(keys);
    EXPECT_EQ(info.GetInt("s.k1", -1), 1);
    EXPECT_EQ(info.GetInt(("s.k" + std::to_string(keys - 1)).c_str(), -1), keys - 1);
    EXPECT_EQ(info.FindNode("s.;"), nullptr);
    EXPECT_EQ(info.FindNode("s.k"), nullptr);
    EXPECT_EQ(info.FindNode("s.k10000000"), nullptr);
    EXPECT_EQ(info.GetInt("s.t.x"), 7);
    EXPECT_EQ(Written(info, f.dir), text);

    ASSERT_TRUE(info.SetInt("s.added", 5));
    EXPECT_EQ(info.GetInt("s.added"), 5);
    QInfoNode *k0 = info.FindNode("s.k0");
    ASSERT_NE(k0, nullptr);
    k0->SetName("renamed");
    EXPECT_EQ(info.FindNode("s.k0"), nullptr);
    EXPECT_EQ(info.FindNode("s.renamed"), k0);
    // The first k1 renamed: the later one answers now.
    info.FindNode("s.k1")->SetName("first");
    EXPECT_STREQ(info.GetStringTemp("s.k1"), "again");
    info.Sort();
    EXPECT_STREQ(info.GetStringTemp("s.k1"), "again");
    EXPECT_EQ(info.GetInt("s.first"), 1);
  }
}

// Blocks the program takes from the heap, counted while a test asks.
std::atomic<bool> countingBlocks{false};
std::atomic<long> blocksTaken{0};
bool CountBlocks() {
  static const bool hooked = vtest::WatchAllocations([](const volatile void *, size_t) {
    if (countingBlocks.load(std::memory_order_relaxed)) blocksTaken++;
  });
  return hooked;
}

// One section of n keys read and every key looked up, and one that is not
// there: the work a key does not grow with the section, so ten times the
// keys cost ten times the work. The index's slots looked at, the names
// compared, the entries moved as it grew, and the heap blocks taken.
TEST(QInfoAccess, OneSectionReadsAndLooksUpInWorkLinearInItsSize) {
  TempDir dir;
  struct Work {
    size_t probes, compares, moves;
    long blocks;
  };
  auto measure = [&](int n) {
    std::string text = "lines\n{\n";
    for (int i = 0; i < n; i++)
      text += "  line" + std::to_string(i) + "=" + std::to_string(i) + ".5 1.25 3\n";
    text += "}\n";
    const std::string path = dir.file("section" + std::to_string(n) + ".ini");
    vtest::WriteFileBytes(path, text);
    std::vector<std::string> names;
    for (int i = 0; i < n; i++) names.push_back("lines.line" + std::to_string(i));
    QInfoNode::GetWork() = {};
    blocksTaken = 0;
    countingBlocks = true;
    size_t found = 0;
    {
      QInfo info(path.c_str());
      for (const std::string &name : names) found += info.FindNode(name.c_str()) != nullptr;
      found += info.FindNode("lines.line-1") != nullptr;
    }
    countingBlocks = false;
    EXPECT_EQ(found, size_t(n));
    const QInfoNode::Work &w = QInfoNode::GetWork();
    return Work{w.probes, w.compares, w.moves, blocksTaken.load()};
  };
  const bool counted = CountBlocks();
  const Work small = measure(5000), large = measure(50000);
  for (const auto &[n, w] : {std::pair{5000, small}, std::pair{50000, large}}) {
    SCOPED_TRACE(n);
    // Placing a key and finding it look at a slot or two each.
    EXPECT_LE(w.probes, size_t(4 * n));
    EXPECT_LE(w.compares, size_t(n + n / 100));
    EXPECT_LE(w.moves, size_t(2 * n)); // each growth moves what it holds, half of the new slots
    // The node, its name and its value.
    if (counted) {
      EXPECT_LE(w.blocks, 3L * n + 64);
    }
  }
  EXPECT_LE(double(large.probes), 10.5 * double(small.probes));
  EXPECT_LE(double(large.compares), 10.5 * double(small.compares));
  EXPECT_LE(double(large.moves), 10.5 * double(small.moves) + 64);
  if (counted) {
    EXPECT_LE(double(large.blocks), 10.5 * double(small.blocks));
  }
}

bool LocalAddress(unsigned char ip[4]) {
  static const unsigned char addr[4] = {192, 168, 14, 47};
  memcpy(ip, addr, 4);
  return true;
}

TEST(QInfoAccess, GetHostRenumbersTheLocalAddress) {
  Fixture f("p3=+3\ng=/4+1\npm=+3+2\nbad=/5\nname=host.example\nip=10.1.2.3\nz=/0+1\n");
  QInfoSetLocalAddressFunc(LocalAddress);
  QInfo &info = *f.info;
  char buf[1024];
  MessageCapture cap;
  EXPECT_TRUE(info.GetHost("p3", buf));
  EXPECT_STREQ(buf, "192.168.14.43");
  EXPECT_TRUE(info.GetHost("g", buf));
  EXPECT_STREQ(buf, "192.168.14.45");
  EXPECT_TRUE(info.GetHost("pm", buf));
  EXPECT_STREQ(buf, "192.168.12.43");
  EXPECT_TRUE(info.GetHost("name", buf, "x"));
  EXPECT_STREQ(buf, "host.example");
  qstring s;
  EXPECT_TRUE(info.GetHost("ip", s));
  EXPECT_STREQ(s.GetCString(), "10.1.2.3");
  EXPECT_FALSE(info.GetHost("none", buf, "server"));
  EXPECT_STREQ(buf, "server");
  EXPECT_STREQ(info.GetHost("none"), "");
  EXPECT_EQ(cap.count(), 0u);

  EXPECT_FALSE(info.GetHost("bad", buf, "x"));
  EXPECT_STREQ(buf, "127.0.0.1");
  EXPECT_TRUE(info.GetHost("z", buf));
  EXPECT_STREQ(buf, "192.168.14.47");
  EXPECT_EQ(cap.texts(),
            (std::vector<std::string>{"QInfo:GetHost(); bad format of host IP (/5) for key 'bad'\n",
                                      "QNAddress:Renumber(); groupSize=0; must be >=1\n"}));

  // Without networking the local address is the loopback one.
  QInfoSetLocalAddressFunc(nullptr);
  cap.clear();
  EXPECT_STREQ(info.GetHost("p3"), "127.0.0.3");
  EXPECT_EQ(cap.count(), 1u);
}

} // namespace
