#pragma once
// The windows' face: a scalable sans serif whose captions take, at 8 points
// of a 96-pixels-per-inch screen, the widths that "MS Sans Serif" gave them,
// so every caption fits the place it was drawn for, and that stays one face
// at every display scale.

#include <QFont>

// Wine's Tahoma (the face Wine itself shows for "MS Sans Serif" dialogs)
// where it is installed, else Liberation Sans, else the system's sans serif;
// all three are outlines. The size is in pixels, so the captions keep their
// fit at any screen resolution, and Qt's high-dpi scaling multiplies it with
// every position and size.
QFont windowFont();

// True when windowFont() draws its glyphs from outlines: a bitmap face keeps
// its glyph size when the display scale multiplies the spacing.
bool windowFontScales();
