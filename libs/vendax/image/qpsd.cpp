/*
 * Parses a layered Photoshop file and blends its layers into a 32-bit bitmap. Read goes through
 * the file strictly in order, taking the header, then the records of all layers, then the channel
 * data of all layers, so each step must leave the file position where the next one starts. The
 * decoded channels hang on the layer objects in layers_, which the QPSD deletes. ComposeVisible
 * then blends the layers by rising index, and QImageReadPSD ties parsing and blending together for
 * image loading.
 */
#include "vendax/image/qpsd.h"

#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/image/imagereaders.h"
#include "vendax/image/qbitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Big-endian reads that remember a short read.
struct In {
  QFile *f;
  // Once false it stays false, so a caller can read a run of fields and test once at the end.
  bool ok = true;

  int64_t Left() { return f->Size() - f->Tell(); }
  int16_t S16() {
    int16_t v = 0;
    // The read stands before "&& ok" so that it still takes place after an earlier failure.
    ok = f->ReadShortBE(&v) == 2 && ok;
    return v;
  }
  int32_t S32() {
    int32_t v = 0;
    ok = f->ReadIntBE(&v) == 4 && ok;
    return v;
  }
  uint8_t U8() {
    uint8_t v = 0;
    Bytes(&v, 1);
    return v;
  }
  void Bytes(void *p, int n) { ok = f->Read(p, n) == n && ok; }
  void Skip(int64_t n) {
    // A damaged length may be negative or larger than the file; both count as a failed read and
    // the position stays put.
    if (n < 0 || n > Left())
      ok = false;
    else
      f->Seek(long(n), 2);
  }
};

void Damaged(const char *what) { qwarn("PSD file is damaged (%s)", what); }

// One PackBits row of width bytes; what runs past the row's end is dropped.
bool UnpackRow(QFile *f, uint8_t *out, int64_t width) {
  int64_t x = 0;
  uint8_t buf[128];
  while (x < width) {
    int n = f->GetChar();
    if (f->IsEOF() || n < 0) return false;
    n &= 0xFF;
    // Below 0x80, n + 1 literal bytes follow, at most 128, which is the size of buf. The value
    // 0x80 matches neither branch and is skipped, as PackBits defines it.
    if (n < 0x80) {
      // The whole literal is read even when the row has less room, so that the file position ends
      // up on the next control byte.
      if (f->Read(buf, n + 1) != n + 1) return false;
      int64_t k = n + 1 < width - x ? n + 1 : width - x;
      memcpy(out + x, buf, size_t(k));
      x += k;
    } else if (n > 0x80) {
      int v = f->GetChar();
      if (f->IsEOF()) return false;
      // Above 0x80, the next byte is repeated 257 - n times: 0xFE means 3 copies.
      int64_t k = 257 - n < width - x ? 257 - n : width - x;
      memset(out + x, v & 0xFF, size_t(k));
      x += k;
    }
  }
  return true;
}

} // namespace

void QPSDLayer::Release() {
  for (auto &d : data) {
    free(d);
    // Clearing the pointer makes a repeated call harmless, and Compose takes null to mean that the
    // channel has no data.
    d = nullptr;
  }
}

QPSD::QPSD(const char *fileName) {
  if (fileName) Load(fileName);
}

QPSD::~QPSD() {
  for (auto *l : layers_) delete l;
}

bool QPSD::Load(const char *fileName) {
  QFile f(fileName, QFile::READ | QFile::MEMORY);
  if (!f.IsOpen()) return false;
  return Read(&f);
}

bool QPSD::Read(QFile *f) {
  In in{f};
  in.Bytes(signature_, 4);
  version_ = in.S16();
  in.Skip(6);
  channels_ = in.S16();
  height_ = in.S32();
  width_ = in.S32();
  depth_ = in.S16();
  mode_ = in.S16();
  qmsg("hdr: size=%dx%d\n", width_, height_);
  qmsg("sig: %s, version %d\n", signature_, version_);
  qmsg("Mode=%d, channels=%d, depth %d\n", mode_, channels_, depth_);
  // This one test covers all the header reads above, since in.ok remembers a short read.
  if (!in.ok || memcmp(signature_, "8BPS", 4) != 0) {
    qwarn("Not a PSD file");
    return false;
  }
  if (version_ != 1) {
    qwarn("PSD version not 1");
    return false;
  }
  if (depth_ != 8) {
    qwarn("PSD has no 8-bit/channel (depth)");
    return false;
  }
  if (mode_ != 3) {
    qwarn("PSD not RGB");
    return false;
  }
  // The product is made in 64 bits, as two large 32-bit sizes would overflow an int before the
  // comparison.
  if (width_ <= 0 || height_ <= 0 || int64_t(width_) * height_ > QBITMAP_MAX_PIXELS) {
    qwarn("PSD size %dx%d not supported", width_, height_);
    return false;
  }
  // The section begins with its own length, which S32 reads before Skip moves past the contents.
  in.Skip(in.S32()); // colour-mode data
  in.Skip(in.S32()); // image resources
  in.S32();          // layer and mask section
  in.S32();          // layer information
  int count = in.S16();
  qmsg("Layers=%d\n", count);
  if (!in.ok) {
    Damaged("header");
    return false;
  }
  // PSD uses a negative count to say that the first alpha channel belongs to the merged picture;
  // -3 still means three layers.
  count = abs(count);
  if (count > MAX_LAYERS) {
    qwarn("PSD has too many layers (%d, max %d)", count, int(MAX_LAYERS));
    return false;
  }
  for (int i = 0; i < count; i++) {
    // The layer is stored and counted before its record is read, so the destructor deletes it even
    // if reading fails.
    layers_[layerCount_] = new QPSDLayer;
    if (!ReadLayerRecord(f, layers_[layerCount_++], i)) return false;
  }
  if (layerCount_) qmsg("Bytecount array: %d high\n", int(layers_[0]->Height()));
  qmsg("  Image data file loc: 0x%x\n", unsigned(f->Tell()));
  // Channel data comes after the last layer record, in the same layer order, so it needs a loop of
  // its own.
  for (int i = 0; i < layerCount_; i++)
    if (!ReadChannelData(f, layers_[i], i)) return false;
  // in.ok is not tested after this, so a file that ends right behind the channel data still loads.
  in.Skip(in.S32()); // global layer mask
  return true;
}

bool QPSD::ReadLayerRecord(QFile *f, QPSDLayer *l, int index) {
  In in{f};
  l->top = in.S32();
  l->left = in.S32();
  l->bottom = in.S32();
  l->right = in.S32();
  int channels = in.S16();
  qmsg("layer %d: top %d, left %d, bottom %d, right %d, %d chns\n", index, l->top, l->left,
       l->bottom, l->right, channels);
  // Tested before the loop below, because the count comes from the file and channel has room for
  // MAX_CHANNELS entries.
  if (channels < 0 || channels > QPSDLayer::MAX_CHANNELS) {
    qwarn("PSD layer %d has %d channels (max %d)", index, channels, int(QPSDLayer::MAX_CHANNELS));
    return false;
  }
  l->channels = int16_t(channels);
  for (int c = 0; c < channels; c++) {
    l->channel[c].id = in.S16();
    l->channel[c].length = in.S32();
    qmsg("  channel %d: id %d, length %d\n", c, l->channel[c].id, l->channel[c].length);
  }
  char blendSignature[4];
  in.Bytes(blendSignature, 4);
  in.Bytes(l->blendModeKey, 4);
  qmsg("  blend mode key: %s\n", l->blendModeKey);
  l->opacity = in.U8();
  l->clipping = in.U8();
  l->flags = in.U8();
  l->filler = in.U8();
  qmsg(l->flags & QPSDLayer::FLAG_SKIP ? "  layer visible\n" : "  layer invisible\n");
  l->extraDataLength = in.S32();
  qmsg("Extra data size: %d\n", l->extraDataLength);
  // Marks the end of the extra data while the position is just behind its length field. The seek
  // at the end uses it to pass over whatever follows the name, such as padding.
  int64_t extraEnd = f->Tell() + int64_t(l->extraDataLength);
  int32_t maskSize = in.S32();
  qmsg("Layer mask size: %d\n", maskSize);
  // The 20 bytes are four 32-bit edges, two single bytes and two bytes of padding. Size 0 means no
  // mask, and other sizes are refused.
  if (maskSize == 20) {
    l->maskTop = in.S32();
    l->maskLeft = in.S32();
    l->maskBottom = in.S32();
    l->maskRight = in.S32();
    l->maskDefaultColor = in.U8();
    l->maskFlags = in.U8();
    in.Skip(2);
  } else if (maskSize != 0) {
    qwarn("Unsupported layer mask size (%d)", maskSize);
    return false;
  }
  int32_t rangeSize = in.S32();
  qmsg("Layer blending range size: %d\n", rangeSize);
  in.Skip(rangeSize);
  // The length byte can be as high as 255, so name needs room for 256 bytes with the closing zero.
  int nameLength = in.U8();
  in.Bytes(l->name, nameLength);
  l->name[nameLength] = 0;
  qmsg("  Layer name len: %d\n", nameLength);
  qmsg("  Layer name    : %s\n", l->name);
  // A single test for the whole record: it catches short reads, and an end of the extra data
  // beyond the end of the file.
  if (!in.ok || l->extraDataLength < 0 || extraEnd > f->Size()) {
    Damaged("layer record");
    return false;
  }
  f->Seek(long(extraEnd));
  return true;
}

bool QPSD::ReadChannelData(QFile *f, QPSDLayer *l, int index) {
  In in{f};
  int64_t w = l->Width(), h = l->Height();
  for (int c = 0; c < l->channels; c++) {
    int compression = in.S16();
    qmsg("Layer %d, channel %d: compression %d\n", index, c, compression);
    if (!in.ok) {
      Damaged("channel data");
      return false;
    }
    // A layer without area still has a compression word for each channel, which has just been
    // read, but no pixels follow it.
    if (w <= 0 || h <= 0) continue;
    // What a valid file must hold for this channel, checked before allocating.
    int64_t need = compression == 0   ? w * h
                   : compression == 1 ? 2 * h + 2 * ((w + 127) / 128) * h
                                      : -1;
    if (need < 0) continue; // unknown compression: the channel reads as zero
    // Keeps a small file from claiming a huge buffer. A packed row needs 2 bytes for its length
    // plus at least 2 per 128 pixels, so a row 300 wide needs 2 + 3 * 2 = 8 bytes.
    if (w * h > QBITMAP_MAX_PIXELS || need > in.Left()) {
      Damaged("channel size");
      return false;
    }
    qmsg("  imageData size: %d\n", int(w * h));
    uint8_t *data = static_cast<uint8_t *>(calloc(size_t(w * h), 1));
    if (!data) {
      qwarn("PSD out of memory for layer %d", index);
      return false;
    }
    // Handed to the layer before decoding, so the pointer isn't lost when one of the reads below
    // fails.
    l->data[c] = data;
    if (compression == 0) {
      in.Bytes(data, int(w * h));
    } else {
      // The byte counts aren't needed, since UnpackRow stops by itself once the row is full.
      in.Skip(2 * h); // byte counts of the rows
      for (int64_t y = 0; y < h && in.ok; y++) in.ok = UnpackRow(f, data + y * w, w);
    }
    if (!in.ok) {
      Damaged("channel data");
      return false;
    }
  }
  return true;
}

// The caller owns the new bitmap. It has the size of the document, but no layers are drawn into it
// yet.
QBitMap *QPSD::CreateBitMap() const { return new QBitMap(32, width_, height_); }

void QPSD::Render(QBitMap *bm) const {
  // Compose blends with what the bitmap already holds, so old contents would show through without
  // this.
  bm->Clear();
  ComposeVisible(bm);
}

// Goes from index 0 upwards, so later layers are drawn over earlier ones.
void QPSD::ComposeVisible(QBitMap *bm) const {
  for (int i = 0; i < layerCount_; i++) {
    if (layers_[i]->flags & QPSDLayer::FLAG_SKIP) continue;
    qmsg("QPSD:Render() layer %d\n", i);
    Compose(bm, layers_[i]);
  }
}

// Blends by the layer's own alpha channel alone; its opacity, blend mode and mask are not applied.
void QPSD::Compose(QBitMap *bm, const QPSDLayer *l) const {
  if (bm->GetDepth() != 32) return;
  // Only channels that were read take part: one of an unknown compression
  // holds nothing, and a layer of nothing but those costs nothing.
  int read[QPSDLayer::MAX_CHANNELS], readCount = 0;
  for (int c = 0; c < l->channels; c++)
    if (l->data[c]) read[readCount++] = c;
  if (readCount == 0) return;
  int64_t w = l->Width(), h = l->Height();
  int bw = bm->GetWidth(), bh = bm->GetHeight();
  // Only the part inside the document: pixels outside are skipped.
  int64_t r0 = std::max<int64_t>(0, -int64_t(l->top)),
          r1 = std::min<int64_t>(h, bh - int64_t(l->top));
  // These are layer columns: a layer 50 wide with left = -10 in a document 100 wide is drawn from
  // column 10 up to, but not including, 50.
  int64_t c0 = std::max<int64_t>(0, -int64_t(l->left)),
          c1 = std::min<int64_t>(w, bw - int64_t(l->left));
  // Starts out opaque, so a layer without an alpha channel covers fully. An alpha channel listed
  // before the colours sets e for the colours of the same pixel.
  int e = 255; // carries on from pixel to pixel
  for (int64_t r = r0; r < r1; r++) {
    int docRow = int(l->top + r);
    for (int64_t col = c0; col < c1; col++) {
      // Document rows count from the top and stored rows from the bottom: with bh = 100, document
      // row 0 goes to stored row 99.
      uint8_t *p = bm->GetPixelPointer(int(l->left + col), bh - 1 - docRow);
      for (int k = 0; k < readCount; k++) {
        int c = read[k];
        int v = l->data[c][r * w + col];
        int id = l->channel[c].id;
        if (id == -1) {
          e = v;
          // The shift divides by 256, not 255, so opaque over empty gives 255 * 255 >> 8 = 254.
          p[3] = uint8_t((p[3] * (255 - e) + e * e) >> 8);
        } else if (id >= 0 && id <= 2) {
          // Channel ids 0, 1 and 2 are red, green and blue and serve directly as byte offsets. Ids
          // other than these and -1 are ignored.
          p[id] = uint8_t((v * e + p[id] * (255 - e)) >> 8);
        }
      }
    }
  }
}

bool QImageReadPSD(QBitMap *bm, const uint8_t *data, size_t size, const char *name) {
  // The QFile is built over the caller's bytes, which must stay valid until this function returns.
  QFile f(name, const_cast<uint8_t *>(data), long(size));
  QPSD psd;
  if (!psd.Read(&f) || int64_t(psd.GetWidth()) * psd.GetHeight() == 0) {
    qwarn("QImage: can't read PSD '%s'\n", name);
    return false;
  }
  // Allocated only once parsing has succeeded, so a damaged file leaves bm as it was.
  if (!bm->Alloc(32, psd.GetWidth(), psd.GetHeight())) return false;
  psd.ComposeVisible(bm); // a new bitmap is already clear
  return true;
}
