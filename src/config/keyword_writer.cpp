#include "config/keyword_writer.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace orvane {
namespace {

/// Text that the "%f" conversion rounds back to exactly `v`.
void append_float(std::string& out, float v, const std::string& keyword) {
  if (std::isnan(v)) throw std::invalid_argument(keyword + ": a NaN cannot be written to a keyword file");
  if (std::isinf(v)) {
    // The reader has no word for infinity; a decimal beyond the float range rounds to it.
    out += v < 0 ? "-1e39" : "1e39";
    return;
  }
  char buffer[32];
  // The shortest digits that round back to the same float.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
  if (error != std::errc{}) throw std::logic_error("keyword writer: float conversion failed");
  out.append(buffer, end);
}

/// `text` as file bytes that read as `text`: reading drops the CR of every CR LF pair, so such a CR
/// gets a second one.
std::string file_bytes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

/// The title line; `at_end` says it must end the file, a shorter title without line feed being
/// readable only there.
std::string title_line(const std::string& title, const std::string& keyword, bool& at_end) {
  const std::size_t newline = title.find('\n');
  if (title.size() > kTitleLimit || (newline != std::string::npos && newline + 1 != title.size()))
    throw std::invalid_argument(keyword + ": the reader keeps one line of at most 49 characters");
  at_end = newline == std::string::npos && title.size() < kTitleLimit;
  // A 49-character title is cut from its line: the line feed after it is skipped as text.
  return file_bytes(newline == std::string::npos && !at_end ? title + "\n" : title);
}

}  // namespace

std::string write_keyword_file(const Parameters& p, KeywordFile file) {
  std::string out;
  std::string last;  // a title that can only end the file
  for (const KeywordEntry& e : keyword_table(file)) {
    switch (e.kind) {
      case ValueKind::kTitle: {
        const std::string& title = e.title(p);
        if (title.empty()) break;  // no text reads as an empty title
        bool at_end = false;
        const std::string line = title_line(title, e.keyword, at_end);
        std::string& to = at_end ? last : out;
        to.append("#").append(e.keyword).append("\n").append(line);
        break;
      }
      case ValueKind::kInt: {
        out.append("#").append(e.keyword).append("\n");
        const char* separator = "";
        for (std::int32_t v : e.ints(p)) {
          // Decimal without leading zeros: "%i" would read those as octal.
          out.append(separator).append(std::to_string(v));
          separator = " ";
        }
        out += "\n";
        break;
      }
      case ValueKind::kFloat: {
        out.append("#").append(e.keyword).append("\n");
        const char* separator = "";
        for (float v : e.floats(p)) {
          out += separator;
          append_float(out, v, e.keyword);
          separator = " ";
        }
        out += "\n";
        break;
      }
    }
  }
  return out + last;
}

}  // namespace orvane
