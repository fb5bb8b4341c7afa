#pragma once
// `morvick-cli compare [options] OLD.json NEW.json` and
// `morvick-cli compare [options] OLD.json... -- NEW.json...`: two saved runs,
// or two sets of them, compared measure by measure, with a gate for CI.

#include <cstdio>
#include <string>

#include "display/report_compare.h"

namespace morvick::cli {

// argv[0] is "compare" (argv[0..argc) are the subcommand's own words).
// Prints the comparison on out, as text, Markdown (--markdown) or one JSON
// object (--json); problems go to err, each naming the file. Returns the
// exit code: 0 when the gate passed or there is none, 1 when a condition of
// --fail-if failed or could not be checked, or the output could not be
// written, 2 for a usage error, a report that cannot be read, or runs that
// did not measure the same thing (unless --force).
int runCompare(int argc, char** argv, std::FILE* out, std::FILE* err);

// A report file as compare takes it: a regular file (a FIFO or a device is
// refused unopened), at most kCompareMaxReportBytes, parsed with
// compareInputFromText. Consults the fault hooks through the platform layer.
CompareInput readCompareInput(const std::string& path);

}  // namespace morvick::cli
