#include "reports/report_files.hpp"

#include <cerrno>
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

std::string ReportFiles::check_writable(const std::string& directory, Variant variant) {
  for (const std::string& name : report_file_names(variant)) {
    const std::string path = path_in(directory, name);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return path + ": cannot create the report file: it is a directory";
      // Opening without O_TRUNC leaves the file's bytes as they are.
      const int fd = ::open(path.c_str(), O_WRONLY);
      if (fd < 0) return path + ": cannot write the report file: " + std::strerror(errno);
      ::close(fd);
    } else {
      const std::string dir = directory.empty() ? "." : directory;
      if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return path + ": cannot create the report file: " + std::strerror(errno);
    }
  }
  return {};
}

std::string ReportFiles::open(const std::string& directory, Variant variant) {
  const auto names = report_file_names(variant);
  for (int f = 0; f < kReportFileCount; ++f) {
    const std::string path = path_in(directory, names[f]);
    paths_[f] = path;
    files_[f] = std::fopen(path.c_str(), "wb");
    if (files_[f] == nullptr) return path + ": cannot create the report file: " + std::strerror(errno);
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
