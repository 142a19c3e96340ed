// Parameter and override files of any content, read with both keyword tables.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orvane::fuzz::check_keyword_file(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
