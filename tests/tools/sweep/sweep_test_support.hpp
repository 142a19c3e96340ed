#pragma once
// Scratch directories, the shared golden run and a way to call orvane_sweep, for the sweep tests.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tool_test_support.hpp"

namespace orvane::sweep::testing {

namespace fs = std::filesystem;

/// The reference run whose inputs the sweep tests start from: a small town, four simulations.
inline const fs::path kGolden = fs::path(ORVANE_GOLDENS) / "edge_multi_sim";

using tools::testing::read_file;
using tools::testing::ScratchDir;
using tools::testing::write_file;

/// Every regular file directly in `dir`, by name, with its bytes.
inline std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_file(entry.path());
  }
  return files;
}

/// A base directory: the golden run's three input files, with `extra` appended to baseline.txt.
inline fs::path make_base(const fs::path& where, const std::string& extra = "") {
  const fs::path base = where / "base";
  fs::create_directories(base);
  for (const char* name : {"pop.dat", "baseline.txt", "intervention.txt"})
    fs::copy_file(kGolden / "Orvane" / name, base / name);
  if (!extra.empty()) {
    std::ofstream(base / "baseline.txt", std::ios::app) << extra;
  }
  return base;
}

struct SweepCall {
  int status = -1;
  std::string out;
  std::string err;
};

/// Runs a program with `args`; `on_start` gets its process id (for signals).
template <typename OnStart>
SweepCall call(const std::vector<std::string>& args, const fs::path& scratch, OnStart on_start) {
  const fs::path out = scratch / "call.out";
  const fs::path err = scratch / "call.err";
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  on_start(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  SweepCall result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = read_file(out);
  result.err = read_file(err);
  return result;
}

/// orvane_sweep with `args` after the program name.
inline SweepCall sweep(std::vector<std::string> args, const fs::path& scratch) {
  args.insert(args.begin(), {ORVANE_SWEEP_PROGRAM, "--programs", ORVANE_PROGRAMS_DIR});
  return call(args, scratch, [](pid_t) {});
}

}  // namespace orvane::sweep::testing
