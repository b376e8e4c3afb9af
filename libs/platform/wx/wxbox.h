// Message boxes of the wxWidgets programs. Nobody may be waiting to answer
// them in tests or without a display: with VELKOR_HEADLESS=1, or no display,
// they answer at once and their text goes to standard error. The header
// needs no toolkit header, so code that only reports stays free of it.
#pragma once

class wxWindow;

bool WxHeadless(); // VELKOR_HEADLESS=1, or no display

enum WxBoxIcon { WXBOX_EXCLAMATION, WXBOX_ERROR };

// An OK box with the icon, over parent (may be null).
void WxBox(const char *caption, const char *text, WxBoxIcon icon = WXBOX_EXCLAMATION,
           wxWindow *parent = nullptr);

// Sees the caption and text of every box, shown or answered; null removes
// it. Returns the previous one.
typedef void (*WxBoxWatcher)(const char *caption, const char *text);
WxBoxWatcher WxSetBoxWatcher(WxBoxWatcher watcher);
