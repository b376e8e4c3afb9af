// States and their tape: the bytes a recording leaves, stepping back and
// forth, saving and loading, damaged tapes read from files, and the state
// manager's place in the application's step.
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qstate.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/qfile.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<int> Box(const QRect &r) { return {r.x, r.y, r.width, r.height}; }

std::vector<std::string> &Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// The bytes one record takes on a tape.
std::string Rec(const std::string &name, uint32_t start, const std::string &data = "") {
  std::string r(32, '\0');
  r.replace(0, std::min<size_t>(name.size(), 31), name.substr(0, 31));
  r += data;
  for (int i = 0; i < 4; i++) r += char((start >> (8 * i)) & 0xFF);
  return r;
}

// Each state writes and reads back its name's first letter twice.
void RecordProc(QFile *tape) {
  QState *s = app->GetStateManager()->GetCurrentState();
  char data[2] = {s->GetName()[0], s->GetName()[0]};
  tape->Write(data, 2);
}
void PlaybackProc(QFile *tape) {
  char data[2] = {};
  tape->Read(data, 2);
  Calls().push_back(std::string("data:") + std::string(data, 2));
}
// Reads one byte more than a record holds.
void GreedyPlaybackProc(QFile *tape) {
  char data[3];
  tape->Read(data, 3);
}

// Key presses (Ctrl left out) and clicks are noted.
bool Noted(QEvent *e) {
  return (e->type == QEVENT_KEY_PRESS && (e->key & 0xFFFF) != 17) || e->type == QEVENT_CLICK;
}

#define STATE_PROCS(N)                                                                             \
  bool Event##N(QEvent *e) {                                                                       \
    if (Noted(e)) Calls().push_back(std::string("event" #N ":") + std::to_string(e->type));        \
    return e->type == QEVENT_CLICK;                                                                \
  }                                                                                                \
  void Start##N(QState *) { Calls().push_back("start" #N); }                                       \
  void Enter##N() { Calls().push_back("enter" #N); }                                               \
  void Leave##N(QStateManager *) { Calls().push_back("leave" #N); }
STATE_PROCS(A)
STATE_PROCS(B)
STATE_PROCS(C)
bool GlobalEvent(QEvent *e) {
  if (Noted(e)) Calls().push_back("global:" + std::to_string(e->type));
  return e->key == 'G';
}

bool ProgramEvent(QEvent *e) {
  if (Noted(e)) Calls().push_back("proc:" + std::to_string(e->type));
  return e->key == 'P';
}

class StateTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
    dir_ = std::make_unique<vtest::TempDir>(true); // the working tape goes here
    Calls().clear();
    a_ = new QApp("statetest", nullptr);
    a_->NoBC();
    a_->NoStateManager(false);
    QRect r{0, 0, 320, 240};
    a_->SetWindowRect(&r);
    ASSERT_TRUE(a_->Create());
    sm_ = a_->GetStateManager();
    ASSERT_NE(sm_, nullptr);
    sA_ = std::make_unique<QState>("A", EventA, StartA, EnterA, LeaveA);
    sB_ = std::make_unique<QState>("B", EventB, StartB, EnterB, LeaveB);
    sC_ = std::make_unique<QState>("C", EventC, StartC, EnterC, LeaveC);
    Settle();
  }
  void TearDown() override {
    sC_.reset();
    sB_.reset();
    sA_.reset();
    delete a_;
    dir_.reset();
  }
  void Settle() {
    while (QEventPending()) a_->Step();
    Calls().clear();
  }
  void RecordABC() {
    a_->GotoState(sA_.get());
    a_->GotoState(sB_.get());
    a_->GotoState(sC_.get());
    Calls().clear();
  }
  // A key as typed: with Ctrl held around it when the code carries Ctrl.
  void Key(int key) {
    bool ctrl = key & QApp::MOD_CTRL;
    if (ctrl) Push(QEVENT_KEY_PRESS, 17);
    Push(QEVENT_KEY_PRESS, key & 0xFFFF);
    if (ctrl) Push(QEVENT_KEY_RELEASE, 17);
    while (QEventPending()) a_->Step();
  }
  void Push(int type, int key) {
    QEvent e;
    e.type = type, e.key = key, e.target = a_->GetShell();
    QEventPush(&e);
  }
  std::string Current() { return sm_->GetCurrentState() ? sm_->GetCurrentState()->GetName() : "-"; }

  std::unique_ptr<vtest::TempDir> dir_;
  QApp *a_ = nullptr;
  QStateManager *sm_ = nullptr;
  std::unique_ptr<QState> sA_, sB_, sC_;
};

TEST_F(StateTest, CreateMakesTheManagerItsButtonsAndAnEmptyTape) {
  QRect r;
  sm_->GetRelativeRect(&r);
  EXPECT_EQ(Box(r), (std::vector<int>{45, 634, 150, 40}));
  EXPECT_TRUE(std::filesystem::exists("temptape.vcr"));
  EXPECT_EQ(std::filesystem::file_size("temptape.vcr"), 0u);
  EXPECT_EQ(sm_->GetButton(QStateManager::BUTTON_PLAY)->GetShortcut(), 0x40027);
  EXPECT_EQ(sm_->GetButton(QStateManager::BUTTON_REVERSE)->GetShortcut(), 0x40025);
  // Painting lays them out left to right: rewind, reverse, play, forward.
  sm_->Paint(nullptr);
  const int order[4] = {QStateManager::BUTTON_REWIND, QStateManager::BUTTON_REVERSE,
                        QStateManager::BUTTON_PLAY, QStateManager::BUTTON_FORWARD};
  const char *captions[4] = {"$REWIND", "$REVERSE", "$PLAY", "$FORWARD"};
  for (int i = 0; i < 4; i++) {
    QButton *b = sm_->GetButton(order[i]);
    EXPECT_STREQ(b->GetText().GetCString(), captions[i]);
    b->GetRelativeRect(&r);
    EXPECT_EQ(Box(r), (std::vector<int>{45 + i * 37, 634, 37, 40})) << captions[i];
  }
  EXPECT_EQ(sm_->GetStateCount(), 3);
  EXPECT_EQ(sm_->FindState("B"), sB_.get());
  EXPECT_EQ(sm_->FindState("b"), nullptr);
}

TEST_F(StateTest, ThreeStatesGiveTheseTapeBytes) {
  RecordABC();
  EXPECT_EQ(vtest::ReadFileBytes("temptape.vcr"), Rec("A", 0) + Rec("B", 36) + Rec("C", 72));
  EXPECT_EQ(sm_->GetTapeStates(), 3);
  EXPECT_EQ(sm_->GetTapeIndex(), 3);

  // With a record procedure each record carries its data; names are cut to 31.
  sm_->ResetTape();
  sm_->SetTapeProcs(PlaybackProc, RecordProc);
  const std::string longName(40, 'L');
  QState sL(longName.c_str(), nullptr, nullptr, nullptr, nullptr);
  a_->GotoState(sA_.get());
  a_->GotoState(&sL);
  EXPECT_EQ(vtest::ReadFileBytes("temptape.vcr"), Rec("A", 0, "AA") + Rec(longName, 38, "LL"));
  // No state carries the cut name: the replay stops after it.
  vtest::MessageCapture messages;
  ASSERT_TRUE(sm_->StepBack());
  EXPECT_FALSE(sm_->Play(false));
  EXPECT_TRUE(messages.contains("State '" + longName.substr(0, 31) +
                                "' was not found in this application."));
  EXPECT_EQ(sm_->GetTapePosition(), 38 + 32);
}

TEST_F(StateTest, GotoStateLeavesEntersAndRecords) {
  a_->GotoState(sA_.get());
  a_->GotoState(sB_.get());
  sm_->GotoState(sC_.get(), true); // not recorded
  EXPECT_EQ(Calls(), (std::vector<std::string>{"enterA", "leaveA", "enterB", "leaveB", "enterC"}));
  EXPECT_EQ(vtest::ReadFileBytes("temptape.vcr"), Rec("A", 0) + Rec("B", 36));
}

TEST_F(StateTest, StepBackReverseAndForwardReplayTheTape) {
  sm_->SetTapeProcs(PlaybackProc, RecordProc);
  RecordABC();
  vtest::MessageCapture messages;
  sm_->Reverse(); // C -> B, restored without leaving C
  EXPECT_EQ(Current(), "B");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"data:BB", "enterB", "startB"}));
  EXPECT_TRUE(messages.contains("new pos=76\n"));
  sm_->Reverse();
  EXPECT_EQ(Current(), "A");
  EXPECT_EQ(sm_->GetTapeIndex(), 1);
  // At the first record there is nothing before it: it is played again.
  Calls().clear();
  sm_->Reverse();
  EXPECT_EQ(Current(), "A");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"data:AA", "enterA", "startA"}));
  EXPECT_TRUE(sm_->IsNotAtEnd());

  EXPECT_TRUE(sm_->Forward());
  EXPECT_EQ(Current(), "B");
  EXPECT_TRUE(sm_->Forward());
  EXPECT_EQ(Current(), "C");
  EXPECT_FALSE(sm_->Forward());
  EXPECT_FALSE(sm_->IsNotAtEnd());

  // Play with stay restores without moving on.
  ASSERT_TRUE(sm_->StepBack());
  long at = sm_->GetTapePosition();
  EXPECT_TRUE(sm_->Play(true));
  EXPECT_EQ(sm_->GetTapePosition(), at);

  // Recording after a step back: the later record can't be played forward.
  sm_->Reverse(); // A
  EXPECT_EQ(Current(), "A");
  a_->GotoState(sC_.get());
  EXPECT_EQ(sm_->GetTapeStates(), 2);
  EXPECT_FALSE(sm_->Forward());
  sm_->Reverse();
  EXPECT_EQ(Current(), "A");
}

TEST_F(StateTest, CtrlSSavesAndCtrlLContinuesOnTheSavedTape) {
  vtest::MessageCapture messages;
  // Nothing saved yet: a warning, and the working tape stays.
  RecordABC();
  Key(0x4004C);
  EXPECT_TRUE(messages.contains("VCR file not found"));
  EXPECT_EQ(sm_->GetTapeStates(), 3);

  sm_->StepBack(); // saved up to the position: A and B
  Key(0x40053);
  EXPECT_TRUE(messages.contains("> Saving VCR recording as 'bc.vcr'"));
  EXPECT_EQ(vtest::ReadFileBytes("bc.vcr"), Rec("A", 0) + Rec("B", 36));
  EXPECT_EQ(sm_->GetTapePosition(), 72);

  sm_->ResetTape();
  EXPECT_EQ(std::filesystem::file_size("temptape.vcr"), 0u);
  a_->GotoState(sC_.get());
  Calls().clear();
  messages.clear();
  Key(0x4004C);
  EXPECT_TRUE(messages.contains("VCR_UseFile: 2 states in 'bc.vcr'\n"));
  EXPECT_TRUE(messages.contains("VCR_UseFile: 2 states in 'temptape.vcr'\n"));
  EXPECT_EQ(Current(), "B");
  EXPECT_EQ(sm_->GetTapeIndex(), 2);
  EXPECT_FALSE(sm_->IsNotAtEnd());
  // The recording goes on in the working tape, not in the saved one.
  a_->GotoState(sA_.get());
  EXPECT_EQ(vtest::ReadFileBytes("temptape.vcr"), Rec("A", 0) + Rec("B", 36) + Rec("A", 72));
  EXPECT_EQ(vtest::ReadFileBytes("bc.vcr"), Rec("A", 0) + Rec("B", 36));

  // Saving a tape over its own file keeps its records.
  ASSERT_TRUE(sm_->VCR_UseFile("bc.vcr"));
  EXPECT_TRUE(sm_->SaveTape("bc.vcr"));
  EXPECT_EQ(vtest::ReadFileBytes("bc.vcr"), Rec("A", 0) + Rec("B", 36));
  // A save that can't open its file fails with the warning.
  EXPECT_FALSE(sm_->SaveTape("no/such/folder/x.vcr"));
  EXPECT_TRUE(messages.contains("** VCR Save failed"));
}

TEST_F(StateTest, DamagedTapesAreRefusedAndTheCurrentTapeStays) {
  const std::string good = Rec("A", 0) + Rec("B", 36, "xy") + Rec("C", 74);
  std::string unterminated = good;
  unterminated.replace(36, 32, std::string(32, 'N'));
  struct Case {
    const char *what;
    std::string bytes;
    int states; // -1: refused
  } cases[] = {
      {"three records", good, 3},
      {"empty", "", 0},
      {"shorter than a record", std::string(10, '\0'), -1},
      {"back-pointer to itself", Rec("A", 0) + Rec("B", 68), -1},
      {"bad link in the middle", Rec("A", 0) + Rec("B", 5) + Rec("C", 72), -1},
      {"back-pointer forwards", Rec("A", 0) + Rec("B", 80), -1},
      {"back-pointer past the end", Rec("A", 1000), -1},
      {"negative back-pointer", Rec("A", 0xFFFFFFFFu), -1},
      {"name without its end", unterminated, -1},
      {"cut in the middle", good.substr(0, 40), -1},
      {"trailing bytes", good + "zz", -1},
  };
  sm_->SetTapeProcs(nullptr, nullptr);
  a_->GotoState(sA_.get());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    vtest::WriteFileBytes("in.vcr", c.bytes);
    vtest::MessageCapture messages;
    bool used = sm_->VCR_UseFile("in.vcr");
    EXPECT_EQ(used, c.states >= 0);
    if (used) {
      EXPECT_EQ(sm_->GetTapeStates(), c.states);
      sm_->ResetTape();
      a_->GotoState(sA_.get());
    } else {
      EXPECT_TRUE(messages.contains("VCR file 'in.vcr' is damaged; the current tape stays"));
      EXPECT_EQ(sm_->GetTapeStates(), 1);
      EXPECT_EQ(sm_->GetTapePosition(), 36);
    }
  }
}

TEST_F(StateTest, APlaybackThatMisreadsStopsTheReplay) {
  RecordABC();
  sm_->SetTapeProcs(GreedyPlaybackProc, nullptr);
  vtest::MessageCapture messages;
  sm_->Reverse();
  EXPECT_TRUE(sm_->IsTapeDamaged());
  EXPECT_TRUE(
      messages.contains("QStateManager: the VCR tape is damaged at offset 71; replay stopped"));
  EXPECT_EQ(Current(), "C"); // nothing restored
  EXPECT_FALSE(sm_->Forward());
  EXPECT_FALSE(sm_->StepBack());
  // A fresh tape records and replays again.
  sm_->SetTapeProcs(nullptr, nullptr);
  sm_->ResetTape();
  EXPECT_FALSE(sm_->IsTapeDamaged());
  a_->GotoState(sA_.get());
  a_->GotoState(sB_.get());
  sm_->Reverse();
  EXPECT_EQ(Current(), "A");
}

TEST_F(StateTest, TheManagerTakesEventsLastGlobalStateFirst) {
  vtest::MessageCapture messages;
  a_->RunPoll(sA_.get(), nullptr);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"enterA", "startA"}));
  EXPECT_EQ(vtest::ReadFileBytes("temptape.vcr"), Rec("A", 0));
  QState global("G", GlobalEvent, nullptr, nullptr, nullptr);
  a_->RunPoll(nullptr, &global);
  EXPECT_EQ(sm_->GetGlobalState(), &global);
  a_->RunPoll(nullptr, nullptr); // a modal loop's poll keeps it
  EXPECT_EQ(sm_->GetGlobalState(), &global);

  Calls().clear();
  Key('G'); // the global state takes it
  Key('H'); // the current state sees it after the global one
  EXPECT_EQ(Calls(), (std::vector<std::string>{"global:2", "global:2", "eventA:2"}));
  // The program's event procedure comes before the states; what it takes
  // they never see.
  a_->SetEventProc(ProgramEvent);
  Calls().clear();
  Key('H');
  Key('P');
  EXPECT_EQ(Calls(), (std::vector<std::string>{"proc:2", "global:2", "eventA:2", "proc:2"}));
  a_->SetEventProc(nullptr);

  // The play button's shortcut clicks it; the click moves the tape forward
  // and is then offered to the states.
  a_->GotoState(sB_.get());
  sm_->Reverse();
  ASSERT_EQ(Current(), "A");
  Calls().clear();
  Key(0x40027);
  EXPECT_EQ(Current(), "B");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"enterB", "startB", "global:100", "eventB:100"}));
  // A click of the reverse button goes back one state.
  QEvent click;
  click.type = QEVENT_CLICK, click.target = sm_->GetButton(QStateManager::BUTTON_REVERSE);
  QEventPush(&click);
  EXPECT_EQ(a_->Step(), 0); // state A's event procedure takes clicks
  EXPECT_EQ(Current(), "A");
  EXPECT_TRUE(messages.contains("Reverse 1 frame\n"));
  sm_->SetGlobalState(nullptr);
}

TEST_F(StateTest, StatesAreRemovedInReverseOrderAndLimitedToAHundred) {
  vtest::MessageCapture messages;
  EXPECT_FALSE(sm_->RemoveState(sA_.get()));
  EXPECT_TRUE(messages.contains("QStateManager:Remove: state must be the last added"));
  a_->GotoState(sC_.get());
  sC_.reset();
  EXPECT_EQ(sm_->GetCurrentState(), nullptr); // never entered or asked again
  EXPECT_EQ(sm_->GetStateCount(), 2);

  std::vector<std::string> names;
  for (int i = 0; i < 99; i++) names.push_back("S" + std::to_string(i));
  std::vector<std::unique_ptr<QState>> many;
  for (auto &n : names)
    many.push_back(std::make_unique<QState>(n.c_str(), nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(sm_->GetStateCount(), 100);
  EXPECT_TRUE(messages.contains("QStateManager:AddState: out of states (100); 'S98' not added"));
  EXPECT_EQ(sm_->FindState("S98"), nullptr);
  while (!many.empty()) many.pop_back();
  EXPECT_EQ(sm_->GetStateCount(), 2);
}

void AddTheSameNameTwice() {
  vtest::TempDir dir(true);
  QRect r{0, 0, 150, 40};
  QStateManager sm(nullptr, &r); // no windows: only the table counts
  QState a("same", nullptr, nullptr, nullptr, nullptr);
  QState b("same", nullptr, nullptr, nullptr, nullptr);
  sm.AddState(&a);
  sm.AddState(&b);
}

TEST(QStateManagerDeathTest, ADuplicateNameEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AddTheSameNameTwice(), testing::ExitedWithCode(0),
              "Multiply defined state named 'same'");
}

TEST(QStateWithoutManager, DefaultApplicationsHaveNoStates) {
  QApp a("nostates", nullptr);
  vtest::MessageCapture messages;
  QState s("A", nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(a.GetStateManager(), nullptr);
  a.GotoState(&s);
  EXPECT_TRUE(messages.contains("QApp::GotoState(); no state manager"));
}

TEST_F(StateTest, ATextDialogRunsAsAnUnrecordedStateOfItsOwn) {
  a_->GotoState(sB_.get());
  Settle();
  int states = sm_->GetStateCount(), recorded = sm_->GetTapeIndex();
  QRect r{20, 20, 280, 160};
  QTextDialog d(a_->GetShell(), &r, "t", "Go on?", 0);
  Settle();
  QEvent e;
  e.type = QEVENT_KEY_PRESS, e.key = QK_ENTER, e.target = a_->GetWindowManager()->GetFocus();
  QEventPush(&e);
  EXPECT_EQ(d.Execute(), QTextDialog::RESULT_OK);
  EXPECT_EQ(Current(), "B");
  EXPECT_EQ(sm_->GetStateCount(), states) << "the dialog's state goes with it";
  EXPECT_EQ(sm_->GetTapeIndex(), recorded) << "neither switch is recorded";
  EXPECT_EQ(sm_->FindState("textDlg"), nullptr);
  // B was left for the dialog and entered again afterwards.
  std::vector<std::string> calls = Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "leaveB"), calls.end());
  EXPECT_EQ(calls.back(), "enterB");
}

} // namespace
