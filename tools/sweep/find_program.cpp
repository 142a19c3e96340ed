/*
 * Tries candidate directories in order and returns the first where the name is an executable
 * regular file, made absolute and canonical as far as the path exists; with --programs given, that
 * directory alone is tried.
 */
#include "find_program.hpp"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace orvane::sweep {

namespace fs = std::filesystem;

bool executable(const fs::path& path) {
  // Directories can carry the execute bit too, hence the regular-file test.
  return access(path.c_str(), X_OK) == 0 && fs::is_regular_file(path);
}

/// orvane_bas or orvane_itv: in --programs, beside this program, in the build tree, then on PATH.
std::optional<fs::path> find_program(const std::string& name, const fs::path& given) {
  std::vector<fs::path> places;
  if (!given.empty()) {
    places.push_back(given);
  } else {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      places.push_back(self.parent_path());
      places.push_back(self.parent_path() / ".." / ".." / "src");
    }
    if (const char* path = std::getenv("PATH")) {
      std::string list = path;
      // start <= size keeps empty entries: "/bin:" yields "/bin" and an empty path, and the empty
      // path makes the name relative to the current directory.
      for (std::size_t start = 0, end; start <= list.size(); start = end + 1) {
        end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        places.emplace_back(list.substr(start, end - start));
      }
    }
  }
  for (const fs::path& place : places) {
    if (executable(place / name)) return fs::weakly_canonical(fs::absolute(place / name));
  }
  return std::nullopt;
}

}  // namespace orvane::sweep
