// A video shown full-window for one showing, with an optional sound started
// with it and an optional picture (a frame with transparent parts) over it.
// Frames follow wall-clock time at a fixed 25 frames a second, so a slow
// machine skips frames rather than slowing down; Play holds the caller
// until the video has run through.
#pragma once

class DBitMapTexture;
class DMesh;
class QBitMap;
class QMovie;
class QSample;
class QTimer;

class RMoviePlayer {
public:
  RMoviePlayer() = default;
  ~RMoviePlayer() { Close(); }
  RMoviePlayer(const RMoviePlayer &) = delete;
  RMoviePlayer &operator=(const RMoviePlayer &) = delete;

  void SetScale(float x, float y) { scaleX = x, scaleY = y; }
  // The movie and sound under "data/movies/", the picture under
  // "data/images/"; false (nothing kept) when the picture can't be read.
  bool Open(const char *movieFile, const char *soundFile, const char *pictureFile);
  void Play();
  void Update();
  void Paint();
  void Close();
  // The sound named after a movie: from its last "." on replaced by ".wav";
  // a name without a dot unchanged.
  static void SoundFileOf(const char *movieFile, char *out, int size);

  QMovie *movie = nullptr;
  QSample *sound = nullptr;
  DMesh *movieMesh = nullptr;
  QBitMap *movieBitmap = nullptr;
  DBitMapTexture *movieTexture = nullptr;
  float scaleX = 1, scaleY = 1;
  QBitMap *picture = nullptr;
  DBitMapTexture *pictureTexture = nullptr;
  DMesh *pictureMesh = nullptr;
  QTimer *clock = nullptr;
  float frameRate = 25;
};
