#include "vendax/app/aviread.h"

#include "vendax/image/jpegerror.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Where a decode puts the frame: in one of two layouts, the bottom-up DIB
// (blue, green, red, rows padded to 4 bytes) or the bottom-up red, green,
// blue, alpha rows a movie delivers. The rows go to frame (resized once the
// frame is known to match the stream) or, without it, to the first rows of
// to; rows beyond those pass through a scratch row. copyTo, when set, gets
// its first copyRows rows as well, each band while it is still in the cache.
struct AVIJpegTarget {
  bool rgba;
  int stride;
  std::vector<uint8_t> *frame;
  uint8_t *to;
  int rows;
  std::vector<uint8_t> *scratch;
  uint8_t *copyTo;
  int copyRows;
};

namespace {

constexpr uint32_t FourCC(const char *s) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
int16_t Le16(const uint8_t *p) { return int16_t(p[0] | p[1] << 8); }

bool IsMJPEG(uint32_t c) {
  // Case doesn't matter in the codec's name.
  return (c | 0x20202020u) == FourCC("mjpg");
}

// Nested lists deeper than this are not followed in the movie list.
constexpr int MAX_LIST_DEPTH = 2;

// libjpeg's state lives outside the frame that calls setjmp.
struct JpegDecode {
  jpeg_decompress_struct cinfo;
  QJpegError err;
  bool created = false;
};

bool Decompress(JpegDecode *d, const uint8_t *data, size_t size, int width, int height,
                const AVIJpegTarget &target) {
  if (setjmp(d->err.back)) return false;
  jpeg_decompress_struct *ci = &d->cinfo;
  ci->err = QJpegErrorInit(&d->err);
  jpeg_create_decompress(ci);
  d->created = true;
  jpeg_mem_src(ci, data, (unsigned long)size);
  jpeg_read_header(ci, TRUE);
  if (int(ci->image_width) != width || int(ci->image_height) != height) return false;
  if (ci->num_components != 1 && ci->num_components != 3) return false;
  const size_t stride = size_t(target.stride);
  // Only a frame that matches the stream gets memory.
  uint8_t *out = target.to;
  int outRows = target.rows;
  if (target.frame) {
    target.frame->resize(stride * size_t(height));
    out = target.frame->data();
    outRows = height;
  }
  if (outRows < height) target.scratch->resize(stride);
  const bool rgba = target.rgba;
#ifdef JCS_EXTENSIONS
  // Straight into the layout's order, alpha included: no pass over the rows after.
  ci->out_color_space = rgba ? JCS_EXT_RGBA : JCS_EXT_BGR;
  const bool convert = false;
#else
  ci->out_color_space = JCS_RGB;
  const bool convert = true;
#endif
  jpeg_start_decompress(ci);
  if (ci->output_components != (convert || !rgba ? 3 : 4)) return false;
  // Several lines a call: the decoder makes a whole band of lines at once.
  constexpr int BAND = 16;
  JSAMPROW lines[BAND];
  while (ci->output_scanline < ci->output_height) {
    const int first = int(ci->output_scanline);
    const int count = std::min(BAND, int(ci->output_height) - first);
    // Line n (from 0) is row height-1-n of the bottom-up frame.
    for (int k = 0; k < count; k++) {
      const int row = height - 1 - (first + k);
      lines[k] = row < outRows ? out + size_t(row) * stride : target.scratch->data();
    }
    const int got = int(jpeg_read_scanlines(ci, lines, JDIMENSION(count)));
    if (got <= 0) return false;
    for (int k = 0; convert && k < got; k++) {
      uint8_t *row = lines[k];
      if (!rgba) {
        for (int x = 0; x < width; x++) std::swap(row[x * 3], row[x * 3 + 2]);
        continue;
      }
      // Widened from the end, so that no pixel is overwritten before it is read.
      for (int x = width - 1; x >= 0; x--) {
        row[4 * x + 3] = 255;
        row[4 * x + 2] = row[3 * x + 2];
        row[4 * x + 1] = row[3 * x + 1];
        row[4 * x] = row[3 * x];
      }
    }
    // The band holds frame rows height-first-got up to height-first-1.
    const int low = height - first - got, high = std::min(height - first, target.copyRows);
    if (target.copyTo && low < high)
      memcpy(target.copyTo + size_t(low) * stride, out + size_t(low) * stride,
             size_t(high - low) * stride);
  }
  jpeg_finish_decompress(ci);
  return true;
}

} // namespace

AVIReader::~AVIReader() {
  if (file_) fclose(file_);
}

bool AVIReader::Fail(const char *error) {
  error_ = error;
  return false;
}

bool AVIReader::Open(const char *fileName) {
  file_ = fopen(fileName, "rb");
  if (!file_) return Fail("can't open the file");
  if (fseeko(file_, 0, SEEK_END) != 0) return Fail("can't read the file");
  off_t end = ftello(file_);
  if (end < 0) return Fail("can't read the file");
  size_ = uint64_t(end);
  return Parse();
}

bool AVIReader::OpenMemory(const uint8_t *data, size_t size) {
  mem_ = data;
  size_ = size;
  return Parse();
}

bool AVIReader::ReadAt(uint64_t offset, void *dst, size_t n) const {
  if (offset > size_ || n > size_ - offset) return false;
  if (mem_) {
    memcpy(dst, mem_ + offset, n);
    return true;
  }
  return fseeko(file_, off_t(offset), SEEK_SET) == 0 && fread(dst, 1, n, file_) == n;
}

bool AVIReader::Parse() {
  uint8_t h[12];
  if (!ReadAt(0, h, 12) || Le32(h) != FourCC("RIFF") || Le32(h + 8) != FourCC("AVI "))
    return Fail("not an AVI file");
  // A file cut short keeps what it has.
  uint64_t end = std::min<uint64_t>(8 + uint64_t(Le32(h + 4)), size_);
  for (uint64_t off = 12; off + 8 <= end;) {
    uint8_t c[12];
    if (!ReadAt(off, c, 8)) break;
    uint64_t dataStart = off + 8, dataEnd = std::min(dataStart + Le32(c + 4), end);
    if (Le32(c) == FourCC("LIST") && dataEnd - dataStart >= 4 && ReadAt(dataStart, c + 8, 4)) {
      uint32_t type = Le32(c + 8);
      if (type == FourCC("hdrl") && streamNumber_ < 0 && !ParseHeaderList(dataStart + 4, dataEnd))
        return false;
      if (type == FourCC("movi") && movieEnd_ == 0) {
        movieStart_ = dataStart + 4;
        movieEnd_ = dataEnd;
      }
    }
    off = dataEnd + (dataEnd & 1);
  }
  if (streamNumber_ < 0) return Fail("no video stream");
  if (movieEnd_ == 0) return Fail("no movie list");
  if (!ScanMovie(movieStart_, movieEnd_, 0)) return false;
  info_.length = uint32_t(frames_.size());
  return true;
}

bool AVIReader::ParseHeaderList(uint64_t start, uint64_t end) {
  int number = 0;
  for (uint64_t off = start; off + 8 <= end;) {
    uint8_t c[12];
    if (!ReadAt(off, c, 8)) break;
    uint64_t dataStart = off + 8, dataEnd = std::min(dataStart + Le32(c + 4), end);
    if (Le32(c) == FourCC("LIST") && dataEnd - dataStart >= 4 && ReadAt(dataStart, c + 8, 4) &&
        Le32(c + 8) == FourCC("strl")) {
      if (!ParseStreamList(dataStart + 4, dataEnd, number)) return false;
      if (streamNumber_ >= 0) return true;
      number++;
    }
    off = dataEnd + (dataEnd & 1);
  }
  return true;
}

bool AVIReader::ParseStreamList(uint64_t start, uint64_t end, int number) {
  uint8_t strh[56], strf[40];
  bool haveHeader = false, haveFormat = false;
  for (uint64_t off = start; off + 8 <= end;) {
    uint8_t c[8];
    if (!ReadAt(off, c, 8)) break;
    uint64_t dataStart = off + 8, dataEnd = std::min(dataStart + Le32(c + 4), end);
    uint64_t len = dataEnd - dataStart;
    if (Le32(c) == FourCC("strh") && len >= sizeof strh)
      haveHeader = ReadAt(dataStart, strh, sizeof strh);
    if (Le32(c) == FourCC("strf") && len >= sizeof strf)
      haveFormat = ReadAt(dataStart, strf, sizeof strf);
    off = dataEnd + (dataEnd & 1);
  }
  if (!haveHeader || Le32(strh) != FourCC("vids")) return true; // not video: next stream
  if (!haveFormat) return Fail("video stream without a format");
  if (number > 99) return Fail("too many streams");
  int32_t width = int32_t(Le32(strf + 4)), height = int32_t(Le32(strf + 8));
  int bitCount = uint16_t(Le16(strf + 14));
  if (width < 1 || width > MAX_SIDE || height == 0 || height < -MAX_SIDE || height > MAX_SIDE ||
      int64_t(width) * std::abs(height) > MAX_FRAME_PIXELS)
    return Fail("bad frame size");
  streamNumber_ = number;
  info_.scale = Le32(strh + 20);
  info_.rate = Le32(strh + 24);
  info_.left = Le16(strh + 48);
  info_.top = Le16(strh + 50);
  info_.right = Le16(strh + 52);
  info_.bottom = Le16(strh + 54);
  info_.compression = Le32(strf + 16);
  info_.bitCount = bitCount;
  info_.width = width;
  info_.height = std::abs(height);
  topDown_ = height < 0;
  return true;
}

bool AVIReader::ScanMovie(uint64_t start, uint64_t end, int depth) {
  char id[5];
  snprintf(id, sizeof id, "%02d", streamNumber_);
  uint32_t raw = FourCC(id) & 0xFFFF;
  for (uint64_t off = start; off + 8 <= end;) {
    uint8_t c[12];
    if (!ReadAt(off, c, 8)) break;
    uint32_t size = Le32(c + 4);
    uint64_t dataStart = off + 8, dataEnd = std::min(dataStart + size, end);
    uint32_t tag = Le32(c);
    if (tag == FourCC("LIST")) {
      if (depth < MAX_LIST_DEPTH && dataEnd - dataStart >= 4 && ReadAt(dataStart, c + 8, 4) &&
          Le32(c + 8) == FourCC("rec ") && !ScanMovie(dataStart + 4, dataEnd, depth + 1))
        return false;
    } else if ((tag & 0xFFFF) == raw &&
               ((tag >> 16) == ('d' | 'b' << 8) || (tag >> 16) == ('d' | 'c' << 8))) {
      if (frames_.size() >= MAX_FRAMES) return Fail("too many frames");
      Frame f = {dataStart, uint32_t(dataEnd - dataStart)};
      // An empty chunk repeats the frame before it.
      if (f.size == 0 && !frames_.empty()) f = frames_.back();
      frames_.push_back(f);
    }
    off = dataEnd + (dataEnd & 1);
  }
  return true;
}

int64_t AVIReader::DurationMs() const {
  if (info_.rate == 0) return 0;
  return int64_t(info_.length) * info_.scale * 1000 / info_.rate;
}

bool AVIReader::CanDecode() const {
  if (streamNumber_ < 0) return false;
  if (info_.compression == 0) return info_.bitCount == 24 || info_.bitCount == 32;
  return IsMJPEG(info_.compression) && !topDown_;
}

int AVIReader::FrameDepth() const { return info_.compression == 0 ? info_.bitCount : 24; }

const uint8_t *AVIReader::GetFrame(int index) {
  if (!CanDecode() || index < 0 || size_t(index) >= frames_.size()) return nullptr;
  if (index == decoded_) return pixels_.data();
  decoded_ = -1;
  const Frame &f = frames_[size_t(index)];
  bool ok =
      info_.compression == 0
          ? DecodeRaw(f)
          : DecodeJPEG(f, {false, FrameStride(), &pixels_, nullptr, 0, &scratch_, nullptr, 0});
  if (!ok) return nullptr;
  decoded_ = index;
  return pixels_.data();
}

// A frame delivered once goes straight into the caller's rows; asked for
// again (a movie shown at more frames a second than it has), it is decoded
// into our copy as well, from which any further delivery is copied.
bool AVIReader::GetFrameRGBA(int index, uint8_t *dst, int rows) {
  if (!CanDecode() || info_.compression == 0 || index < 0 || size_t(index) >= frames_.size())
    return false;
  rows = std::clamp(rows, 0, info_.height);
  const size_t rowBytes = size_t(info_.width) * 4;
  if (index == keptRGBA_) {
    memcpy(dst, rgba_.data(), size_t(rows) * rowBytes);
    return true;
  }
  const bool keep = index == deliveredRGBA_;
  keptRGBA_ = deliveredRGBA_ = -1;
  AVIJpegTarget target{true, int(rowBytes), nullptr, dst, rows, &scratch_, nullptr, 0};
  if (keep) {
    target.frame = &rgba_;
    target.copyTo = dst;
    target.copyRows = rows;
  }
  if (!DecodeJPEG(frames_[size_t(index)], target)) return false;
  (keep ? keptRGBA_ : deliveredRGBA_) = index;
  return true;
}

bool AVIReader::DecodeRaw(const Frame &f) {
  size_t bytes = size_t(FrameStride()) * size_t(info_.height);
  if (f.size < bytes) return false;
  pixels_.resize(bytes);
  if (!ReadAt(f.offset, pixels_.data(), bytes)) return false;
  if (topDown_) {
    size_t stride = size_t(FrameStride());
    std::vector<uint8_t> row(stride);
    for (int a = 0, b = info_.height - 1; a < b; a++, b--) {
      uint8_t *pa = &pixels_[size_t(a) * stride], *pb = &pixels_[size_t(b) * stride];
      memcpy(row.data(), pa, stride);
      memcpy(pa, pb, stride);
      memcpy(pb, row.data(), stride);
    }
  }
  return true;
}

bool AVIReader::DecodeJPEG(const Frame &f, const AVIJpegTarget &target) {
  if (f.size == 0 || f.size > MAX_CHUNK_BYTES) return false;
  chunk_.resize(f.size);
  if (!ReadAt(f.offset, chunk_.data(), f.size)) return false;
  auto *d = new JpegDecode;
  bool ok = Decompress(d, chunk_.data(), chunk_.size(), info_.width, info_.height, target);
  if (d->created) jpeg_destroy_decompress(&d->cinfo);
  delete d;
  return ok;
}
