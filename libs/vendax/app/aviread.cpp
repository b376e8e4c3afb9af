#include "vendax/app/aviread.h"

#include "vendax/image/jpegerror.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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
                std::vector<uint8_t> *pixels, int stride) {
  if (setjmp(d->err.back)) return false;
  jpeg_decompress_struct *ci = &d->cinfo;
  ci->err = QJpegErrorInit(&d->err);
  jpeg_create_decompress(ci);
  d->created = true;
  jpeg_mem_src(ci, data, (unsigned long)size);
  jpeg_read_header(ci, TRUE);
  if (int(ci->image_width) != width || int(ci->image_height) != height) return false;
  if (ci->num_components != 1 && ci->num_components != 3) return false;
  // Only a frame that matches the stream gets memory.
  pixels->resize(size_t(stride) * size_t(height));
  uint8_t *out = pixels->data();
#ifdef JCS_EXTENSIONS
  // Straight into the frame's blue, green, red order.
  ci->out_color_space = JCS_EXT_BGR;
  const bool swap = false;
#else
  ci->out_color_space = JCS_RGB;
  const bool swap = true;
#endif
  jpeg_start_decompress(ci);
  if (ci->output_components != 3) return false;
  while (ci->output_scanline < ci->output_height) {
    // Line n (from 0) is row height-1-n of the bottom-up frame.
    uint8_t *row = out + size_t(height - 1 - int(ci->output_scanline)) * size_t(stride);
    JSAMPROW line = row;
    if (jpeg_read_scanlines(ci, &line, 1) != 1) return false;
    if (swap)
      for (int x = 0; x < width; x++) std::swap(row[x * 3], row[x * 3 + 2]);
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
  bool ok = info_.compression == 0 ? DecodeRaw(f) : DecodeJPEG(f);
  if (!ok) return nullptr;
  decoded_ = index;
  return pixels_.data();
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

bool AVIReader::DecodeJPEG(const Frame &f) {
  if (f.size == 0 || f.size > MAX_CHUNK_BYTES) return false;
  chunk_.resize(f.size);
  if (!ReadAt(f.offset, chunk_.data(), f.size)) return false;
  auto *d = new JpegDecode;
  bool ok = Decompress(d, chunk_.data(), chunk_.size(), info_.width, info_.height,
                       &pixels_, FrameStride());
  if (d->created) jpeg_destroy_decompress(&d->cinfo);
  delete d;
  return ok;
}
