// The Pi data-file writer over the recording writer, and over the default
// "no file creator".
#include "platform/pitoolbox/pirecorder.h"
#include "vaska/telemetry/pifile.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Checks how the data-file writer turns buffered channel writes, laps and sectors into calls on
// the toolbox layer, and how it reports refusals. The fixture routes those calls into a recording
// that the tests read back by method, and it captures the messages printed along the way. The
// recorder has to be installed before a writer object is constructed, since the writer's
// constructor already looks for its file creator. The destructor body detaches the recorder while
// the recording member is still alive, so the global hook never points at a destroyed object.
class PiFileTest : public ::testing::Test {
protected:
  PiFileTest() { PiUseRecordingWriter(&rec_); }
  ~PiFileTest() override { PiUseRecordingWriter(nullptr); }

  vtest::TempDir dir_;
  std::string path_ = dir_.file("run.pds");
  vtest::MessageCapture messages_;
  PiRecording rec_;
};

} // namespace

TEST_F(PiFileTest, TenthBufferedWriteIsOneBlock) {
  PIFile pi(path_.c_str());
  PIFileChannel *speed = pi.CreateChannel("Speed", PIFileChannel::FLOAT, nullptr, 3, 0);
  PIFileChannel *gear = pi.CreateChannel("Gear", PIFileChannel::INT, "Gear position", 0, -1);
  ASSERT_TRUE(speed && gear);
  pi.track = "Oval";
  pi.car = "Kestrel";
  pi.sampleRate = 60;
  ASSERT_TRUE(pi.CreateFile());

  // Nine values at 17 to 153 ms stay in the channel's buffer. The float argument selects the float
  // overload.
  for (int i = 1; i <= 9; i++) EXPECT_TRUE(pi.WriteBuffered(speed, float(i) * 1.5f, i * 17));
  EXPECT_TRUE(rec_.Of(PI_WRITE_FLOATS).empty());
  EXPECT_TRUE(pi.WriteBuffered(speed, 15.0f, 170));
  // The int values go to a separate buffer: the ten float writes before do not shorten the count
  // to ten here.
  for (int i = 0; i < 10; i++) pi.WriteBuffered(gear, i % 4, 1000 + i);

  auto floats = rec_.Of(PI_WRITE_FLOATS);
  ASSERT_EQ(floats.size(), 1u);
  EXPECT_EQ(floats[0]->texts, std::vector<std::string>{"Speed"});
  // start (100 ns units), period at 60 Hz, count, 0
  EXPECT_EQ(floats[0]->numbers, (std::vector<int64_t>{1700000, 166666, 10, 0}));
  // The block's time of 1700000 is 170 ms x 10000, the time given with the tenth write. The period
  // is 10000000 / 60, cut to 166666.
  EXPECT_EQ(floats[0]->floats,
            (std::vector<float>{1.5f, 3, 4.5f, 6, 7.5f, 9, 10.5f, 12, 13.5f, 15}));
  auto ints = rec_.Of(PI_WRITE_INTS);
  ASSERT_EQ(ints.size(), 1u);
  // The last gear write came at 1009 ms, and 1009 x 10000 gives this number.
  EXPECT_EQ(ints[0]->numbers[0], 10090000);
  EXPECT_EQ(ints[0]->ints, (std::vector<int32_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1}));

  // What the server was told, in order.
  auto channels = rec_.Of(PI_CREATE_CHANNEL);
  ASSERT_EQ(channels.size(), 2u);
  EXPECT_EQ(channels[0]->numbers, (std::vector<int64_t>{PI_DATA_FLOAT, 3, 0}));
  // The channel was created with a null description, so its name stands in.
  EXPECT_EQ(channels[0]->descriptionText, "Speed");
  EXPECT_EQ(channels[1]->numbers, (std::vector<int64_t>{PI_DATA_INT, 0, -1}));
  EXPECT_EQ(channels[1]->descriptionText, "Gear position");
  EXPECT_EQ(channels[1]->description.numbers[1], -2000.0);
  EXPECT_EQ(rec_.Of(PI_CREATE_FILE)[0]->texts, std::vector<std::string>{path_});
  const PiCall *outing = rec_.Of(PI_SET_OUTING)[0];
  EXPECT_EQ(outing->texts,
            (std::vector<std::string>{"Oval", "The Driver", "Created by Velkor",
                                      "Created by Velkor Log feature", "The details", "Kestrel"}));
  EXPECT_GT(outing->numbers[0], 40000); // a COM date of this century
  // The test has not called AddLap yet; this first lap comes from CreateFile.
  EXPECT_EQ(rec_.Of(PI_ADD_LAP)[0]->numbers, (std::vector<int64_t>{0, 0}));
  EXPECT_EQ(messages_.count(), 0u) << messages_.all();

  pi.sampleRate = 10;
  // The period follows the public sampleRate at the time of the call: 10000000 / 10.
  EXPECT_EQ(pi.GetSamplePeriod(), 1000000);
  EXPECT_TRUE(pi.AddLap(2000, 1));
  EXPECT_TRUE(pi.AddSector(2500));
  EXPECT_EQ(rec_.calls.back().method, PI_ADD_SECTOR);
  // 2500 ms x 10000, the same 100 ns units as the sample blocks.
  EXPECT_EQ(rec_.calls.back().numbers, std::vector<int64_t>{25000000});
}

TEST_F(PiFileTest, RefusalsAndMisuse) {
  rec_.refusals = {{PI_CREATE_CHANNEL, PI_E_FAIL}, {PI_SET_OUTING, PI_E_FAIL}};
  PIFile pi(path_.c_str());
  // Type 2 is neither FLOAT nor INT; the channel falls back to floats, which decides the two
  // buffered writes below.
  PIFileChannel *odd = pi.CreateChannel("Odd", 2, nullptr, 0, 0);
  ASSERT_NE(odd, nullptr); // kept though the server refused it
  // The literal 3 picks the int overload, which a float channel rejects.
  EXPECT_FALSE(pi.WriteBuffered(odd, 3, 0));
  // One value is merely buffered, so it succeeds with no file open; the direct Write after it
  // needs the file.
  EXPECT_TRUE(pi.WriteBuffered(odd, 3.0f, 0));
  EXPECT_FALSE(pi.Write(odd, &odd->floatBuffer->items[0], 1, 0));
  EXPECT_FALSE(pi.AddLap(0, 1));
  EXPECT_FALSE(pi.CreateFile()); // outing refused; the file stays open
  EXPECT_TRUE(pi.HasFile());
  EXPECT_FALSE(pi.CreateFile());
  rec_.refusals.clear();
  // The odd channel holds one slot already, so these 49 bring the total to 50 and the next request
  // gets null.
  for (int i = 1; i < 50; i++) ASSERT_NE(pi.CreateChannel("c", 0, nullptr, 0, 0), nullptr);
  EXPECT_EQ(pi.CreateChannel("c", 0, nullptr, 0, 0), nullptr);
  // The list is exact and in call order, which also shows that AddLap without an open file fails
  // silently.
  EXPECT_EQ(messages_.texts(), (std::vector<std::string>{
                                   "** Error: PIFile:CreateChannel(); bad type (2); using floats\n",
                                   "** Error: PIFile: can't create basic channel\n",
                                   "PIFile:WriteBuffered(int) called on non-int channel\n",
                                   "PIFile:Write(); file not yet opened\n",
                                   "PIFile::CreateFile(); failed to set outing information\n",
                                   "PIFile:CreateFile(); file already opened\n",
                                   "PIFile:CreateChannel(); out of channels\n",
                               }))
      << messages_.all();

  rec_.refusals = {{PI_CREATE_FILE, PI_E_FAIL}};
  messages_.clear();
  PIFile refused(path_.c_str());
  EXPECT_FALSE(refused.CreateFile());
  EXPECT_EQ(messages_.all(),
            "** Error: PIFile::CreateFile(); failed to create file (error 0x80004005)\n");
}

TEST_F(PiFileTest, WithoutAFileCreatorEverythingFails) {
  PiUseRecordingWriter(nullptr); // the default
  vtest::WriteFileBytes(path_, "old outing");
  PIFile pi(path_.c_str());
  EXPECT_EQ(messages_.all(), "** Error: PIFile: can't create file creator (do you have a PI "
                             "Toolbox license?); error 0x80040154\n");
  EXPECT_FALSE(std::filesystem::exists(path_)); // removed all the same
  EXPECT_FALSE(pi.HasFileCreator());
  messages_.clear();
  EXPECT_EQ(pi.CreateChannel("Speed", 0, nullptr, 3, 0), nullptr);
  EXPECT_FALSE(pi.CreateFile());
  EXPECT_FALSE(pi.AddLap(0, 1));
  EXPECT_FALSE(pi.AddSector(0));
  // A null channel is answered with the wrong-type message and false instead of being
  // dereferenced.
  EXPECT_FALSE(pi.WriteBuffered(nullptr, 1.0f, 0));
  EXPECT_EQ(messages_.texts(),
            std::vector<std::string>{"PIFile:WriteBuffered(float) called on non-float channel\n"});
  EXPECT_TRUE(rec_.calls.empty());
  EXPECT_EQ(rec_.creators, 0);
}
