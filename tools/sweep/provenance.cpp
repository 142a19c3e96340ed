/*
 * Records what a sweep's results were made with and guards against mixing program builds.
 * program_files takes the SHA-256 of each program file once. check_program_files compares those
 * sums with the programs.sha256 file in the output directory. It refuses to go on when runs
 * already have outcomes there and the files differ; otherwise it rewrites that file.
 * provenance_text turns the same ProgramFile values, the command, the working directory, the plan,
 * the base files and the stream warnings into the text of provenance.txt. A checksum input that
 * cannot be read becomes a PlanError.
 */
#include "provenance.hpp"

#include <stdlib.h>

#include <algorithm>
#include <map>

#include "child_process.hpp"
#include "file_io.hpp"
#include "plan.hpp"
#include "script_text.hpp"
#include "sha256.hpp"

namespace orvane::sweep {
namespace {

std::string checksum_of(const fs::path& path) {
  const auto sum = tools::sha256_of_file(path);
  // sha256_of_file gives no value when the file cannot be read, and that is turned into a one-line
  // PlanError naming the path.
  if (!sum) throw PlanError(path.string() + ": cannot be read to take its checksum");
  return *sum;
}

/// The first line a program prints for --version, asked where it can write nothing that matters.
std::string version_of(const fs::path& program, const fs::path& scratch) {
  // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the new directory's path.
  // The program runs there, and the directory is then removed with errors ignored.
  std::string pattern = (scratch / ".version-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return "unknown (no directory to ask it in)";
  const tools::ProgramResult r = tools::run_program({program.string(), "--version"}, pattern);
  std::error_code ec;
  fs::remove_all(pattern, ec);
  // Only the first output line is kept, cut to 200 characters, with tabs and carriage returns
  // turned into spaces so that it fits one tab-separated field.
  std::string line = r.output.substr(0, r.output.find('\n'));
  if (line.size() > 200) line.resize(200);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return c == '\t' || c == '\r'; }, ' ');
  // When the run is not ok, its status is recorded instead of whatever it printed.
  if (!r.ok()) return "unknown (--version ended with status " + std::to_string(r.exit_code) + ")";
  return line;
}

}  // namespace

std::vector<ProgramFile> program_files(const Programs& programs) {
  std::vector<ProgramFile> files;
  for (const Variant v : programs.variants) {
    ProgramFile f;
    // Any variant other than the intervention is named orvane_bas.
    f.name = v == Variant::kIntervention ? "orvane_itv" : "orvane_bas";
    f.path = programs.of(v);
    f.sha256 = checksum_of(f.path);
    files.push_back(f);
  }
  return files;
}

fs::path program_checksums_path(const fs::path& out) {
  return out / "programs.sha256";
}

void check_program_files(const fs::path& out, const std::vector<ProgramFile>& files,
                         const std::vector<Run>& runs) {
  const fs::path recorded_path = program_checksums_path(out);
  std::string text;
  // The text is rebuilt in the order of files and compared whole with the recorded file, so a
  // change of path, checksum or order all count as different.
  for (const ProgramFile& f : files) text += f.sha256 + "  " + f.path.string() + "\n";
  std::error_code ec;
  if (fs::exists(recorded_path, ec)) {
    // "SUM  PATH" lines, one per program, in the order the sweep runs them.
    const std::string recorded = read_text(recorded_path);
    if (recorded == text) return;
    // A difference matters only when some run has an outcome other than pending; with none, the
    // new checksums overwrite the old.
    const bool any_recorded_run = std::any_of(
        runs.begin(), runs.end(), [](const Run& run) { return run_outcome(run) != RunOutcome::kPending; });
    if (any_recorded_run) {
      std::map<std::string, std::string> earlier;  // path -> sum
      // Each recorded line is 64 hex digits, two spaces and the path, so the path starts at index
      // 66; shorter lines are skipped.
      for (std::size_t start = 0, end; start < recorded.size(); start = end + 1) {
        end = recorded.find('\n', start);
        if (end == std::string::npos) end = recorded.size();
        const std::string line = recorded.substr(start, end - start);
        if (line.size() > 66) earlier[line.substr(66)] = line.substr(0, 64);
      }
      std::string changed;
      for (const ProgramFile& f : files) {
        const auto it = earlier.find(f.path.string());
        // Names the first program whose path is not recorded or whose sum differs. If only the
        // order changed, none is found and the message speaks of the program files.
        if (it == earlier.end() || it->second != f.sha256) {
          changed = f.name + " (" + tools::comment_text(f.path.string()) + ")";
          break;
        }
      }
      if (changed.empty()) changed = "the program files";
      throw PlanError(out.string() + ": " + changed +
                      " is not the program file this sweep's runs were made with (see " +
                      recorded_path.filename().string() +
                      "); going on would mix the outputs of two builds: finish with the programs it began "
                      "with, or start again in a new --out");
    }
  }
  // Reached when no file is recorded yet or no run has an outcome; a matching file has already
  // returned above without being rewritten.
  write_text(recorded_path, text);
}

std::string provenance_text(const ProvenanceInputs& inputs, const fs::path& scratch) {
  std::string text =
      "# What these results were made with. Checksums are SHA-256, as sha256sum prints them.\n";
  std::string command;
  for (const std::string& arg : inputs.command) {
    // Plain words as they are, the rest quoted, so that the line can be pasted back into a shell.
    const bool plain = !arg.empty() && arg.find_first_not_of(
                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                           "0123456789_./=:,+-@%") == std::string::npos;
    command += (command.empty() ? "" : " ") + (plain ? arg : tools::shell_word(arg));
  }
  text += "command\t" + tools::comment_text(command) + "\n";
  std::error_code ec;
  text += "directory\t" + tools::comment_text(fs::current_path(ec).string()) + "\n";
  text += std::string("orvane_sweep\torvane_sweep ") + ORVANE_VERSION + "\n";
  for (const ProgramFile& f : inputs.programs) {
    text += "program\t" + f.name + "\t" + tools::comment_text(version_of(f.path, scratch)) + "\t" + f.sha256 +
            "\t" + tools::comment_text(f.path.string()) + "\n";
  }
  if (inputs.plan_file.empty()) {
    text += "plan\tfrom --vary on the command line\n";
  } else {
    text += "plan\t" + checksum_of(inputs.plan_file) + "\t" +
            tools::comment_text(fs::absolute(inputs.plan_file).lexically_normal().string()) + "\n";
  }
  // Each of the three base files must be readable, or checksum_of throws and no text is returned.
  for (const char* name : {"pop.dat", "baseline.txt", "intervention.txt"}) {
    const fs::path path = inputs.base / name;
    text += std::string("base\t") + name + "\t" + checksum_of(path) + "\t" +
            tools::comment_text(fs::absolute(path).lexically_normal().string()) + "\n";
  }
  // Either one line saying that no run went past its replicate's room, or one warning line per
  // entry.
  if (inputs.stream_warnings.empty()) {
    text += "streams\tno run took more generator steps than its replicate's room (runs.tsv)\n";
  } else {
    for (const std::string& w : inputs.stream_warnings) text += "streams\twarning: " + w + "\n";
  }
  return text;
}

}  // namespace orvane::sweep
