/*
 * Whole-file input and output over POSIX calls. read_text opens without blocking, refuses anything
 * but a regular file within the limit, and reads to end of file. write_text writes PATH.tmp,
 * closes it and renames it over PATH, unlinking the temporary on each failure. Every failure is a
 * PlanError whose text comes from system_error or names the size.
 */
#include "file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plan.hpp"

namespace orvane::sweep {

// Reads errno itself, so callers build the message before close or unlink can overwrite it, as
// each error path below does.
std::string system_error(const std::filesystem::path& path, const std::string& what) {
  return path.string() + ": " + what + ": " + std::strerror(errno);
}

std::string read_text(const std::filesystem::path& path, std::size_t limit) {
  // O_NONBLOCK: opening a pipe without a writer must not hang before it is refused.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw PlanError(system_error(path, "cannot be read"));
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    throw PlanError(path.string() + ": not a regular file");
  }
  // The size from fstat refuses a large file before any read; the check after each append covers a
  // file that grows while it is read.
  if (static_cast<std::size_t>(info.st_size) > limit) {
    close(fd);
    throw PlanError(path.string() + ": too large (" + std::to_string(info.st_size) + " bytes; at most " +
                    std::to_string(limit) + ")");
  }
  std::string text;
  text.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string message = system_error(path, "cannot be read");
      close(fd);
      throw PlanError(message);
    }
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > limit) {
      close(fd);
      throw PlanError(path.string() + ": too large (more than " + std::to_string(limit) + " bytes)");
    }
  }
  close(fd);
  return text;
}

void write_text(const std::filesystem::path& path, const std::string& text) {
  // The temporary sits beside the target, e.g. out/a.tsv.tmp for out/a.tsv, so the rename stays
  // within one directory and replaces the file whole.
  const std::filesystem::path temporary = path.string() + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw PlanError(system_error(path, "cannot be written"));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so ENOSPC supplies the reason.
      if (n == 0) errno = ENOSPC;
      const std::string message = system_error(path, "cannot be written");
      close(fd);
      unlink(temporary.c_str());
      throw PlanError(message);
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) {
    const std::string message = system_error(path, "cannot be written");
    unlink(temporary.c_str());
    throw PlanError(message);
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string message = system_error(path, "cannot be replaced");
    unlink(temporary.c_str());
    throw PlanError(message);
  }
}

}  // namespace orvane::sweep
