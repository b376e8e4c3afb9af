/*
 * Sends telemetry to a data file through two server objects: a creator, fetched in the
 * constructor, and the data file that it makes in CreateFile. Channels are registered with the
 * creator, while samples and markers go to the data file, so nothing can be written until
 * CreateFile has made one. Single values collect in their channel's buffer and reach the block
 * Write ten at a time. Millisecond times become 100 ns ticks on the way.
 */
#include "vaska/telemetry/pifile.h"

#include "platform/pitoolbox/pitoolbox.h"
#include "vendax/core/log.h"

#include <ctime>
#include <unistd.h>

namespace {

constexpr int64_t TICKS_PER_MS = 10000; // the server counts 100 ns

// Days since 1899-12-30, local time.
double ComDateNow() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  constexpr double DAYS_TO_1970 = 25569;
  // The offset is added before the division, so the fraction is the local time of day: 43200 s at
  // offset 0 gives 25569.5, noon.
  return DAYS_TO_1970 + double(int64_t(now) + local.tm_gmtoff) / 86400.0;
}

} // namespace

PIFileChannel::PIFileChannel(const char *n, int t) : name(n), type(t) {
  // A type other than INT gets the float buffer; WriteBuffered later tells the channel's kind by
  // which pointer is set.
  if (type == INT)
    intBuffer = new QBufferInt(BUFFER_SIZE);
  else
    floatBuffer = new QBufferFloat(BUFFER_SIZE);
}

PIFileChannel::~PIFileChannel() {
  delete floatBuffer;
  delete intBuffer;
}

PIFile::PIFile(const char *p) : path(p) {
  PiResult r = PiCreateFileCreator(&fileCreator_);
  if (PiFailed(r))
    qerr("PIFile: can't create file creator (do you have a PI Toolbox license?); error 0x%x",
         unsigned(r));
  unlink(path.GetCString());
}

PIFile::~PIFile() {
  // The data file is released before the creator that made it.
  file_.reset();
  fileCreator_.reset();
  for (int i = 0; i < channelCount_; i++) delete channels_[i];
}

// A rate of 10 gives 1000000. The upper bound keeps the cast in range: a rate of 0 divides to
// infinity, fails the test and gives 0.
int64_t PIFile::GetSamplePeriod() const {
  double period = 10000000.0 / double(sampleRate);
  // A rate of 0 or less has no period the server could take.
  return period > 0 && period < 9e18 ? int64_t(period) : 0;
}

PIFileChannel *PIFile::CreateChannel(const char *name, int type, const char *description,
                                     int quantity, int secondCode) {
  if (!fileCreator_) return nullptr;
  if (channelCount_ == MAX_CHANNEL) {
    qwarn("PIFile:CreateChannel(); out of channels");
    return nullptr;
  }
  if (type != PIFileChannel::FLOAT && type != PIFileChannel::INT) {
    qerr("PIFile:CreateChannel(); bad type (%d); using floats", type);
    type = PIFileChannel::FLOAT;
  }
  auto *channel = new PIFileChannel(name, type);
  // Stored before the server is asked: the destructor then frees the channel even if the server
  // refuses it, and the caller still gets it.
  channels_[channelCount_++] = channel;
  PiChannelDescription record;
  record.text = description ? description : name;
  int dataType = type == PIFileChannel::INT ? PI_DATA_INT : PI_DATA_FLOAT;
  if (PiFailed(fileCreator_->CreateChannel(name, dataType, quantity, secondCode, &record)))
    qerr("PIFile: can't create basic channel");
  return channel;
}

bool PIFile::CreateFile() {
  if (file_) {
    qwarn("PIFile:CreateFile(); file already opened");
    return false;
  }
  if (!fileCreator_) return false;
  PiResult r = fileCreator_->CreateFile(path.GetCString(), &file_);
  // Success without a file object counts as failure too; the reset lets a later CreateFile try
  // again.
  if (PiFailed(r) || !file_) {
    file_.reset();
    qerr("PIFile::CreateFile(); failed to create file (error 0x%x)", unsigned(r));
    return false;
  }
  if (PiFailed(file_->SetOuting(ComDateNow(), 0, track.GetCString(), driver.GetCString(),
                                "Created by Velkor", "Created by Velkor Log feature",
                                details.GetCString(), car.GetCString(), 1, 1, 0))) {
    qwarn("PIFile::CreateFile(); failed to set outing information");
    return false;
  }
  file_->AddLap(0, 0);
  return true;
}

bool PIFile::Write(PIFileChannel *channel, const float *samples, int count, int timeMs) {
  if (!file_) {
    qwarn("PIFile:Write(); file not yet opened");
    return false;
  }
  // Widened before the multiplication: as an int, the product would overflow from 214749 ms on,
  // about three and a half minutes.
  file_->WriteFloats(channel->name.GetCString(), int64_t(timeMs) * TICKS_PER_MS, GetSamplePeriod(),
                     count, 0, samples);
  return true;
}

bool PIFile::Write(PIFileChannel *channel, const int *samples, int count, int timeMs) {
  if (!file_) {
    qwarn("PIFile:Write(ints); file not yet opened");
    return false;
  }
  file_->WriteInts(channel->name.GetCString(), int64_t(timeMs) * TICKS_PER_MS, GetSamplePeriod(),
                   count, 0, samples);
  return true;
}

// The block goes out with the tenth value's time.
template <class Buffer, class T>
bool PIFile::Buffered(PIFileChannel *channel, Buffer *buffer, T value, int timeMs) {
  buffer->Add(value);
  // The first nine calls of a block return true without touching the file, so a write error shows
  // only on the tenth.
  if (buffer->count < PIFileChannel::BUFFER_SIZE) return true;
  // Emptied whether or not the write succeeds, so a failed block is dropped, not retried. The
  // values stay in items for Write to read.
  buffer->count = 0;
  return Write(channel, buffer->items, PIFileChannel::BUFFER_SIZE, timeMs);
}

bool PIFile::WriteBuffered(PIFileChannel *channel, float value, int timeMs) {
  if (!channel || !channel->floatBuffer) {
    qwarn("PIFile:WriteBuffered(float) called on non-float channel");
    return false;
  }
  return Buffered(channel, channel->floatBuffer, value, timeMs);
}

bool PIFile::WriteBuffered(PIFileChannel *channel, int value, int timeMs) {
  if (!channel || !channel->intBuffer) {
    qwarn("PIFile:WriteBuffered(int) called on non-int channel");
    return false;
  }
  return Buffered(channel, channel->intBuffer, value, timeMs);
}

bool PIFile::AddLap(int timeMs, int lap) {
  if (!file_) return false;
  file_->AddLap(int64_t(timeMs) * TICKS_PER_MS, lap);
  return true;
}

bool PIFile::AddSector(int timeMs) {
  if (!file_) return false;
  file_->AddSector(int64_t(timeMs) * TICKS_PER_MS);
  return true;
}
