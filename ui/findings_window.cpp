/*
 * A read-only, unwrapped, fixed-pitch view of the last report. Each call to showFindings replaces
 * the text and widens the dialog to fit the longest line.
 */
#include "ui/findings_window.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <algorithm>
#include <QVBoxLayout>

#include "ui/screen_fit.h"

TFindingsWindow::TFindingsWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("FindingsWindow");
    setWindowTitle("Findings");
    setModal(false);
    Text = new QPlainTextEdit(this);
    Text->setReadOnly(true);
    // The report's columns line up only in a fixed-pitch font.
    Text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Text->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text);
    resize(720, 520);
    keepOnScreen(this);
    showFindings(QString());
}

void TFindingsWindow::showFindings(const QString& text) {
    // The placeholder keeps an empty report from leaving a blank window.
    Text->setPlainText(text.isEmpty() ? QString("No run has results yet.") : text);
    // Wide enough for the longest line (a slowest file's path), up to what
    // the screen holds; never narrowed under the user.
    const QFontMetrics metrics(Text->font());
    int widest = 0;
    // Measures each shown line, the placeholder included, in the view's font.
    for (const QString& line : Text->toPlainText().split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
    // Adds everything around the text: the scroll bar, both frame edges, the document margins on
    // both sides, the layout margins and 8 spare pixels.
    const int want = widest + Text->verticalScrollBar()->sizeHint().width() + 2 * Text->frameWidth() +
                     static_cast<int>(2 * Text->document()->documentMargin()) + layout()->contentsMargins().left() +
                     layout()->contentsMargins().right() + 8;
    const QScreen* screen = this->screen();
    // Without a screen, the wanted width is used as it is.
    const int room = screen ? screen->availableGeometry().width() - 40 : want;
    // The dialog only ever widens, and never beyond the screen's width less 40.
    if (std::min(want, room) > width()) resize(std::min(want, room), height());
}

QString TFindingsWindow::findingsText() const { return Text->toPlainText(); }
