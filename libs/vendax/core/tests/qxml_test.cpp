/*
 * Exercises an XML reader and writer: text is parsed into a tree of nodes, which is then read,
 * changed and written out by dotted paths such as a.b[1]. Parsing goes mostly through ParseText
 * and writing mostly through Output, so a test can compare plain strings. Expected text and
 * messages are pinned exactly, so a change of spacing or wording fails here. Results for broken
 * input are pinned too, including how much of the tree survives.
 */
#include "vendax/core/qxml.h"

#include "vendax/core/memory.h"
#include "support.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

// Many callers pass a literal, so the temporary string is gone when they read the nodes: the
// document must not point into the text it was given.
void ParseText(QXml &x, const std::string &s) { x.Parse(s.data(), int(s.size())); }

// Without a buffer argument the text is handed to the caller, who releases it with qfree; it is
// copied first. A null result becomes an empty string.
std::string Output(QXml &x) {
  char *out = x.OutputXml();
  std::string s = out ? out : "";
  qfree(out);
  return s;
}

} // namespace

TEST(QXml, PathsAttributesAndChildCounts) {
  QXml x;
  ParseText(x, "<a x=\"1\"><b>t</b><b>u</b></a>");
  EXPECT_STREQ(x.GetString("a.b[1]"), "u");
  EXPECT_STREQ(x.GetString("a.b"), "t");
  EXPECT_STREQ(x.GetString("a.b[0]"), "t");
  EXPECT_EQ(x.GetString("a.b[2]"), nullptr);
  EXPECT_EQ(x.GetString("a.c"), nullptr);
  EXPECT_STREQ(x.GetAttribute("a", "x"), "1");
  EXPECT_EQ(x.GetAttribute("a", "X"), nullptr);
  EXPECT_EQ(x.GetAttribute("nope", "x"), nullptr);
  // Only elements count as children: b holds text and gives 0. A path that leads nowhere gives 0
  // as well, so the count can't tell the two apart.
  EXPECT_EQ(x.GetChildCount("a"), 2);
  EXPECT_EQ(x.GetChildCount("a.b"), 0);
  EXPECT_EQ(x.GetChildCount("zz"), 0);
  // Counts the siblings that share the last name of the path, here both b nodes under a.
  EXPECT_EQ(x.CountNamed("a.b"), 2);
  EXPECT_EQ(x.CountNamed("a"), 1);
  EXPECT_EQ(x.CountNamed("q.b"), 0);
  // Empty parts of a path are skipped.
  EXPECT_STREQ(x.GetString("..a..b[1]."), "u");
}

TEST(QXml, ValuesAndIntegers) {
  QXml x;
  ParseText(x, "<r><n>0x10</n><m>2*3</m><s>abc</s><deep><x><y>7</y></x>tail</deep></r>");
  // Numbers are evaluated, not just scanned: 0x10 gives 16 and 2*3 gives 6. Plain words and
  // missing nodes both give 0.
  EXPECT_EQ(x.GetInt("r.n"), 16);
  EXPECT_EQ(x.GetInt("r.m"), 6);
  EXPECT_EQ(x.GetInt("r.s"), 0);
  EXPECT_EQ(x.GetInt("r.missing"), 0);
  EXPECT_EQ(x.GetInt("r.deep.x.y"), 7);
  // A node with children keeps the text after its last child's end tag,
  // from that tag's '/'.
  EXPECT_STREQ(x.GetString("r.deep"), "/x>tail");
}

TEST(QXml, DeclarationAndEmptyElements) {
  QXml plain, declared;
  ParseText(plain, "<a><b /><c>1</c></a>");
  ParseText(declared, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><b /><c>1</c></a>");
  for (QXml *x : {&plain, &declared}) {
    // The empty path means the holder above the outermost element. The declaration adds no node
    // there, so both documents give 1.
    EXPECT_EQ(x->GetChildCount(""), 1);
    EXPECT_EQ(x->GetChildCount("a"), 2);
    ASSERT_NE(x->Find("a.b"), nullptr);
    EXPECT_STREQ(x->GetString("a.b"), "");
    EXPECT_STREQ(x->GetString("a.c"), "1");
  }
  // The space before the slash matters: here only c becomes a child of a.
  QXml noSpace;
  ParseText(noSpace, "<a><b/><c>1</c></a>");
  EXPECT_EQ(noSpace.Find("a.b"), nullptr);
  EXPECT_STREQ(noSpace.GetString("a.c"), "1");
  EXPECT_EQ(noSpace.GetChildCount("a"), 1);
}

TEST(QXml, Attributes) {
  QXml x;
  ParseText(x, "<a one='1' two=\"zwei\" ><e k=\"v\"/><f k=\"w\" /></a>");
  EXPECT_STREQ(x.GetAttribute("a", "one"), "1");
  EXPECT_STREQ(x.GetAttribute("a", "two"), "zwei");
  ASSERT_NE(x.Find("a.e"), nullptr); // attributes end the name, so the '/' is no part of it
  EXPECT_STREQ(x.GetAttribute("a.e", "k"), "v");
  EXPECT_STREQ(x.GetAttribute("a.f", "k"), "w");
  // An existing name has its value replaced and a new one is appended, so two parsed attributes
  // become three.
  x.SetAttribute("a", "one", "uno");
  x.SetAttribute("a", "three", 3);
  EXPECT_STREQ(x.GetAttribute("a", "one"), "uno");
  EXPECT_STREQ(x.GetAttribute("a", "three"), "3");
  EXPECT_EQ(x.Find("a")->GetAttributeCount(), 3);
}

TEST(QXml, SetStringBuildsADocument) {
  QXml x;
  x.SetInt("x.y", 1);
  EXPECT_EQ(Output(x), "<?xml version=\"1.0\"?><x><y>1</y></x>");

  QXml d;
  d.SetString("doc.name", "velkor");
  d.SetString("doc.item[0]", "a");
  d.SetString("doc.item[1]", "b"); // only one more is made for a missing index
  d.SetAttribute("doc", "v", 2);
  // With true, Find makes the missing node. Having no value, it is written as <empty />, with the
  // space that the reader needs to keep it.
  d.Find("doc.empty", true);
  EXPECT_EQ(Output(d), "<?xml version=\"1.0\"?><doc v=\"2\"><name>velkor</name><item>a</item>"
                       "<item>b</item><empty /></doc>");
  EXPECT_EQ(d.CountNamed("doc.item"), 2);

  // Written and read back, the document is the same.
  QXml back;
  std::string text = Output(d);
  ParseText(back, text);
  EXPECT_EQ(Output(back), text);
}

TEST(QXml, OutputGrowsOrStopsAtAFixedBuffer) {
  QXml x;
  std::string longText(12000, 'z');
  x.SetString("a.b", longText.c_str());
  std::string out = Output(x);
  EXPECT_EQ(out, "<?xml version=\"1.0\"?><a><b>" + longText + "</b></a>");

  vtest::MessageCapture cap;
  char small[16];
  // The fill shows that a terminator is really written. The declaration alone takes 21 characters,
  // so nothing fits in 16 bytes and the result is empty, not a cut-off piece.
  memset(small, 'X', sizeof small);
  EXPECT_EQ(x.OutputXml(small, sizeof small), small);
  EXPECT_TRUE(cap.contains("QXmlNode: OutputXml; Buffer not large enough!\n"));
  EXPECT_STREQ(small, "");

  cap.clear();
  // The declaration and two start tags take 27 characters and a terminator; the long value doesn't
  // fit in the rest and is left out whole.
  char mid[30];
  x.OutputXml(mid, sizeof mid);
  EXPECT_TRUE(cap.contains("Buffer not large enough"));
  EXPECT_STREQ(mid, "<?xml version=\"1.0\"?><a><b>");

  cap.clear();
  QXml y;
  y.SetString("a", "1");
  // 21 characters of declaration, 8 of element and the terminator make 30 bytes, so 32 are enough
  // and no message appears.
  char exact[32];
  EXPECT_STREQ(y.OutputXml(exact, sizeof exact), "<?xml version=\"1.0\"?><a>1</a>");
  EXPECT_EQ(cap.count(), 0u);
}

TEST(QXml, MalformedInputReportsAndKeepsWhatWasRead) {
  struct Case {
    const char *text;
    const char *message; // "" for none
    int rootChildren;
  };
  // An element counts once its name has ended: <abc leaves nothing, while a tag that breaks off in
  // its attributes still leaves its node. Unclosed elements are accepted silently.
  const Case cases[] = {
      {"<abc", "QXml: Error during xml parsing.\n", 0},
      {"<a x=\"1\"", "QXml: No tag end for tag: a.\n", 1},
      {"<a><b x></b></a>", "QXml: Expected a parameter.\n", 1},
      {"<a x", "QXml: No tag end for tag: a.\n", 1},
      {"<a xy>", "QXml: Expected a parameter.\n", 1},
      {"<a x=\"1>", "QXml: Could not determine parameter value ending.\n", 1},
      {"<a x=>", "QXml: Expected parameter value.\n", 1},
      {"no tags at all", "", 0},
      {"<a><b>unclosed", "", 1},
      {"</a><b/>", "", 0},
      {"<a/><b></b>", "", 1},
      {"", "", 0},
  };
  for (const Case &c : cases) {
    vtest::MessageCapture cap;
    QXml x;
    ParseText(x, c.text);
    if (*c.message)
      EXPECT_TRUE(cap.contains(c.message)) << c.text << " gave " << cap.all();
    else
      EXPECT_EQ(cap.count(), 0u) << c.text << " gave " << cap.all();
    EXPECT_EQ(x.GetChildCount(""), c.rootChildren) << c.text;
  }
}

TEST(QXml, BufferNeedNotBeTerminated) {
  // The length ends the text: nothing past it is read (AddressSanitizer
  // watches the heap copy).
  std::string s = "<a><b>1</b></a>";
  // Allocated to the exact size, with no terminator, so reading even one byte too many leaves the
  // block.
  char *copy = static_cast<char *>(malloc(s.size()));
  memcpy(copy, s.data(), s.size());
  QXml x;
  x.Parse(copy, int(s.size()) - 5); // cut inside the end tag of b
  EXPECT_STREQ(x.GetString("a.b"), "1");
  QXml y;
  y.Parse(copy, 4); // "<a><"
  EXPECT_EQ(y.GetChildCount("a"), 0);
  free(copy);
}

TEST(QXml, DeepNestingIsRefused) {
  std::string deep;
  // Missing end tags alone give no message, so the error expected here comes from the depth limit.
  for (int i = 0; i < QXml::MAX_DEPTH + 10; i++) deep += "<n>";
  vtest::MessageCapture cap;
  QXml x;
  ParseText(x, deep);
  EXPECT_TRUE(cap.contains("QXml: Error during xml parsing.\n"));
  // Builds a path of exactly MAX_DEPTH names: the deepest level kept is found, one more is not.
  std::string path = "n";
  for (int i = 1; i < QXml::MAX_DEPTH; i++) path += ".n";
  EXPECT_NE(x.Find(path.c_str()), nullptr);
  EXPECT_EQ(x.Find((path + ".n").c_str()), nullptr);
}

TEST(QXml, LoadFromFile) {
  vtest::TempDir dir;
  std::string name = dir.file("reply.xml");
  vtest::WriteFileBytes(
      name,
      "<?xml version=\"1.0\"?>\r\n<customer>\r\n<firstname>Ann</firstname>\r\n</customer>\r\n");
  QXml x;
  x.Load(name.c_str());
  EXPECT_STREQ(x.GetString("customer.firstname"), "Ann");

  // A failed open is reported on standard output, so the capture has to begin before Load.
  testing::internal::CaptureStdout();
  QXml missing;
  missing.Load(dir.file("none.xml").c_str());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "QXml: Error opening file: " + dir.file("none.xml") + "\n");
  EXPECT_EQ(missing.GetChildCount(""), 0);
}

TEST(QXml, NodeAccessors) {
  QXmlNode n;
  n.SetName("item");
  n.SetValue(42);
  n.AddAttribute("id", 7);
  // Adding never replaces: both id attributes stay, and SetAttribute below changes only the first.
  n.AddAttribute("id", "second");
  EXPECT_STREQ(n.GetName(), "item");
  EXPECT_STREQ(n.GetValue(), "42");
  EXPECT_STREQ(n.GetAttribute("id"), "7"); // the first of that name
  n.SetAttribute("id", "x");
  EXPECT_STREQ(n.GetAttributeAt(0)->value.GetCString(), "x");
  EXPECT_STREQ(n.GetAttributeAt(1)->value.GetCString(), "second");
  for (int i = 0; i < 12; i++) n.AddChild()->SetValue(i);
  EXPECT_EQ(n.GetChildCount(), 12);
  EXPECT_STREQ(n.GetChild(11)->GetValue(), "11");
  EXPECT_EQ(n.GetChild(11)->GetParent(), &n);
  EXPECT_EQ(n.GetChild(12), nullptr);
  EXPECT_EQ(n.GetChild(-1), nullptr);
}
