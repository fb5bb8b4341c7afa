#include "ui/findings_window.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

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
    showFindings(QString());
}

void TFindingsWindow::showFindings(const QString& text) {
    Text->setPlainText(text.isEmpty() ? QString("No run has results yet.") : text);
}

QString TFindingsWindow::findingsText() const { return Text->toPlainText(); }
