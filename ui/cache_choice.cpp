/*
 * Turns the cache-eviction menu action on or off with a matching tooltip, clearing its check
 * whenever eviction is unavailable.
 */
#include "ui/cache_choice.h"

#include <QAction>

void showCacheChoice(QAction* choice, bool canEvict) {
    if (canEvict) {
        // Enabling leaves the check state as it was, and re-enables a choice that an earlier call
        // greyed out.
        choice->setEnabled(true);
        choice->setToolTip("Evict each file's pages from the system's cache before its timed read, so that "
                           "the figures are those of the disk or the share");
    } else {
        choice->setChecked(false);
        choice->setEnabled(false);
        choice->setToolTip("This system cannot evict a file's pages from its cache, so a file read "
                           "before may be read from memory");
    }
}
