// The pieces the race's information panels are drawn with: labelled boxes
// on the 800 x 600 virtual screen, race texts in window pixels, and the
// time and simulator-number forms the panels show.
#pragma once

class DTexFont;
class qstring;

// Window-pixel 2-D painting (y up, blending on) for the overlays of a frame.
void vkSetup2DPaint();
// A box in the label kind's colours (0..4) with a text; with place not -1 a
// red square of the box's height with place + 1 comes first. Margin above 0:
// the text ends that far in from the right; 0 or below: it starts -margin in
// from the left. Virtual units, y from the top.
void vkPaintLabel(int place, float x, float y, float width, float height, int kind,
                  const qstring &text, int margin);
void vkPaintLabelText(int place, float x, float y, float width, float height, int kind,
                      const char *text, int margin);
// A text at window pixels (font null: the default); right 1: it ends at x.
void vkPaintRaceText(DTexFont *font, float x, float y, const char *text, int right);
// "h.mm:ss.t", "m:ss.t" or "s.t"; out holds 32 bytes.
void vkFormatRaceTime(int ms, char *out);
// 10..12 for "_10".."_12", else 1..9 for the first "_1".."_9", else 0.
int vkGetSimNumber(const char *text);

// Every text the panels draw reaches the probe (RProbe::PanelText) with where
// it starts in window pixels (y up): tests watch the panels there.
