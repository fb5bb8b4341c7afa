// Options > Readers: how many files the next run reads at once.

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "ui/MainU.h"

// Builds Options > Readers as an exclusive group of checkable items, one for each kReaderChoices
// entry, with its count as data and 1 checked at first. chosenReaders and chooseReaders both go
// through ReadersChoice, so this has to run first.
void TMain::addReadersMenu(QMenu* options) {
    QMenu* menu = options->addMenu("&Readers");
    menu->setObjectName("ReadersMenu");
    menu->setToolTipsVisible(true);
    menu->menuAction()->setToolTip(
        "How many files the next run reads at once: on a network share one reader measures the round trip, "
        "several measure what the share can give");
    ReadersChoice = new QActionGroup(this);
    ReadersChoice->setExclusive(true);
    for (const int n : kReaderChoices) {
        QAction* a = menu->addAction(QString::number(n));
        a->setObjectName(QString("Readers%1").arg(n));
        a->setCheckable(true);
        a->setData(n);
        a->setChecked(n == 1);
        ReadersChoice->addAction(a);
    }
}

int TMain::chosenReaders() const {
    const QAction* checked = ReadersChoice->checkedAction();
    // Falls back to 1, the default count, when no item is checked.
    return checked ? checked->data().toInt() : 1;
}

bool TMain::chooseReaders(int readers) {
    for (QAction* a : ReadersChoice->actions())
        if (a->data().toInt() == readers) {
            a->setChecked(true);
            return true;
        }
    return false;
}
