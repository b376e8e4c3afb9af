// The HUD over the 3-D view (text lines and the pick line's guides, with the
// current mode's own paint and lines) and the panels painted under the
// widgets. The HUD pass runs once a frame after the scene; the panels also
// without a track.
#pragma once

void PaintHUD(int flags); // flag 2: mode 1's preview cube
void PaintPanels();
void HUDBegin();
// One line under the last; drawn only while the HUD text is visible, the
// place moves down either way.
void HUDLine(const char *text);
void HUDLineF(const char *format, ...) __attribute__((format(printf, 1, 2)));
