#include "reports/report_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace orvane {
namespace {

constexpr std::size_t kWriteBuffer = 1 << 16;

}  // namespace

std::string path_in(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory == ".") return name;
  return directory + "/" + name;
}

/// One report's file descriptor behind its stdio stream; keeps the first error's errno, which
/// stdio itself forgets.
struct ReportFiles::Sink {
  int fd = -1;
  int error = 0;
  bool regular = true;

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

  static int close(void* cookie) {
    auto* sink = static_cast<Sink*>(cookie);
    const int result = ::close(sink->fd);
    if (result != 0 && errno != EINTR && sink->error == 0) sink->error = errno;
    sink->fd = -1;
    return sink->error == 0 ? 0 : -1;
  }
};

std::array<std::string, kReportFileCount> report_file_names(Variant variant) {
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

void remove_stale_partial_files(const std::string& directory, Variant variant) {
  for (const std::string& name : report_file_names(variant)) {
    const std::string partial = path_in(directory, name + kPartialSuffix);
    struct stat st {};
    if (::lstat(partial.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(partial.c_str());
  }
}

ReportFiles::ReportFiles() = default;

ReportFiles::~ReportFiles() {
  if (!committed_) discard();
}

std::string ReportFiles::open(const std::string& directory, Variant variant) {
  const auto names = report_file_names(variant);
  directory_ = directory;
  const std::string here = directory.empty() ? "." : directory;
  std::array<int, kReportFileCount> fds;
  fds.fill(-1);
  std::array<bool, kReportFileCount> created{};
  std::array<mode_t, kReportFileCount> modes{};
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
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return give_up(path + ": cannot create the report file: " + std::strerror(errno));
      if (::access(here.c_str(), W_OK | X_OK) != 0)
        return give_up(path + ": cannot create the report file: " + std::strerror(errno));
      partial_paths_[f] = path + kPartialSuffix;
      modes[f] = 0666;
      continue;
    }
    std::string target = path;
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
    if (S_ISREG(st.st_mode)) {
      ::close(fd);
      final_paths_[f] = target;
      partial_paths_[f] = target + kPartialSuffix;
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
    const int fd = ::open(partial, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
      return give_up(final_paths_[f] + ": cannot create the new report beside it: " + std::strerror(errno));
    created[f] = true;
    fds[f] = fd;
    if (modes[f] != 0666) (void)::fchmod(fd, modes[f]);  // an earlier file's permissions are kept
  }

  for (int f = 0; f < kReportFileCount; ++f) {
    auto sink = std::make_unique<Sink>();
    sink->fd = fds[f];
    sink->regular = !partial_paths_[f].empty();
    const cookie_io_functions_t functions{nullptr, &Sink::write, nullptr, &Sink::close};
    files_[f] = ::fopencookie(sink.get(), "w", functions);
    if (files_[f] == nullptr) {
      const std::string message = final_paths_[f] + ": cannot write the report file: " + std::strerror(errno);
      for (int g = 0; g < f; ++g) {
        std::fclose(files_[g]);
        files_[g] = nullptr;
        fds[g] = -1;
      }
      return give_up(message);
    }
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
  const bool write_failed = std::ferror(files_[f]) != 0;
  const bool close_failed = std::fclose(files_[f]) != 0;
  files_[f] = nullptr;
  if ((write_failed || close_failed) && failure_.empty()) {
    failure_ = final_paths_[f] + ": writing the report file failed";
    if (sink.error != 0) failure_ += std::string(": ") + std::strerror(sink.error);
  }
}

std::string ReportFiles::failure() const {
  if (!failure_.empty()) return failure_;
  for (int f = 0; f < kReportFileCount; ++f)
    if (sinks_[f] != nullptr && sinks_[f]->error != 0)
      return final_paths_[f] + ": writing the report file failed: " + std::strerror(sinks_[f]->error);
  return {};
}

std::string ReportFiles::commit() {
  for (int f = 0; f < kReportFileCount; ++f) close(static_cast<ReportFile>(f));
  if (std::string problem = failure(); !problem.empty()) return problem;
  for (int f = 0; f < kReportFileCount; ++f) {
    if (partial_paths_[f].empty() || sinks_[f] == nullptr) continue;
    if (::rename(partial_paths_[f].c_str(), final_paths_[f].c_str()) != 0)
      return final_paths_[f] + ": cannot put the new report in place: " + std::strerror(errno);
    sinks_[f].reset();  // in place: nothing left to remove
  }
  committed_ = true;
  return {};
}

void ReportFiles::discard() {
  for (int f = 0; f < kReportFileCount; ++f) {
    if (files_[f] != nullptr) std::fclose(files_[f]);
    files_[f] = nullptr;
    if (sinks_[f] != nullptr && !partial_paths_[f].empty()) ::unlink(partial_paths_[f].c_str());
    sinks_[f].reset();
  }
}

}  // namespace orvane
