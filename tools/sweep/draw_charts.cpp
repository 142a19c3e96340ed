/*
 * Finds gnuplot on PATH and renders each chart script in the given order. It stops at the first
 * failure and returns that message.
 */
#include "draw_charts.hpp"

#include <cstdlib>
#include <iostream>

#include "gnuplot.hpp"

namespace orvane::sweep {

namespace fs = std::filesystem;

std::string draw_charts(const fs::path& results, const fs::path& final_results,
                        const std::vector<std::string>& charts, const char* tool) {
  // An unset PATH is searched as an empty one, so gnuplot counts as missing.
  const char* path = std::getenv("PATH");
  const auto gnuplot = orvane::plot::find_on_path("gnuplot", path ? path : "");
  if (!gnuplot) {
    std::cerr << tool << ": " << orvane::plot::gnuplot_missing_note(final_results) << '\n';
    return {};
  }
  for (const std::string& chart : charts) {
    try {
      orvane::plot::render_chart(*gnuplot, results, chart);
    } catch (const orvane::plot::RenderError& e) {
      std::string message = e.what();
      // Every mention of the working directory is replaced by `final_results`, so the message
      // names where the results end up.
      for (std::size_t at; (at = message.find(results.string())) != std::string::npos;)
        message.replace(at, results.string().size(), final_results.string());
      return message;
    }
  }
  return {};
}

}  // namespace orvane::sweep
