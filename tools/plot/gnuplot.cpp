/*
 * Builds the text that every chart script shares and runs gnuplot on a written script.
 * drawing_begin and drawing_end wrap one chart's plot commands in a gnuplot loop that draws it
 * once with a PNG terminal and once with an SVG terminal, at the same size. find_on_path finds the
 * gnuplot executable in a PATH-style list. render_chart then runs it in the output directory; on
 * failure it keeps gnuplot's output in gnuplot.log and puts the log's last meaningful line into
 * the RenderError.
 */
#include "gnuplot.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "child_process.hpp"

namespace orvane::plot {
namespace {

namespace fs = std::filesystem;

/// The last non-empty line of gnuplot's messages: gnuplot ends with the one that says what went wrong.
std::string last_message(const fs::path& log) {
  std::ifstream in(log);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    // Lines made only of spaces, tabs, carriage returns or carets are skipped, so the caret marker
    // gnuplot prints under an echoed command does not hide the message above it.
    if (line.find_first_not_of(" \t\r^") != std::string::npos) last = line;
  }
  return last;
}

bool non_empty_file(const fs::path& path) {
  std::error_code ec;
  // On error file_size returns the largest uintmax_t, which passes the "> 0" test, so the final
  // !ec is what rejects an unreadable file.
  return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

}  // namespace

std::string number(double value) {
  char text[64];
  // Six significant digits: 0.123456789 is written as 0.123457 and 1234567 as 1.23457e+06.
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// gnuplot joins the output name from name, "." and the loop variable, so one set of plot commands
// writes both files; noenhanced keeps characters such as _ and ^ in labels literal instead of
// treating them as markup.
std::string drawing_begin(const std::string& name, ChartSize size) {
  return "do for [format in \"png svg\"] {\n"
         "  if (format eq \"png\") {\n"
         "    set terminal pngcairo size " +
         std::to_string(size.width) + "," + std::to_string(size.height) +
         " noenhanced font \"Sans,11\" background \"white\"\n"
         "  } else {\n"
         "    set terminal svg size " +
         std::to_string(size.width) + "," + std::to_string(size.height) +
         " fixed noenhanced font \"Sans,11\" background \"white\"\n"
         "  }\n"
         "  set output \"" +
         name + ".\" . format\n";
}

std::string drawing_end() {
  // Closing the output ends the current file before the loop moves on to the next format.
  return "  unset output\n}\n";
}

std::string gnuplot_missing_note(const fs::path& directory) {
  return "gnuplot not found on PATH: wrote the tables and chart scripts to " + directory.string() +
         " but drew no chart (install gnuplot with its pngcairo and svg terminals, e.g. apt-get install "
         "gnuplot-nox, then run \"gnuplot NAME.gp\" there)";
}

std::optional<fs::path> find_on_path(std::string_view name, std::string_view path_list) {
  std::size_t start = 0;
  // Using "<=" makes an empty list, a trailing colon or "a::b" produce one empty entry, which is
  // searched as the current directory.
  while (start <= path_list.size()) {
    std::size_t end = path_list.find(':', start);
    if (end == std::string_view::npos) end = path_list.size();
    const std::string_view entry = path_list.substr(start, end - start);
    const fs::path candidate = fs::path(entry.empty() ? "." : std::string(entry)) / std::string(name);
    std::error_code ec;
    const auto status = fs::status(candidate, ec);
    const auto exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    // Any one of the three execute bits is enough; fs::status follows symlinks, so a link to an
    // executable is accepted.
    if (!ec && fs::is_regular_file(status) && (status.permissions() & exec) != fs::perms::none) {
      return fs::absolute(candidate, ec);
    }
    start = end + 1;
  }
  return std::nullopt;
}

void render_chart(const fs::path& gnuplot, const fs::path& directory, const std::string& chart) {
  const fs::path log = directory / "gnuplot.log";
  const fs::path script = directory / (chart + ".gp");
  // The script is named relative to `directory` because gnuplot runs there and the script writes
  // its pictures by relative name.
  const tools::ProgramResult result = tools::run_program({gnuplot.string(), chart + ".gp"}, directory);
  if (!result.ok()) {
    // The log is written only on failure; a successful run removes any log left from earlier.
    std::ofstream(log, std::ios::binary | std::ios::trunc) << result.output;
    const std::string message = last_message(log);
    throw RenderError("gnuplot failed on " + script.string() + (message.empty() ? "" : ": " + message) +
                      " (all its messages are in " + log.string() + ")");
  }
  for (const char* format : {".png", ".svg"}) {
    if (!non_empty_file(directory / (chart + format))) {
      throw RenderError("gnuplot did not draw " + (directory / (chart + format)).string() + " from " +
                        script.string());
    }
  }
  std::error_code ec;
  fs::remove(log, ec);
}

}  // namespace orvane::plot
