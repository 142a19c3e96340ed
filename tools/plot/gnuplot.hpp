#pragma once
// gnuplot: the literals of its scripts, the loop that draws a chart as PNG and SVG, and launching it.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "script_text.hpp"

namespace orvane::plot {

/// gnuplot could not draw a chart: the message is one line.
class RenderError : public std::runtime_error {
 public:
  explicit RenderError(const std::string& message) : std::runtime_error(message) {}
};

/// Size of every chart, in pixels (PNG) and in user units of the SVG.
struct ChartSize {
  int width = 1000;
  int height = 600;
};

/// A number as the chart scripts write it: six significant digits.
std::string number(double value);

using tools::gnuplot_string;

/// Opens the loop that draws `name`.png and `name`.svg; the plot commands follow, then drawing_end().
std::string drawing_begin(const std::string& name, ChartSize size);
std::string drawing_end();

/// The first executable called `name` in the directories of `path_list` (the syntax of PATH).
std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path_list);

/// The one line a tool prints when gnuplot is not on PATH: the tables and scripts in `directory` are
/// written, no chart is drawn, and how to get gnuplot.
std::string gnuplot_missing_note(const std::filesystem::path& directory);

/// Runs `gnuplot` on `chart`.gp in `directory` (no shell between). Throws RenderError naming the script and
/// gnuplot's message when gnuplot fails or leaves a picture missing.
void render_chart(const std::filesystem::path& gnuplot, const std::filesystem::path& directory,
                  const std::string& chart);

}  // namespace orvane::plot
