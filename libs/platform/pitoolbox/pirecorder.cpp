/*
 * Stands in for the file-creator server and logs calls instead of writing files.
 * PiUseRecordingWriter installs a factory; the creator it makes hands out data files, and all of
 * them append to the same PiRecording through a plain pointer. A call is first logged and then
 * answered by PiRecording::Answer, so refused calls appear in the log too.
 */
#include "platform/pitoolbox/pirecorder.h"

namespace {

class RecordingFile : public PiDataFile {
public:
  explicit RecordingFile(PiRecording *r) : rec_(r) {}

  PiResult SetOuting(double date, int32_t zero, const char *track, const char *driver,
                     const char *createdBy, const char *createdHow, const char *details,
                     const char *car, int32_t one, int32_t alsoOne, int32_t last) override {
    // The reference points into the calls vector and holds until the next call is added, so it is
    // filled at once.
    PiCall &c = Add(PI_SET_OUTING);
    // Each text becomes a std::string, so none may be null.
    c.texts = {track, driver, createdBy, createdHow, details, car};
    // The cast drops the time of day: 45000.75 is kept as 45000.
    c.numbers = {int64_t(date), zero, one, alsoOne, last};
    return rec_->Answer(PI_SET_OUTING);
  }
  PiResult WriteInts(const char *channel, int64_t start, int64_t period, int32_t count,
                     int32_t zero, const int32_t *samples) override {
    PiCall &c = AddWrite(PI_WRITE_INTS, channel, start, period, count, zero);
    // Copied, because the samples belong to the caller.
    c.ints.assign(samples, samples + count);
    return rec_->Answer(PI_WRITE_INTS);
  }
  PiResult WriteFloats(const char *channel, int64_t start, int64_t period, int32_t count,
                       int32_t zero, const float *samples) override {
    PiCall &c = AddWrite(PI_WRITE_FLOATS, channel, start, period, count, zero);
    c.floats.assign(samples, samples + count);
    return rec_->Answer(PI_WRITE_FLOATS);
  }
  PiResult AddLap(int64_t time, int32_t lap) override {
    Add(PI_ADD_LAP).numbers = {time, lap};
    return rec_->Answer(PI_ADD_LAP);
  }
  PiResult AddSector(int64_t time) override {
    Add(PI_ADD_SECTOR).numbers = {time};
    return rec_->Answer(PI_ADD_SECTOR);
  }

private:
  // Appends a call with nothing but its method set; the caller fills in the rest through the
  // reference.
  PiCall &Add(PiMethod m) {
    rec_->calls.push_back(PiCall{m, {}, {}, {}, {}, {}, {}});
    return rec_->calls.back();
  }
  PiCall &AddWrite(PiMethod m, const char *channel, int64_t start, int64_t period, int32_t count,
                   int32_t zero) {
    PiCall &c = Add(m);
    c.texts = {channel};
    c.numbers = {start, period, count, zero};
    return c;
  }
  // Not owned; must outlive this object.
  PiRecording *rec_;
};

class RecordingCreator : public PiFileCreator {
public:
  explicit RecordingCreator(PiRecording *r) : rec_(r) {}

  PiResult CreateChannel(const char *name, int32_t dataType, int32_t quantity, int32_t secondCode,
                         const PiChannelDescription *description) override {
    // The copied description still holds the caller's text pointer, so the text itself is saved
    // beside it, with null stored as an empty string.
    rec_->calls.push_back(PiCall{PI_CREATE_CHANNEL,
                                 {name},
                                 {dataType, quantity, secondCode},
                                 {},
                                 {},
                                 *description,
                                 description->text ? description->text : ""});
    return rec_->Answer(PI_CREATE_CHANNEL);
  }
  PiResult CreateFile(const char *path, std::unique_ptr<PiDataFile> *file) override {
    rec_->calls.push_back(PiCall{PI_CREATE_FILE, {path}, {}, {}, {}, {}, {}});
    PiResult r = rec_->Answer(PI_CREATE_FILE);
    // A refused call leaves *file as it was.
    if (!PiFailed(r)) *file = std::make_unique<RecordingFile>(rec_);
    return r;
  }

private:
  PiRecording *rec_;
};

} // namespace

// The first entry for the method wins; a method without one gets PI_OK.
PiResult PiRecording::Answer(PiMethod m) const {
  for (const auto &[method, result] : refusals)
    if (method == m) return result;
  return PI_OK;
}

// The pointers lead into calls, so recording another call can invalidate them.
std::vector<const PiCall *> PiRecording::Of(PiMethod m) const {
  std::vector<const PiCall *> out;
  for (const PiCall &c : calls)
    if (c.method == m) out.push_back(&c);
  return out;
}

void PiUseRecordingWriter(PiRecording *recording) {
  if (!recording) return PiSetCreatorFactory(nullptr);
  PiSetCreatorFactory([recording](std::unique_ptr<PiFileCreator> *creator) {
    recording->creators++;
    *creator = std::make_unique<RecordingCreator>(recording);
    return PI_OK;
  });
}
