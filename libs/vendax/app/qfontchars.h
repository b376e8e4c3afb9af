// The character lists of a bitmap font: which character codes of a face get
// OpenGL display lists, at which list offsets, each list one glyph bitmap
// rasterised by FreeType from the DejaVu face that stands in for the named
// one. Each list function makes one face's lists and remembers that face's
// file, metrics and advances for the font that asked (QFUC_GetFont,
// QFUC_GetTextMetrics, QFUC_GetAdvances).
#pragma once

#include <vector>

// The metrics a list function read from its face, in pixels.
struct QFUCTextMetrics {
  float height = 0, ascent = 0, descent = 0;
};

// Each takes the device context it would draw on (unused here: the lists go
// to the current GL context, which the main window's canvas is made), the
// face name, the pixel height and the weight, and returns the first list. A
// face that can't be loaded is warned about; its lists are still reserved
// (and draw nothing).
unsigned QFUC_GenDefaultList(void *dc, const char *face, int height, int weight); // 0..255
unsigned QFUC_GenArabicList(void *dc, const char *face, int height, int weight);
unsigned QFUC_GenCompleteList(void *dc, const char *face, int height, int weight); // 0..65534
unsigned QFUC_GenEuroList(void *dc, const char *face, int height, int weight);     // 0x20AB, 0x20AC
unsigned QFUC_GenCyrillicGreekList(void *dc, const char *face, int height, int weight); // 0..654

// The face file the last list function used ("" before any).
const char *QFUC_GetFont();
void QFUC_GetTextMetrics(QFUCTextMetrics *out);
// The advance of each list of the last list function, by list offset (0 for
// a code without a glyph); count is the number of lists reserved.
const float *QFUC_GetAdvances(int *count);
// One list's glyph as its glBitmap call takes it: rows bottom first, each
// (width + 7) / 8 bytes, the high bit leftmost.
struct QFUCGlyph {
  bool listed = false; // the list holds a bitmap (a code without a glyph: an empty list)
  int width = 0, rows = 0;
  float xorig = 0, yorig = 0, advance = 0;
  std::vector<unsigned char> bits;
};
// The glyphs of the last list function, by list offset; kept for list kinds of
// at most 256 lists only (count 0 otherwise).
const QFUCGlyph *QFontListGlyphs(int *count);
// A new 16-bit copy, one code unit per byte; the caller frees it (free).
unsigned short *QFUC_ToWide(const char *s);
