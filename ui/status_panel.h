#pragma once
// A panel of the status bar that never cuts the words that say what is wrong.
// Its text stays whole (text(), and what a screen reader is given); only the
// drawing is shortened to the room the bar leaves: a path in the text loses
// its middle first, and only when the rest does not fit either is the text
// shortened at its end. A shortened panel shows its whole text as the first
// part of its tooltip.

#include <QLabel>

class TStatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit TStatusPanel(QWidget* parent = nullptr);

    // The text as drawn in `width` pixels of `metrics`.
    static QString fitted(const QString& text, const QFontMetrics& metrics, int width);
    // The text as drawn now.
    QString shownText() const;
    // The tooltip as shown: the whole text first when it is drawn shortened.
    QString wholeToolTip() const;

    // Small enough for the bar to squeeze it: it shortens its text itself.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
