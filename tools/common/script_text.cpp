#include "script_text.hpp"

#include <cstdio>

namespace orvane::tools {

std::string shell_word(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string gnuplot_string(std::string_view text) {
  // gnuplot's scanner does not always take '' for a quote inside a single-quoted string (not at its
  // start, for one), so a single quote is joined in from a double-quoted string that holds only it.
  std::string out = "'";
  bool joined = false;
  for (char c : text) {
    if (c == '\'') {
      out += "' . \"'\" . '";
      joined = true;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      out += ' ';
    } else {
      out += c;
    }
  }
  out += "'";
  return joined ? "(" + out + ")" : out;
}

std::string comment_text(std::string_view text) {
  std::string out;
  for (char c : text) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  if (!out.empty() && out.back() == '\\') out += ' ';
  return out;
}

std::optional<std::string> unscriptable(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) continue;
    if (c == '\n') return "a line end";
    if (c == '\t') return "a tab";
    char code[32];
    std::snprintf(code, sizeof code, "the control character 0x%02x", byte);
    return code;
  }
  return std::nullopt;
}

}  // namespace orvane::tools
