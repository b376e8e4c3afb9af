/*
 * Plays an AVI file frame by frame on top of AVIReader. The constructor opens the stream and takes
 * size and timing from it, Play sets the frame range, Step moves current_ through it, and GetFrame
 * writes the current frame as 32-bit pixels. Blit fills a bitmap shared by all movies and hands it
 * to the function set with QMovieSetBlitter. kind_ marks an opened stream, decoder_ one whose
 * frames can also be decoded.
 */
#include "vendax/app/qmovie.h"

#include "vendax/app/aviread.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qsleep.h"
#include "vendax/image/qbitmap.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

QMovieBlitFunc blitter = nullptr;

// The one bitmap that Blit fills, remade when a movie of another size blits.
std::unique_ptr<QBitMap> &BlitBitMap() {
  static std::unique_ptr<QBitMap> bm;
  return bm;
}

} // namespace

// Returns the previous function so that a caller can restore it.
QMovieBlitFunc QMovieSetBlitter(QMovieBlitFunc f) {
  QMovieBlitFunc old = blitter;
  blitter = f;
  return old;
}

QMovie::QMovie(const char *fileName) {
  SetName("QMovie");
  qmsg("movie 1\n");
  fileName_ = qstrdup(fileName ? fileName : "");
  OpenStream();
  qmsg("movie RET\n");
}

QMovie::~QMovie() {
  for (QObject *&h : helper_) {
    delete h;
    h = nullptr;
  }
  qfree(fileName_);
  delete reader_;
}

void QMovie::OpenStream() {
  const char *n = fileName_;
  if (!n) return;
  if (!strstr(n, ".avi") && !strstr(n, ".AVI") && !strstr(n, ".wmv") && !strstr(n, ".WMV")) return;
  qmsg(" movieOpen 1\n");
  auto *reader = new AVIReader;
  if (!reader->Open(n)) {
    qmsg("Can't open AVI!\n");
    qerr("Couldn't open AVI file (%s)!", n);
    delete reader;
    return;
  }
  reader_ = reader;
  kind_ = 1;
  const AVIStreamInfo &info = reader->Info();
  // The frame rectangle is taken when it matches the frames: anything else
  // would copy past a decoded frame.
  width_ = info.right - info.left;
  height_ = info.bottom - info.top;
  if (width_ != info.width || height_ != info.height) {
    width_ = info.width;
    height_ = info.height;
  }
  // Whole frames only: 30000 / 1001 gives 29.
  fps_ = info.scale ? int(info.rate / info.scale) : 0;
  length_ = int(info.length);
  end_ = length_;
  durationMs_ = int(std::min<int64_t>(reader->DurationMs(), INT32_MAX));
  // Rounded down: 10000 ms over 300 frames give 33. An empty stream gives 0, which WaitForEnd
  // checks before it divides.
  msPerFrame_ = length_ ? durationMs_ / length_ : 0;
  decoder_ = reader->CanDecode();
  if (!decoder_) qwarn("AVIStreamGetFrameOpen(%s) failed", n);
}

bool QMovie::IsOK() const { return decoder_; }

void QMovie::Play(int first, int last) {
  // The highest frame used is length_ - 2: with 100 frames, Play(-1, -1) runs 0..98, and Play(50,
  // 20) stays on 50. Below two frames m is negative and so is end_, so without looping the first
  // Step stops at a negative current_, which GetFrame refuses.
  int m = length_ - 2;
  if (first == -1) first = 0;
  if (last == -1) last = std::max(m, 0);
  first = std::clamp(first, 0, std::max(m, 0));
  if (last < first) last = first;
  end_ = std::min(m, last);
  loopStart_ = current_ = first;
  playing_ = true;
}

void QMovie::Step() {
  if (!playing_) return;
  current_++;
  if (current_ > end_) {
    if (loop_) {
      current_ = loopStart_;
    } else {
      playing_ = false;
      current_ = end_;
    }
  }
}

// Out of range, the position still moves to the nearest end, and false reports it.
bool QMovie::Seek(int frame) {
  if (frame >= 0 && frame <= length_ - 2) {
    current_ = frame;
    return true;
  }
  current_ = frame < 0 ? 0 : length_ - 2;
  return false;
}

int QMovie::Rewind() {
  current_ = std::min(0, length_ - 2);
  return length_ - 2;
}

void QMovie::WaitForEnd() {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  // Counts the whole movie's duration from now, wherever playing began. This also ends the wait
  // for a looping movie, which is then still playing.
  auto deadline = start + std::chrono::milliseconds(durationMs_);
  int pause = msPerFrame_ > 0 ? msPerFrame_ : 5;
  long stepped = 0;
  while (playing_) {
    bool over = Clock::now() >= deadline;
    if (!over) QSleep(pause);
    // Every frame due by now, however long the sleep took (a loaded
    // machine oversleeps): a movie whose time is up has ended.
    long due = stepped + 1;
    // Steps at least once per round and catches up after a long sleep: 100 ms at 33 ms per frame
    // make 3 frames due.
    if (msPerFrame_ > 0)
      due = std::max(due, (long)((Clock::now() - start) / std::chrono::milliseconds(msPerFrame_)));
    for (; stepped < due && playing_; stepped++) Step();
    qmsg("QMovie:WaitForEnd; cur=%4d, last=%4d\r", current_, end_);
    if (over) break;
  }
  qmsg("\n");
}

const uint8_t *QMovie::GetFrameBits() {
  if (!decoder_) return nullptr;
  const uint8_t *bits = reader_->GetFrame(current_);
  if (bits) depth_ = reader_->FrameDepth();
  return bits;
}

void QMovie::FlipRedBlue(uint8_t *pixels, int count) {
  for (int i = 0; i < count; i++, pixels += 4) std::swap(pixels[0], pixels[2]);
}

// The buffer must hold width_ * height_ * 4 bytes. Its first skipRows_ rows are left as they are,
// and the frame's rows follow.
void QMovie::GetFrame(uint8_t *buffer) {
  if (current_ < 0 || !buffer || !decoder_) return;
  int rows = height_ - skipRows_;
  // Motion-JPEG frames come decoded in the buffer's own layout.
  if (reader_->Info().compression != 0) {
    if (reader_->GetFrameRGBA(current_, buffer + size_t(skipRows_) * size_t(width_) * 4, rows))
      depth_ = reader_->FrameDepth();
    return;
  }
  const uint8_t *bits = GetFrameBits();
  if (!bits) return;
  if (rows <= 0) return;
  // Frame rows are padded to 4 bytes; the buffer's are not.
  int stride = reader_->FrameStride();
  uint8_t *dst = buffer + size_t(skipRows_) * size_t(width_) * 4;
  for (int r = 0; r < rows; r++) {
    // The stride can exceed the pixels' size: 101 pixels of 3 bytes take 303 bytes, padded to 304.
    const uint8_t *src = bits + size_t(r) * size_t(stride);
    uint8_t *out = dst + size_t(r) * size_t(width_) * 4;
    if (depth_ == 32) {
      memcpy(out, src, size_t(width_) * 4);
      FlipRedBlue(out, width_);
    } else if (depth_ == 24) {
      for (int x = 0; x < width_; x++, src += 3, out += 4) {
        out[0] = src[2];
        out[1] = src[1];
        out[2] = src[0];
        out[3] = 255;
      }
    } else {
      // Depths other than 32 and 24 aren't converted; the rows get one flat opaque colour.
      for (int x = 0; x < width_; x++, out += 4) {
        out[0] = 255;
        out[1] = 128;
        out[2] = 128;
        out[3] = 255;
      }
    }
  }
}

void QMovie::GetFrame(QBitMap *bm) {
  if (!bm || !kind_) return;
  // The overload for raw memory can't know the buffer's size, so a bitmap of another size or depth
  // has to be turned away here.
  if (bm->GetDepth() != 32 || bm->GetWidth() != width_ || bm->GetHeight() != height_ ||
      !bm->GetPixelPointer(0, 0)) {
    qwarn("QMovie:GetFrame(); bitmap %dx%d doesn't match the movie (%dx%d)", bm->GetWidth(),
          bm->GetHeight(), width_, height_);
    return;
  }
  GetFrame(bm->GetPixelPointer(0, 0));
}

void QMovie::Blit(int x, int y) {
  if (!kind_) return;
  std::unique_ptr<QBitMap> &bm = BlitBitMap();
  if (!bm || bm->GetWidth() != width_ || bm->GetHeight() != height_)
    bm = std::make_unique<QBitMap>(32, width_, height_);
  GetFrame(bm.get());
  // The last argument tells whether the source frame had 32 bits; the bitmap itself has 32 in
  // either case.
  if (blitter) blitter(bm.get(), x, y, width_, height_, depth_ == 32);
}

void QMovie::Draw(int x, int y) {
  if (kind_) Blit(x, y);
}

int QMovie::GetMaxImageSize() {
  qwarn("QMovie:GetMaxImageSize() nyi");
  return 0;
}

void QMovie::RenderToAP() { qwarn("QMovie:RenderToAP() nyi on this platform"); }
