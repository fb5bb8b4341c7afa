// The View menu, shared by the windows that open from it.

#include <QMenu>
#include <QMenuBar>

#include "ui/MainU.h"

QMenu* TMain::viewMenu() {
    if (auto* made = menuBar()->findChild<QMenu*>("ViewMenu", Qt::FindDirectChildrenOnly)) return made;
    auto* view = new QMenu("&View", menuBar());
    view->setObjectName("ViewMenu");
    // Between Options and About, whenever it is first asked for: About is
    // the bar's last item once it is there.
    QAction* about = nullptr;
    for (QAction* a : menuBar()->actions())
        if (a->text() == "&About") about = a;
    menuBar()->insertMenu(about, view);
    return view;
}
