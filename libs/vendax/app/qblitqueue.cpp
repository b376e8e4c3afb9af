/*
 * Blits gather in a fixed array and reach the canvas through one executor shared by every queue.
 * Flush runs it and then resets the count, so the array is reused. QBitMapBlit is separate from
 * the queue and works directly on pixel memory.
 */
#include "vendax/app/qblitqueue.h"

#include "vendax/core/log.h"
#include "vendax/image/qbitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
QBlitQueueExecutor executor = nullptr;
} // namespace

QBlitQueueExecutor QBlitQueueSetExecutor(QBlitQueueExecutor f) {
  QBlitQueueExecutor old = executor;
  executor = f;
  return old;
}

QBlitQueue::QBlitQueue(QCanvas *canvas) : canvas_(canvas), items_(new QBlitItem[CAPACITY]) {}

QBlitQueue::~QBlitQueue() { delete[] items_; }

bool QBlitQueue::Add(QBitMap *src, int sx, int sy, int w, int h, int dx, int dy, int blend) {
  if (count_ == CAPACITY) {
    qwarn("QBlitQueue: overflow; executing current list");
    Flush();
  }
  // Only the source pointer is stored, so the bitmap must live until the queue is flushed or
  // cleared.
  items_[count_++] = QBlitItem{src, sx, sy, w, h, dx, dy, blend};
  return true;
}

QBlitItem *QBlitQueue::Get(int i) { return i >= 0 && i < count_ ? &items_[i] : nullptr; }

void QBlitQueue::Flush() {
  if (count_ == 0) return;
  // The count is reset only after the call, because Get answers null for any index at or beyond
  // it.
  if (executor) executor(canvas_, this);
  count_ = 0;
}

int QBlitQueue::GetPixelCount() const {
  int n = 0;
  for (int i = 0; i < count_; i++)
    if (!(items_[i].blend & REMOVED)) n += items_[i].width * items_[i].height;
  return n;
}

int QBitMapBlit(QBitMap *src, int sx, int sy, QBitMap *dst, int dx, int dy, int w, int h,
                int blend) {
  if (w <= 0 || h <= 0 || !src || !dst) return 0;
  if (src->GetDepth() != 32 || dst->GetDepth() != 32) return 0;
  // Whatever lies outside either bitmap is left out, so a block hanging over
  // an edge writes only the pixels that exist on both sides.
  if (sx < 0) w += sx, dx -= sx, sx = 0;
  // With sy = -3 and h = 10, h becomes 7, dy grows by 3 and sy becomes 0, so the remaining rows
  // keep their place.
  if (sy < 0) h += sy, dy -= sy, sy = 0;
  if (dx < 0) w += dx, sx -= dx, dx = 0;
  if (dy < 0) h += dy, sy -= dy, dy = 0;
  w = std::min({w, src->GetWidth() - sx, dst->GetWidth() - dx});
  h = std::min({h, src->GetHeight() - sy, dst->GetHeight() - dy});
  if (w <= 0 || h <= 0) return 0;
  for (int row = 0; row < h; row++) {
    const uint8_t *s = src->GetPixelPointer(sx, sy + row);
    uint8_t *d = dst->GetPixelPointer(dx, dy + row);
    if (!s || !d) return row * w;
    if (blend <= 0) {
      memmove(d, s, size_t(w) * 4);
      continue;
    }
    for (int col = 0; col < w; col++, s += 4, d += 4) {
      int a = s[3];
      // With s = 200, d = 100 and a = 128 the result is 38300 / 255 = 150; the target's fourth
      // byte stays as it was.
      for (int c = 0; c < 3; c++) d[c] = uint8_t((s[c] * a + d[c] * (255 - a)) / 255);
    }
  }
  return w * h;
}
