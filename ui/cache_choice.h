#pragma once
// How Options > "Read past the cache" looks on a system that can or cannot
// evict a file's pages from its cache (platform::canDropCachedPages(); not
// on Windows): enabled with what it does as its tooltip, or greyed out with
// the reason.

class QAction;

// Sets the action's enabled state and tooltip for `canEvict`. A greyed
// choice is also unchecked: no run reads past the cache there.
void showCacheChoice(QAction* choice, bool canEvict);
