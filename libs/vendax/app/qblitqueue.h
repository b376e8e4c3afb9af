// Pending bitmap blits that a canvas draws in one pass, and the software
// copy and alpha blend of 32-bit pixels for canvases that draw into bitmaps.
#pragma once

class QBitMap;
class QCanvas;

struct QBlitItem {
  QBitMap *source;
  int sx, sy; // sy: row counted from the source's bottom
  int width, height;
  int dx, dy; // dy: OpenGL row (from the bottom)
  int blend;  // 1 alpha blending; 2 marked removed (skipped when drawn)
};

class QBlitQueue {
public:
  enum { CAPACITY = 500 };
  enum { BLEND_ALPHA = 1, REMOVED = 2 };

  explicit QBlitQueue(QCanvas *canvas);
  ~QBlitQueue();
  QBlitQueue(const QBlitQueue &) = delete;
  QBlitQueue &operator=(const QBlitQueue &) = delete;

  void SetCanvas(QCanvas *canvas) { canvas_ = canvas; }
  QCanvas *GetCanvas() const { return canvas_; }
  // A full queue is drawn first ("QBlitQueue: overflow; executing current list").
  bool Add(QBitMap *src, int sx, int sy, int w, int h, int dx, int dy, int blend);
  QBlitItem *Get(int i);
  int GetCount() const { return count_; }
  void Flush(); // draws and empties the queue
  void Clear() { count_ = 0; }
  int GetPixelCount() const; // the items not marked removed
  void Prepare() {}          // called by the canvas before it draws the queue

private:
  QCanvas *canvas_;
  QBlitItem *items_;
  int count_ = 0;
};

// The canvas installs how it draws a queue; the queue empties itself after.
typedef void (*QBlitQueueExecutor)(QCanvas *canvas, QBlitQueue *queue);
QBlitQueueExecutor QBlitQueueSetExecutor(QBlitQueueExecutor f); // returns the previous one

// Copies (blend <= 0) or alpha-blends (blend > 0) a w x h block of 32-bit
// pixels; rows are stored rows of each bitmap. The block is clipped to both
// bitmaps. Returns the number of pixels written.
int QBitMapBlit(QBitMap *src, int sx, int sy, QBitMap *dst, int dx, int dy, int w, int h,
                int blend);
