#pragma once
// Pieces of report lines shared by several report files.

#include <cstdint>
#include <cstdio>

#include "reports/outcome_tally.hpp"
#include "reports/report_files.hpp"

namespace orvane {

/// The column heads of the nine age groups, after a line's first two heads.
inline constexpr const char* kAgeGroupColumns = "\tAG1\tAG2\tAG3\tAG4\tAG5\tAG6\tAG7\tAG8\tAG9\n";

/// The column heads of the files with the three counts.
inline constexpr const char* kCountColumns = "DAYS\tNewIlln\tNewHosp\tNewDead\n";

/// The heading of a simulation's block in a daily or weekly file.
struct BlockHeading {
  ReportFile file;
  const char* banner;
  const char* columns;  ///< the first column heads, or all of them
  bool by_age_group;    ///< the nine age groups' heads follow `columns`
};

inline void write_block_heading(ReportFiles& files, const BlockHeading& h, std::int32_t simulation) {
  std::FILE* f = files[h.file];
  std::fputs(h.banner, f);
  std::fprintf(f, "SIMULATION %i \n", simulation);
  std::fprintf(f, "%s%s", h.columns, h.by_age_group ? kAgeGroupColumns : "");
}

/// `prefix`, the day or week number, the total and the nine age-group counts, each followed by a tab, then
/// `ending`.
inline void write_age_group_line(std::FILE* f, const char* prefix, std::int32_t first, std::int32_t total,
                                 const AgeGroupCounts& v, const char* ending) {
  static_assert(kAgeGroups == 9, "the format below has nine age-group fields");
  std::fprintf(f, "%s%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%i\t%s", prefix, first, total, v[1], v[2], v[3],
               v[4], v[5], v[6], v[7], v[8], v[9], ending);
}

/// A quotient whose denominator is zero is reported as 0.
inline double ratio(double numerator, double denominator) {
  return denominator == 0 ? 0.0 : numerator / denominator;
}

}  // namespace orvane
