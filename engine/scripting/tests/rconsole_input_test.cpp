// The console's input line: key sequences and the exact line they leave,
// the history, and what Enter runs.
#include "engine/scripting/tests/scriptingtest.h"

#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"

namespace {

using stest::ScriptingTest;
using stest::TheManager;

// Modifier bits are or-ed into the key code, so one int in a key list carries a key and its
// modifiers, as in S | 'H'.
constexpr int S = QKEY_SHIFT, CTRL = QKEY_CTRL, ALT = QKEY_ALT;
constexpr int BS = QK_BACKSPACE, LEFT = QK_LEFT, RIGHT = QK_RIGHT, UP = QK_UP, DOWN = QK_DOWN,
              DEL = QK_DELETE, ENTER = QK_ENTER;

// Returns what OnKey returned, which is whether the console took the event. The event lives on
// this stack frame only for the length of the call.
bool Press(RConsole &c, int key, int type = QEVENT_KEY_PRESS) {
  QEvent e;
  e.type = type;
  e.key = key;
  return c.OnKey(&e);
}

// Works only on an open input line, since each key must be taken. A refused key is reported with
// its code and the rest are still sent.
void Type(RConsole &c, const std::vector<int> &keys) {
  for (int k : keys) EXPECT_TRUE(Press(c, k)) << k;
}

std::vector<int> Keys(const char *text) { // letters, digits and blanks
  std::vector<int> keys;
  // A letter's key code is its capital: 'h' (104) becomes 72, 'H'. Digits and blanks go through as
  // they are, while the code of a symbol key differs from its character, so symbols can't be
  // written this way.
  for (const char *p = text; *p; p++) keys.push_back(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
  return keys;
}

// The cursor counts from the start of the whole line, prompt included: an empty line "> " has it
// at 2, and "> hi" at 4.
TEST_F(ScriptingTest, EditingKeysLeaveTheExactLine) {
  // Four more than fit: the prompt takes 2 of the 78 characters, so 76 stay and the last four keys
  // are taken but type nothing.
  std::vector<int> full(80, 'A');
  std::vector<int> fullThenEdit = full;
  // Traced: the cursor goes from 78 to 77, the backspace leaves 75 letters with the cursor at 76,
  // and the X goes in there. That gives 74 a's, the x and one a, with the cursor at 77.
  fullThenEdit.insert(fullThenEdit.end(), {LEFT, BS, 'X'});
  struct Case {
    const char *what;
    std::vector<int> keys;
    std::string line;
    int cursor;
  } cases[] = {
      {"letters type lower case", {'H', 'I'}, "> hi", 4},
      {"shift types capitals and the symbols",
       {S | 'H', S | '1', S | 189, 187, S | 222},
       "> H!_=\"",
       7},
      {"digits, keypad digits and a blank", {'1', 32, 96 + 7}, "> 1 7", 5},
      {"ctrl and alt type nothing", {CTRL | 'A', ALT | 'A', 'B'}, "> b", 3},
      {"backspace removes the character before the cursor", {'A', 'B', 'C', LEFT, BS}, "> ac", 3},
      {"backspace stops at the prompt", {'A', BS, BS, BS}, "> ", 2},
      {"shift with backspace is no backspace", {'A', S | BS}, "> a", 3},
      {"left stops at the prompt", {'A', LEFT, LEFT, LEFT, 'B'}, "> ba", 3},
      {"right stops at the end", {'A', 'B', LEFT, LEFT, RIGHT, RIGHT, RIGHT, 'C'}, "> abc", 5},
      {"typing inserts at the cursor", {'A', 'C', LEFT, 'B'}, "> abc", 4},
      {"delete removes the character at the cursor", {'A', 'B', 'C', LEFT, LEFT, DEL}, "> ac", 3},
      {"delete at the end removes nothing", {'A', DEL}, "> a", 3},
      {"typing stops at 78 characters", full, "> " + std::string(76, 'a'), 78},
      {"a full line takes a character again after a backspace", fullThenEdit,
       "> " + std::string(74, 'a') + "xa", 77},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RConsole *console = MakeConsole();
    console->StartInput(0);
    Type(*console, c.keys);
    EXPECT_EQ(console->GetLastLine(), c.line);
    EXPECT_EQ(console->GetCursor(), c.cursor);
    EXPECT_TRUE(console->IsInputOpen());
    // A new console for each case, so no text, cursor or history carries over to the next.
    DeleteConsoles();
  }
}

TEST_F(ScriptingTest, OnlyKeyPressesOfAnOpenLineAreTaken) {
  RConsole *console = MakeConsole();
  // Before StartInput there is no line to type into, so the key is left for others and the display
  // stays empty.
  EXPECT_FALSE(Press(*console, 'A'));
  EXPECT_STREQ(console->GetLastLine(), "");
  console->StartInput(0);
  // A release is taken while the line is open but types nothing, otherwise each key would appear
  // twice.
  EXPECT_TRUE(Press(*console, 'A', QEVENT_KEY_RELEASE));
  EXPECT_FALSE(Press(*console, 1, QEVENT_BUTTON_PRESS));
  EXPECT_TRUE(Press(*console, QK_F1)); // taken, types nothing
  EXPECT_STREQ(console->GetLastLine(), "> ");
}

TEST_F(ScriptingTest, HistoryWalksUpAndDown) {
  RConsole *console = MakeConsole();
  for (const char *line : {";one", ";two", ";three"}) {
    console->StartInput(0);
    Type(*console, {186}); // ';' starts a comment: it runs nothing
    // The ';' is typed by its own key code above and skipped here, because Keys would send its
    // character code instead.
    Type(*console, Keys(line + 1));
    Type(*console, {ENTER});
    // Enter closes the line even when nothing runs, hence the StartInput at the top of each round.
    EXPECT_FALSE(console->IsInputOpen());
  }
  EXPECT_STREQ(console->GetHistory(0), ";three");
  EXPECT_STREQ(console->GetHistory(2), ";one");

  // Index -1 is the fresh line below the newest entry. Up stops at the oldest entry and Down stops
  // at -1, and neither wraps around.
  console->StartInput(0);
  struct Step {
    int key;
    const char *line;
    int index;
  } steps[] = {
      {UP, "> ;three", 0}, {UP, "> ;two", 1},     {UP, "> ;one", 2},
      {UP, "> ;one", 2}, // the third entry is the last one
      {DOWN, "> ;two", 1}, {DOWN, "> ;three", 0}, {DOWN, "> ", -1},
      {UP, "> ;three", 0}, {DOWN, "> ", -1},      {DOWN, "> ", -1},
  };
  for (const Step &s : steps) {
    Press(*console, s.key);
    EXPECT_EQ(console->GetLastLine(), std::string(s.line)) << s.key;
    EXPECT_EQ(console->GetHistoryIndex(), s.index);
    // A recalled entry puts the cursor at its end, so the X typed further down is appended.
    EXPECT_EQ(console->GetCursor(), int(strlen(s.line)));
  }
  Press(*console, UP);
  Type(*console, {'X'}); // an entry taken from the history is edited like typing
  EXPECT_STREQ(console->GetLastLine(), "> ;threex");

  // Twenty entries are kept, the newest first.
  for (int i = 0; i < 25; i++) {
    console->StartInput(0);
    Type(*console, {186, '0' + i % 10});
    Type(*console, {ENTER});
  }
  // The last round has i = 24 and leaves ";4". Nineteen entries further back is i = 5, ";5". The
  // five rounds before it and the three named lines have dropped out.
  EXPECT_STREQ(console->GetHistory(0), ";4");
  EXPECT_STREQ(console->GetHistory(19), ";5");
}

TEST_F(ScriptingTest, EnterRunsTheLineOrSendsTheChatLine) {
  RConsole *console = MakeConsole();
  WithManager(console);
  console->StartInput(0);
  Type(*console, Keys("echo hi"));
  Type(*console, {ENTER});
  EXPECT_FALSE(console->IsInputOpen());
  // The typed line stays on the display with its prompt, and the answer comes below it. The
  // history gets the text without the prompt.
  EXPECT_EQ(Tail(*console, 2), (std::vector<std::string>{"> echo hi", "hi\n"}));
  EXPECT_STREQ(console->GetHistory(0), "echo hi");

  // An empty line runs nothing and is not kept.
  console->StartInput(0);
  Type(*console, {ENTER});
  EXPECT_FALSE(console->IsInputOpen());
  EXPECT_STREQ(console->GetHistory(0), "echo hi");
  EXPECT_STREQ(console->GetHistory(1), "");

  // Mode 1 opens a chat line with a prompt of its own. Enter hands its text to the manager's
  // sendChat instead of running it, and the command history stays as it was.
  console->StartInput(1);
  EXPECT_STREQ(console->GetLastLine(), "? ");
  Type(*console, Keys("hello all"));
  Type(*console, {ENTER});
  EXPECT_EQ(TheManager().calls, std::vector<std::string>{"sendChat hello all"});
  EXPECT_STREQ(console->GetHistory(0), "echo hi");
}

} // namespace
