// A data-acquisition board: 16 digital inputs on two 8-bit ports (pressed =
// 1; the ports are active low) and 4 analog inputs scaled to 0..1000
// between calibrated limits. The maker's library is loaded by name while any
// board object lives; a scan thread "PMD" can read the board continuously
// while the owner reads the latest values.
//
// Settings under a prefix p: p.enable, p.thread (1), p.debug_timing,
// p.time_per_update (20), p.analog_channels (4), p.digital_ports (2),
// p.analog_channels_per_update (4), p.analog%d.min (0) and .max (4095),
// p.range (5, 10 or 20 volts), p.boardnumber (0).
#pragma once

#include <atomic>
#include <cstdint>

class QInfo;
class QComm;
class QThread;

class QPMD {
public:
  enum { ENABLED = 0x1, CALIBRATING = 0x2, USE_THREAD = 0x4, DEBUG_TIMING = 0x8 };
  enum { DIGITAL_INPUTS = 16, ANALOG_INPUTS = 4 };

  QPMD(QInfo *info, const char *prefix);
  ~QPMD();
  QPMD(const QPMD &) = delete;
  QPMD &operator=(const QPMD &) = delete;

  int GetDigitalState(int n);
  int GetRawAnalogState(int n);
  int GetAnalogState(int n); // 0..1000 between the limits, beyond them outside
  void StartCalibration(int channel);
  void StopCalibration() { flags_ &= ~CALIBRATING; }
  void SaveCalibration(QInfo *info); // under controllers.pmd, and writes the file
  void UpdateDigital();
  void UpdateAnalog(int channel); // -1 = all four
  void StartScan();
  void StopScan();
  void SetAnalogOut(int channel, int value);
  void FlashLED();
  bool IsEnabled() const { return flags_ & ENABLED; }
  // Off always; on only a board that was opened with its maker's library
  // (false, and it stays off, for one that never was).
  bool SetEnabled(bool on);
  // Prints the library's own text for code (code 1 at most every two seconds).
  void CheckError(const char *context, int code);

  int GetFlags() const { return flags_; }
  int GetBoardNumber() const { return boardNumber_; }
  int GetRange() const { return range_; }
  int GetMin(int n) const { return n >= 0 && n < ANALOG_INPUTS ? minimum_[n].load() : 0; }
  int GetMax(int n) const { return n >= 0 && n < ANALOG_INPUTS ? maximum_[n].load() : 0; }
  void SetDebugChannel(QComm *comm) { debug_ = comm; }

  // The library's file name (a path, for a stand-in library); "libcbw32.so"
  // unless set. Without the library an enabled board ends the program; a
  // disabled one never loads it.
  static void SetLibraryName(const char *name);
  static const char *GetLibraryName();

private:
  static void ScanLoop(void *self);
  void scan();
  void readAnalog(int channel);

  std::atomic<int> flags_; // the owner starts calibrations while the loop reads
  int boardNumber_;
  int range_;
  int timePerUpdate_;
  int analogChannelsPerUpdate_;
  int analogChannels_;
  int digitalPorts_;
  QThread *thread_;
  std::atomic<QComm *> debug_; // may be given while the loop runs
  std::atomic<int> calibratedChannel_;
  // Written by the scan thread, read by the owner.
  std::atomic<int> digital_[DIGITAL_INPUTS];
  std::atomic<int> raw_[ANALOG_INPUTS];
  std::atomic<int> minimum_[ANALOG_INPUTS];
  std::atomic<int> maximum_[ANALOG_INPUTS];
  uint16_t scanBuffer_[256]; // 512 bytes for background scans
  bool holdsLibrary_;        // counted in the library's users
};

const char *QPMDScanStatusName(int status);
