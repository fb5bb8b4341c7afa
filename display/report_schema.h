#pragma once
// The number that every JSON report carries as "schema": a run's, a merged
// fleet's and a comparison's. Fields may be added under one number, so a
// reader ignores what it does not know; a field removed or renamed, or given
// another type or meaning, raises it. docs/morvick-report.schema.json
// describes this number's reports.

namespace morvick {

inline constexpr int kReportSchema = 1;

}  // namespace morvick
