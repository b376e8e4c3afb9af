// AVI playback: a movie's video stream with a frame position that advances
// one frame a step within a play range (optionally looping), delivered into
// a pixel buffer or QBitMap, or onto the window. Frames come from our own
// AVI reader (uncompressed and Motion-JPEG).
#pragma once

#include "vendax/core/qobject.h"

#include <cstdint>

class AVIReader;
class DTexture;
class QBitMap;
class QCanvas;

// Draws a movie frame on the application window: the window layer sets it
// (blending off, then a blit of the bitmap at x, y in the movie's size; is32
// when the frame was 32-bit). Returns the previous one.
typedef void (*QMovieBlitFunc)(const QBitMap *frame, int x, int y, int width, int height,
                               bool is32);
QMovieBlitFunc QMovieSetBlitter(QMovieBlitFunc f);

class QMovie : public QObject {
public:
  explicit QMovie(const char *fileName);
  ~QMovie() override;
  QMovie(const QMovie &) = delete;
  QMovie &operator=(const QMovie &) = delete;

  const char *ClassName() const override { return "QMovie"; }

  bool IsOK() const;                    // the frames can be decoded
  int GetKind() const { return kind_; } // 1 for an opened AVI or WMV
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetDepth() const { return depth_; } // of the last frame fetched
  int GetFPS() const { return fps_; }
  int GetMsPerFrame() const { return msPerFrame_; }
  int GetFrameCount() const { return length_; }

  // Play range and position. The stream's length stays apart from the range.
  int GetLastFrameIndex() const { return length_ - 1; }
  int GetCurrentFrame() const { return current_; }
  void Play(int first = -1, int last = -1); // -1: from 0 / to the last playable frame
  void Step();
  bool Seek(int frame);
  int Rewind();
  void SetLoop(bool loop) { loop_ = loop; }
  bool IsPlaying() const { return playing_; }
  void Stop() { playing_ = false; }
  // Plays to the end of the range in real time, stepping the movie itself;
  // a looping movie is let go after one run through the whole stream.
  void WaitForEnd();

  // Frames
  const uint8_t *GetFrameBits();  // bottom-up DIB rows padded to 4 bytes; null when none
  void GetFrame(uint8_t *buffer); // width x height RGBA, bottom row first
  void GetFrame(QBitMap *bm);     // a 32-bit bitmap of the movie's size
  void Blit(int x, int y);
  void Draw(int x, int y);
  // Into the texture's top-left corner (or its whole mipmap chain); a texture
  // smaller than the movie is left alone.
  void UploadToTexture(DTexture *texture);

  // Not available here
  int GetMaxImageSize();
  void RenderToAP();

  static void FlipRedBlue(uint8_t *pixels, int count); // RGBA <-> BGRA in place

private:
  void OpenStream();

  QObject *helper_[2] = {};
  char *fileName_ = nullptr;
  bool playing_ = false;
  bool loop_ = false;
  int loopStart_ = 0;
  int end_ = 0; // last frame of the play range
  int current_ = 0;
  int length_ = 0; // frames in the stream
  double speed_ = 1.0;
  int kind_ = 0;
  int width_ = 0, height_ = 0, depth_ = 0;
  int fps_ = 0, msPerFrame_ = 0;
  int durationMs_ = 0;
  AVIReader *reader_ = nullptr;
  bool decoder_ = false;
  int skipRows_ = 0; // leading rows left out when copying frames
};

// Holds a canvas for a movie.
class QMovieTrack : public QObject {
public:
  explicit QMovieTrack(QCanvas *canvas = nullptr) : canvas_(canvas) {}
  const char *ClassName() const override { return "QMovieTrack"; }
  QCanvas *GetCanvas() const { return canvas_; }
  void SetCanvas(QCanvas *canvas) { canvas_ = canvas; }

private:
  QCanvas *canvas_;
};
