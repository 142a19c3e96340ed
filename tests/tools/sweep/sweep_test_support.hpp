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

using tools::testing::lines_of;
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

/// A row of a tab-separated table with a header, by column name.
using Row = std::map<std::string, std::string>;

/// The rows of a tab-separated table with a header line.
inline std::vector<Row> read_table(const fs::path& path) {
  std::vector<Row> rows;
  std::vector<std::string> header;
  for (const std::string& line : lines_of(read_file(path))) {
    std::vector<std::string> cells;
    for (std::size_t start = 0, end; start <= line.size(); start = end + 1) {
      end = line.find('\t', start);
      if (end == std::string::npos) end = line.size();
      cells.push_back(line.substr(start, end - start));
    }
    if (header.empty()) {
      header = cells;
      continue;
    }
    Row row;
    for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
    rows.push_back(row);
  }
  return rows;
}

/// The files of OUT/results but provenance.txt, which differs as the command lines do.
inline std::map<std::string, std::string> results_but_provenance(const fs::path& out) {
  auto files = files_in(out / "results");
  files.erase("provenance.txt");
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

/// Environment variables set for a called program.
using Environment = std::vector<std::pair<std::string, std::string>>;

/// Runs a program with `args` and `environment` added; `on_start` gets its process id (for signals).
template <typename OnStart>
SweepCall call(const std::vector<std::string>& args, const fs::path& scratch, OnStart on_start,
               const Environment& environment = {}) {
  const fs::path out = scratch / "call.out";
  const fs::path err = scratch / "call.err";
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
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
inline SweepCall sweep(std::vector<std::string> args, const fs::path& scratch,
                       const Environment& environment = {}) {
  args.insert(args.begin(), {ORVANE_SWEEP_PROGRAM, "--programs", ORVANE_PROGRAMS_DIR});
  return call(
      args, scratch, [](pid_t) {}, environment);
}

/// orvane_sweep with the programs of `programs` (wrappers, fakes) instead of the real ones.
template <typename OnStart>
SweepCall sweep_with(const fs::path& programs, std::vector<std::string> args, const fs::path& scratch,
                     OnStart on_start) {
  args.insert(args.begin(), {ORVANE_SWEEP_PROGRAM, "--programs", programs.string()});
  return call(args, scratch, on_start);
}

/// A directory holding an executable script called orvane_bas and one called orvane_itv, both `body`.
inline fs::path fake_programs(const fs::path& dir, const std::string& body) {
  fs::create_directories(dir);
  for (const char* name : {"orvane_bas", "orvane_itv"}) {
    write_file(dir / name, "#!/bin/bash\n" + body);
    fs::permissions(dir / name, fs::perms::owner_all);
  }
  return dir;
}

/// Whether a process lives (a zombie does not count).
inline bool process_alive(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  const auto close = stat.rfind(')');
  return close == std::string::npos || stat.substr(close + 2, 1) != "Z";
}

}  // namespace orvane::sweep::testing
