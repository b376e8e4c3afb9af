/*
 * Keeps a 32-bit bitmap as the master copy of a mask and sends it to a texture after changes.
 * Mouse positions are mapped from window to bitmap coordinates and drawn as filled columns, while
 * keys load, save, clear or blur the mask. The blur works on a temporary copy made during upload,
 * so the stored and saved bitmap stays unblurred. LoadSettings allocates the bitmap but uploads
 * nothing; the texture appears with the first upload, from LoadImage or an edit.
 */
#include "kzm/display/dmasker.h"

#include "kzm/display/projectorwindow.h"
#include "kzm/gl/dbitmaptexture.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qimage.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

enum {
  KEY_B = 66,
  KEY_C = 67,
  KEY_L = 76,
  KEY_S = 83,
};

} // namespace

// The window size is read once, here, and mouse mapping keeps using it. Without a window both
// values are 0 and MapToBitMap answers (0, 0).
DMasker::DMasker() { kzmProjectorWindowSize(&windowWidth_, &windowHeight_); }

DMasker::~DMasker() {
  if (texture_ && texture_->Detach()) delete texture_;
  delete bitmap_;
}

void DMasker::LoadSettings(QInfo *info, const char *prefix) {
  std::string pre(prefix);
  flags_ = 0;
  if (info->GetBool((pre + ".enable").c_str(), false)) flags_ |= ENABLED;
  if (info->GetBool((pre + ".blur").c_str(), false)) flags_ |= BLUR;
  // Needs the ENABLED bit from above: auto_edit has no effect on a disabled mask.
  if (IsEnabled() && info->GetBool((pre + ".auto_edit").c_str(), false)) flags_ |= EDIT;
  qstring file;
  info->GetString((pre + ".file").c_str(), file);
  file.CutExtension();
  file += ".tga";
  fileName_ = file;
  int size = info->GetInt((pre + ".texture_size").c_str(), 1024);
  // A size of 0 keeps the current one without a warning; the bitmap is square when a size is
  // given.
  if (size < 0 || size > MAX_TEXTURE_SIZE) {
    qwarn("DMasker:LoadSettings(); texture_size %d out of range (0..%d); keeping %dx%d", size,
          MAX_TEXTURE_SIZE, bitmapWidth_, bitmapHeight_);
  } else if (size > 0) {
    bitmapWidth_ = bitmapHeight_ = size;
  }
  NewBitMap();
}

// Uses the size from the settings, so clearing after a picture of another size was loaded goes
// back to that size.
void DMasker::NewBitMap() {
  delete bitmap_;
  bitmap_ = new QBitMap(32, bitmapWidth_, bitmapHeight_);
}

void DMasker::LoadImage() {
  if (!IsEnabled()) return;
  const char *name = fileName_.GetCString();
  // The old bitmap is deleted only after the new picture has passed its checks, so a failed load
  // keeps the mask. The upload below runs in either case.
  if (QFileExists(name) && fileName_.Contains(".tga")) {
    auto image = std::make_unique<QImage>(name);
    if (image->IsOK() && image->GetDepth() == 32 && image->GetWidth() > 0 &&
        image->GetHeight() > 0) {
      delete bitmap_;
      bitmap_ = image.release();
    } else {
      qwarn("DMasker:LoadImage(); '%s' is not a 32-bit image; mask kept", name);
    }
  }
  Upload();
}

// Adds weighted alphas from up to 7 pixels away along the row and the column. Taps beyond the
// border are skipped, and the sum is cut to an integer after each tap, then clamped to 255.
QBitMap *DMasker::Blur(const QBitMap *source) {
  int w = source->GetWidth(), h = source->GetHeight();
  auto *out = new QBitMap(32, w, h);
  const uint8_t *in = source->GetPixelPointer(0, 0);
  uint8_t *dst = out->GetPixelPointer(0, 0);
  if (!in || !dst) return out;
  // Relies on rows without padding, four bytes a pixel, alpha last.
  auto alpha = [&](int x, int row) { return float(in[(size_t(row) * w + x) * 4 + 3]); };
  for (int row = 0; row < h; row++) {
    for (int x = 0; x < w; x++) {
      // At distance 0 all four taps hit the pixel itself, so a lone alpha of 100 becomes 100 + 4 x
      // 25 = 200, and its direct neighbours get 21.
      int sum = int(alpha(x, row));
      for (int j = 0; j < 8; j++) {
        float wj = BLUR_WEIGHTS[j];
        if (x + j < w) sum = int(float(sum) + wj * alpha(x + j, row));
        if (x - j >= 0) sum = int(float(sum) + wj * alpha(x - j, row));
        if (row + j < h) sum = int(float(sum) + wj * alpha(x, row + j));
        if (row - j >= 0) sum = int(float(sum) + wj * alpha(x, row - j));
      }
      dst[(size_t(row) * w + x) * 4 + 3] = uint8_t(std::clamp(sum, 0, 255));
    }
  }
  return out;
}

void DMasker::Upload() {
  if (!bitmap_) return;
  // Declared outside the branch so that the blurred copy lives until FromBitMap has read it.
  std::unique_ptr<QBitMap> blurred;
  QBitMap *source = bitmap_;
  if (flags_ & BLUR) {
    // For a bitmap without pixels Blur returns one it never filled, so the texture is left as it
    // was.
    if (!bitmap_->GetPixelPointer(0, 0)) return;
    blurred.reset(Blur(bitmap_));
    source = blurred.get();
  }
  auto *t = static_cast<DBitMapTexture *>(texture_);
  if (!t) {
    t = new DBitMapTexture();
    t->DisableCompression();
    t->EnableMipmap(false);
    texture_ = t;
  }
  t->FromBitMap(source);
  t->SetMinFilter(GL_LINEAR);
  t->SetMagFilter(GL_LINEAR);
  t->SetWrap(GL_CLAMP, GL_CLAMP, GL_REPEAT, GL_REPEAT);
}

void DMasker::EnterEdit() {
  flags_ |= EDIT;
  if (!IsEnabled()) flags_ |= ENABLED;
}

// A picture loaded from file may differ in size from the settings, so the
// bitmap's own size is the one that counts.
void DMasker::MapToBitMap(int x, int y, int *bx, int *by) const {
  // Products are taken in 64 bits against overflow: x 300 in a 1024 window gives 150 in a 512
  // bitmap. Results aren't clamped; DrawLine drops columns outside.
  int bw = bitmap_ ? bitmap_->GetWidth() : 0, bh = bitmap_ ? bitmap_->GetHeight() : 0;
  *bx = windowWidth_ > 0 ? int(int64_t(x) * bw / windowWidth_) : 0;
  *by = windowHeight_ > 0 ? int(int64_t(y) * bh / windowHeight_) : 0;
}

void DMasker::DrawLine(int x, int y) {
  // A purely vertical move draws nothing, and the slope below would divide by zero.
  if (!bitmap_ || x == lastX_) return;
  int w = bitmap_->GetWidth(), h = bitmap_->GetHeight();
  float slope = (y == lastY_) ? 0.0f : float(lastY_ - y) / float(lastX_ - x);
  int step = lastX_ > x ? 1 : -1;
  uint32_t rgba = drawColor_.GetRGBA();
  // Taken from the top byte down, so alpha, the low byte, lands fourth, where Blur reads it.
  uint8_t colour[4] = {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)};
  // From (14, 28) back to (10, 20) the slope is 2: column 14 gets e = 28, column 12 gets 24.
  // Column lastX_ is left out, so moving on in one direction fills no column twice.
  for (int c = x; c != lastX_; c += step) {
    if (c < 0 || c >= w) continue;
    int e = int(float(c - x) * slope + float(y));
    // Rows from the top: the bottom row (h - 1) up to row e + 1.
    int top = std::max(e + 1, 0);
    // With h = 8 and e = 5 this fills bitmap rows 0 and 1. An e of h - 1 or more fills nothing.
    for (int fromTop = h - 1; fromTop >= top; fromTop--) {
      uint8_t *px = bitmap_->GetPixelPointer(c, h - 1 - fromTop);
      std::copy(colour, colour + 4, px);
    }
  }
}

bool DMasker::HandleEvent(QEvent *e) {
  switch (e->type) {
    case QEVENT_KEY_PRESS:
      switch (e->key) {
        case QK_ESCAPE:
          LeaveEdit();
          break;
        case KEY_B:
          flags_ ^= BLUR;
          Upload();
          break;
        case KEY_C:
          NewBitMap();
          Upload();
          break;
        case KEY_L:
          LoadImage();
          break;
        case KEY_S:
          if (bitmap_) bitmap_->WriteTGA(fileName_.GetCString(), QBitMap::TGA_32);
          break;
        case QK_BRACKET_OPEN:
          drawColor_.SetAlpha(std::max(GetDrawAlpha() - 1, 0));
          break;
        case QK_BRACKET_CLOSE:
          drawColor_.SetAlpha(std::min(GetDrawAlpha() + 1, 255));
          break;
        default:
          break;
      }
      break;
    case QEVENT_BUTTON_PRESS:
      if (e->key == 1) leftHeld_ = true;
      MapToBitMap(e->x, e->y, &lastX_, &lastY_);
      break;
    case QEVENT_BUTTON_RELEASE:
      if (e->key == 1) leftHeld_ = false;
      Upload();
      break;
    case QEVENT_MOTION:
      if (leftHeld_ || (app && (app->GetMouseButtons() & 2))) {
        int x, y;
        MapToBitMap(e->x, e->y, &x, &y);
        // DrawLine needs the previous point, so lastX_ and lastY_ change only afterwards.
        DrawLine(x, y);
        lastX_ = x;
        lastY_ = y;
        Upload();
      }
      break;
    default:
      break;
  }
  return true;
}

void DMasker::PaintHelp() {
  if (!(flags_ & EDIT)) return;
  QCanvas *cv = kzmProjectorCanvas2D();
  QFont *font = kzmProjectorFont();
  if (!cv || !font) return;
  cv->SetFont(font);
  glColor4f(1, 1, 1, 0);
  cv->Text("- Mask Editing:", 100, 120);
  cv->Text("- Click to draw.", 100, 140);
  cv->Text("- 'S' save image to file.", 100, 160);
  cv->Text("- 'L' load image from file.", 100, 180);
  cv->Text("- 'C' clear image.", 100, 200);
  char line[128];
  snprintf(line, sizeof(line), "- [] to adjust draw alpha (now %f ).", GetDrawAlpha() / 255.0);
  cv->Text(line, 100, 220);
}
