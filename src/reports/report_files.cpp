#include "reports/report_files.hpp"

#include <cerrno>
#include <vector>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

constexpr std::size_t kWriteBuffer = 1 << 16;

std::string path_in(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory == ".") return name;
  return directory + "/" + name;
}

}  // namespace

std::array<std::string, kReportFileCount> report_file_names(Variant variant) {
  const std::string v = variant == Variant::kIntervention ? "_itv" : "_bas";
  return {"summary.out",          "simdata.out",          "outcome.out",          "dayreport.out",
          "output_day" + v + ".xls", "dayagilln.out",     "dayaghosp.out",        "dayagdead.out",
          "ExcDayAGilln" + v + ".xls", "ExcDayAGhosp" + v + ".xls", "ExcDayAGdead" + v + ".xls",
          "weekreport.out",       "weekagilln.out",       "weekaghosp.out",       "weekagdead.out",
          "weekreportsum.out",    "weekreportsumexcel.xls"};
}

ReportFiles::~ReportFiles() {
  for (std::FILE*& f : files_)
    if (f != nullptr) std::fclose(f);
}

std::string ReportFiles::open(const std::string& directory, Variant variant) {
  const auto names = report_file_names(variant);
  std::array<int, kReportFileCount> fds;
  fds.fill(-1);
  std::vector<std::string> created;
  const auto give_up = [&](const std::string& message) {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
    for (const std::string& path : created) ::unlink(path.c_str());
    return message;
  };
  // First open every file without emptying any; a pipe is opened without waiting for a reader.
  for (int f = 0; f < kReportFileCount; ++f) {
    const std::string path = path_in(directory, names[f]);
    paths_[f] = path;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created.push_back(path);
    } else if (errno == EEXIST) {
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0)
        return give_up(path + ": cannot write the report file: it is a link to a missing file");
      if (S_ISDIR(st.st_mode)) return give_up(path + ": cannot write the report file: it is a directory");
      fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        const std::string why = errno == ENXIO ? "it is a pipe that nothing reads" : std::strerror(errno);
        return give_up(path + ": cannot write the report file: " + why);
      }
    } else {
      return give_up(path + ": cannot create the report file: " + std::strerror(errno));
    }
    fds[f] = fd;
  }
  // Then empty them, as an earlier run's files are replaced.
  for (int f = 0; f < kReportFileCount; ++f) {
    const int flags = ::fcntl(fds[f], F_GETFL);
    ::fcntl(fds[f], F_SETFL, flags & ~O_NONBLOCK);
    struct stat st {};
    if (::fstat(fds[f], &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fds[f], 0) != 0)
      return give_up(paths_[f] + ": cannot empty the report file: " + std::strerror(errno));
  }
  for (int f = 0; f < kReportFileCount; ++f) {
    files_[f] = ::fdopen(fds[f], "wb");
    fds[f] = -1;
    std::setvbuf(files_[f], nullptr, _IOFBF, kWriteBuffer);
  }
  return {};
}

void ReportFiles::close(ReportFile f) {
  if (files_[f] == nullptr) return;
  const bool write_failed = std::ferror(files_[f]) != 0;
  const bool close_failed = std::fclose(files_[f]) != 0;
  files_[f] = nullptr;
  if ((write_failed || close_failed) && failure_.empty()) failure_ = paths_[f] + ": writing the report file failed";
}

}  // namespace orvane
