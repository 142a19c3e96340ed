/*
 * Writes a run's seventeen reports so that an earlier set is replaced whole or not at all. open()
 * checks every report's place, then creates a ".partial" file beside each regular file, while
 * devices and pipes are written in place, and wraps each descriptor in a stdio stream whose Sink
 * keeps the first errno. close() flushes, syncs and closes one stream. commit() then writes a
 * journal naming the files to rename, renames each partial over its report and removes the
 * journal. A run killed among the renames leaves the journal, which
 * complete_unfinished_report_set() follows before remove_stale_partial_files() clears leftovers;
 * without a commit the destructor removes the partials.
 */
#include "reports/report_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace orvane {
namespace {

// Each stream gets this 64 KiB buffer through setvbuf, so Sink::write is called with large chunks
// rather than line by line.
constexpr std::size_t kWriteBuffer = 1 << 16;

}  // namespace

std::string path_in(const std::string& directory, const std::string& name) {
  // An empty directory or "." gives the bare name: path_in(".", "summary.out") is "summary.out",
  // while path_in("out", "summary.out") is "out/summary.out".
  if (directory.empty() || directory == ".") return name;
  return directory + "/" + name;
}

/// One report's file descriptor behind its stdio stream; keeps the first error's errno, which
/// stdio itself forgets.
struct ReportFiles::Sink {
  int fd = -1;
  int error = 0;
  bool regular = true;

  // The write hook given to fopencookie loops until the whole buffer is out, because ::write may
  // write only part of it, and retries on EINTR. On an error only the first errno is kept, and -1
  // marks the stream as failed for ferror.
  static ssize_t write(void* cookie, const char* buffer, std::size_t size) {
    auto* sink = static_cast<Sink*>(cookie);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(sink->fd, buffer + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (sink->error == 0) sink->error = errno;
        return -1;
      }
      done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  // EINTR from close is not counted as an error. The result is -1 whenever any earlier write
  // failed, so fclose also reports a stream whose writing failed.
  static int close(void* cookie) {
    auto* sink = static_cast<Sink*>(cookie);
    const int result = ::close(sink->fd);
    if (result != 0 && errno != EINTR && sink->error == 0) sink->error = errno;
    sink->fd = -1;
    return sink->error == 0 ? 0 : -1;
  }
};

std::array<std::string, kReportFileCount> report_file_names(Variant variant) {
  // The variant sets the suffix of the four .xls names: "output_day_itv.xls" for the intervention
  // program, "output_day_bas.xls" for the baseline.
  const std::string v = variant == Variant::kIntervention ? "_itv" : "_bas";
  return {"summary.out",
          "simdata.out",
          "outcome.out",
          "dayreport.out",
          "output_day" + v + ".xls",
          "dayagilln.out",
          "dayaghosp.out",
          "dayagdead.out",
          "ExcDayAGilln" + v + ".xls",
          "ExcDayAGhosp" + v + ".xls",
          "ExcDayAGdead" + v + ".xls",
          "weekreport.out",
          "weekagilln.out",
          "weekaghosp.out",
          "weekagdead.out",
          "weekreportsum.out",
          "weekreportsumexcel.xls"};
}

namespace {

// complete_unfinished_report_set() accepts only a journal whose first line is exactly this text
// and whose last line is kJournalEnd.
constexpr const char* kJournalHeading = "orvane report set, renamed from NAME.partial to NAME:";
constexpr const char* kJournalEnd = "end";

std::string journal_path(const std::string& directory) {
  return path_in(directory, kJournalName);
}

/// Makes the renames and removals in `directory` durable.
void sync_directory(const std::string& directory) {
  // Syncing the directory is best effort: a directory that cannot be opened, or a failing fsync,
  // is ignored.
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

/// Writes `text` as the file `path`: first under a temporary name, synced, then renamed.
std::string write_whole_file(const std::string& path, const std::string& text) {
  const std::string partial = path + kPartialSuffix;
  ::unlink(partial.c_str());
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  std::size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // EINVAL and EROFS mean the file cannot be synced rather than that the data was lost, so they do
  // not count as failures.
  if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  // The rename comes only after the data is synced and closed, so `path` always holds either its
  // old content or the whole new text.
  if (error == 0 && ::rename(partial.c_str(), path.c_str()) != 0) error = errno;
  // On any failure the partial file is removed; an empty result means success.
  if (error != 0) {
    ::unlink(partial.c_str());
    return std::strerror(error);
  }
  return {};
}

bool is_regular_file(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link counts as not regular even when its target is a regular
  // file.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool report_set_unfinished(const std::string& directory) {
  struct stat st {};
  // Any entry at the journal's name, whatever its type, marks the set as unfinished.
  return ::lstat(journal_path(directory).c_str(), &st) == 0;
}

std::string complete_unfinished_report_set(const std::string& directory) {
  const std::string journal = journal_path(directory);
  // A journal cut short by a kill was never put in place: no rename had begun.
  if (is_regular_file(journal + kPartialSuffix)) ::unlink((journal + kPartialSuffix).c_str());
  if (!report_set_unfinished(directory)) return {};
  const std::string refused =
      journal + ": cannot complete the report set that a stopped run left unfinished: ";
  if (!is_regular_file(journal)) return refused + "it is not a regular file";
  const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return refused + std::strerror(errno);
  std::string text;
  char buffer[4096];
  // The text is read up to just over 64 KiB; a longer file is refused rather than parsed.
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() > 64 * 1024) {
      ::close(fd);
      return refused + (n < 0 ? std::strerror(errno) : "it is too long to be a journal");
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // The heading, one report a line, then the end line: anything else is not a journal of ours.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // Every line, the end line included, must end in a newline; text after the last newline means
    // the journal was cut short.
    if (end == std::string::npos) return refused + "it is cut short";
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (lines.size() < 2 || lines.front() != kJournalHeading || lines.back() != kJournalEnd)
    return refused + "it is not a report journal";
  // The lines between the heading and the end line are the reports to rename.
  for (std::size_t k = 1; k + 1 < lines.size(); ++k) {
    const std::string& name = lines[k];
    // A name is either bare, meaning a file in the directory, or absolute, as open() records a
    // link's target; a relative path with a slash is refused.
    if (name.empty() || (name.front() != '/' && name.find('/') != std::string::npos))
      return refused + "it names \"" + name + "\", which is not a report";
    const std::string final_path = name.front() == '/' ? name : path_in(directory, name);
    const std::string partial = final_path + kPartialSuffix;
    // A report whose temporary file is gone was renamed before the run stopped.
    if (is_regular_file(partial) && ::rename(partial.c_str(), final_path.c_str()) != 0)
      return final_path + ": cannot put the new report in place: " + std::strerror(errno);
  }
  // The renames are made durable before the journal is removed, and the removal is then synced, so
  // a crash never leaves renames without their journal.
  sync_directory(directory);
  if (::unlink(journal.c_str()) != 0) return refused + std::strerror(errno);
  sync_directory(directory);
  return {};
}

void remove_stale_partial_files(const std::string& directory, Variant variant) {
  for (const std::string& name : report_file_names(variant)) {
    const std::string partial = path_in(directory, name + kPartialSuffix);
    struct stat st {};
    // Only regular files are removed, so whatever else stands at a ".partial" name stays.
    if (::lstat(partial.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(partial.c_str());
  }
}

ReportFiles::ReportFiles() = default;

ReportFiles::~ReportFiles() {
  // A ReportFiles destroyed without a successful commit removes its partial files; commit also
  // sets committed_ when it fails partway, so the journal's files survive.
  if (!committed_) discard();
}

std::string ReportFiles::open(const std::string& directory, Variant variant) {
  const auto names = report_file_names(variant);
  directory_ = directory;
  // The access check below needs a real path, so the working directory is written as ".".
  const std::string here = directory.empty() ? "." : directory;
  std::array<int, kReportFileCount> fds;
  fds.fill(-1);
  std::array<bool, kReportFileCount> created{};
  std::array<std::optional<mode_t>, kReportFileCount> modes{};    ///< of the file replaced
  std::array<std::pair<dev_t, ino_t>, kReportFileCount> files{};  ///< of a regular file replaced
  // Closes every descriptor opened so far and removes only the partials this call created, then
  // returns the message, so each failure reads as a single return.
  const auto give_up = [&](const std::string& message) {
    for (int f = 0; f < kReportFileCount; ++f) {
      if (fds[f] >= 0) ::close(fds[f]);
      if (created[f]) ::unlink(partial_paths_[f].c_str());
      fds[f] = -1;
    }
    return message;
  };

  // First make sure every report can be replaced, so that nothing is created for a run that
  // cannot finish. A device or a pipe in a report's place is written in place, as it cannot be
  // replaced; a symbolic link keeps pointing where it did and its target is replaced.
  for (int f = 0; f < kReportFileCount; ++f) {
    const std::string path = path_in(directory, names[f]);
    final_paths_[f] = path;
    struct stat st {};
    // A report that does not exist yet will be created, which requires write and search permission
    // on the directory.
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return give_up(path + ": cannot create the report file: " + std::strerror(errno));
      if (::access(here.c_str(), W_OK | X_OK) != 0)
        return give_up(path + ": cannot create the report file: " + std::strerror(errno));
      partial_paths_[f] = path + kPartialSuffix;
      journal_names_[f] = names[f];
      continue;
    }
    std::string target = path;
    // For a link, realpath gives the absolute target and stat takes the target's type, so the
    // checks below apply to the target.
    if (S_ISLNK(st.st_mode)) {
      char resolved[PATH_MAX];
      if (::realpath(path.c_str(), resolved) == nullptr || ::stat(resolved, &st) != 0)
        return give_up(path + ": cannot write the report file: it is a link to a missing file");
      target = resolved;
    }
    if (S_ISDIR(st.st_mode)) return give_up(path + ": cannot write the report file: it is a directory");
    // Opened without emptying it; a pipe is opened without waiting for a reader.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const std::string why = errno == ENXIO ? "it is a pipe that nothing reads" : std::strerror(errno);
      return give_up(path + ": cannot write the report file: " + why);
    }
    // For a regular file the descriptor served only to prove it writable; its new content goes to
    // the partial file.
    if (S_ISREG(st.st_mode)) {
      ::close(fd);
      // Two names of one file would each get the other's report: refused before any simulation.
      files[f] = {st.st_dev, st.st_ino};
      // Earlier reports that are regular files (a mode recorded and a partial path set) are
      // compared by device and inode, so two hard links or two links to one target are refused.
      for (int g = 0; g < f; ++g)
        if (modes[g] && !partial_paths_[g].empty() && files[g] == files[f])
          return give_up(path + ": cannot write the report file: it is the same file as " +
                         path_in(directory, names[g]) + " (a link); each report needs a file of its own");
      final_paths_[f] = target;
      partial_paths_[f] = target + kPartialSuffix;
      // The journal gets the bare name unless the report is a link, in which case it gets the
      // target's absolute path, the two forms complete_unfinished_report_set() accepts.
      journal_names_[f] = target == path ? names[f] : target;
      // Only the permission bits are kept, for fchmod on the new partial file.
      modes[f] = st.st_mode & 07777;
    } else {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      fds[f] = fd;
      partial_paths_[f].clear();
    }
  }

  // Then create the temporary files, replacing any that a killed run left behind.
  for (int f = 0; f < kReportFileCount; ++f) {
    if (partial_paths_[f].empty()) continue;
    const char* partial = partial_paths_[f].c_str();
    ::unlink(partial);
    // Mode 0666 is reduced by the umask; a replaced report's own bits are restored with fchmod.
    const int fd = ::open(partial, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
      return give_up(final_paths_[f] + ": cannot create the new report beside it: " + std::strerror(errno));
    created[f] = true;
    fds[f] = fd;
    if (modes[f]) (void)::fchmod(fd, *modes[f]);  // the replaced file's permissions are kept
  }

  for (int f = 0; f < kReportFileCount; ++f) {
    auto sink = std::make_unique<Sink>();
    sink->fd = fds[f];
    sink->regular = !partial_paths_[f].empty();
    // No read or seek hooks are given, so the streams can only be written.
    const cookie_io_functions_t functions{nullptr, &Sink::write, nullptr, &Sink::close};
    files_[f] = ::fopencookie(sink.get(), "w", functions);
    if (files_[f] == nullptr) {
      const std::string message = final_paths_[f] + ": cannot write the report file: " + std::strerror(errno);
      // Earlier streams are closed with fclose, which closes their descriptors through
      // Sink::close, so their fds entries are cleared to keep give_up from closing them again
      // while it still removes their partials.
      for (int g = 0; g < f; ++g) {
        std::fclose(files_[g]);
        files_[g] = nullptr;
        fds[g] = -1;
      }
      return give_up(message);
    }
    // The stream now owns the descriptor, and give_up no longer applies to it.
    fds[f] = -1;
    sinks_[f] = std::move(sink);
    std::setvbuf(files_[f], nullptr, _IOFBF, kWriteBuffer);
  }
  return {};
}

void ReportFiles::close(ReportFile f) {
  if (files_[f] == nullptr) return;
  Sink& sink = *sinks_[f];
  std::fflush(files_[f]);
  // A full disk can show only now, on a file system that allocates late.
  if (sink.regular && sink.error == 0 && ::fsync(sink.fd) != 0 && errno != EINVAL && errno != EROFS)
    sink.error = errno;
  // ferror must be read before fclose, after which the stream cannot be queried.
  const bool write_failed = std::ferror(files_[f]) != 0;
  const bool close_failed = std::fclose(files_[f]) != 0;
  files_[f] = nullptr;
  // Only the first failure is kept; the Sink's errno is added when one was recorded.
  if ((write_failed || close_failed) && failure_.empty()) {
    failure_ = final_paths_[f] + ": writing the report file failed";
    if (sink.error != 0) failure_ += std::string(": ") + std::strerror(sink.error);
  }
}

std::string ReportFiles::failure() const {
  // A failure recorded by close() or fail() comes first; otherwise the first report whose Sink
  // holds an errno is named, even if it is still open.
  if (!failure_.empty()) return failure_;
  for (int f = 0; f < kReportFileCount; ++f)
    if (sinks_[f] != nullptr && sinks_[f]->error != 0)
      return final_paths_[f] + ": writing the report file failed: " + std::strerror(sinks_[f]->error);
  return {};
}

std::string ReportFiles::commit() {
  // Every stream is closed, which flushes and syncs it, before the failure check, so a late write
  // error still stops the commit.
  for (int f = 0; f < kReportFileCount; ++f) close(static_cast<ReportFile>(f));
  if (std::string problem = failure(); !problem.empty()) return problem;
  std::string journal = std::string(kJournalHeading) + "\n";
  for (int f = 0; f < kReportFileCount; ++f)
    if (!partial_paths_[f].empty() && sinks_[f] != nullptr) journal += journal_names_[f] + "\n";
  journal += std::string(kJournalEnd) + "\n";
  if (const std::string why = write_whole_file(journal_path(directory_), journal); !why.empty())
    return journal_path(directory_) + ": cannot write the journal of the report set: " + why;
  // The journal is made durable before the first rename, so a crash after any rename finds it.
  sync_directory(directory_);
  for (int f = 0; f < kReportFileCount; ++f) {
    if (partial_paths_[f].empty() || sinks_[f] == nullptr) continue;
    if (::rename(partial_paths_[f].c_str(), final_paths_[f].c_str()) != 0) {
      // Left as the journal says: the next run in this directory completes the set.
      committed_ = true;
      return final_paths_[f] + ": cannot put the new report in place: " + std::strerror(errno) +
             "; the next run in this directory completes the set";
    }
    // Resetting the Sink keeps discard() from removing a path that now holds the finished report.
    sinks_[f].reset();  // in place: nothing left to remove
  }
  // The renames are made durable before the journal is removed, then the removal itself is synced.
  sync_directory(directory_);
  committed_ = true;
  ::unlink(journal_path(directory_).c_str());
  sync_directory(directory_);
  return {};
}

void ReportFiles::discard() {
  for (int f = 0; f < kReportFileCount; ++f) {
    if (files_[f] != nullptr) std::fclose(files_[f]);
    files_[f] = nullptr;
    // Only partial files whose Sink remains, not yet renamed, are removed; reports written in
    // place stay as written.
    if (sinks_[f] != nullptr && !partial_paths_[f].empty()) ::unlink(partial_paths_[f].c_str());
    sinks_[f].reset();
  }
}

}  // namespace orvane
