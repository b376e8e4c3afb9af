// Program screens as named states, and the state manager that switches
// between them and records every switch on a tape that can be stepped back,
// replayed, saved and loaded like a video recorder.
//
// A tape (".vcr") is a sequence of records without a file header: the state's
// name in 32 bytes (cut to 31 characters, padded with 0), whatever the record
// procedure writes for the state, then the record's own start offset as
// 32-bit little-endian. The tape is walked backwards from its end.
//
// The manager exists only when the application was told NoStateManager(false)
// before Create. It records each switch on the working tape "temptape.vcr";
// StepBack, Reverse, Forward and Play replay it; Ctrl+S saves it as "bc.vcr",
// Ctrl+L continues from "bc.vcr". A tape read from a file is checked first
// (every back-pointer to an earlier record, every name ended); a replay that
// finds a damaged record stops with a warning until the tape is replaced. Its
// four tape buttons sit on the shell; Paint lays them out.
#pragma once

#include "vendax/app/qwindow.h"

class QButton;
class QEvent;
class QFile;
class QStateManager;

class QState : public QObject {
public:
  typedef bool (*EventProc)(QEvent *e);
  typedef void (*StartProc)(QState *s);
  typedef void (*EnterProc)();
  typedef void (*LeaveProc)(QStateManager *sm);

  // Registers with the application's state manager, when it has one.
  QState(const char *name, EventProc event, StartProc start, EnterProc enter, LeaveProc leave);
  ~QState() override;
  QState(const QState &) = delete;
  QState &operator=(const QState &) = delete;
  const char *ClassName() const override { return "QState"; }

  void Start();
  const char *GetName() const { return name_ ? name_ : ""; }

  EventProc eventProc;
  StartProc startProc;
  EnterProc enterProc;
  LeaveProc leaveProc;

private:
  const char *name_; // not copied
};

class QStateManager : public QWindow {
public:
  enum { MAX_STATES = 100, NAME_SIZE = 32, RECORD_OVERHEAD = NAME_SIZE + 4 };
  typedef void (*TapeProc)(QFile *tape);

  QStateManager(QWindow *parent, const QRect *r);
  ~QStateManager() override;
  const char *ClassName() const override { return "QStateManager"; }
  void Paint(QRect *area) override;

  void AddState(QState *s);    // a duplicate name ends the program
  bool RemoveState(QState *s); // only the last added
  bool HasState(const QState *s) const;
  QState *FindState(const char *name) const;
  int GetStateCount() const { return stateCount_; }
  void SetGlobalState(QState *s) { global_ = s; }
  QState *GetGlobalState() const { return global_; }
  QState *GetCurrentState() const { return current_; }
  void SetTapeProcs(TapeProc playback, TapeProc record) {
    playbackProc_ = playback, recordProc_ = record;
  }

  void GotoState(QState *s, bool noRecord);
  bool Record();
  // Restores the state recorded at the position; with stay the position
  // doesn't move on.
  bool Play(bool stay);
  bool StepBack();
  void Reverse(); // the state before the current one
  bool Forward();
  bool IsNotAtEnd();
  bool SaveTape(const char *path);
  void ResetTape();
  // Continues on a recorded tape: checks it, restores its last state.
  bool VCR_UseFile(const char *path);
  int GetTapeStates() const { return tapeStates_; }
  int GetTapeIndex() const { return tapeIndex_; }
  long GetTapePosition() const;
  bool IsTapeDamaged() const { return damaged_; }

  bool ProcessEvent(QEvent *e);

  QButton *GetButton(int i) const { return (i >= 0 && i < 4) ? buttons_[i] : nullptr; }
  enum { BUTTON_PLAY, BUTTON_REWIND, BUTTON_FORWARD, BUTTON_REVERSE };

private:
  bool OpenWorkTape();
  // The start of the record that ends at end, when the tape holds a sound
  // record there; -1 otherwise.
  static long RecordStart(QFile *tape, long end);
  static bool ReadName(QFile *tape, char *name);
  bool Damaged(long at);

  QState *current_ = nullptr;
  QState *global_ = nullptr;
  QState *states_[MAX_STATES] = {};
  int capacity_ = MAX_STATES;
  int stateCount_ = 0;
  QButton *buttons_[4] = {};
  TapeProc playbackProc_ = nullptr;
  TapeProc recordProc_ = nullptr;
  QFile *tape_ = nullptr;
  int tapeStates_ = 0;
  int tapeIndex_ = 0;
  bool damaged_ = false; // replay stops until the tape is replaced
};
