// Buffer swaps in step across displays: hardware frame lock, swap groups and
// barriers, and the swap interval (vertical sync). The swap interval goes
// through the platform's window layer; frame lock and swap groups are
// absent there and report so.
#pragma once

class DFrameLock {
public:
  enum { FORCE = 0x1, FRAME_LOCK = 0x2 };

  DFrameLock();
  ~DFrameLock() = default;

  void SetSwapInterval(int n);
  int GetSwapInterval();
  bool EnableFrameLock();
  bool DisableFrameLock();
  bool IsFrameLockEnabled();
  bool IsFrameLockMaster();
  bool JoinSwapGroup(int group, int barrier);

  void SetForce(bool on) { flags_ = on ? flags_ | FORCE : flags_ & ~FORCE; }
  int GetFlags() const { return flags_; }

private:
  int flags_ = 0;
};
