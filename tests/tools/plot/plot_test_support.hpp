#pragma once
// Scratch directories, fixture copies and file helpers shared by the orvane_plot tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_test_support.hpp"

namespace orvane::plot::testing {

namespace fs = std::filesystem;

inline const fs::path kFixtures = ORVANE_PLOT_FIXTURES;

using tools::testing::lines_of;
using tools::testing::read_file;
using tools::testing::ScratchDir;
using tools::testing::write_file;

inline std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const auto end = line.find('\t', start);
    fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

/// A writable copy of fixture run `name` ("expected-bas", "expected-itv") under `parent`.
inline fs::path copy_fixture(const std::string& name, const fs::path& parent) {
  const fs::path target = parent / name;
  fs::copy(kFixtures / name, target, fs::copy_options::recursive);
  for (const auto& entry : fs::directory_iterator(target)) {
    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  }
  return target;
}

}  // namespace orvane::plot::testing
