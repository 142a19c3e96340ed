#pragma once
// gnuplot: the literals of its scripts, the loop that draws a chart as PNG and SVG, and launching it.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane::plot {

/// gnuplot is missing or could not draw a chart: the message is one line.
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

/// A gnuplot string literal. Control characters become spaces so that no text can end the command.
std::string gnuplot_string(std::string_view text);

/// Opens the loop that draws `name`.png and `name`.svg; the plot commands follow, then drawing_end().
std::string drawing_begin(const std::string& name, ChartSize size);
std::string drawing_end();

/// `text` as one shell word that the shell passes on unchanged.
std::string shell_word(const std::string& text);

/// The first executable called `name` in the directories of `path_list` (the syntax of PATH).
std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path_list);

/// Runs `gnuplot` on `chart`.gp in `directory`. Throws RenderError naming the script and gnuplot's message
/// when gnuplot fails or leaves a picture missing.
void render_chart(const std::filesystem::path& gnuplot, const std::filesystem::path& directory,
                  const std::string& chart);

}  // namespace orvane::plot
