// Our reader of AVI (RIFF) files: the first video stream of a file, its
// frames found in the movie list, each decoded on demand into a bottom-up
// device-independent bitmap (rows padded to 4 bytes): 24 or 32 bits for
// uncompressed frames as stored, 24 bits for Motion-JPEG frames (libjpeg).
// Record lists inside the movie list are searched too; an empty chunk
// repeats the frame before.
//
// Every header field, chunk size and offset is checked once when the file is
// opened; a frame is checked against the stream's size when it is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct AVIJpegTarget; // where a Motion-JPEG frame is decoded to

struct AVIStreamInfo {
  int16_t left = 0, top = 0, right = 0, bottom = 0; // frame rectangle as stored
  uint32_t rate = 0, scale = 0;                     // frames a second = rate / scale
  uint32_t length = 0;                              // frames found in the movie list
  uint32_t compression = 0;                         // 0 uncompressed, else a FOURCC
  int bitCount = 0;                                 // of the stored frames
  int width = 0, height = 0;                        // of the frames
};

class AVIReader {
public:
  // Largest frame side accepted, and largest compressed frame.
  static constexpr int MAX_SIDE = 8192;
  static constexpr int64_t MAX_FRAME_PIXELS = int64_t(1) << 26;
  static constexpr uint32_t MAX_CHUNK_BYTES = 64u << 20;
  static constexpr size_t MAX_FRAMES = size_t(1) << 22;

  AVIReader() = default;
  ~AVIReader();
  AVIReader(const AVIReader &) = delete;
  AVIReader &operator=(const AVIReader &) = delete;

  // False with the reason in Error() when the file holds no readable video stream.
  bool Open(const char *fileName);
  bool OpenMemory(const uint8_t *data, size_t size); // the data must outlive the reader
  const char *Error() const { return error_; }

  const AVIStreamInfo &Info() const { return info_; }
  int64_t DurationMs() const; // the end of the last frame
  // Whether the frames are in a form this reader decodes (the frame decoder).
  bool CanDecode() const;
  // The frame's pixels, null when it can't be decoded; valid until the next call.
  const uint8_t *GetFrame(int index);
  // The first rows (bottom-up) of a Motion-JPEG frame into dst as red,
  // green, blue and alpha (255), width x 4 bytes a row, decoded into that
  // order directly; false for uncompressed frames or when it can't be
  // decoded (dst may then hold some rows).
  bool GetFrameRGBA(int index, uint8_t *dst, int rows);
  int FrameDepth() const; // 24 or 32 for decodable frames
  int FrameStride() const { return ((info_.width * FrameDepth() + 31) / 32) * 4; }

private:
  struct Frame {
    uint64_t offset; // of the chunk's data
    uint32_t size;
  };
  bool Parse();
  bool ParseHeaderList(uint64_t start, uint64_t end);
  bool ParseStreamList(uint64_t start, uint64_t end, int number);
  bool ScanMovie(uint64_t start, uint64_t end, int depth);
  bool ReadAt(uint64_t offset, void *dst, size_t n) const;
  bool Fail(const char *error);
  bool DecodeRaw(const Frame &f);
  bool DecodeJPEG(const Frame &f, const AVIJpegTarget &target);

  FILE *file_ = nullptr;
  const uint8_t *mem_ = nullptr;
  uint64_t size_ = 0;
  const char *error_ = "";
  AVIStreamInfo info_;
  bool topDown_ = false;
  int streamNumber_ = -1;
  uint64_t movieStart_ = 0, movieEnd_ = 0;
  std::vector<Frame> frames_;
  std::vector<uint8_t> pixels_, rgba_, chunk_, scratch_;
  int decoded_ = -1;
  int deliveredRGBA_ = -1, keptRGBA_ = -1; // the last frame delivered; the frame in rgba_
};
