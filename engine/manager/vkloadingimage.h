// Pictures over the whole window: the loading picture's path, a picture
// shown full-window (kept for the next call with the same path), and the
// loading painter that shows a picture with the console over it while a
// long job blocks the frames.
#pragma once

// "data/images/loading.jpg" or its variant for the machine's role, or the
// track's own picture with graphics.use_track_loading_image; a static
// buffer, valid until the next call.
const char *vkGetLoadingImage();
// The picture over the whole window (the left or middle monitor of two or
// three); without a path the last one again, or the fade picture without
// one. alpha < 1 blends it over what is there; fadeMs >= 1 fades it in
// from black, presenting every frame. False only when the file can't load.
bool vkShowImage(const char *path, bool present, int fadeMs, float alpha);
void vkFreeShownImage();
// The console's slide, the cleared window, the picture, the console over
// it, presented.
void vkPaintLoadingImage(const char *path);
