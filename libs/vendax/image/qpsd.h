// Photoshop documents (version 1, 8 bits a channel, RGB): the layers are
// read and the visible ones composed into a bitmap. The merged picture at
// the end of the file is not read. Every step prints a trace line (qmsg).
#pragma once

#include "vendax/core/qobject.h"

#include <cstddef>
#include <cstdint>

class QBitMap;
class QFile;

struct QPSDChannel {
  int16_t id = 0;     // 0 red, 1 green, 2 blue, -1 transparency
  int32_t length = 0; // stored bytes
};

struct QPSDLayer {
  enum { MAX_CHANNELS = 24 };
  enum { FLAG_SKIP = 2 }; // flags bit 1: the layer is not composed

  int32_t top = 0, left = 0, bottom = 0, right = 0;
  int16_t channels = 0;
  QPSDChannel channel[MAX_CHANNELS];
  char blendModeKey[5] = {};
  uint8_t opacity = 0, clipping = 0, flags = 0, filler = 0;
  int32_t extraDataLength = 0;
  int32_t maskTop = 0, maskLeft = 0, maskBottom = 0, maskRight = 0;
  uint8_t maskDefaultColor = 0, maskFlags = 0;
  char name[256] = {};
  uint8_t *data[MAX_CHANNELS] = {}; // (bottom - top) x (right - left) bytes, or null

  QPSDLayer() = default;
  QPSDLayer(const QPSDLayer &) = delete;
  QPSDLayer &operator=(const QPSDLayer &) = delete;
  ~QPSDLayer() { Release(); }
  void Release(); // frees every channel's data
  int64_t Width() const { return int64_t(right) - left; }
  int64_t Height() const { return int64_t(bottom) - top; }
};

class QPSD : public QObject {
public:
  enum { MAX_LAYERS = 50 };

  explicit QPSD(const char *fileName = nullptr); // with a name, loads at once
  QPSD(const QPSD &) = delete;
  QPSD &operator=(const QPSD &) = delete;
  ~QPSD() override;

  const char *ClassName() const override { return "QPSD"; }
  bool Load(const char *fileName);
  bool Read(QFile *f);
  QBitMap *CreateBitMap() const; // 32-bit, the document's size
  void Render(QBitMap *bm) const;

  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetLayerCount() const { return layerCount_; }
  const QPSDLayer *GetLayer(int i) const {
    return i >= 0 && i < layerCount_ ? layers_[i] : nullptr;
  }

private:
  friend bool QImageReadPSD(QBitMap *, const uint8_t *, size_t, const char *);
  void ComposeVisible(QBitMap *bm) const; // Render without clearing first
  bool ReadLayerRecord(QFile *f, QPSDLayer *l, int index);
  bool ReadChannelData(QFile *f, QPSDLayer *l, int index);
  void Compose(QBitMap *bm, const QPSDLayer *l) const;

  char signature_[5] = {};
  int16_t version_ = 0, channels_ = 0;
  int32_t height_ = 0, width_ = 0;
  int16_t depth_ = 0, mode_ = 0;
  int layerCount_ = 0;
  QPSDLayer *layers_[MAX_LAYERS] = {};
};
