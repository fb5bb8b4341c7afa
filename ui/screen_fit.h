#pragma once
// Every window of the program inside the part of its screen that windows may
// use: a window larger than that is made smaller (what it holds then scrolls),
// and one placed past an edge is moved back in.

#include <QRect>

class QScrollArea;
class QWidget;

// Where `window`'s frame may lie on the screen it is on (the primary one
// before it is shown).
QRect usableArea(const QWidget* window);

// From now on, each time `window` is shown (and once its frame is known) it
// is shrunk to the usable area, down to its minimum size, and moved so that
// its frame lies inside it, keeping its place where it already does.
void keepOnScreen(QWidget* window);

// A scroll area without a frame of its own around `content`, for a window
// whose content may need more room than the screen has. Scroll bars show
// only while the window is smaller than the content's minimum.
QScrollArea* scrollingInside(QWidget* content, QWidget* parent);
