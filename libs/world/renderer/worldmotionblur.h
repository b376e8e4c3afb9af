// The motion blur as the renderer sees it. Built here in its "off" form: no
// scene or velocity render target, one pass, every frame complete. The
// full-screen effects fill it in.
#pragma once

class DFBOTexture;
class QInfo;

class WorldMotionBlur {
public:
  WorldMotionBlur() = default;
  void LoadSettings(QInfo *info, const char *prefix) { (void)info; (void)prefix; }
  bool IsFrameComplete() { return true; }
  int GetPasses() const { return passes; }
  int GetCurrentPass() const { return currentPass; }
  void SetRect(int x, int y, int w, int h) { rectX = x; rectY = y; rectW = w; rectH = h; }
  DFBOTexture *GetSceneTarget() const { return nullptr; }
  DFBOTexture *GetVelocityTarget() const { return nullptr; }

private:
  int passes = 1;
  int currentPass = 0;
  int rectX = 0, rectY = 0, rectW = 0, rectH = 0;
};
