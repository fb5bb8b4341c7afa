#pragma once
// `morvick-cli merge [--json] REPORT.json...`: one report of a fleet, from
// the --json reports that each host of it wrote for its shard.

#include <cstdio>

namespace morvick::cli {

// argv[0] is "merge" (the program's name and the word are both taken off
// by the caller's count: argv[0..argc) are the subcommand's own words).
// Prints the fleet's report on out, as text or with --json as one object;
// refusals and usage errors go to err, each naming the file and the field.
// Returns the exit code: 0 for a clean merge, 1 when the merged report is
// partial (a damaged or partial host, a shard in no readable report), has
// failures, or could not be written, 2 for a usage error or a refusal.
int runMerge(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace morvick::cli
