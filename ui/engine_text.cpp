/*
 * Converts QString to and from the engine's UTF-8 strings using explicit lengths, so embedded NULs
 * survive.
 */
#include "ui/engine_text.h"

std::string toEngineText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

QString fromEngineText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
