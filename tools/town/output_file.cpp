/*
 * Checks and writes orvane_town's output file. check_output runs before the town is generated and
 * refuses a bad path early. write_output puts the text in a temporary file beside the target,
 * flushes it to disk and renames it over the target, so the target is either the old file or the
 * whole new one. Both resolve links with realpath, so the checked directory and the temporary file
 * are those of the link's target.
 */
#include "output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace orvane::town {
namespace {

// "pop.dat" gives ".", "/pop.dat" gives "/", and "out/pop.dat" gives "out".
std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string quoted(const std::string& path) {
  return "\"" + path + "\"";
}

}  // namespace

std::string check_output(const std::string& path) {
  if (path == "-") return {};
  if (path.empty()) return "--output needs a file name, or - for standard output";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode))
      return quoted(path) + ": not a regular file; give a file name, or - for standard output";
  } else if (errno != ENOENT) {
    return quoted(path) + ": cannot write there: " + std::strerror(errno);
  }
  // The temporary file goes beside the file itself, which for a link is beside its target.
  std::string target = path;
  char resolved[PATH_MAX];
  // realpath fails on a name that does not exist yet, which leaves the path as given.
  if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  const std::string directory = directory_of(target);
  struct stat dir {};
  if (::stat(directory.c_str(), &dir) != 0)
    return quoted(path) + ": cannot write there: " + directory + ": " + std::strerror(errno);
  if (!S_ISDIR(dir.st_mode))
    return quoted(path) + ": cannot write there: " + directory + " is not a directory";
  // Creating the temporary file and renaming it both need write and search permission on the
  // directory.
  if (::access(directory.c_str(), W_OK | X_OK) != 0)
    return quoted(path) + ": cannot write there: " + directory + ": " + std::strerror(errno);
  return {};
}

std::string write_output(const std::string& path, const std::string& text) {
  // Over a file-size limit a write fails with EFBIG instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string target = path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
  std::string temporary = target + ".XXXXXX";
  // mkostemp replaces the Xs with a unique suffix and creates the file for its owner alone; fchmod
  // below sets the final mode.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return quoted(path) + ": could not create a file beside it: " + std::strerror(errno);
  // A file replaced keeps its permissions; a new one gets those the umask gives.
  struct stat st {};
  mode_t mode = 0;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is set to 0 and at once put back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
  for (std::size_t done = 0; error == 0 && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A partial write continues from done, and an interrupted one is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      error = errno;
    else
      done += static_cast<std::size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());  // only the file made here
    return quoted(path) + ": could not write the town: " + std::strerror(error) + "; the file is as it was";
  }
  return {};
}

}  // namespace orvane::town
