#pragma once
// Whole-file reading and writing for the sweep: a file read must be a regular file of sane size, a file
// written replaces the old one whole or not at all, and a failure names the file and the reason.

#include <cstddef>
#include <filesystem>
#include <string>

namespace orvane::sweep {

/// Reads `path`, which must be a regular file of at most `limit` bytes (devices, pipes and directories
/// are refused before anything is read). Throws PlanError naming the file and the reason.
std::string read_text(const std::filesystem::path& path, std::size_t limit = std::size_t{1} << 30);

/// Writes `text` to `path` through a temporary file beside it and a rename. Throws PlanError naming the
/// file and the system's reason ("No space left on device"); the temporary file does not stay behind.
void write_text(const std::filesystem::path& path, const std::string& text);

/// "PATH: what: the system's reason", for errno after a failed call.
std::string system_error(const std::filesystem::path& path, const std::string& what);

}  // namespace orvane::sweep
