// The virtual screen: every overlay places itself on 800 x 600 units and is
// converted to window pixels at paint time. One pair of scales, computed once
// from the main window's size at the first conversion made while it exists
// (never again, even when the window changes size).
//
// Windows spanning several monitors side by side: the "screen" conversions
// put the virtual screen on the left monitor of two or the middle one of
// three. The monitor count is the manager's (RCTX->monitors); without a
// manager it counts as one.
#pragma once

#include "vendax/image/qrect.h"

class DTexFont;

constexpr int VK_SCREEN_WIDTH = 800, VK_SCREEN_HEIGHT = 600;

void vkInitScreenScale();
// Forgets the scales, for a host that makes a new main window (and tests).
void vkResetScreenScale();
float vkGetScreenScaleX();
float vkGetScreenScaleY();

// Truncated to int toward zero where the result is an int.
void vkScalePoint(int x, int y, int *px, int *py);
void vkScaleRect(const QRect &in, QRect *out);
void vkUnscaleRect(const QRect &in, QRect *out);
float vkScaleX(float x);
float vkScaleY(float y); // also heights
float vkScaleHeight(float h);
float vkUnscaleY(float y);
float vkScaleScreenX(float x);
float vkUnscaleScreenX(float x);
float vkScaleWidth(float w);
void vkScaleScreenRect(const QRect &in, QRect *out);

// The text centred in a rectangle of window pixels (y up, as the texture
// font draws), with a dark outline and shadow; a text too wide for the
// rectangle is drawn narrower for this call only.
void vkPaintText(const char *text, DTexFont *font, const QRect &rect);
