#pragma once
// The remembered values' store, read and written whole by one call each, so
// that both run off the window's thread: every QSettings object reads its
// file when it is made and writes it on sync, under a lock shared by every
// object of the same file, so none may live on the window's thread while the
// file may sit on a share that stops answering. The window keeps the values
// themselves in memory between the two calls.

#include <QString>
#include <QStringList>
#include <QVariant>

struct StoredSettings {
    QString fileName;  // the store's file (the registry key on Windows)
    // The file is there but cannot be read or parsed: the values are left
    // unset and the file is written anew, whole, on close.
    bool unsound = false;
    // Each invalid when not stored.
    QVariant mask, workPath, recurse, cold, oneFileSystem, readers;
    // Why the empty file that keeps the key could not be made; empty when it
    // was made, or was there.
    QString keyProblem;
};

// Reads the six values and makes the store's file, empty, when it is
// missing (the store itself writes it only once a value changes). Blocks on
// a share that does not answer: never on the window's thread.
StoredSettings readStoredSettings();

struct SettingsToSave {
    bool replaceWhole = false;  // the file could not be read: not patched
    QString mask, workPath, recurse, cold, oneFileSystem, readers;
};

// Writes the values and waits for the store's file to be written. Empty on
// success, else the sentence naming the file and the cause. Blocks as above.
QString writeStoredSettings(const SettingsToSave& values);

// Where the store keeps its file by default, found without opening it: for
// a message about a store that has not answered.
QString settingsPlace();
