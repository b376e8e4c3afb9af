// Message boxes of the curve editor. The document and its importers use them
// without knowing the toolkit: the application installs the shower. Nobody
// waits for an answer with VELKOR_HEADLESS=1 or without a display.
#pragma once

typedef void (*MoltixBoxFunc)(const char *caption, const char *text);

// Shows the box through the installed shower; without one the text goes to
// standard error. Every box is also passed to the watcher, if any.
void MoltixBox(const char *caption, const char *text);
MoltixBoxFunc MoltixSetBoxShower(MoltixBoxFunc f); // returns the previous one
MoltixBoxFunc MoltixSetBoxWatcher(MoltixBoxFunc f);

bool MoltixHeadless(); // VELKOR_HEADLESS=1, or no display
