#pragma once
// Where the tools find the simulation programs they start: orvane_bas and orvane_itv.

#include <filesystem>
#include <optional>
#include <string>

namespace orvane::sweep {

/// Whether `path` is a regular file this process may execute.
bool executable(const std::filesystem::path& path);

/// orvane_bas or orvane_itv: in --programs, beside this program, in the build tree, then on PATH.
std::optional<std::filesystem::path> find_program(const std::string& name,
                                                  const std::filesystem::path& given);

}  // namespace orvane::sweep
