/*
 * A non-modal dialog that copies what a status bar shows into a read-only text box, where it can
 * be selected and copied. panelsText builds the text from the bar's direct QLabel children, and
 * showPanels puts that text in the box. detailsText reads the box back. The box holds a snapshot:
 * later changes to the bar appear only after showPanels is called again.
 */
#include "ui/status_details.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "ui/screen_fit.h"

TStatusDetails::TStatusDetails(QWidget* parent) : QDialog(parent) {
    setObjectName("StatusDetails");
    setWindowTitle("Status details");
    setModal(false);
    Text = new QPlainTextEdit(this);
    Text->setObjectName("StatusDetailsText");
    Text->setReadOnly(true);
    Text->setAccessibleName("Status details");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text);
    layout->addWidget(buttons);
    resize(560, 240);
    keepOnScreen(this);
}

QString TStatusDetails::panelsText(const QStatusBar* bar) {
    QStringList lines;
    // Only labels that are direct children of the bar are read, in child order; labels nested
    // inside other widgets are skipped.
    for (const QLabel* panel : bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (panel->isHidden() || panel->text().isEmpty()) continue;
        lines << panel->text();
        const QString tip = panel->toolTip();
        // A tooltip that only repeats the panel's text adds nothing. Otherwise each tooltip line
        // is indented four spaces: a panel "Waiting" with the tip "a\nb" gives "Waiting\n    a\n
        // b".
        if (tip.isEmpty() || tip == panel->text()) continue;
        for (const QString& line : tip.split('\n')) lines << "    " + line;
    }
    // With no shown, non-empty panel, the box gets a sentence instead of staying blank.
    return lines.isEmpty() ? QString("The status bar shows nothing.") : lines.join('\n');
}

void TStatusDetails::showPanels(const QStatusBar* bar) { Text->setPlainText(panelsText(bar)); }

QString TStatusDetails::detailsText() const { return Text->toPlainText(); }
