#pragma once
// Where orvane_town writes its town: checked before the town is generated, then written beside its
// place under a temporary name and renamed over it, so that a failed write leaves what was there and
// nothing but the temporary file is ever removed.

#include <string>

namespace orvane::town {

/// Empty when `path` ("-" is standard output) can take the town: a regular file, or a link to one,
/// or a new name in a writable directory. Otherwise one line saying why not.
std::string check_output(const std::string& path);

/// Writes `text` as `path` (a link keeps pointing where it did, its target is replaced and keeps
/// its permissions). Empty on success, else one line saying why; `path` is then as it was.
std::string write_output(const std::string& path, const std::string& text);

}  // namespace orvane::town
