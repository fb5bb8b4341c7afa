/*
 * A QLabel that keeps its whole text in text() but draws a shortened copy that fits its width.
 * fitted chooses the shortening in order: the whole text if it fits, then the longest path-like
 * run elided in its middle, then that run replaced by a single ellipsis, and finally the whole
 * text elided at its end. shownText feeds fitted the same room that paintEvent draws in. On a
 * tooltip event, the panel shows wholeToolTip. minimumSizeHint lets the bar squeeze the panel
 * below its text's width.
 */
#include "ui/status_panel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QToolTip>
#include <algorithm>

namespace {

// The longest run of the text that names a path: no blanks, a separator in it.
std::pair<qsizetype, qsizetype> pathIn(const QString& text) {
    // An optional drive letter, then a run without blanks or quotes that contains a slash or
    // backslash. The run must end on a character other than . , ; : or ), so trailing punctuation
    // stays with the words.
    static const QRegularExpression path(R"((?:[A-Za-z]:)?[^\s"]*[/\\][^\s"]*[^\s".,;:)])");
    std::pair<qsizetype, qsizetype> longest{-1, 0};
    for (auto it = path.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Strictly longer wins, so the first of equal-length runs is kept; {-1, 0} means the text
        // holds no path.
        if (m.capturedLength() > longest.second) longest = {m.capturedStart(), m.capturedLength()};
    }
    return longest;
}

}  // namespace

TStatusPanel::TStatusPanel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

QString TStatusPanel::fitted(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const auto [at, length] = pathIn(text);
    if (at >= 0) {
        const QString before = text.left(at), after = text.mid(at + length);
        const int rest = metrics.horizontalAdvance(before + after);
        // The path keeps a few letters of each end at least; else the words
        // around it are worth more than what is left of it.
        const int pathRoom = width - rest;
        // Example: with width 200 and the surrounding words taking 150, the path gets 50 pixels.
        // If "/ab…yz" measures 40, the path is elided in its middle to fit 50.
        if (pathRoom >= metrics.horizontalAdvance("/ab…yz")) {
            const QString path = metrics.elidedText(text.mid(at, length), Qt::ElideMiddle, pathRoom);
            return before + path + after;
        }
        // The words without the path, which the tooltip and the details
        // still give.
        const QString without = before + QChar(0x2026) + after;
        if (metrics.horizontalAdvance(without) <= width) return without;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

QString TStatusPanel::shownText() const {
    // Must match the rectangle paintEvent draws in: margins on both sides, plus the indent only
    // when it is positive.
    const int room = contentsRect().width() - 2 * margin() - std::max(indent(), 0);
    return fitted(text(), fontMetrics(), room);
}

QString TStatusPanel::wholeToolTip() const {
    const QString tip = toolTip();
    // The tooltip is returned unchanged when the text is drawn whole, or when the tooltip already
    // begins with the text. An empty tooltip on a shortened panel becomes the text alone.
    if (shownText() == text() || tip.startsWith(text())) return tip;
    return tip.isEmpty() ? text() : text() + "\n" + tip;
}

QSize TStatusPanel::minimumSizeHint() const {
    const QSize whole = QLabel::minimumSizeHint();
    // Room for "Ab…" plus frame and margins; taking the minimum keeps a shorter text's own hint.
    const int least = fontMetrics().horizontalAdvance("Ab…") + 2 * frameWidth() + 2 * margin();
    return {std::min(whole.width(), least), whole.height()};
}

void TStatusPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin() + std::max(indent(), 0), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}

bool TStatusPanel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const QString tip = wholeToolTip();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            // Returning true with an empty tooltip hides any tooltip still shown instead of
            // letting QLabel show its own.
            event->ignore();
        } else {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
        }
        return true;
    }
    return QLabel::event(event);
}
