// A timed picture show: image files with their display times, read from a
// list file or gathered from a folder, and a timer that says when to move on.
// The pictures are drawn by USlideShowView in the application layer.
#pragma once

#include "vendax/core/qstring.h"

class QTimer;

class USlideShow {
public:
  struct Entry {
    qstring name;
    int milliSeconds = 1000;
  };

  USlideShow();
  ~USlideShow();
  USlideShow(const USlideShow &) = delete;
  USlideShow &operator=(const USlideShow &) = delete;

  void SetCapacity(int n);                          // n fresh entries, none in use
  bool Load(const char *file);                      // false only when the file can't be opened
  bool Add(const char *fileName, int milliSeconds); // false when full
  void AddDirectory(const char *folder, int milliSeconds);
  const Entry *GetCurrent() const; // null for an empty show
  bool Advance();                  // true when the picture changes
  void Restart();
  void Stop();
  void Pause(bool on);

  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  int GetCurrentIndex() const { return current_; }
  const Entry &GetEntry(int i) const { return entries_[i]; }

private:
  int count_ = 0, capacity_ = 0;
  Entry *entries_ = nullptr;
  QTimer *timer_;
  int current_ = 0;
};
