#pragma once
// User text (titles, paths, names, options) written into the scripts that the tools generate: as words
// that the shell or gnuplot read back unchanged and never execute.

#include <optional>
#include <string>
#include <string_view>

namespace orvane::tools {

/// `text` as one single-quoted shell word: the shell passes it on unchanged, with no expansion.
std::string shell_word(std::string_view text);

/// `text` as a gnuplot string: single-quoted (no backquote substitution, no macro expansion, no escapes),
/// a single quote joined in from "'" (then the whole in parentheses). A control character (a line end
/// among them) becomes a space, so that no text can end the command.
std::string gnuplot_string(std::string_view text);

/// `text` for a comment (or a data block's header) in a generated script: control characters become
/// spaces, and a backslash at its end gets a space after it, so that the comment cannot run on into the
/// next line.
std::string comment_text(std::string_view text);

/// Why `text` cannot go into a generated script as a path or an option: the first control character
/// (a line end, a tab, ...) it holds, described for a message; nothing when it can.
std::optional<std::string> unscriptable(std::string_view text);

}  // namespace orvane::tools
