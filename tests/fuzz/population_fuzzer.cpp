// Population files of any content, read and built into a community.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Up to a million households: the lists of a larger town only cost memory, in proportion.
  orvane::fuzz::check_population_file(std::string_view(reinterpret_cast<const char*>(data), size), 1 << 20);
  return 0;
}
