// Shows a USlideShow in a rectangle of the application's shell window: the
// current picture fitted into the rectangle, each new one sliding in from the
// right over 1.5 seconds while the previous one fades out.
#pragma once

class USlideShow;
class QTimer;
class QWindow;
class DTexture;
class DMesh;

class USlideShowView {
public:
  explicit USlideShowView(USlideShow *show);
  ~USlideShowView();
  USlideShowView(const USlideShowView &) = delete;
  USlideShowView &operator=(const USlideShowView &) = delete;

  void SetScale(float factor) { scale_ = factor; }
  void SetScale075() { scale_ = 0.75f; }
  bool LoadImage(const char *file);
  void Update(); // once a frame
  void Paint();
  bool IsFading() const;
  void StartFade();

  float GetFade() const { return fade_; }
  DMesh *GetPreviousMesh() const { return prevMesh_; }
  DMesh *GetNextMesh() const { return nextMesh_; }

private:
  void releaseNext();
  void releasePrevious();

  USlideShow *show_;
  float scale_ = 1.0f;
  DTexture *prevTexture_ = nullptr;
  DMesh *prevMesh_ = nullptr;
  DTexture *nextTexture_ = nullptr;
  DMesh *nextMesh_ = nullptr;
  bool needLoad_ = true;
  QWindow *window_;
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  float fade_ = 0;
  QTimer *fadeTimer_;
  float fadeTime_ = 1.5f;
};
