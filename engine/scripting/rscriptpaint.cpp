/*
 * Keeps the painting state that scripts share: a cache of fonts, one current colour, and a list of
 * textures for each script machine. Each change of font or colour passes the colour on to the
 * current font, so the two can be set in either order. Fonts live as long as this object, while
 * textures are deleted by RemoveObjects.
 */
#include "engine/scripting/rscriptpaint.h"

#include "engine/core/vkfiles.h"
#include "engine/scripting/rscripthandles.h"
#include "kzm/gl/dtexfont.h"
#include "kzm/gl/dtexture.h"
#include "vendax/app/qfont.h"
#include "vendax/core/log.h"
#include "vendax/core/qcolor.h"

RScriptPaint::RScriptPaint() : colour_(new QColor(255, 255, 255, 255)) {
  SetFont("data/fonts/din14");
}

RScriptPaint::~RScriptPaint() {
  delete colour_;
  for (auto &f : fonts_) delete f.second;
}

bool RScriptPaint::SetFont(const char *path) {
  if (!path) return false;
  // "data/fonts/din14.txt" and "other/din14" share the key "din14".
  std::string key = vkFileBaseName(path);
  auto cached = fonts_.find(key);
  if (cached != fonts_.end()) {
    font_ = cached->second;
  } else {
    QFont *font = new QFont(path);
    // A font that fails is deleted before the cache or font_ changes, so the next request for it
    // tries again.
    if (!font->Create()) {
      delete font;
      return false;
    }
    fonts_[key] = font_ = font;
  }
  ColourFont();
  return true;
}

void RScriptPaint::SetColor(float r, float g, float b, float a) {
  // The casts cut off the fraction: 0.5 becomes 127.
  colour_->SetRGBA(int(r * 255), int(g * 255), int(b * 255), int(a * 255));
  ColourFont();
}

void RScriptPaint::ColourFont() {
  if (DTexFont *tex = font_ ? font_->GetTexFont() : nullptr) tex->SetColor(*colour_);
}

void RScriptPaint::AddObject(QScriptVirtualMachine *vm, DTexture *texture) {
  if (!texture) return;
  std::vector<DTexture *> &list = objects_[vm];
  list.push_back(texture);
  // Told once: a script that makes a texture each frame fills the memory.
  if (list.size() == size_t(MANY_TEXTURES))
    qwarn("A script holds %d textures it made; they are freed only with the script, so make each "
          "once.",
          int(MANY_TEXTURES));
}

void RScriptPaint::RemoveObjects(QScriptVirtualMachine *vm, RScriptHandles *handles) {
  auto list = objects_.find(vm);
  if (list == objects_.end()) return;
  for (DTexture *t : list->second) {
    // Forget comes first, so no handle is left pointing at a deleted texture.
    if (handles) handles->Forget(t);
    delete t;
  }
  objects_.erase(list);
}

int RScriptPaint::GetObjectCount(QScriptVirtualMachine *vm) const {
  auto list = objects_.find(vm);
  return list == objects_.end() ? 0 : int(list->second.size());
}
