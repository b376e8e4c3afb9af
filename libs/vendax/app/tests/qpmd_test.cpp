/*
 * Drives QPMD against a fake board library whose extra functions set port values, analog readings
 * and error codes and count the calls made. The fixture names that library before each test and
 * writes the settings a QPMD is built from. Most tests turn the scan thread off, call the Update
 * methods themselves and then compare what the Get methods return. The tests with a running thread
 * poll until a reading arrives, and time the destructor, which has to end the loop. Captured
 * messages show what was reported and what stayed quiet.
 */
#include "vendax/app/qpmd.h"

#include "vendax/core/qcomm.h"
#include "vendax/core/qdynamiclibrary.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"
#include "vendax/core/tests/support.h"
#include "sound_support.h"

#include <atomic>
#include <mutex>
#include <vector>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The stand-in library's controls (see fakeboard/fakeboard.cpp).
struct FakeBoard {
  // Opens the library under the same name that QPMD is given. The tests rely on both sharing one
  // loaded instance, so that values set here are what QPMD reads.
  FakeBoard() : lib(VELKOR_FAKEBOARD) {
    reset = reinterpret_cast<void (*)()>(lib.GetSymbol("fakeboard_Reset"));
    setPort = reinterpret_cast<void (*)(int, int)>(lib.GetSymbol("fakeboard_SetPort"));
    setAnalog = reinterpret_cast<void (*)(int, int)>(lib.GetSymbol("fakeboard_SetAnalog"));
    setResult = reinterpret_cast<void (*)(int, int)>(lib.GetSymbol("fakeboard_SetResult"));
    delayNextAnalog = reinterpret_cast<void (*)(int)>(lib.GetSymbol("fakeboard_DelayNextAnalog"));
    get = reinterpret_cast<int (*)(int)>(lib.GetSymbol("fakeboard_Get"));
    // gtest builds a new fixture for each test, so this runs before every test body and no
    // settings or counts carry over.
    reset();
  }
  // Declared first, so it is open before the constructor body looks up the symbols. The pointers
  // below are usable only while it stays loaded.
  QDynamicLibrary lib;
  void (*reset)();
  void (*setPort)(int port, int value);
  void (*setAnalog)(int channel, int value);
  // In these tests, which is 0 for configuring the ports, 1 for digital reads and 2 for analog
  // reads.
  void (*setResult)(int which, int code);
  void (*delayNextAnalog)(int ms);
  int (*get)(int which);
  // Selectors for get(): some return call counts, others the value last passed to the board.
  enum {
    DIN_CALLS = 0,
    AIN_CALLS = 1,
    STOPS = 2,
    SCANS = 3,
    LEDS = 4,
    AOUTS = 5,
    RANGE = 6,
    AOUT_CHANNEL = 7,
    AOUT_VALUE = 8,
    AOUT_RANGE = 9,
    REVISION = 10
  };
};

class QPMDTest : public testing::Test {
protected:
  // The library name is static in QPMD, so it is set again each time in case an earlier test
  // changed it.
  void SetUp() override { QPMD::SetLibraryName(VELKOR_FAKEBOARD); }
  // Removes a tick source that a test installed; otherwise later tests would run on its frozen
  // time.
  void TearDown() override { QSetTickSource(nullptr); }
  // Settings under controllers.pmd; without the thread unless asked.
  QInfo *Settings(const std::string &keys) {
    vtest::WriteFileBytes(dir_.file("s.ini"), stest::InfoText("controllers.pmd.enable=1\n" + keys));
    info_.reset(new QInfo(dir_.file("s.ini").c_str()));
    return info_.get();
  }
  // Without the loop, board reads happen only when a test asks for them, which keeps call counts
  // and messages predictable.
  static std::string NoThread() { return "controllers.pmd.thread=0\n"; }

  vtest::TempDir dir_;
  std::unique_ptr<QInfo> info_;
  FakeBoard fake_;
};

TEST_F(QPMDTest, AnalogScaling) {
  QPMD pmd(
      Settings(NoThread() + "controllers.pmd.analog0.min=100\ncontrollers.pmd.analog0.max=3100\n"),
      "controllers.pmd");
  ASSERT_TRUE(pmd.IsEnabled());
  EXPECT_EQ(fake_.get(FakeBoard::REVISION), 554);
  struct {
    int raw, scaled;
  } cases[] = {{1600, 500}, {100, 0}, {3400, 1100}, {0, -33}, {3100, 1000}};
  // Scaled is (raw - min) * 1000 / (max - min): 1600 gives 1500 * 1000 / 3000 = 500. Values
  // outside the limits aren't clamped: 3400 gives 1100, and 0 gives -33, with the fraction cut
  // off.
  for (auto &c : cases) {
    fake_.setAnalog(0, c.raw);
    pmd.UpdateAnalog(0);
    EXPECT_EQ(pmd.GetRawAnalogState(0), c.raw);
    EXPECT_EQ(pmd.GetAnalogState(0), c.scaled) << c.raw;
  }
  // Channel 1 keeps its default limits 0..4095; -1 reads all four.
  fake_.setAnalog(1, 4095);
  // The highest 16-bit reading must come back as 65535 and not as a negative number.
  fake_.setAnalog(3, 65535);
  pmd.UpdateAnalog(-1);
  EXPECT_EQ(pmd.GetAnalogState(1), 1000);
  EXPECT_EQ(pmd.GetRawAnalogState(3), 65535);
  // An unchanged count proves that channels 4 and -2 are turned away before the board is called.
  int calls = fake_.get(FakeBoard::AIN_CALLS);
  pmd.UpdateAnalog(4);
  pmd.UpdateAnalog(-2);
  EXPECT_EQ(fake_.get(FakeBoard::AIN_CALLS), calls);
}

TEST_F(QPMDTest, RangeSettings) {
  struct {
    int volts, code;
    bool warns;
  } cases[] = {{5, 0, false}, {10, 1, false}, {20, 15, false}, {7, 1, true}};
  for (auto &c : cases) {
    vtest::MessageCapture cap;
    QPMD pmd(Settings(NoThread() + "controllers.pmd.range=" + std::to_string(c.volts) + "\n"),
             "controllers.pmd");
    EXPECT_EQ(pmd.GetRange(), c.code);
    // The range travels with each analog read, so one read is needed before the fake can report
    // it.
    pmd.UpdateAnalog(2);
    EXPECT_EQ(fake_.get(FakeBoard::RANGE), c.code);
    EXPECT_EQ(cap.all(), c.warns ? "controllers.pmd.range value (7) is not supported; "
                                   "defaulting to +/-10V\n"
                                 : "");
  }
}

TEST_F(QPMDTest, DigitalPortsAreActiveLow) {
  QPMD pmd(Settings(NoThread()), "controllers.pmd");
  // A cleared bit means on. 0xFE clears bit 0 of the first port, which is input 0; 0x7F clears bit
  // 7 of the second, which is input 8 + 7 = 15.
  fake_.setPort(0, 0xFE);
  fake_.setPort(1, 0x7F);
  pmd.UpdateDigital();
  EXPECT_EQ(pmd.GetDigitalState(0), 1);
  for (int i = 1; i < 8; i++) EXPECT_EQ(pmd.GetDigitalState(i), 0) << i;
  for (int i = 8; i < 15; i++) EXPECT_EQ(pmd.GetDigitalState(i), 0) << i;
  EXPECT_EQ(pmd.GetDigitalState(15), 1);
  // A failed read keeps the last good values and is reported.
  vtest::MessageCapture cap;
  fake_.setResult(1, 7);
  // A successful read of 0xFF would turn input 0 off, so its staying at 1 shows that the failed
  // read was ignored.
  fake_.setPort(0, 0xFF);
  pmd.UpdateDigital();
  EXPECT_EQ(pmd.GetDigitalState(0), 1);
  EXPECT_EQ(cap.all(), "QPMD:UpdateDigital-A: error code 0x7 (fake error 7)\n"
                       "QPMD:UpdateDigital-B: error code 0x7 (fake error 7)\n");
}

TEST_F(QPMDTest, OnePortReadsOnlyPortA) {
  QPMD pmd(Settings(NoThread() + "controllers.pmd.digital_ports=1\n"), "controllers.pmd");
  // All bits clear would switch inputs 8 to 15 on if the second port were read.
  fake_.setPort(1, 0x00);
  pmd.UpdateDigital();
  EXPECT_EQ(fake_.get(FakeBoard::DIN_CALLS), 1);
  for (int i = 8; i < 16; i++) EXPECT_EQ(pmd.GetDigitalState(i), 0);
}

TEST_F(QPMDTest, InputNumbersOutOfRange) {
  QPMD pmd(Settings(NoThread()), "controllers.pmd");
  vtest::MessageCapture cap;
  EXPECT_EQ(pmd.GetDigitalState(16), 0);
  EXPECT_EQ(pmd.GetDigitalState(-1), 0);
  EXPECT_EQ(pmd.GetRawAnalogState(4), 0);
  EXPECT_EQ(pmd.GetAnalogState(-3), 0);
  EXPECT_EQ(cap.all(), "QPMD:GetDigitalState(16) out of range\n"
                       "QPMD:GetDigitalState(-1) out of range\n"
                       "QPMD:GetRawAnalogState(4) out of range\n"
                       "QPMD:GetAnalogState(-3) out of range\n");
}

TEST_F(QPMDTest, DisabledBoardReadsZerosQuietly) {
  vtest::WriteFileBytes(dir_.file("off.ini"), stest::InfoText("controllers.pmd.enable=0\n"));
  QInfo off(dir_.file("off.ini").c_str());
  QPMD::SetLibraryName("libvelkor-no-board.so"); // never loaded
  vtest::MessageCapture cap;
  QPMD pmd(&off, "controllers.pmd");
  EXPECT_FALSE(pmd.IsEnabled());
  pmd.UpdateDigital();
  pmd.UpdateAnalog(-1);
  pmd.StartScan();
  pmd.FlashLED();
  // Input 20 is out of range, yet a disabled board returns 0 without the usual range message.
  EXPECT_EQ(pmd.GetDigitalState(20), 0);
  EXPECT_EQ(pmd.GetAnalogState(0), 0);
  EXPECT_EQ(cap.count(), 0u);
}

TEST_F(QPMDTest, CalibrationAndSaving) {
  QPMD pmd(Settings(NoThread()), "controllers.pmd");
  pmd.StartCalibration(2);
  EXPECT_EQ(pmd.GetFlags() & QPMD::CALIBRATING, QPMD::CALIBRATING);
  // The limits follow the lowest and highest raw reading; 1200 lies between them and moves
  // neither.
  for (int v : {800, 3000, 1200}) {
    fake_.setAnalog(2, v);
    pmd.UpdateAnalog(2);
  }
  EXPECT_EQ(pmd.GetMin(2), 800);
  EXPECT_EQ(pmd.GetMax(2), 3000);
  // A pedal that never goes below 5000 counts: the limits start from the full range.
  pmd.StartCalibration(1);
  for (int v : {5000, 9000, 7000}) {
    fake_.setAnalog(1, v);
    pmd.UpdateAnalog(-1);
  }
  EXPECT_EQ(pmd.GetMin(1), 5000);
  EXPECT_EQ(pmd.GetMax(1), 9000);
  EXPECT_EQ(pmd.GetMin(2), 800); // no longer the calibrated channel
  vtest::WriteFileBytes(dir_.file("saved.ini"), "");
  {
    QInfo save(dir_.file("saved.ini").c_str());
    pmd.SaveCalibration(&save);
    // SaveCalibration has to leave no unsaved change behind in the QInfo.
    EXPECT_FALSE(save.IsModified());
  }
  std::string text = vtest::ReadFileBytes(dir_.file("saved.ini"));
  EXPECT_NE(text.find("analog1"), std::string::npos) << text;
  QInfo back(dir_.file("saved.ini").c_str());
  // The file started out empty and received only the calibration, so the switches are added by
  // hand before the board is built.
  back.SetString("controllers.pmd.enable", "1");
  back.SetString("controllers.pmd.thread", "0");
  QPMD again(&back, "controllers.pmd");
  EXPECT_EQ(again.GetMin(1), 5000);
  EXPECT_EQ(again.GetMax(1), 9000);
  EXPECT_EQ(again.GetMin(2), 800);
  EXPECT_EQ(again.GetMax(2), 3000);
  // Channel 0 was never calibrated and comes back with the default maximum.
  EXPECT_EQ(again.GetMax(0), 4095);
}

std::atomic<uint32_t> fakeTick{0};
uint32_t FakeTick() { return fakeTick; }

TEST_F(QPMDTest, ErrorCodeOneIsThrottled) {
  QPMD pmd(Settings(NoThread()), "controllers.pmd");
  fakeTick = 1000000;
  QSetTickSource(&FakeTick);
  vtest::MessageCapture cap;
  fake_.setResult(2, 1);
  // Reads at 0, 100, ... 9900 ms all fail with code 1, but only five are reported, about one every
  // two seconds.
  for (int i = 0; i < 100; i++) { // ten seconds, a read every 100 ms
    pmd.UpdateAnalog(0);
    fakeTick += 100;
  }
  EXPECT_EQ(cap.count(), 5u);
  EXPECT_EQ(cap.texts()[0], "QPMD:UpdateAnalog: error code 0x1 (fake error 1)\n");
  cap.clear();
  fake_.setResult(2, 30); // other codes every time
  // The tick stands still here, and still each failure is reported: the throttle applies to code 1
  // alone.
  for (int i = 0; i < 3; i++) pmd.UpdateAnalog(0);
  EXPECT_EQ(cap.count(), 3u);
}

TEST_F(QPMDTest, UnconfigurableBoardSwitchesOff) {
  // Has to be set before the QPMD is built, since the ports are configured in its constructor.
  fake_.setResult(0, 6);
  vtest::MessageCapture cap;
  QPMD pmd(Settings(""), "controllers.pmd");
  EXPECT_FALSE(pmd.IsEnabled());
  EXPECT_EQ(cap.all(), "QPMD ctor; set PORTA to input: error code 0x6 (fake error 6)\n"
                       "Perhaps no cb.cfg file exists in the installation directory "
                       "(C:\\MCC?).\n"
                       "Run INSCAL32.exe, detect the board and set to 8 single ended.\n");
  EXPECT_EQ(pmd.GetDigitalState(0), 0);
}

TEST_F(QPMDTest, ScanStartOutputAndLED) {
  QPMD pmd(Settings(NoThread()), "controllers.pmd");
  pmd.StartScan();
  EXPECT_EQ(fake_.get(FakeBoard::SCANS), 1);
  pmd.StopScan();
  EXPECT_EQ(fake_.get(FakeBoard::STOPS), 1);
  pmd.FlashLED();
  EXPECT_EQ(fake_.get(FakeBoard::LEDS), 1);
  vtest::MessageCapture cap;
  // Only channels 0 and 1 exist. The value isn't dropped but goes out on channel 0, after a
  // message.
  pmd.SetAnalogOut(2, 1234);
  EXPECT_EQ(cap.all(), "QPMD:SetAnalogOut(); chn=2 out of range 0..1. Using channel0\n");
  EXPECT_EQ(fake_.get(FakeBoard::AOUT_CHANNEL), 0);
  EXPECT_EQ(fake_.get(FakeBoard::AOUT_VALUE), 1234);
  EXPECT_EQ(fake_.get(FakeBoard::AOUT_RANGE), 0);
  EXPECT_STREQ(QPMDScanStatusName(1), "AI_SCAN_RUNNING");
  EXPECT_STREQ(QPMDScanStatusName(3), "AI_DATA_OVERRANGE");
  EXPECT_STREQ(QPMDScanStatusName(4), "AI_SCAN_?");
}

// Polls until the predicate holds, for up to ms.
template <typename F> bool Eventually(F f, int ms = 5000) {
  // A steady clock keeps the limit right when the system time is changed. The limit is checked
  // only between calls, so a predicate that blocks isn't interrupted.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(QPMDTest, ScanThreadReadsAndStops) {
  vtest::MessageCapture cap;
  // On the heap, so that the test decides when the destructor runs and can time it.
  auto *pmd = new QPMD(Settings("controllers.pmd.analog_channels=3\n"
                                "controllers.pmd.analog_channels_per_update=1\n"),
                       "controllers.pmd");
  // 0xFD clears bit 1, which turns input 1 on.
  fake_.setPort(0, 0xFD);
  fake_.setAnalog(2, 777);
  fake_.setAnalog(3, 999); // beyond the three configured channels
  EXPECT_TRUE(Eventually([&] { return pmd->GetDigitalState(1) == 1; }));
  // With one channel per update, channel 2 is reached only after some rounds, hence the polling.
  EXPECT_TRUE(Eventually([&] { return pmd->GetRawAnalogState(2) == 777; }));
  auto start = std::chrono::steady_clock::now();
  delete pmd;
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  EXPECT_FALSE(cap.contains("wouldn't die"));
  EXPECT_EQ(fake_.get(FakeBoard::STOPS), 1);
  // The loop has ended: the board is left alone.
  int calls = fake_.get(FakeBoard::DIN_CALLS);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fake_.get(FakeBoard::DIN_CALLS), calls);
}

TEST_F(QPMDTest, StuckScanThreadIsWaitedFor) {
  vtest::MessageCapture cap;
  auto *pmd = new QPMD(Settings(""), "controllers.pmd");
  ASSERT_TRUE(Eventually([&] { return fake_.get(FakeBoard::AIN_CALLS) > 0; }));
  fake_.delayNextAnalog(3000); // the next read hangs for three seconds
  // Taken after the delay is set, so a higher count means that a read has begun since then.
  int before = fake_.get(FakeBoard::AIN_CALLS);
  ASSERT_TRUE(Eventually([&] { return fake_.get(FakeBoard::AIN_CALLS) > before; }));
  auto start = std::chrono::steady_clock::now();
  delete pmd; // must not return while the loop still uses the object
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(cap.contains("** Error: QPMD; thread wouldn't die - timeout\n"));
  // The destructor gives its message on timeout but goes on waiting for the three-second read, so
  // it takes at least two seconds in all.
  EXPECT_GE(took, std::chrono::milliseconds(2000));
  EXPECT_LT(took, std::chrono::milliseconds(6000));
  int calls = fake_.get(FakeBoard::AIN_CALLS);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(fake_.get(FakeBoard::AIN_CALLS), calls);
}

// QComm is given a plain function, which can't carry state, so the lines are gathered in globals.
// The scan thread adds to them while the test reads, so both sides take the lock.
std::mutex debugLock;
std::vector<std::string> debugLines;
void CollectDebug(const char *line) {
  std::lock_guard<std::mutex> lk(debugLock);
  debugLines.push_back(line);
}

TEST_F(QPMDTest, DebugTimingLinesGoToTheDebugChannel) {
  // Declared before the boards and so destroyed after them: a scan thread may write to the channel
  // until its QPMD is gone.
  QComm comm(&CollectDebug);
  {
    QPMD pmd(Settings(NoThread() + "controllers.pmd.debug_timing=1\n"), "controllers.pmd");
    pmd.SetDebugChannel(&comm);
    pmd.UpdateAnalog(1);
    pmd.UpdateAnalog(-1); // all four: no line
  }
  {
    std::lock_guard<std::mutex> lk(debugLock);
    ASSERT_EQ(debugLines.size(), 1u);
    EXPECT_EQ(debugLines[0], "UpdateAnalog chn=1\n");
    // Cleared so that the second half sees only lines from the running loop.
    debugLines.clear();
  }
  // The loop starts before the channel is given: its first line is missed,
  // the intervals of its rounds arrive.
  QPMD pmd(Settings("controllers.pmd.debug_timing=1\n"), "controllers.pmd");
  pmd.SetDebugChannel(&comm);
  // The lock is taken anew in each poll and released during the sleep, or the scan thread could
  // never add its line.
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> lk(debugLock);
    for (auto &l : debugLines)
      if (l.rfind("QPMD: contIn read interval=", 0) == 0) return true;
    return false;
  }));
}

TEST_F(QPMDTest, MissingLibraryEndsTheProgram) {
  // This style runs the test again in a fresh child process instead of continuing in a forked
  // copy. The exit and the changed library name stay in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string path = dir_.file("s.ini");
  EXPECT_EXIT(
      {
        QPMD::SetLibraryName("libvelkor-no-board.so");
        vtest::WriteFileBytes(path, stest::InfoText("controllers.pmd.enable=1\n"));
        QInfo settings(path.c_str());
        QPMD pmd(&settings, "controllers.pmd");
      },
      testing::ExitedWithCode(1), "DLL loading \\(libvelkor-no-board.so\\) failed");
}

TEST_F(QPMDTest, WithoutSettingsBoardOneHasNoPorts) {
  QPMD pmd(nullptr, nullptr);
  EXPECT_TRUE(pmd.IsEnabled());
  EXPECT_EQ(pmd.GetBoardNumber(), 1);
  // Without settings the board is enabled but has no digital ports, so this update must not reach
  // the library.
  pmd.UpdateDigital();
  EXPECT_EQ(fake_.get(FakeBoard::DIN_CALLS), 0);
}

} // namespace
