/*
 * Decodes a movie frame by frame into one bitmap, uploads that to a texture and draws it on a
 * rectangle, with an optional picture blended over it. Open builds all the objects and starts the
 * clock; Update picks the frame from the elapsed time and Paint draws what was uploaded last. Play
 * alternates the two with buffer swaps until the movie is through. Close frees everything and
 * nulls the pointers, which the other methods test to see whether a movie is open.
 */
#include "engine/manager/rmovieplayer.h"

#include "engine/core/vkapp.h"
#include "engine/core/vkscreen.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dmesh.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qmovie.h"
#include "vendax/app/qsample.h"
#include "vendax/core/qsleep.h"
#include "vendax/core/qtimer.h"
#include "vendax/image/qbitmap.h"
#include "vendax/image/qimage.h"

#include <cstdio>
#include <cstring>

namespace {

QShell *Window() { return app ? app->GetShell() : nullptr; }

void SelectCanvas() {
  if (QShell *w = Window())
    if (w->GetCanvas()) w->GetCanvas()->Select();
}

// The texture is deleted only when Detach answers true. The caller's pointer is nulled either way,
// so a second call does nothing.
void ReleaseTexture(DBitMapTexture *&t) {
  if (t && t->Detach()) delete t;
  t = nullptr;
}

} // namespace

void RMoviePlayer::SoundFileOf(const char *movieFile, char *out, int size) {
  snprintf(out, size_t(size), "%s", movieFile);
  // The suffix may only use what is left of the buffer: with size 16 and "intro.avi" the dot is at
  // 5, which leaves 11 bytes for ".wav" and its end.
  if (char *dot = strrchr(out, '.')) snprintf(dot, size_t(size - (dot - out)), ".wav");
}

bool RMoviePlayer::Open(const char *movieFile, const char *soundFile, const char *pictureFile) {
  Close();
  char path[512];
  snprintf(path, sizeof path, "data/movies/%s", movieFile);
  clock = new QTimer();
  SelectCanvas();
  movie = new QMovie(path);
  // A movie that can't be decoded leaves nothing to show.
  if (!movie->IsOK() || movie->GetFrameCount() < 1) {
    Close();
    return false;
  }
  const int w = movie->GetWidth(), h = movie->GetHeight();
  movieBitmap = new QBitMap(32, w, h);
  movieBitmap->SetAlpha(255);
  // The first frame is decoded before the texture is filled, so a Paint before any Update already
  // has a picture to show.
  movie->GetFrame(movieBitmap);
  movieTexture = new DBitMapTexture();
  movieTexture->EnableMipmap(false);
  movieTexture->FromBitMap(movieBitmap);
  movie->Play();
  clock->Restart();
  movieMesh = new DMesh();
  // The scale is read only here, so SetScale has to come before Open to have an effect.
  movieMesh->AddRect(int(vkScaleWidth(800) * scaleX), int(vkScaleY(600) * scaleY), 0, 0);
  movieMesh->GetPoly(0)->SetTextureRect(movieTexture, QRect(0, 0, w, h), 0, 0);
  if (soundFile) {
    snprintf(path, sizeof path, "data/movies/%s", soundFile);
    sound = new QSample(path, 0);
  }
  if (pictureFile) {
    snprintf(path, sizeof path, "data/images/%s", pictureFile);
    QImage *image = new QImage(path);
    if (!image->IsOK()) {
      delete image;
      Close();
      return false;
    }
    // Stored only once it has loaded; until then Close doesn't know the image, which is why the
    // failure path above deletes it itself.
    picture = image;
    pictureTexture = new DBitMapTexture(picture);
    pictureMesh = new DMesh();
    QShell *window = Window();
    pictureMesh->AddRect(window ? window->GetWidth() : 800, window ? window->GetHeight() : 600, 0,
                         0);
    pictureMesh->GetPoly(0)->SetTextureRect(
        pictureTexture, QRect(0, 0, picture->GetWidth(), picture->GetHeight()), 0, 0);
    pictureMesh->GetPoly(0)->SetBlendMode(1);
  }
  return true;
}

void RMoviePlayer::Play() {
  if (!movie) return;
  if (sound) {
    sound->Play(nullptr, 1);
    // The clock has been running since Open, so this wait counts towards the first frame that
    // Update picks.
    QUSleep(100000);
  }
  // Update caps the frame at the last index minus one, the very value that ends this loop.
  while (movie->GetCurrentFrame() < movie->GetLastFrameIndex() - 1) {
    Paint();
    Update();
    vkSwapBuffers();
  }
}

void RMoviePlayer::Update() {
  SelectCanvas();
  if (!clock || !movie) return;
  // At 25 frames a second a frame lasts 40 ms, so 130 ms gives 3.25 and frame 3.
  int frame = int(float(clock->GetMilliSeconds()) / (1000 / frameRate));
  const int last = movie->GetLastFrameIndex();
  if (frame >= last) frame = last - 1;
  movie->Seek(frame);
  movie->GetFrame(movieBitmap);
  SelectCanvas();
  movieTexture->FromBitMap(movieBitmap);
}

void RMoviePlayer::Paint() {
  if (!clock) return;
  QShell *window = Window();
  QCanvas *canvas = window ? window->GetCanvas() : nullptr;
  if (!canvas) return;
  canvas->Set2D();
  canvas->Set3D();
  glDisable(GL_DEPTH_TEST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  movieMesh->GetPoly(0)->SetPosition(0, 0, 0);
  movieMesh->Paint();
  canvas->Set2D();
  if (pictureMesh) pictureMesh->Paint();
}

void RMoviePlayer::Close() {
  delete clock;
  clock = nullptr;
  ReleaseTexture(movieTexture);
  delete movieBitmap;
  movieBitmap = nullptr;
  delete movieMesh;
  movieMesh = nullptr;
  delete movie;
  movie = nullptr;
  delete sound;
  sound = nullptr;
  delete picture;
  picture = nullptr;
  delete pictureMesh;
  pictureMesh = nullptr;
  ReleaseTexture(pictureTexture);
}
