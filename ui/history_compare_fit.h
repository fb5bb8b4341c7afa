#pragma once
// Room for a comparison the History window has just shown. Before Compare
// the lower pane of the window's splitter holds nothing, so the list of runs
// has all of the height, and the window is only as wide as the list; the
// figures would show as one row behind scroll bars, their change in per cent
// out of sight.

class QSplitter;
class QTableWidget;
class QWidget;

// Widens `window` until every column of `measures` shows, and gives the
// splitter's lower pane (`measures` with `below` under it, the Details fold's
// button) the height the figures need: first from the list of runs, which
// keeps its rows or at least a few of them, then by growing the window. The
// window grows up to its screen's available size less 40 pixels each way
// and is never made smaller; what still does not fit scrolls. Does nothing
// when `split` is null (a window built without one) or the window is not
// shown (its panes have no sizes yet).
void fitComparison(QWidget* window, QSplitter* split, QTableWidget* runs, QTableWidget* measures, QWidget* below);
