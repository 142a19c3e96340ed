#pragma once
// The properties the fuzzing targets hold the input readers to. Each function reads one input,
// checks what must hold for every accepted or refused input, and aborts with a message naming
// the broken property. The fuzzing targets call them on generated inputs; the replay test calls
// them on the seed corpus and on every input that once broke a property.

#include <cstdint>
#include <string_view>

namespace orvane::fuzz {

/// Names the input being checked in the message of a broken property (the replay sets it).
void describe_input(std::string_view name);

/// Reads `bytes` as a parameter file with the baseline table and as an override file with the
/// override table, each into a record filled with a sentinel pattern. Fields whose keyword does
/// not occur in the text keep the pattern, and a title is at most 49 characters.
void check_keyword_file(std::string_view bytes);

/// Reads `bytes` as a population file and builds the community. An accepted file gives persons
/// whose fields are the file's values, ids in range and every list complete and in file order;
/// a refused one throws InputError with one line that names the file label. A file with more
/// than `max_households` households is only parsed, not built: the build takes memory in
/// proportion to the household count, which a fuzzer would otherwise spend all its time on.
void check_population_file(std::string_view bytes, std::int64_t max_households = INT64_MAX);

}  // namespace orvane::fuzz
