/*
 * Formats counts, byte sizes, speeds and times through a default QLocale() made at each call, so
 * the marks follow the default locale at that moment. localeForms hands the same count and decimal
 * forms to the engine as functions returning std::string.
 */
#include "ui/locale_numbers.h"

#include <QLocale>

QString countText(std::int64_t n) { return QLocale().toString(static_cast<qlonglong>(n)); }

QString countText(const std::optional<std::int64_t>& n) { return n ? countText(*n) : QString("-"); }

// Only exactly 1 takes the singular; 0 gives "0 bytes".
QString bytesText(std::int64_t n) { return countText(n) + (n == 1 ? " byte" : " bytes"); }

QString megabytesText(const std::optional<double>& bytesPerSecond) {
    if (!bytesPerSecond) return "-";
    // 'f': fixed point whatever the size.
    return QLocale().toString(*bytesPerSecond / 1e6, 'f', 1) + " MB/s";
}

QString millisecondsText(std::uint64_t ns) {
    return QLocale().toString(static_cast<double>(ns) / 1e6, 'f', 3) + " ms";
}

morvick::NumberForms localeForms() {
    morvick::NumberForms forms;
    forms.count = [](std::int64_t n) { return countText(n).toStdString(); };
    forms.decimal = [](double v, int decimals) { return QLocale().toString(v, 'f', decimals).toStdString(); };
    return forms;
}
