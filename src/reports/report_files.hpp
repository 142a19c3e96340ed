#pragma once
// The seventeen report files of a program, in the working directory (or a given directory), in a
// fixed order and written without line-end translation. A run writes them under temporary names
// and renames them into place only when every write and close succeeded, so an earlier run's set
// is replaced whole or not at all.

#include <array>
#include <cstdio>
#include <memory>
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

/// `name` inside `directory`, as the messages show it: bare for the working directory.
std::string path_in(const std::string& directory, const std::string& name);

/// The file names, in the order of creation; four of them depend on the program.
std::array<std::string, kReportFileCount> report_file_names(Variant variant);

/// What is appended to a report's name while it is being written.
inline constexpr const char* kPartialSuffix = ".partial";

/// The journal of a report set being put in place: written before the first rename and removed
/// after the last, so that while it exists the set may be part new, part old.
inline constexpr const char* kJournalName = "reports.journal";

/// Whether `directory` holds a report set that a run began to put in place and did not finish.
bool report_set_unfinished(const std::string& directory);

/// Finishes putting in place the report set of a run that was killed while doing it, as its
/// journal records. Empty on success (or when there was nothing to finish), else the reason. Only
/// safe while holding the directory's lock.
std::string complete_unfinished_report_set(const std::string& directory);

/// Removes the temporary files that a killed run left in `directory`. Only safe while holding the
/// directory's lock, and after complete_unfinished_report_set().
void remove_stale_partial_files(const std::string& directory, Variant variant);

class ReportFiles {
 public:
  ReportFiles();
  ReportFiles(const ReportFiles&) = delete;
  ReportFiles& operator=(const ReportFiles&) = delete;
  /// Removes the temporary files unless commit() succeeded.
  ~ReportFiles();

  /// Checks that all seventeen reports can be replaced and that no two of them are one file, then
  /// creates their temporary files. On failure nothing is left behind and the message names the
  /// report that cannot be written.
  std::string open(const std::string& directory, Variant variant);

  std::FILE* operator[](ReportFile f) const { return files_[f]; }
  /// Flushes, syncs and closes one file; a failed write or close is remembered for failure().
  void close(ReportFile f);
  /// Empty, or a message naming the first file whose writing failed and why.
  std::string failure() const;
  /// Records a failure of the writing of a report that happened outside its stream.
  void fail(const std::string& message) {
    if (failure_.empty()) failure_ = message;
  }
  /// The directory given to open().
  const std::string& directory() const { return directory_; }

  /// Renames every closed temporary file over its report, recorded first in the journal so that a
  /// run killed among the renames leaves a set the next run completes. Empty on success, else the
  /// reason.
  std::string commit();
  /// Closes and removes every temporary file; the earlier reports stay as they were.
  void discard();

  struct Sink;

 private:
  std::array<std::FILE*, kReportFileCount> files_{};
  std::array<std::string, kReportFileCount> final_paths_{};
  std::array<std::string, kReportFileCount>
      partial_paths_{};  ///< empty: written in place (a device or a pipe)
  /// How the journal names each report: its name in the directory, or the absolute path of a
  /// link's target.
  std::array<std::string, kReportFileCount> journal_names_{};
  std::array<std::unique_ptr<Sink>, kReportFileCount> sinks_;
  std::string failure_;
  std::string directory_;
  bool committed_ = false;
};

}  // namespace orvane
