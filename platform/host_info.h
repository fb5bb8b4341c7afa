#pragma once
// What a report names the machine and the moment by.

#include <ctime>
#include <string>

namespace morvick::platform {

// This machine's name as the system gives it; "" when it gives none.
std::string hostName();

// `t` as local time in ISO 8601 with its offset from UTC:
// "2026-12-16T14:05:09+01:00".
std::string localTimeText(std::time_t t);

}  // namespace morvick::platform
