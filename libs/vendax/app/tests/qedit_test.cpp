// The text field: keys through the application's step and the window
// manager, the desktop clipboard between fields, search, and what it draws.
#include "platform/gl/pgl.h"
#include "platform/window/pclipboard.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qedit.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qprop.h"
#include "vendax/app/qscrollbar.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/tests/support.h"
#include "vendax/app/tests/appkeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Modifiers are or'ed into the key code, so SHIFT | LEFT travels as a single int and fits the key
// lists of the table below.
constexpr int SHIFT = QKEY_SHIFT, CTRL = QKEY_CTRL;
// These are the Windows virtual-key codes of the arrows, Home, End and Delete.
constexpr int LEFT = 37, UP = 38, RIGHT = 39, DOWN = 40, HOME = 36, END = 35, DEL = 46;
constexpr int BS = QK_BACKSPACE, ENTER = QK_ENTER, TAB = QK_TAB;

using appkeys::KeyFor;
using appkeys::Typed;

// Builds fields on the application's shell and keeps ownership of them, so that tests can work
// with plain pointers. Keys go in through the base fixture's Key and Keys; what a field did is
// then read back as offsets into its text.
class EditTest : public appkeys::AppKeysTest {
protected:
  // The fields were made on the shell of a_, so they go before the base fixture takes its own
  // things down.
  void TearDown() override {
    edits_.clear();
    AppKeysTest::TearDown();
  }
  // The pointer stays valid until edits_ is cleared, which two of the tests do between rounds. The
  // text starts 4 pixels inside the rectangle, and the paint tests count on that for their sample
  // points. size includes the terminating zero, so a size of 4 holds three characters.
  QEdit *Make(int flags, int rows, int size, const char *text, int y = 10) {
    QRect r{10, y, 300, rows * fh_ + 8};
    edits_.emplace_back(new QEdit(a_->GetShell(), &r, size, text, flags));
    return edits_.back().get();
  }
  // Focus affects the selection: a plain one-line field gets its whole text selected, so the next
  // character replaces it, while a MULTILINE one starts with nothing selected.
  void Focus(QEdit *e) {
    a_->GetWindowManager()->SetFocus(e);
    Settle();
  }
  // Offsets can be compared with the numbers in the tests, wherever the field keeps its buffer.
  // Null gives -1, the table's mark for no selection.
  static int Offset(QEdit *e, const char *p) { return p ? int(p - e->GetText()) : -1; }

  std::vector<std::unique_ptr<QEdit>> edits_;
};

// Auto-indent, traced: after "    {" Enter adds a newline and six spaces, the old four plus a step
// of two, so the cursor is at 5 + 1 + 6 = 12. A } typed next takes back two spaces and ends at 11;
// a # takes back all six and ends at 7.
TEST_F(EditTest, KeySequences) {
  constexpr int ML = QEdit::MULTILINE;
  // Vertical moves remember a wanted column. In "abcdef\nab\nabcdef" four Rights and two Downs
  // stop at 4, 9 and 14: the short line clamps the cursor to its end, yet column 4 comes back.
  // After End the wish is the line end itself, so the stops are 6, 9 and 16.
  struct Case {
    const char *name;
    // rows can limit the text as well: with three lines in three rows Enter is refused, while the
    // MAY_GROW case goes past its two rows. state carries AUTO_INDENT and TAB_SPACES, which are
    // set after creation and apart from flags.
    int flags, rows, state, size;
    const char *text;
    // Ctrl+Left from 13 in "foo bar_1 baz" stops at 10 and then at 4, as the underscore belongs to
    // the word. Ctrl+Down from 0 passes the comment, the blank line and the indented "  x", and
    // stops at 17, where "int b;" begins.
    std::vector<int> keys;
    // In the first overwrite case 9 and 8 replace 1 and 2, but 7 does not replace the colon. It
    // goes in before it, which gives "987:34".
    const char *result;
    int cursor, selStart, selEnd; // text offsets, -1 for no selection
    // Keys that change nothing must leave this false, such as Backspace at offset 0 or a character
    // for a full buffer.
    bool modified;
  } cases[] = {
      {"typing into an empty field", 0, 1, 0, 80, "", Typed("ab1"), "ab1", 3, -1, -1, true},
      {"focus selects all, a key replaces it", 0, 1, 0, 80, "hello", Typed("x"), "x", 1, -1, -1,
       true},
      {"shift+right three times selects three",
       ML,
       3,
       0,
       80,
       "hello",
       {SHIFT | RIGHT, SHIFT | RIGHT, SHIFT | RIGHT},
       "hello",
       3,
       0,
       3,
       false},
      {"left clears the selection",
       ML,
       3,
       0,
       80,
       "hello",
       {SHIFT | RIGHT, SHIFT | RIGHT, SHIFT | RIGHT, LEFT},
       "hello",
       2,
       -1,
       -1,
       false},
      {"backward selection turns at its anchor",
       ML,
       3,
       0,
       80,
       "hello",
       {END, SHIFT | LEFT, SHIFT | LEFT, SHIFT | RIGHT, SHIFT | RIGHT, SHIFT | RIGHT},
       "hello",
       5,
       -1,
       -1,
       false},
      {"backspace at the very start does nothing",
       ML,
       3,
       0,
       80,
       "ab",
       {BS},
       "ab",
       0,
       -1,
       -1,
       false},
      {"backspace and delete",
       ML,
       3,
       0,
       80,
       "abcd",
       {RIGHT, RIGHT, BS, DEL},
       "ad",
       1,
       -1,
       -1,
       true},
      {"delete removes a selection",
       ML,
       3,
       0,
       80,
       "hello world",
       {SHIFT | END, DEL},
       "",
       0,
       -1,
       -1,
       true},
      {"auto-indent after an opening brace",
       ML,
       5,
       QEdit::AUTO_INDENT,
       80,
       "    {",
       {END, ENTER},
       "    {\n      ",
       12,
       -1,
       -1,
       true},
      {"} right after Enter takes one step back",
       ML,
       5,
       QEdit::AUTO_INDENT,
       80,
       "    {",
       {END, ENTER, KeyFor('}')},
       "    {\n    }",
       11,
       -1,
       -1,
       true},
      {"# right after Enter goes to column 0",
       ML,
       5,
       QEdit::AUTO_INDENT,
       80,
       "    {",
       {END, ENTER, KeyFor('#')},
       "    {\n#",
       7,
       -1,
       -1,
       true},
      {"Enter is refused when the rows are full",
       ML,
       3,
       0,
       80,
       "a\nb\nc",
       {ENTER},
       "a\nb\nc",
       0,
       -1,
       -1,
       false},
      {"overwrite keeps the separator", 0x1700, 1, 0, 80, "12:34", Typed("987"), "987:34", 3, -1,
       -1, true},
      {"overwrite replaces digits after it",
       0x1700,
       1,
       0,
       80,
       "12:34",
       {RIGHT, RIGHT, RIGHT, KeyFor('5')},
       "12:54",
       4,
       -1,
       -1,
       true},
      {"ctrl+left to the start of the previous word",
       ML,
       3,
       0,
       80,
       "foo bar_1 baz",
       {END, CTRL | LEFT},
       "foo bar_1 baz",
       10,
       -1,
       -1,
       false},
      {"ctrl+left twice",
       ML,
       3,
       0,
       80,
       "foo bar_1 baz",
       {END, CTRL | LEFT, CTRL | LEFT},
       "foo bar_1 baz",
       4,
       -1,
       -1,
       false},
      {"ctrl+left stops at the start of the text",
       ML,
       3,
       0,
       80,
       "  foo",
       {END, CTRL | LEFT, CTRL | LEFT},
       "  foo",
       0,
       -1,
       -1,
       false},
      {"ctrl+right to the next word",
       ML,
       3,
       0,
       80,
       "foo  bar",
       {CTRL | RIGHT},
       "foo  bar",
       5,
       -1,
       -1,
       false},
      {"ctrl+down skips comments and blank lines",
       ML,
       5,
       0,
       80,
       "int a;\n// c\n\n  x\nint b;",
       {CTRL | DOWN},
       "int a;\n// c\n\n  x\nint b;",
       17,
       -1,
       -1,
       false},
      {"end then down keeps to line ends",
       ML,
       3,
       0,
       80,
       "abcdef\nab\nabcdef",
       {END, DOWN, DOWN},
       "abcdef\nab\nabcdef",
       16,
       -1,
       -1,
       false},
      {"down keeps the wanted column",
       ML,
       3,
       0,
       80,
       "abcdef\nab\nabcdef",
       {RIGHT, RIGHT, RIGHT, RIGHT, DOWN, DOWN},
       "abcdef\nab\nabcdef",
       14,
       -1,
       -1,
       false},
      {"tab inserts two spaces when asked",
       ML,
       3,
       QEdit::TAB_SPACES,
       80,
       "x",
       {TAB},
       "  x",
       2,
       -1,
       -1,
       true},
      {"a full buffer takes nothing",
       ML,
       3,
       0,
       4,
       "abc",
       {END, KeyFor('x')},
       "abc",
       3,
       -1,
       -1,
       false},
      {"the last free place still takes a key",
       ML,
       3,
       0,
       4,
       "ab",
       {END, KeyFor('x'), KeyFor('y')},
       "abx",
       3,
       -1,
       -1,
       true},
      {"read-only takes nothing",
       ML | QEdit::READ_ONLY,
       3,
       0,
       80,
       "ab",
       {KeyFor('x'), DEL},
       "ab",
       0,
       -1,
       -1,
       false},
      {"a grown field scrolls to the new line",
       ML | QEdit::MAY_GROW,
       2,
       0,
       80,
       "a\nb",
       {DOWN, END, ENTER},
       "a\nb\n",
       4,
       -1,
       -1,
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QEdit *e = Make(c.flags, c.rows, c.size, c.text);
    // The state has to be in place before the first key, since Enter and Tab act by it.
    e->SetState(c.state);
    Focus(e);
    Keys(c.keys);
    EXPECT_STREQ(e->GetText(), c.result);
    EXPECT_EQ(Offset(e, e->GetCursorPointer()), c.cursor);
    // The ends are read only while there is a selection. In the backward case the cursor returns
    // to its anchor at 5, the empty range counts as no selection, and both columns expect -1.
    EXPECT_EQ(e->HasSelection() ? Offset(e, e->GetSelectionStart()) : -1, c.selStart);
    EXPECT_EQ(e->HasSelection() ? Offset(e, e->GetSelectionEnd()) : -1, c.selEnd);
    EXPECT_EQ(e->IsModified(), c.modified);
    // Focus is dropped before the field is destroyed, so the next case starts without a focused
    // window.
    a_->GetWindowManager()->SetFocus(nullptr);
    edits_.clear();
    Settle();
  }
}

// With either flag value Enter yields one click event aimed at the field; the flag decides whether
// the key press reaches the application's event proc too.
TEST_F(EditTest, OneLineEnterQueuesAClickAndIsConsumedOnlyWhenAsked) {
  std::vector<QEvent> seen;
  // The event proc is a lambda without captures, so it reaches the local vector through a static.
  // That pointer outlives seen, which is why the proc must be taken off again before the test
  // returns.
  static std::vector<QEvent> *sink;
  sink = &seen;
  a_->SetEventProc([](QEvent *e) {
    sink->push_back(*e);
    return false;
  });
  for (bool consumed : {false, true}) {
    SCOPED_TRACE(consumed);
    QEdit *e = Make(consumed ? QEdit::ENTER_CONSUMED : 0, 1, 80, "x");
    Focus(e);
    // Drops what focusing put there, so the counts cover the Enter alone.
    seen.clear();
    Key(ENTER);
    int clicks = 0, enters = 0;
    for (QEvent &ev : seen) {
      // Comparisons add up as 0 or 1. The click has to name the field as target and carry Enter in
      // key.
      clicks += ev.type == QEVENT_CLICK && ev.target == e && ev.key == ENTER;
      enters += ev.type == QEVENT_KEY_PRESS && ev.key == ENTER;
    }
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(enters, consumed ? 0 : 1);
    EXPECT_STREQ(e->GetText(), "x");
    edits_.clear();
    Settle();
  }
  a_->SetEventProc(nullptr);
}

TEST_F(EditTest, ClipboardRoundTripAndPasswordFieldLeavesItAlone) {
  QEdit *from = Make(0, 1, 80, "copied text", 10);
  QEdit *to = Make(QEdit::MULTILINE, 2, 80, "<>", 60);
  Focus(from); // selects all
  Key(CTRL | 'C');
  std::string clip;
  ASSERT_TRUE(PClipboardGet(&clip));
  EXPECT_EQ(clip, "copied text");
  Focus(to);
  // Nothing is selected here, so the cursor steps past "<" to offset 1; the eleven pasted
  // characters then bring it to 12.
  Key(RIGHT);
  Key(CTRL | 'V');
  EXPECT_STREQ(to->GetText(), "<copied text>");
  EXPECT_EQ(Offset(to, to->GetCursorPointer()), 12);
  EXPECT_TRUE(to->IsModified());

  // Cut takes the text out of the field too.
  Focus(from);
  // Focusing the field again has selected its text, so the cut takes the whole of it.
  Key(CTRL | 'X');
  EXPECT_STREQ(from->GetText(), "");
  ASSERT_TRUE(PClipboardGet(&clip));
  EXPECT_EQ(clip, "copied text");

  // A known text on the clipboard shows whether the password field writes to it.
  ASSERT_TRUE(PClipboardPut("before"));
  QEdit *password = Make(QEdit::PASSWORD, 1, 80, "hunter2", 110);
  Focus(password);
  // Without a selection there would be nothing to copy, and the refusals below would prove
  // nothing.
  ASSERT_TRUE(password->HasSelection());
  Key(CTRL | 'C');
  Key(CTRL | 'X');
  EXPECT_FALSE(password->Copy());
  ASSERT_TRUE(PClipboardGet(&clip));
  EXPECT_EQ(clip, "before");
  EXPECT_STREQ(password->GetText(), "hunter2");
  // Pasting into a password field is fine.
  Key(CTRL | 'V');
  // The text is still selected after the refused cut, so the paste replaces it instead of adding
  // to it.
  EXPECT_STREQ(password->GetText(), "before");
}

TEST_F(EditTest, PasteKeepsWhatFitsInOrderAndCallsBack) {
  static std::string pasted;
  // Six bytes hold five characters and the terminating zero. With "ab" inside there is room for
  // three of the five pasted ones, taken from the front.
  QEdit *e = Make(QEdit::MULTILINE, 2, 6, "ab");
  e->SetPasteProc([](QEdit *, const char *t) { pasted = t; });
  ASSERT_TRUE(PClipboardPut("12345"));
  Focus(e);
  Key(END);
  Key(CTRL | 'V');
  EXPECT_STREQ(e->GetText(), "ab123");
  EXPECT_EQ(Offset(e, e->GetCursorPointer()), 5);
  // The paste proc is handed the clipboard text in full, not just the part that fitted.
  EXPECT_EQ(pasted, "12345");
  // Full: nothing more goes in and nothing is marked.
  e->ClearModified();
  // The paste had set the modified flag. Only because it was cleared can the last check tell a
  // refused insert from one that went in.
  EXPECT_FALSE(e->InsertText("z", true));
  EXPECT_FALSE(e->InsertChar('z'));
  EXPECT_STREQ(e->GetText(), "ab123");
  EXPECT_FALSE(e->IsModified());
}

TEST_F(EditTest, FindForwardBackwardAndItsRefusals) {
  QEdit *e = Make(QEdit::MULTILINE, 3, 400, "alpha Beta\ngamma beta\nbeta");
  vtest::MessageCapture capture;
  // The three matches are at 6, 17 and 22. The search ignores case and goes on past the match the
  // cursor stands on, so repeating it gives 6 and then 17.
  EXPECT_TRUE(e->Find("BETA", 0));
  EXPECT_EQ(Offset(e, e->GetCursorPointer()), 6);
  EXPECT_FALSE(e->HasSelection());
  EXPECT_TRUE(e->Find("beta", 0));
  EXPECT_EQ(Offset(e, e->GetCursorPointer()), 17);
  EXPECT_EQ(e->GetCursorY(), 1);
  // 4 searches backward: from 17 to 6, and from there nothing is left to find.
  EXPECT_TRUE(e->Find("beta", 4));
  EXPECT_EQ(Offset(e, e->GetCursorPointer()), 6);
  EXPECT_FALSE(e->Find("beta", 4));
  EXPECT_FALSE(e->Find("delta", 0));
  EXPECT_FALSE(e->Find("", 0));
  // A plain miss and an empty search string are silent; messages belong to the refusals below.
  EXPECT_TRUE(capture.texts().empty());

  // A search string of 79 characters is still taken, and its match begins at 100, right after the
  // x's. One character more is refused with a message rather than cut.
  std::string text(100, 'x');
  text += std::string(79, 'y');
  e->SetText(text.c_str());
  EXPECT_TRUE(e->Find(std::string(79, 'y').c_str(), 0));
  EXPECT_EQ(Offset(e, e->GetCursorPointer()), 100);
  EXPECT_FALSE(e->Find(std::string(80, 'y').c_str(), 0));
  // Flag 1 asks for a case dependent search. It fails with a message although the text is full of
  // x.
  EXPECT_FALSE(e->Find("x", 1));
  ASSERT_EQ(capture.texts().size(), 2u);
  EXPECT_EQ(capture.texts()[0], "QEdit:Find(); find string too big\n");
  EXPECT_EQ(capture.texts()[1], "QEdit: Find case dependent NYI\n");
}

TEST_F(EditTest, GotoScrollsAndSetTextKeepsEverythingInside) {
  QEdit *e = Make(QEdit::MULTILINE, 2, 200, "l0\nl1\nl2\nl3\nl4\n");
  e->Goto(e->GetText() + 10); // "l3": the view scrolls until a row below holds it
  EXPECT_EQ(e->GetCursorLine(), 3);
  EXPECT_EQ(e->GetTopLine(), 3);
  EXPECT_EQ(e->GetCursorY(), 0);
  EXPECT_EQ(e->GetCursorX(), 1);
  e->Goto(e->GetText() + 15); // the empty last line
  EXPECT_EQ(Offset(e, e->GetCursorPointer()), 15);
  e->Goto(e->GetText() + 1);
  EXPECT_EQ(e->GetTopLine(), 0);
  EXPECT_EQ(e->GetCursorX(), 1);
  e->ScrollTo(3);
  EXPECT_EQ(e->GetTopLine(), 3);
  // Asked for a line past the end, the view stops at the last one, which is empty and starts at
  // 15.
  e->ScrollTo(99);
  EXPECT_EQ(Offset(e, e->GetView()), 15);

  {
    vtest::MessageCapture capture;
    e->Goto(e->GetText() - 1);
    ASSERT_EQ(capture.texts().size(), 1u);
    EXPECT_NE(capture.texts()[0].find("QEdit:Goto() internal error; p<text\n"), std::string::npos);
  }

  // Cursor, selection and view now lie beyond the two characters of the next text, so SetText has
  // to pull them in. Offset 13 is column 1 of its line, and the cursor is expected at 1 in "ab" as
  // well.
  e->Goto(e->GetText() + 13);
  e->StartSelection(e->GetText() + 9);
  e->ExtendSelection(e->GetText() + 14);
  e->SetText("ab");
  EXPECT_EQ(Offset(e, e->GetView()), 0);
  EXPECT_EQ(Offset(e, e->GetCursorPointer()), 1);
  EXPECT_FALSE(e->HasSelection());
  EXPECT_EQ(e->GetInt(), 0);
  // GetInt evaluates an expression: 6*7 gives 42, while "ab" came out as 0.
  e->SetText("6*7");
  EXPECT_EQ(e->GetInt(), 42);
  // Null counts as empty text.
  e->SetText(nullptr);
  EXPECT_STREQ(e->GetText(), "");
  EXPECT_EQ(Offset(e, e->GetCursorPointer()), 0);
}

// Cases the fuzz target found: each left the cursor or the selection past
// the end of the text, where the next key would have been written.
TEST_F(EditTest, CursorAndSelectionStayInsideTheText) {
  QEdit *one = Make(0, 1, 8, "abcd");
  Focus(one);
  Key(END);
  one->ScrollTo(1);
  EXPECT_LE(one->GetCursorPointer(), one->GetText() + strlen(one->GetText()));
  Key(KeyFor('x'));
  EXPECT_EQ(strlen(one->GetText()), 5u);

  QEdit *row = Make(QEdit::MULTILINE, 1, 16, "\nab", 60);
  row->Goto(row->GetText());
  EXPECT_EQ(Offset(row, row->GetCursorPointer()), 0);
  EXPECT_EQ(row->GetTopLine(), 0);
  row->Goto(row->GetText() + 2);
  EXPECT_EQ(Offset(row, row->GetCursorPointer()), 2);
  EXPECT_EQ(row->GetTopLine(), 1);

  QEdit *e = Make(QEdit::MULTILINE, 3, 32, "abcdefgh", 100);
  e->Goto(e->GetText() + 8);
  e->StartSelection(e->GetText() + 8);
  e->ExtendSelection(e->GetText() + 8); // an empty selection at the end
  e->Goto(e->GetText() + 3);
  // Removes d, e and f, which leaves five characters and would leave the selection's anchor at 8,
  // outside the text. Extending to 1 must then give the range 1 to 5, with the anchor pulled back
  // to the new end.
  e->DeleteChar(3);
  EXPECT_STREQ(e->GetText(), "abcgh");
  e->ExtendSelection(e->GetText() + 1);
  ASSERT_TRUE(e->HasSelection());
  EXPECT_EQ(Offset(e, e->GetSelectionEnd()), 5);
}

TEST_F(EditTest, TextHelpers) {
  char out[256];
  // A tab runs to the next multiple of eight: seven spaces after "a", six after "ab". When the
  // third argument is true, characters become stars but the spaces of a tab stay spaces.
  EXPECT_STREQ(QEditExpandTabs("a\tb", 3, false, out), "a       b");
  EXPECT_STREQ(QEditExpandTabs("ab\tc", 4, true, out), "**      *");
  std::string longLine(300, 'x');
  // 255 characters are offered to a 256-byte buffer and 248 come out; the rest is cut.
  EXPECT_EQ(strlen(QEditExpandTabs(longLine.c_str(), 255, false, out)), 248u);
  // This is the indent for the line that follows: four spaces plus two for the brace. A line
  // starting with # gives two, though it has no indent of its own.
  EXPECT_EQ(QEditIndentOf("    {"), 6);
  EXPECT_EQ(QEditIndentOf("  x"), 2);
  EXPECT_EQ(QEditIndentOf("#if"), 2);
  // A line is judged by how it starts. Blanks, # and comment signs rule it out, and so do qdbg(
  // and DEBUG_, whereas a bare q or DEBUG passes as code.
  for (const char *line : {"\n", " x", "#if", "*", "/", "{", "}", "qdbg(", "DEBUG_X"})
    EXPECT_FALSE(QEditIsCodeLine(line)) << line;
  for (const char *line : {"int a;", "q", "DEBUG"}) EXPECT_TRUE(QEditIsCodeLine(line)) << line;
  EXPECT_TRUE(QEditIsIdentChar('@'));
  EXPECT_TRUE(QEditIsIdentChar('_'));
  EXPECT_FALSE(QEditIsIdentChar('['));
  EXPECT_FALSE(QEditIsIdentChar(' '));
  // Two newlines make three lines, since what follows the last one counts as well. Four newlines
  // would make five, but the count stops at the given limit.
  EXPECT_EQ(QEditCountLines("a\nb\n", 100), 3);
  EXPECT_EQ(QEditCountLines("\n\n\n\n", 3), 3);
}

// Pixels of the shell's back buffer at (x, y) from the top.
uint32_t PixelAt(int x, int y, int height) {
  uint8_t p[4];
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL counts rows from the bottom, hence the flip: y = 0 in a height of 600 reads row 599.
  glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  // Packed as 0xRRGGBB without alpha, the form of the colour constants in the tests.
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

TEST_F(EditTest, PaintsSelectionCursorAndPasswordStars) {
  QEdit *e = Make(QEdit::MULTILINE, 2, 80, "abcdef\nxy");
  QCanvas *cv = a_->GetShell()->GetCanvas();
  ASSERT_NE(cv, nullptr);
  cv->Select();
  e->StartSelection(e->GetText() + 1);
  e->ExtendSelection(e->GetText() + 3);
  e->Paint(nullptr);
  QFont *font = a_->GetSystemFont();
  // The selection covers "bc", from the width of "a" to that of "abc", counted from the field's x
  // of 10 and its inset of 4. Samples lie a few pixels to either side of both edges, so a shifted
  // band would show.
  int x0 = 10 + 4 + int(font->GetWidth("a", 1));
  int x1 = 10 + 4 + int(font->GetWidth("abc", 3));
  int y = 10 + 4 + fh_ - 2; // low in row 0: below the letters' ink
  const uint32_t SELECTION = 0x7EACDC, WHITE = 0xFFFFFF;
  EXPECT_EQ(PixelAt(x0 + 1, y, 600), SELECTION);
  EXPECT_EQ(PixelAt(x1 - 2, y, 600), SELECTION);
  EXPECT_EQ(PixelAt(x1 + 2, y, 600), WHITE);
  EXPECT_EQ(PixelAt(x0 - 3, y, 600), WHITE);
  EXPECT_NE(PixelAt(x0 + 1, y + fh_, 600), SELECTION); // row 1 is outside the selection

  // The cursor: a red bar after the raw characters, at row 1 column 2.
  e->ClearSelection();
  Focus(e);
  // Row 1 starts at 7, after "abcdef" and its newline, so 9 is the end of "xy".
  e->Goto(e->GetText() + 9);
  e->Paint(nullptr);
  int cx = 10 + 4 + int(font->GetWidth("xy", 2));
  EXPECT_EQ(PixelAt(cx, 10 + 4 + fh_ + fh_ / 2, 600), 0xFF5050u);

  // Password stars are wider than "i": the cursor still follows the raw widths.
  QEdit *p = Make(QEdit::PASSWORD | QEdit::NO_SELECTION, 1, 80, "iii", 100);
  Focus(p);
  p->Goto(p->GetText() + 3);
  p->Paint(nullptr);
  int px = 10 + 4 + int(font->GetWidth("iii", 3));
  EXPECT_EQ(PixelAt(px, 100 + 4 + fh_ / 2, 600), 0xFF5050u);
  // Stars are recognised by counting pure black pixels in their box; the red cursor bar adds
  // nothing to the count.
  int inkStars = 0;
  int starsEnd = 10 + 4 + int(font->GetWidth("***", 3));
  for (int x = 10 + 4; x < starsEnd; x++)
    for (int yy = 100 + 4; yy < 100 + 4 + fh_; yy++) inkStars += PixelAt(x, yy, 600) == 0;
  EXPECT_GT(inkStars, 3);
}

TEST_F(EditTest, MouseDragSelectsAndScrollBarFollowsTheText) {
  QEdit *e = Make(QEdit::MULTILINE, 3, 200, "hello world");
  QFont *font = a_->GetSystemFont();
  // Events go through the application's queue, and Settle has them handled before the next check.
  // x and y are relative to the field.
  auto push = [&](int type, int x, int y) {
    QEvent ev;
    ev.type = type, ev.key = 1, ev.x = x, ev.y = y, ev.target = e;
    QEventPush(&ev);
    Settle();
  };
  // The press lands just right of "he" and sets the anchor at offset 2; the motion to the end of
  // "hello" extends the selection to 5.
  push(QEVENT_BUTTON_PRESS, 2 + int(font->GetWidth("he", 2)) + 1, 5);
  EXPECT_EQ(a_->GetWindowManager()->GetFocus(), e);
  EXPECT_EQ(a_->GetWindowManager()->GetMouseCapture(), e);
  push(QEVENT_MOTION, 2 + int(font->GetWidth("hello", 5)) + 1, 5);
  // A release at the far left must not alter the selection. It just gives up the mouse capture.
  push(QEVENT_BUTTON_RELEASE, 0, 0);
  ASSERT_TRUE(e->HasSelection());
  EXPECT_EQ(Offset(e, e->GetSelectionStart()), 2);
  EXPECT_EQ(Offset(e, e->GetSelectionEnd()), 5);
  EXPECT_EQ(a_->GetWindowManager()->GetMouseCapture(), nullptr);

  QRect r{10, 120, 200, 3 * fh_ + 8};
  edits_.emplace_back(new QEdit(a_->GetShell(), &r, 200, "1\n2",
                                QEdit::MULTILINE | QEdit::SCROLLBAR | QEdit::MAY_GROW));
  QEdit *s = edits_.back().get();
  // The 17 pixels of the scroll bar come off the width of 200.
  EXPECT_EQ(s->GetWidth(), 183);
  ASSERT_NE(s->GetScrollBar(), nullptr);
  EXPECT_FALSE(s->GetScrollBar()->IsVisible());
  Focus(s);
  // Three Enters after "2" make five lines. With three rows the last line shows when the top line
  // is 5 - 3 = 2, and the bar, hidden while two lines fitted, has to appear.
  Keys({CTRL | END, END, ENTER, ENTER, ENTER});
  EXPECT_STREQ(s->GetText(), "1\n2\n\n\n");
  EXPECT_TRUE(s->GetScrollBar()->IsVisible());
  EXPECT_EQ(s->GetTopLine(), 2);
  EXPECT_EQ(s->GetScrollBar()->GetProp()->GetValue(), 2);
}

TEST_F(EditTest, ScrollBarArrowsAndKnobDriveTheView) {
  constexpr int ROWS = 6;
  constexpr uint32_t FACE = 0xD4D0C8, GRAY = 0x808080; // knob and track
  QRect r{10, 100, 200, ROWS * fh_ + 8};
  edits_.emplace_back(new QEdit(a_->GetShell(), &r, 200, "0\n1\n2\n3\n4\n5\n6\n7\n8\n9",
                                QEdit::MULTILINE | QEdit::SCROLLBAR));
  QEdit *e = edits_.back().get();
  QScrollBar *bar = e->GetScrollBar();
  ASSERT_NE(bar, nullptr);
  QProp *prop = bar->GetProp();
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->GetOrientation(), QScrollBar::VERTICAL);
  EXPECT_EQ(bar->GetParent(), e);
  EXPECT_EQ(bar->GetOwner(), e);
  QRect place;
  bar->GetRect(&place);
  // The right edge of the bar is at 191 + 17 = 208, two pixels inside the field, which ends at
  // 210.
  EXPECT_EQ(place.x, 10 + 200 - 19);
  EXPECT_EQ(place.y, 100);
  EXPECT_EQ(place.width, 17);
  EXPECT_EQ(place.height, ROWS * fh_ + 4);
  // Ten lines in six rows: the knob is 60 % of the track, values 0..4.
  EXPECT_EQ(prop->GetMin(), 0);
  EXPECT_EQ(prop->GetMax(), 4);
  EXPECT_EQ(prop->GetKnobSize(), 60);

  auto send = [&](QWindow *w, int type, int x, int y) {
    QEvent ev;
    ev.type = type, ev.key = 1, ev.x = x, ev.y = y, ev.target = w;
    QEventPush(&ev);
    Settle();
  };
  // An arrow press moves the view by one line, starting from 0. The repeated 4 is a press at the
  // lower limit, which must change nothing.
  struct Step {
    bool down;
    int top;
  } steps[] = {{true, 1}, {true, 2}, {false, 1}, {true, 2},
               {true, 3}, {true, 4}, {true, 4},  {false, 3}};
  for (const Step &st : steps) {
    QWindow *arrow = st.down ? bar->GetSecondButton() : bar->GetFirstButton();
    send(arrow, QEVENT_BUTTON_PRESS, 5, 5);
    send(arrow, QEVENT_BUTTON_RELEASE, 5, 5);
    EXPECT_EQ(e->GetTopLine(), st.top);
    EXPECT_EQ(prop->GetValue(), st.top);
  }

  // Keys move the knob with the view; it is drawn at the top of the track.
  Focus(e);
  Key(CTRL | HOME);
  EXPECT_EQ(e->GetTopLine(), 0);
  EXPECT_EQ(prop->GetValue(), 0);
  QRect track, knob;
  prop->GetRect(&track);
  prop->GetKnobRect(&knob);
  ASSERT_EQ(knob.y, 0);
  // Enough free track has to remain below the knob for the second sample to miss it.
  ASSERT_GT(track.height - knob.height, 8);
  prop->Paint(nullptr);
  // The knob's rectangle is relative to the prop, so the prop's own position is added to get a
  // pixel of the shell.
  int cx = track.x + knob.x + knob.width / 2;
  EXPECT_EQ(PixelAt(cx, track.y + knob.height / 2, 600), FACE);
  EXPECT_EQ(PixelAt(cx, track.y + track.height - 2, 600), GRAY);

  // Dragging the knob to the bottom scrolls while it moves, before the release.
  int grab = knob.height / 2, end = grab + track.height - knob.height;
  send(prop, QEVENT_BUTTON_PRESS, knob.width / 2, grab);
  send(prop, QEVENT_MOTION, knob.width / 2, end);
  EXPECT_EQ(prop->GetValue(), 4);
  EXPECT_EQ(e->GetTopLine(), 4);
  send(prop, QEVENT_BUTTON_RELEASE, knob.width / 2, end);
  EXPECT_EQ(e->GetTopLine(), 4);
  prop->Paint(nullptr);
  EXPECT_EQ(PixelAt(cx, track.y + track.height - knob.height / 2, 600), FACE);
  EXPECT_EQ(PixelAt(cx, track.y + 2, 600), GRAY);
}

} // namespace
