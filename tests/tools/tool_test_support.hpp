/*
 * Gives each test a fresh scratch directory under the system temporary directory, named after its
 * suite, test and process id, emptied when made and removed when destroyed. It also provides
 * helpers that read a whole file as bytes, write one by truncating it, and split text into lines.
 */
#pragma once
// Scratch directories and whole-file helpers shared by the tests of the tools.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace orvane::tools::testing {

namespace fs = std::filesystem;

/// A fresh directory for one test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("orvane_tool_") + info->test_suite_name() + "_" + info->name() + "_" +
                       std::to_string(::getpid());
    // Parameterized test names such as Prefix/Suite and Test/0 contain slashes, which would
    // otherwise create nested directories.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = fs::temp_directory_path() / name;
    // Clears anything left behind by an earlier run that used the same name.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// A missing or unreadable file gives an empty string, because the stream then yields no
// characters.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each newline: a final line without one is still kept, and a trailing newline
  // adds no empty line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace orvane::tools::testing
