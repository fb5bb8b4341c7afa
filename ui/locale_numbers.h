#pragma once
// Numbers as the user's locale (QLocale()) writes them, for the windows
// added beside the main one: its thousands mark and its decimal mark, never
// alike, where the main window keeps its own fixed forms ("." between
// thousands). Speeds in MB/s (10^6 bytes a second), sizes in bytes.

#include <QString>
#include <cstdint>
#include <optional>

#include "display/number_forms.h"

// A count or a size, grouped: "1,506,535,292" or "1.506.535.292".
QString countText(std::int64_t n);
// "-" when empty.
QString countText(const std::optional<std::int64_t>& n);
// "1,506,535,292 bytes".
QString bytesText(std::int64_t n);
// 10^6 bytes a second with a digit after the point ("3,396.8 MB/s"); "-" when
// empty. Never an exponent.
QString megabytesText(const std::optional<double>& bytesPerSecond);
// Nanoseconds as milliseconds to the microsecond ("14.744 ms").
QString millisecondsText(std::uint64_t ns);
// The same forms for a report the engine writes (Findings).
morvick::NumberForms localeForms();
