// GPU performance counters through the vendor's counter library, loaded by
// name when the settings ask for it. Where the library is absent the
// counters stay off and every counter operation does nothing.
#pragma once

#include <cstdint>

class QDynamicLibrary;

class DNVidia {
public:
  enum { MAX_COUNTER = 100 };
  struct Counter {
    char name[64];
    uint64_t value, cycles;
    char bottleneck[256];
  };

  explicit DNVidia(bool init);
  ~DNVidia();
  DNVidia(const DNVidia &) = delete;
  DNVidia &operator=(const DNVidia &) = delete;

  // The library's result code as text ("NVPM_???" for an unknown one).
  static const char *ResultText(int code);
  static const char *FeedbackPrefix(int category);
  static void Feedback(int category, int, int, int, const char *message);
  void ReportResult(int code, const char *operation);

  void AddCounter(const char *name);
  void AddDefaultCounters();
  void RemoveAllCounters();
  int Sample();
  void ReadCounters();
  // The four further calls of the library, forwarded while enabled.
  int GetNumCounters(int *count);
  int Reserved();
  int ExperimentBegin(void *data);
  int ExperimentEnd(void *data);

  bool IsEnabled() const { return enabled_; }
  int GetCounterCount() const { return counterCount_; }
  const Counter &GetCounter(int i) const { return counters_[i]; }

  // The names the libraries are loaded under.
  static void SetLibraryNames(const char *perfKit, const char *nvapi);

private:
  int init();

  bool enabled_ = false;
  Counter counters_[MAX_COUNTER] = {};
  int counterCount_ = 0;
  QDynamicLibrary *library_ = nullptr;
};
