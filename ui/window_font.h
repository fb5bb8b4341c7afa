#pragma once
// The windows' face: "MS Sans Serif" at 8 points of a 96-pixels-per-inch
// screen, so every caption fits the place it was drawn for.

#include <QFont>

// Loads the face from a font file where the system does not offer it (a
// machine with Wine's fonts); falls back to an 8-point sans serif. The size
// is in pixels, so the captions keep their fit at any screen resolution.
QFont windowFont();
