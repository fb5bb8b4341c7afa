#pragma once
// The program's name as the system sees it: the settings' place, the desktop
// entry that the window belongs to.

// Sets the organisation and application names and the desktop file name.
// Sets no display name: the platform appends a display name to every window
// title (" — Tolvane Morvick" under X11 and Wayland), and each window's
// caption must read exactly as that window gives it.
void setApplicationIdentity();
