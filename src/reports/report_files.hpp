#pragma once
// The seventeen report files of a program, created in the working directory (or a given directory)
// in a fixed order and written without line-end translation.

#include <array>
#include <cstdio>
#include <string>

namespace orvane {

enum class Variant { kBaseline, kIntervention };

enum ReportFile : int {
  kSummary,
  kSimData,
  kOutcome,
  kDayReport,
  kDayReportSheet,
  kDayAgIlln,
  kDayAgHosp,
  kDayAgDead,
  kDayAgIllnSheet,
  kDayAgHospSheet,
  kDayAgDeadSheet,
  kWeekReport,
  kWeekAgIlln,
  kWeekAgHosp,
  kWeekAgDead,
  kWeekReportSum,
  kWeekReportSumSheet,
  kReportFileCount
};

/// The file names, in the order of creation; four of them depend on the program.
std::array<std::string, kReportFileCount> report_file_names(Variant variant);

class ReportFiles {
 public:
  ReportFiles() = default;
  ReportFiles(const ReportFiles&) = delete;
  ReportFiles& operator=(const ReportFiles&) = delete;
  ~ReportFiles();

  /// Creates or empties all seventeen files, in order. Either every file is opened, or none is
  /// emptied, those it created are removed again, and the message names the file that failed.
  std::string open(const std::string& directory, Variant variant);

  std::FILE* operator[](ReportFile f) const { return files_[f]; }
  /// Flushes and closes one file; a failed write or close is remembered for failure().
  void close(ReportFile f);
  /// Empty, or a message naming the first file whose writing failed.
  const std::string& failure() const { return failure_; }

 private:
  std::array<std::FILE*, kReportFileCount> files_{};
  std::array<std::string, kReportFileCount> paths_{};
  std::string failure_;
};

}  // namespace orvane
