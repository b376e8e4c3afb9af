/*
 * Switches between named states and can write each switch to a tape file that is stepped through
 * and replayed. GotoState runs the old state's leave and the new one's enter procedure, then
 * Record writes a record at the tape position; Play reads one there and makes its state current.
 * Both Play and StepBack need the position at a record boundary. tapeIndex_ counts the records
 * before the position, tapeStates_ the valid ones. Once damaged_ is set, Play and StepBack refuse
 * until the tape is replaced.
 */
#include "vendax/app/qstate.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qevent.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/stream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char *WORK_TAPE = "temptape.vcr";
const char *SAVED_TAPE = "bc.vcr";

enum {
  KEY_CTRL_S = 0x40053,
  KEY_CTRL_L = 0x4004C,
  KEY_CTRL_RIGHT = 0x40027,
  KEY_CTRL_LEFT = 0x40025
};

QStateManager *Manager() { return app ? app->GetStateManager() : nullptr; }

void Place(QWindow *w, int x, int y, int width, int height) {
  if (w->GetRelativeX() == x && w->GetRelativeY() == y && w->GetWidth() == width &&
      w->GetHeight() == height)
    return;
  w->Move(x, y, false);
  w->Size(width, height);
}

} // namespace

QState::QState(const char *name, EventProc event, StartProc start, EnterProc enter, LeaveProc leave)
    : eventProc(event), startProc(start), enterProc(enter), leaveProc(leave), name_(name) {
  if (QStateManager *sm = Manager()) sm->AddState(this);
}

QState::~QState() {
  QStateManager *sm = Manager();
  // HasState keeps a state that was never added, such as one made before the manager, from raising
  // RemoveState's error.
  if (sm && sm->HasState(this)) sm->RemoveState(this);
}

void QState::Start() {
  if (startProc) startProc(this);
}

QStateManager::QStateManager(QWindow *parent, const QRect *r)
    : QWindow(parent, r->x, r->y, r->width, r->height) {
  Create();
  QWindow *shell = QAppGetShell();
  const QRect first{0, 0, 100, 10};
  const char *captions[4] = {"$PLAY", "$REWIND", "$FORWARD", "$REVERSE"};
  for (int i = 0; i < 4; i++) buttons_[i] = new QButton(shell, &first, captions[i]);
  buttons_[BUTTON_PLAY]->SetShortcut(KEY_CTRL_RIGHT, 0);
  buttons_[BUTTON_REVERSE]->SetShortcut(KEY_CTRL_LEFT, 0);
  OpenWorkTape();
}

QStateManager::~QStateManager() {
  for (QButton *&b : buttons_) {
    delete b;
    b = nullptr;
  }
  delete tape_;
  tape_ = nullptr;
}

// tape_ is set even when opening fails, which is why its users test IsOpen as well as null. An
// older tape isn't freed here, so ResetTape deletes it first.
bool QStateManager::OpenWorkTape() {
  tape_ = new QFile(WORK_TAPE, QFile::WRITE_READ);
  tapeStates_ = tapeIndex_ = 0;
  damaged_ = false;
  if (tape_->IsOpen()) return true;
  qerr("Can't open VCR file\n");
  return false;
}

void QStateManager::AddState(QState *s) {
  // The tape identifies states by name alone, so two with the same name could not be told apart in
  // a replay.
  if (FindState(s->GetName())) {
    qerr("Multiply defined state named '%s'\n", s->GetName());
    QExit(0);
  }
  if (stateCount_ >= capacity_) {
    qerr("QStateManager:AddState: out of states (%d); '%s' not added\n", capacity_, s->GetName());
    return;
  }
  states_[stateCount_++] = s;
}

bool QStateManager::RemoveState(QState *s) {
  if (stateCount_ == 0) {
    qerr("QStateManager:Remove without states");
    return false;
  }
  if (states_[stateCount_ - 1] != s) {
    qerr("QStateManager:Remove: state must be the last added");
    return false;
  }
  states_[--stateCount_] = nullptr;
  // A removed state is never entered or asked again.
  if (current_ == s) current_ = nullptr;
  if (global_ == s) global_ = nullptr;
  return true;
}

bool QStateManager::HasState(const QState *s) const {
  for (int i = 0; i < stateCount_; i++)
    if (states_[i] == s) return true;
  return false;
}

QState *QStateManager::FindState(const char *name) const {
  for (int i = 0; i < stateCount_; i++)
    if (!strcmp(states_[i]->GetName(), name)) return states_[i];
  return nullptr;
}

// The leave procedure still sees the old state as current, and the record procedure runs after the
// enter procedure, so it can store what that has set up. A null s leaves no current state and
// records nothing.
void QStateManager::GotoState(QState *s, bool noRecord) {
  if (current_ && current_->leaveProc) current_->leaveProc(this);
  current_ = s;
  if (s && s->enterProc) s->enterProc();
  if (!noRecord) Record();
}

long QStateManager::GetTapePosition() const { return tape_ ? tape_->Tell() : 0; }

bool QStateManager::Record() {
  if (!current_) return true;
  if (!tape_ || !tape_->IsOpen()) return false;
  long start = tape_->Tell();
  tape_->Seek(start); // from reading to writing
  char name[NAME_SIZE] = {};
  // One byte less than the array keeps a 0 at the end, which ReadName demands.
  strncpy(name, current_->GetName(), NAME_SIZE - 1);
  tape_->Write(name, NAME_SIZE);
  if (recordProc_) recordProc_(tape_);
  tape_->WriteInt(int32_t(start));
  tape_->Flush();
  // Recording after a step back drops what followed: with 5 records and the index at 3, the new
  // one is the 4th and tapeStates_ falls to 4.
  tapeIndex_++;
  tapeStates_ = tapeIndex_;
  return true;
}

// The 0 must lie within the 32 bytes, or strcmp in FindState would read past them.
bool QStateManager::ReadName(QFile *tape, char *name) {
  return tape->Read(name, NAME_SIZE) == NAME_SIZE && memchr(name, 0, NAME_SIZE);
}

// Two records without extra data end at 72: the last 4 bytes hold 36, which is not above 72 - 36
// and so passes. A start lies below its end, so a walk backwards must finish. The tape position
// moves; callers set it again.
long QStateManager::RecordStart(QFile *tape, long end) {
  if (end < RECORD_OVERHEAD || !tape->Seek(end - 4)) return -1;
  int32_t start = 0;
  if (tape->ReadInt(&start) != 4) return -1;
  // Only an earlier record, with room for its name and back-pointer.
  if (start < 0 || start > end - RECORD_OVERHEAD) return -1;
  char name[NAME_SIZE];
  if (!tape->Seek(start) || !ReadName(tape, name)) return -1;
  return start;
}

bool QStateManager::Damaged(long at) {
  qwarn("QStateManager: the VCR tape is damaged at offset %ld; replay stopped\n", at);
  damaged_ = true;
  return false;
}

// Needs a record at the position: at the tape's end the name can't be read and the tape counts as
// damaged, so Forward checks first. The playback procedure must read exactly the bytes the record
// procedure wrote: a record at 36 with 8 bytes of data has its back-pointer at 76. No leave
// procedure runs here.
bool QStateManager::Play(bool stay) {
  if (!tape_ || !tape_->IsOpen() || damaged_) return false;
  long start = tape_->Tell();
  tape_->Seek(start); // from writing to reading
  char name[NAME_SIZE];
  if (!ReadName(tape_, name)) {
    tape_->Seek(start);
    return Damaged(start);
  }
  QState *s = FindState(name);
  if (!s) {
    qerr("State '%s' was not found in this application.", name);
    return false;
  }
  if (playbackProc_) playbackProc_(tape_);
  // The playback must end where the record's back-pointer is.
  long end = tape_->Tell();
  int32_t back = -1;
  if (tape_->ReadInt(&back) != 4 || back != start) {
    tape_->Seek(start);
    return Damaged(end);
  }
  if (stay) {
    tape_->Seek(start);
  } else {
    tapeIndex_++;
  }
  current_ = s;
  if (s->enterProc) s->enterProc();
  s->Start();
  if (app) app->SettleEffects();
  qmsg("new pos=%d\n", int(tape_->Tell()));
  return true;
}

bool QStateManager::StepBack() {
  if (!tape_ || !tape_->IsOpen() || damaged_) return false;
  long here = tape_->Tell();
  if (here == 0) return false;
  long start = RecordStart(tape_, here);
  if (start < 0) {
    tape_->Seek(here);
    return Damaged(here);
  }
  tape_->Seek(start);
  tapeIndex_--;
  return true;
}

// The position normally stands after the current state's record, hence two steps: after A, B, C
// the index goes from 3 to 1, and playing B makes it 2. With a single record the second step fails
// and that record plays again.
void QStateManager::Reverse() {
  StepBack();
  StepBack();
  if (!damaged_) Play(false);
}

bool QStateManager::Forward() {
  // Records after the last one written are stale (the tape is not shortened
  // when recording after a step back).
  if (!IsNotAtEnd() || tapeIndex_ >= tapeStates_) return false;
  return Play(false);
}

bool QStateManager::IsNotAtEnd() { return tape_ && tape_->Tell() != tape_->Size(); }

// Saves only up to the current position, so records ahead of it after a Reverse are left out. The
// position is put back after reading.
bool QStateManager::SaveTape(const char *path) {
  if (!tape_ || !tape_->IsOpen()) return false;
  long n = tape_->Tell();
  qmsg("> Saving VCR recording as '%s'", path);
  // Read before the target is opened: it may be the tape itself.
  std::vector<char> bytes(static_cast<size_t>(n));
  tape_->Seek(0);
  bool ok = n == 0 || tape_->Read(bytes.data(), int(n)) == int(n);
  tape_->Seek(n);
  FILE *out = ok ? qfopen(path, "wb") : nullptr;
  if (!out) {
    qwarn("** VCR Save failed");
    return false;
  }
  ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = fclose(out) == 0 && ok;
  qmsg("\n");
  if (!ok) qwarn("** VCR Save failed");
  return ok;
}

void QStateManager::ResetTape() {
  delete tape_;
  OpenWorkTape();
}

// The file is opened and checked apart from tape_, so a failure leaves the current tape in use. An
// empty file is accepted with 0 states and replays nothing. True means the tape was taken over,
// even when its last state can't be played.
bool QStateManager::VCR_UseFile(const char *path) {
  QFile *f = new QFile(path, QFile::READ_WRITE);
  if (!f->IsOpen()) {
    delete f;
    qwarn("VCR file not found");
    return false;
  }
  // The whole chain is checked before the tape is used.
  long end = f->Size();
  int count = 0;
  for (long pos = end; pos > 0; count++) {
    pos = RecordStart(f, pos);
    if (pos < 0) {
      delete f;
      qwarn("VCR file '%s' is damaged; the current tape stays\n", path);
      return false;
    }
  }
  delete tape_;
  tape_ = f;
  damaged_ = false;
  qmsg("VCR_UseFile: %d states in '%s'\n", count, path);
  tape_->Seek(end);
  tapeIndex_ = tapeStates_ = count;
  if (end > 0 && StepBack()) Play(false);
  return true;
}

// Clicks on the tape buttons go on to the global state and then to the current one, which Reverse
// or Forward may just have changed. The two Ctrl keys stop here. A true from the global state
// keeps the event from the current one.
bool QStateManager::ProcessEvent(QEvent *e) {
  if (e->type == QEVENT_CLICK) {
    if (e->target == buttons_[BUTTON_REVERSE]) {
      qmsg("Reverse 1 frame\n");
      Reverse();
    } else if (e->target == buttons_[BUTTON_PLAY]) {
      Forward();
    }
  } else if (e->type == QEVENT_KEY_PRESS) {
    if (e->key == KEY_CTRL_S) {
      SaveTape(SAVED_TAPE);
      return true;
    }
    if (e->key == KEY_CTRL_L) {
      // The loaded recording goes on in the working tape.
      if (VCR_UseFile(SAVED_TAPE)) {
        // Copying to the working tape before switching to it keeps later records out of the saved
        // file.
        SaveTape(WORK_TAPE);
        VCR_UseFile(WORK_TAPE);
      }
      return true;
    }
  }
  if (global_ && global_->eventProc && global_->eventProc(e)) return true;
  if (current_ && current_->eventProc) return current_->eventProc(e);
  return false;
}

void QStateManager::Paint(QRect *) {
  const int order[4] = {BUTTON_REWIND, BUTTON_REVERSE, BUTTON_PLAY, BUTTON_FORWARD};
  // Rounded down: a width of 403 gives 100 per button and leaves 3 at the right.
  int w = width_ / 4;
  for (int i = 0; i < 4; i++) {
    QButton *b = buttons_[order[i]];
    if (!b) continue;
    Place(b, relX_ + i * w, relY_, w, height_);
    b->Paint(nullptr);
  }
}
