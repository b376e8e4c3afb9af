// What scripts paint with: the fonts they chose (loaded once, by bare
// name), the current font and colour, and the textures each script made,
// which go with the script.
#pragma once

#include <map>
#include <string>
#include <vector>

class DTexture;
class QColor;
class QFont;
class QScriptVirtualMachine;
class RScriptHandles;

class RScriptPaint {
public:
  enum { MANY_TEXTURES = 256 }; // a script that holds this many made is warned
  RScriptPaint();               // white, "data/fonts/din14"
  ~RScriptPaint();              // the fonts; textures still listed stay (RemoveObjects frees them)
  RScriptPaint(const RScriptPaint &) = delete;
  RScriptPaint &operator=(const RScriptPaint &) = delete;

  // The font at path, loaded once per file name (folder and extension
  // left out). False, the current font kept, when it can't be made.
  bool SetFont(const char *path);
  void SetColor(float r, float g, float b, float a); // 0..1 each
  // The paint state owns it; a warning when the script's count reaches
  // MANY_TEXTURES.
  void AddObject(QScriptVirtualMachine *vm, DTexture *texture);
  // The textures vm's script made go; their handles read null from then on.
  void RemoveObjects(QScriptVirtualMachine *vm, RScriptHandles *handles);

  QFont *GetFont() const { return font_; }
  const QColor &GetColor() const { return *colour_; }
  int GetFontCount() const { return int(fonts_.size()); }
  int GetObjectCount(QScriptVirtualMachine *vm) const;

private:
  void ColourFont();

  std::map<std::string, QFont *> fonts_;
  std::map<QScriptVirtualMachine *, std::vector<DTexture *>> objects_;
  QFont *font_ = nullptr; // one of fonts_
  QColor *colour_;
};
