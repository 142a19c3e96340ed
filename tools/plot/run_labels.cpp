/*
 * Names the runs for the tables and charts, turning control characters into spaces everywhere.
 * Where titles are missing or shared, it looks for the shortest trailing stretch of each run's
 * absolute directory path that no other run's name matches. Helpers split a path into its parts,
 * last first, and join a given number of them back together.
 */
#include "run_labels.hpp"

#include <algorithm>
#include <filesystem>

namespace orvane::plot {
namespace {

namespace fs = std::filesystem;

std::string without_controls(std::string text) {
  for (char& c : text) {
    // Bytes below 0x20 and DEL become spaces, so tabs and line ends cannot split a table cell or
    // row.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return text;
}

/// The parts of the run's absolute directory path, last first: "/x/runs/a/" gives a, runs, x.
std::vector<std::string> parts_from_last(const fs::path& directory) {
  std::error_code ec;
  fs::path path = fs::absolute(directory, ec).lexically_normal();
  // When the absolute path cannot be formed, the path as given is used instead.
  if (ec) path = directory.lexically_normal();
  std::vector<std::string> parts;
  for (const fs::path& part : path.relative_path()) {
    if (!part.empty()) parts.push_back(without_controls(part.string()));
  }
  std::reverse(parts.begin(), parts.end());
  return parts;
}

/// The last `count` parts joined with "/", or the whole absolute path when there are no more.
std::string trailing(const std::vector<std::string>& parts, std::size_t count) {
  // Past the last part, the whole path is returned with a leading "/". For parts {a, runs, x}, a
  // count of 2 gives "runs/a" and a count of 4 gives "/x/runs/a".
  if (count > parts.size()) {
    std::string whole;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) whole += "/" + *it;
    return whole.empty() ? "/" : whole;
  }
  std::string text;
  for (std::size_t k = count; k-- > 0;) text += parts[k] + (k > 0 ? "/" : "");
  return text;
}

}  // namespace

void label_runs(std::vector<LabeledRun>& runs, const std::vector<std::string>& chosen) {
  const std::size_t n = runs.size();
  if (!chosen.empty()) {
    // Labels beyond the number of runs are ignored; main has already checked that the counts
    // match.
    for (std::size_t i = 0; i < n && i < chosen.size(); ++i) runs[i].label = without_controls(chosen[i]);
    return;
  }
  const bool one_of_each = n == 1 || (n == 2 && runs[0].reports.variant != runs[1].reports.variant);
  if (one_of_each) {
    for (LabeledRun& run : runs) run.label = variant_name(run.reports.variant);
    return;
  }
  std::vector<std::string> titles(n);
  for (std::size_t i = 0; i < n; ++i) titles[i] = without_controls(runs[i].reports.title);
  std::vector<bool> by_directory(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Two runs both titled "flu" are both named by directory, while a run with a unique title
    // keeps it.
    by_directory[i] = titles[i].empty() || std::count(titles.begin(), titles.end(), titles[i]) > 1;
    if (!by_directory[i]) runs[i].label = titles[i];
  }
  std::vector<std::vector<std::string>> parts(n);
  for (std::size_t i = 0; i < n; ++i) parts[i] = parts_from_last(runs[i].reports.directory);
  for (std::size_t i = 0; i < n; ++i) {
    if (!by_directory[i]) continue;
    // Trailing parts of different lengths never read alike, so comparing at one length is enough.
    for (std::size_t count = 1;; ++count) {
      const std::string label = trailing(parts[i], count);
      const bool shared =
          count <= parts[i].size() && std::any_of(runs.begin(), runs.end(), [&](const auto& other) {
            const std::size_t j = static_cast<std::size_t>(&other - runs.data());
            if (j == i) return false;
            return by_directory[j] ? trailing(parts[j], count) == label : other.label == label;
          });
      if (!shared) {
        runs[i].label = label;
        break;
      }
    }
  }
}

}  // namespace orvane::plot
