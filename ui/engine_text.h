#pragma once
// Text at the window's boundary with the engine. The engine keeps names and
// paths as UTF-8 on every platform (its Windows layer turns them into the
// system's UTF-16), so the window converts with UTF-8 too, never with the
// local 8-bit code page that QFile::encodeName and decodeName use on Windows.

#include <QString>
#include <string>

// The text as UTF-8 bytes.
std::string toEngineText(const QString& text);
// UTF-8 bytes as text; bytes that are not valid UTF-8 (a POSIX name may hold
// any) are shown as U+FFFD.
QString fromEngineText(const std::string& text);
