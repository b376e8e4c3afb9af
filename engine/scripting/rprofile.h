// Where the engine spends its time, by section, over periods of about one
// second. Code brackets its work with Push(section) and Pop; the time
// between two bookings goes to the section that is current. The stopwatch
// reads the base library's tick, so a test drives it with a manual clock.
// Main thread only.
#pragma once

#include <cstdint>

class QTimer;

class RProfile {
public:
  enum { ENABLED = 0x01 }; // flags
  enum { SECTIONS = 14, MAX_DEPTH = 20, PERIOD_MS = 1000 };
  // Sections, as the statistics page labels them.
  enum Section {
    PHYSICS = 0,            // "CPU% physics": the manager's whole idle procedure
    CD_WHEELS_SPLINES = 1,  // "CPU% CD:wheels-splines": a wheel's surface ray test
    CD_WHEELS_TRACK = 2,    // "CPU% CD:wheels-track"
    CD_CAR_TRACK = 3,       // "CPU% CD:car-track"
    CD_CAR_CAR = 4,         // "CPU% CD:car-car"
    CD_CAR_OBJECTS = 5,     // "CPU% CD:car-objects"
    GRAPHICS = 6,           // "CPU% graphics"
    SWAP = 7,               // "CPU% swap"
    EVENTS = 8,             // "CPU% controls" and "CPU% events"
    CONTROLLERS = 9,        // (no label) the controller engine's updates
    OTHER = 10,             // "CPU% other": current while no bracket is open
    EXTERNAL_HARDWARE = 11, // "CPU% external hardware"
    AI = 12,                // "CPU% AI"
    NETWORK = 13,           // "CPU% network"
  };

  RProfile(); // enabled, section OTHER current, the stopwatch running
  ~RProfile();
  RProfile(const RProfile &) = delete;
  RProfile &operator=(const RProfile &) = delete;

  void Push(int id); // 21 deep ends the program
  void Pop();        // without a Push ends the program
  void Update();     // books the time since the last booking
  void SetSection(int id);
  int GetTime(int i) const;         // ms of section i in this period
  float GetPercentage(int i) const; // of the period so far; 0 right after it began
  void Reset();

  bool IsEnabled() const { return flags_ & ENABLED; }
  void Enable() { flags_ |= ENABLED; }
  void Disable() { flags_ &= ~uint32_t(ENABLED); }
  int GetCurrent() const { return current_; }
  int GetDepth() const { return depth_; }
  int GetPeriod() const { return periodMs_; }

private:
  bool Valid(int id, const char *where) const;

  uint32_t flags_ = 0;
  int32_t times_[SECTIONS] = {};
  int32_t periodMs_ = 0;
  QTimer *timer_;
  int32_t current_ = OTHER;
  int32_t stack_[MAX_DEPTH] = {};
  int32_t depth_ = 0;
};
