// Pixel filters for 32-bit bitmaps: alpha blurs, outlines and shadows, and
// the strength tables of the animated filters (brightness, fade, grey,
// colorize). The filter objects that tie a strength to an animated control
// live with the window toolkit and call the Apply functions here.
// Bitmaps of other depths are left alone. Rows are in stored order.
#pragma once

#include <array>
#include <cstdint>

class QBitMap;
class QColor;

// Averages the alpha of n x n blocks (size 4, 9 or 16 gives n = 2, 3, 4) into
// each block's first pixel; a non-zero average also makes its colour white.
void QFilterBoxAlpha(QBitMap *bm, int size);
// Alpha a > 0 gives red = green = blue = a; alpha 0 gives an all-zero pixel.
void QFilterAlphaToGrey(QBitMap *bm);
// Pixels whose red is not 255 and whose (x - dx, y + dy) neighbour's red is
// 255 take the colour; dx and dy at least 0.
void QFilterShadow(QBitMap *bm, int dx, int dy, const QColor &c);
// All-zero pixels next to a pixel with non-zero red take the colour.
void QFilterOutline(QBitMap *bm, const QColor &c);

// Strength tables (value clamped as noted; 0 leaves the picture alone).
typedef std::array<uint8_t, 256> QFilterTable;
QFilterTable QFilterBrightnessTable(int v); // -100..100, red, green, blue
QFilterTable QFilterFadeTable(int v);       // -100..100, alpha
void QFilterApplyBrightness(QBitMap *bm, int v);
void QFilterApplyFade(QBitMap *bm, int v);
void QFilterApplyGray(QBitMap *bm, int v);                      // 0..128
void QFilterApplyColorize(QBitMap *bm, int v, const QColor &c); // prints its trace line
